#include "records/RecordFile.h"

#include <array>

namespace {

// Read in blocks of this size; a line may span several.
constexpr std::size_t ReadBlock = std::size_t{64} * 1024;

}  // namespace

std::uint64_t sizeNow(const File& file)
{
    const auto size = file.size();
    return std::holds_alternative<std::uint64_t>(size) ? std::get<std::uint64_t>(size) : 0;
}

std::optional<RecordsRead> readRecords(const File& file, FilePosition from, std::size_t limit, LastLine last,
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
        const auto got = file.readAt(at, block);
        if (!got)
            return std::nullopt;
        if (*got == 0)
            break;
        at += *got;
        std::string_view data(block.data(), *got);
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
    const auto opened = File::forReading(file);
    if (!opened)
        return std::nullopt;
    return readRecords(*opened, from, limit, last, skipped);
}

std::optional<std::string> lineAt(const File& file, std::uint64_t offset)
{
    std::array<char, ReadBlock> block;
    std::string line;
    for (std::uint64_t at = offset;;) {
        const auto got = file.readAt(at, block);
        if (!got)
            return std::nullopt;
        const std::string_view data(block.data(), *got);
        const std::size_t end = data.find('\n');
        line.append(data.substr(0, end));
        if (*got == 0 || end != std::string_view::npos)
            return line;
        at += *got;
    }
}
