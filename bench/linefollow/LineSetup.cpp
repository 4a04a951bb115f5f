#include "bench/linefollow/LineSetup.h"

namespace linefollow {

std::vector<std::string> Programs::command(const std::string& program, const std::vector<std::string>& arguments) const
{
    std::vector<std::string> command;
    if (!runner.empty())
        command.push_back(runner);
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::string conninfo(const PostgresCluster& cluster, const std::string& role)
{
    return "host=127.0.0.1 port=" + std::to_string(cluster.port()) + " dbname=" + PostgresCluster::Database +
           " user=" + role;
}

void createRoles(const PostgresCluster& cluster)
{
    cluster.query("CREATE ROLE t728k_admin LOGIN PASSWORD '" + AdminPassword + "'; CREATE ROLE station LOGIN PASSWORD '" +
                  StationPassword + "'; GRANT CREATE ON SCHEMA public TO t728k_admin;");
}

void grantStations(const PostgresCluster& cluster)
{
    cluster.query("GRANT SELECT ON releases TO station; GRANT INSERT, SELECT ON runs TO station;");
}

}  // namespace linefollow
