// The runs of JSON-lines files (a station that keeps its records in files only) stored
// in the runs table, each once: the ids in the lines make a file imported twice, or
// runs found in several files, add nothing the second time.
#pragma once

#include "database/Database.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// What the files imported so far held.
struct ImportedRuns {
    std::size_t runs = 0;     // records read
    std::size_t added = 0;    // of them, not in the table before
    std::size_t refused = 0;  // of them, refused by the server for their data
    std::size_t skipped = 0;  // lines that hold no run record
};

struct ImportProblem {
    enum class Lost { File, Database } lost;  // a file cannot be read; the database is gone
    std::string text;
};

// Stores the runs of `file`, Database::BatchLimit at a time, so that a file of any size is
// never held whole, and adds them to `counts`. Each line that holds no run record and each
// run the server refuses for its data is named in a warning with its line number; the rest
// goes in. Returns what cut the file short, if anything.
std::optional<ImportProblem> importRuns(Database& database, const std::filesystem::path& file, ImportedRuns& counts,
                                        const std::function<void(const std::string&)>& warn);
