// Appends run records, a JSON line each, to the file at a path: the log, or the
// spool the shipper sends from. The file never holds half a line that would swallow
// the next record: a line the disk cannot take whole (full, over quota, failing) is
// undone and waits in memory, and goes before the next line once there is room. A
// file renamed or deleted under a running program (logrotate) is let go: the next
// line goes to the file at the path, created anew where missing. A file the writer
// creates is for its user alone (0600), and a symbolic link at the path is refused.
#pragma once

#include "records/RecordFile.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// What one append did.
struct Appended {
    // Whole lines the file gained: lines that waited, the new one, and a line cut short
    // before them (a power cut) that now has its line end.
    std::size_t lines = 0;
    bool cutShort = false;  // the file had shrunk since this writer's last line: cut by another (copytruncate)
    std::optional<std::string> problem;  // why lines wait in memory, for the operator
};

class RecordWriter {
public:
    // Opens the file at `path` for appending, created where missing; or why it cannot be opened.
    static std::variant<std::unique_ptr<RecordWriter>, std::string> open(const std::filesystem::path& path);
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // Writes the lines that wait, then `line` and a line end, each in one write; from any thread.
    Appended append(std::string_view line);
    // Tries the lines that wait once more: before the end, say.
    Appended appendWaiting();
    // Writes the lines that wait, then a copy of the line that starts at `offset` of
    // `source` and a line end. A line of any length: copied a block at a time, in several
    // writes; undone where the disk does not take it whole, and then it does not wait.
    Appended appendLineOf(const File& source, std::uint64_t offset);
    // Writes the lines that wait, then a copy of the lines of `source` from the offset
    // `from` (a line's start) to `to` (a line's end, or the file's), with a line end where
    // the last lacks one: a block at a time, undone where the disk does not take them all.
    // How many lines it copied, or why none.
    std::variant<std::uint64_t, std::string> appendLinesOf(const File& source, std::uint64_t from, std::uint64_t to);
    // Lines not written yet.
    std::size_t waiting() const;
    const std::filesystem::path& path() const { return filePath; }

    // The file the next line goes to: the one at the path, opened anew where the path
    // now names another file or none.
    FileIdentity following();

private:
    RecordWriter(std::filesystem::path path, File file);
    Appended writeWaiting();
    // Writes the lines that wait, then what `copy` hands to the function it gets (which
    // tells whether the part went in whole) as one undoable write; false from `copy`: its
    // source could not be read.
    using PartWrite = std::function<bool(std::string_view part)>;
    Appended appendCopy(const std::function<bool(const PartWrite& write)>& copy);
    std::optional<std::string> followPath();
    // Writes one line through `write`, which gets what goes before it (a line end where the
    // file's last line lacks its own) and tells how many bytes it wrote, or where it stopped;
    // undone where the disk did not take it whole.
    using LineWrite = std::function<std::variant<std::uint64_t, AppendCut>(std::string_view lead)>;
    std::optional<std::string> writeLine(const LineWrite& write, Appended& appended);

    const std::filesystem::path filePath;
    mutable std::mutex mutex;  // one writer at a time: a failed line is undone before the next starts
    File file;
    std::uint64_t end = 0;  // the file's size after this writer's last line
    std::deque<std::string> unwritten;  // with their line ends, oldest first
};
