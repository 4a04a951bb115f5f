// What files of run records know of modules, read record by record as the report reads
// them, to the same answers as the runs table's (ModuleRuns.h): each run counted once.
#pragma once

#include "records/RunRecord.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

// One module's runs.
class ModuleHistory {
public:
    explicit ModuleHistory(std::string module) : module(std::move(module)) {}

    void add(const RunRecord& record);
    // The oldest first, equal times in the order of their ids.
    std::vector<RunRecord> runs() const;

private:
    std::string module;
    std::vector<RunRecord> found;
};

// Which of some serials no run flashed (with one image, where one is given).
class UnflashedCheck {
public:
    UnflashedCheck(std::vector<std::string> serials, std::optional<std::string> sha256);

    void add(const RunRecord& record);
    // In the serials' order.
    std::vector<std::string> unflashed() const;

private:
    std::vector<std::string> serials;
    std::optional<std::string> sha256;
    std::set<std::string> flashed;  // of the serials
    std::set<std::string> asked;
};
