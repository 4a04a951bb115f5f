// Reading run records from a JSON-lines file: the spool the shipper sends from, and
// the files a report reads. A corrupt line (a power cut, an editor) is skipped with a
// warning naming it; it never stops the lines after it.
#pragma once

#include "records/RunRecord.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// Which file a path named: a file renamed or deleted keeps it, a new one at the path has another.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

// A file opened for reading, closed with this object. It stays the same file when its
// path is renamed, deleted or given to another file.
class OpenFile {
public:
    // nullopt where it cannot be opened.
    static std::optional<OpenFile> at(const std::filesystem::path& path);
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    ~OpenFile();

    int descriptor() const { return fd; }
    FileIdentity identity() const { return id; }
    // In bytes, now.
    std::uint64_t size() const;

private:
    OpenFile(int fd, FileIdentity id) : fd(fd), id(id) {}

    int fd = -1;
    FileIdentity id;
};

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
std::optional<RecordsRead> readRecords(const OpenFile& file, FilePosition from, std::size_t limit, LastLine last,
                                       const SkippedLine& skipped);
std::optional<RecordsRead> readRecords(const std::filesystem::path& file, FilePosition from, std::size_t limit,
                                       LastLine last, const SkippedLine& skipped);

// The line that starts at `offset`, without its line end; nullopt when it cannot be read.
std::optional<std::string> lineAt(const OpenFile& file, std::uint64_t offset);
