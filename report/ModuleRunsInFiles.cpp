/*
 * Both classes are fed one record at a time and asked for their answer afterwards; asking changes
 * nothing, so more records may follow.
 */
#include "report/ModuleRunsInFiles.h"

#include <algorithm>
#include <tuple>

void ModuleHistory::add(const RunRecord& record)
{
    // A record without a module equals no serial.
    if (record.module == module)
        found.push_back(record);
}

std::vector<RunRecord> ModuleHistory::runs() const
{
    std::vector<RunRecord> runs = found;
    // A run in two files is one run: the same id, the same time, side by side once sorted.
    std::ranges::sort(runs, {}, [](const RunRecord& run) { return std::tie(run.time, run.id); });
    const auto sameRun = [](const RunRecord& one, const RunRecord& other) { return one.id == other.id; };
    runs.erase(std::unique(runs.begin(), runs.end(), sameRun), runs.end());
    return runs;
}

// `asked` reads the member, as the parameter is already moved from; `serials` must stay declared
// before it.
UnflashedCheck::UnflashedCheck(std::vector<std::string> serials, std::optional<std::string> sha256)
    : serials(std::move(serials)), sha256(std::move(sha256)), asked(this->serials.begin(), this->serials.end())
{
}

void UnflashedCheck::add(const RunRecord& record)
{
    // A set, so a run met twice changes nothing.
    if (record.result == "flashed" && record.module && (!sha256 || record.imageSha256 == *sha256) &&
        asked.contains(*record.module))
        flashed.insert(*record.module);
}

std::vector<std::string> UnflashedCheck::unflashed() const
{
    std::vector<std::string> unflashed;
    // A serial asked for twice is listed twice.
    std::ranges::copy_if(serials, std::back_inserter(unflashed),
                         [&](const std::string& serial) { return !flashed.contains(serial); });
    return unflashed;
}
