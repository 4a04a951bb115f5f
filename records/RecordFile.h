// Reading run records from a JSON-lines file: the spool the shipper sends from, and
// the files a report reads. A corrupt line (a power cut, an editor) is skipped with a
// warning naming it; it never stops the lines after it. A line of any length is read in
// bounded memory: one longer than a record can be is skipped unread.
#pragma once

#include "platform/files/File.h"
#include "records/RunRecord.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// A run's line is a few hundred bytes: a line longer than this (binary data, a file's
// tail of NULs after a crash) holds no record, and is never gathered whole.
constexpr std::uint64_t LongestRecordLine = std::uint64_t{1} << 20;

// A line that holds no record.
struct SkippedLine {
    FilePosition start;
    std::string why;
    bool overlong = false;  // longer than LongestRecordLine
};

// Called for each skipped line.
using LineSkipped = std::function<void(const SkippedLine&)>;

enum class LastLine {
    Wait,  // a last line without its line end is still being written: left for later
    Read,  // a finished file: read it as any other
};

// The records of the lines from `from` on, at most `limit` of them; nullopt when the
// file cannot be opened or read.
std::optional<RecordsRead> readRecords(const File& file, FilePosition from, std::size_t limit, LastLine last,
                                       const LineSkipped& skipped);
std::optional<RecordsRead> readRecords(const std::filesystem::path& file, FilePosition from, std::size_t limit,
                                       LastLine last, const LineSkipped& skipped);

// Hands the bytes from the offset `from` to `to` to `take` a block at a time: a file of
// any size, never held. False where the file cannot be read or ends before `to` (cut
// short), or where `take` returns false.
bool eachBlock(const File& file, std::uint64_t from, std::uint64_t to,
               const std::function<bool(std::string_view block)>& take);

// Counts the line ends from the offset `from` to `to` a block at a time, handing each
// block's count to `counted`: a file of any size, never held. Stops where `counted`
// returns false, or where the file cannot be read or ends before `to` (cut short).
void countLineEnds(const File& file, std::uint64_t from, std::uint64_t to,
                   const std::function<bool(std::uint64_t lines)>& counted);

// Hands the line that starts at `offset`, without its line end, to `take` a block at a
// time, so that a line of any length is never held whole. False where the file cannot be
// read or `take` returns false.
bool eachPartOfLine(const File& file, std::uint64_t offset, const std::function<bool(std::string_view part)>& take);
