#include "tests/database/StoredRuns.h"

#include <sstream>
#include <vector>

namespace {

using nlohmann::json;

json textOrNull(const std::string& cell)
{
    return cell == "NULL" ? json(nullptr) : json(cell);
}

}  // namespace

json storedLine(const PostgresCluster& cluster, const std::string& id)
{
    const auto rows = cluster.query(
        "SELECT id, to_char(time AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), station, port, "
        "adapter_index, adapter_serial, adapter_description, node, image_path, image_bytes, image_pages, "
        "image_sha256, result, status, message, seconds, line, release, unreleased, ended FROM runs WHERE id = '" + id +
        "'");
    if (rows.size() != 1)
        return json(rows.size());
    std::vector<std::string> cells;
    std::istringstream row(rows[0]);
    for (std::string cell; std::getline(row, cell, '|');)
        cells.push_back(cell);
    json line{{"id", cells[0]},
              {"time", cells[1]},
              {"station", cells[2]},
              {"line", textOrNull(cells[16])},
              {"port", textOrNull(cells[3])},
            // The listing's adapter object names the port too.
            {"adapter", {{"index", std::stoi(cells[4])}, {"serial", cells[5]}, {"description", cells[6]},
                         {"port", textOrNull(cells[3])}, {"node", textOrNull(cells[7])}}},
            {"image", {{"path", cells[8]}, {"bytes", std::stoi(cells[9])}, {"pages", std::stoi(cells[10])},
                       {"sha256", cells[11]}}},
            {"release", textOrNull(cells[17])},
            {"result", cells[12]},
            {"status", textOrNull(cells[13])},
            {"message", textOrNull(cells[14])},
            {"seconds", std::stod(cells[15])}};
    // A line carries it only where it is so.
    if (cells[18] == "t")
        line["unreleased"] = true;
    if (cells[19] != "NULL")
        line["ended"] = cells[19];
    return line;
}

std::size_t storedRuns(const PostgresCluster& cluster)
{
    return std::stoul(cluster.query("SELECT count(*) FROM runs").at(0));
}

std::size_t storedRunsWhileStarting(const PostgresCluster& cluster)
{
    return cluster.query("SELECT to_regclass('runs')") == std::vector<std::string>{"NULL"} ? 0 : storedRuns(cluster);
}
