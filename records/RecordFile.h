// Reading run records from a JSON-lines file: the spool the shipper sends from, and
// the files a report reads. A corrupt line (a power cut, an editor) is skipped with a
// warning naming it; it never stops the lines after it.
#pragma once

#include "platform/files/File.h"
#include "records/RunRecord.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The file's size in bytes now; 0 where it cannot be told.
std::uint64_t sizeNow(const File& file);

// Where the next line starts.
struct FilePosition {
    std::uint64_t offset = 0;  // in bytes
    std::uint64_t line = 1;    // its number, counting from 1

    bool operator==(const FilePosition&) const = default;
};

struct RecordsRead {
    std::vector<RunRecord> records;
    std::vector<FilePosition> starts;  // where each record's line starts, in step with `records`
    FilePosition next;         // past the last line read, records and skipped lines alike
    std::size_t skipped = 0;   // lines that hold no record
};

// Called for each skipped line: its number and why it holds no record.
using SkippedLine = std::function<void(std::uint64_t line, const std::string& why)>;

enum class LastLine {
    Wait,  // a last line without its line end is still being written: left for later
    Read,  // a finished file: read it as any other
};

// The records of the lines from `from` on, at most `limit` of them; nullopt when the
// file cannot be opened or read.
std::optional<RecordsRead> readRecords(const File& file, FilePosition from, std::size_t limit, LastLine last,
                                       const SkippedLine& skipped);
std::optional<RecordsRead> readRecords(const std::filesystem::path& file, FilePosition from, std::size_t limit,
                                       LastLine last, const SkippedLine& skipped);

// The line that starts at `offset`, without its line end; nullopt when it cannot be read.
std::optional<std::string> lineAt(const File& file, std::uint64_t offset);
