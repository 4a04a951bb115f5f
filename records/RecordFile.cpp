#include "records/RecordFile.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Read in blocks of this size; a line may span several.
constexpr std::size_t ReadBlock = 64 * 1024;

}  // namespace

std::optional<OpenFile> OpenFile::at(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return OpenFile(fd, {status.st_dev, status.st_ino});
}

OpenFile::OpenFile(OpenFile&& other) noexcept : fd(std::exchange(other.fd, -1)), id(other.id) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept
{
    std::swap(fd, other.fd);
    std::swap(id, other.id);
    return *this;
}

OpenFile::~OpenFile()
{
    if (fd >= 0)
        ::close(fd);
}

std::uint64_t OpenFile::size() const
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

std::optional<RecordsRead> readRecords(const OpenFile& file, FilePosition from, std::size_t limit, LastLine last,
                                       const SkippedLine& skipped)
{
    RecordsRead read{{}, {}, from};
    const auto take = [&](const std::string& line, bool whole) {
        const FilePosition start = read.next;
        read.next.offset += line.size() + (whole ? 1 : 0);
        const std::uint64_t number = read.next.line++;
        if (line.empty())
            return;
        auto record = recordFromLine(line);
        if (auto* problem = std::get_if<std::string>(&record)) {
            ++read.skipped;
            skipped(number, *problem);
        } else {
            read.records.push_back(std::move(std::get<RunRecord>(record)));
            read.starts.push_back(start);
        }
    };

    std::array<char, ReadBlock> block;
    std::string line;  // the line being gathered, without its line end
    std::uint64_t at = from.offset;
    while (read.records.size() < limit) {
        const ssize_t got = ::pread(file.descriptor(), block.data(), block.size(), static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        at += static_cast<std::uint64_t>(got);
        std::string_view data(block.data(), static_cast<std::size_t>(got));
        while (!data.empty() && read.records.size() < limit) {
            const std::size_t end = data.find('\n');
            if (end == std::string_view::npos) {
                line.append(data);
                break;
            }
            line.append(data.substr(0, end));
            data.remove_prefix(end + 1);
            take(line, true);
            line.clear();
        }
    }
    // A last line without its line end: still being written, or the end of a finished file.
    if (!line.empty() && last == LastLine::Read && read.records.size() < limit)
        take(line, false);
    return read;
}

std::optional<RecordsRead> readRecords(const std::filesystem::path& file, FilePosition from, std::size_t limit,
                                       LastLine last, const SkippedLine& skipped)
{
    const auto opened = OpenFile::at(file);
    if (!opened)
        return std::nullopt;
    return readRecords(*opened, from, limit, last, skipped);
}

std::optional<std::string> lineAt(const OpenFile& file, std::uint64_t offset)
{
    std::array<char, ReadBlock> block;
    std::string line;
    for (std::uint64_t at = offset;;) {
        const ssize_t got = ::pread(file.descriptor(), block.data(), block.size(), static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        const std::string_view data(block.data(), static_cast<std::size_t>(got));
        const std::size_t end = data.find('\n');
        line.append(data.substr(0, end));
        if (got == 0 || end != std::string_view::npos)
            return line;
        at += static_cast<std::uint64_t>(got);
    }
}
