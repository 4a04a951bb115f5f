/*
 * Reads JSON-lines files in fixed blocks, so that memory does not grow with the length of a line.
 * readRecords gathers each line across blocks, parses it, and keeps the position after the last
 * line it finished, from which a later call can go on. The other functions walk a byte range or a
 * single line and hand the pieces to a callback that can stop them by returning false.
 */
#include "records/RecordFile.h"

#include <algorithm>
#include <array>

namespace {

// Read in blocks of this size; a line may span several.
constexpr std::size_t ReadBlock = std::size_t{64} * 1024;

// Why a line longer than LongestRecordLine is skipped.
constexpr const char* Overlong = "longer than 1 MiB";

}  // namespace

std::uint64_t sizeNow(const File& file)
{
    const auto size = file.size();
    return std::holds_alternative<std::uint64_t>(size) ? std::get<std::uint64_t>(size) : 0;
}

std::optional<RecordsRead> readRecords(const File& file, FilePosition from, std::size_t limit, LastLine last,
                                       const LineSkipped& skipped)
{
    RecordsRead read{{}, {}, from};
    std::string line;         // the line being gathered, without its line end; emptied once it is too long
    std::uint64_t length = 0;  // the whole line's, so far
    const auto take = [&](bool whole) {
        const FilePosition start = read.next;
        read.next.offset += length + (whole ? 1 : 0);
        ++read.next.line;
        // A blank line moves the position on but counts neither as a record nor as skipped.
        if (length == 0)
            return;
        if (length > LongestRecordLine) {
            ++read.skipped;
            skipped({start, Overlong, true});
            return;
        }
        auto record = recordFromLine(line);
        if (auto* problem = std::get_if<std::string>(&record)) {
            ++read.skipped;
            skipped({start, *problem});
        } else {
            read.records.push_back(std::move(std::get<RunRecord>(record)));
            read.starts.push_back(start);
        }
    };
    // Past the limit the text is dropped but its length still counted, since the next line's
    // offset depends on it.
    const auto gather = [&](std::string_view part) {
        length += part.size();
        if (length <= LongestRecordLine)
            line.append(part);
        else
            line.clear();
    };

    std::array<char, ReadBlock> block;
    std::uint64_t at = from.offset;
    // `at` runs ahead by whole blocks while `next` moves by lines, so stopping at the limit in
    // mid-block loses nothing: the rest is read again from `next`.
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
            // No line end in what is left of the block: the line goes on in the next one.
            if (end == std::string_view::npos) {
                gather(data);
                break;
            }
            gather(data.substr(0, end));
            data.remove_prefix(end + 1);
            take(true);
            line.clear();
            length = 0;
        }
    }
    // A last line without its line end: still being written, or the end of a finished file.
    if (length > 0 && last == LastLine::Read && read.records.size() < limit)
        take(false);
    // A last line left waiting is not in `next`, so the next call reads it again from its start.
    return read;
}

std::optional<RecordsRead> readRecords(const std::filesystem::path& file, FilePosition from, std::size_t limit,
                                       LastLine last, const LineSkipped& skipped)
{
    const auto opened = File::forReading(file);
    if (!opened)
        return std::nullopt;
    return readRecords(*opened, from, limit, last, skipped);
}

bool eachBlock(const File& file, std::uint64_t from, std::uint64_t to,
               const std::function<bool(std::string_view block)>& take)
{
    std::array<char, ReadBlock> block;
    for (std::uint64_t at = from; at < to;) {
        // The last block is cut to the range: from 0 to 100000 the reads ask for 65536 and then
        // 34464 bytes.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), to - at));
        const auto got = file.readAt(at, std::span(block).first(wanted));
        // Reading nothing before `to` means that the file has become shorter than the caller
        // believed.
        if (!got || *got == 0 || !take(std::string_view(block.data(), *got)))
            return false;
        at += *got;
    }
    return true;
}

void countLineEnds(const File& file, std::uint64_t from, std::uint64_t to,
                   const std::function<bool(std::uint64_t lines)>& counted)
{
    // The result is dropped, so a caller can tell an early stop only from the counts it was
    // handed.
    eachBlock(file, from, to, [&](std::string_view block) {
        return counted(static_cast<std::uint64_t>(std::ranges::count(block, '\n')));
    });
}

bool eachPartOfLine(const File& file, std::uint64_t offset, const std::function<bool(std::string_view part)>& take)
{
    std::array<char, ReadBlock> block;
    for (std::uint64_t at = offset;;) {
        const auto got = file.readAt(at, block);
        if (!got)
            return false;
        const std::string_view data(block.data(), *got);
        const std::size_t end = data.find('\n');
        // Without a line end `end` is npos and the whole block is the part. A blank line still
        // gives one empty part, while an offset at the file's end gives none.
        if (!data.empty() && !take(data.substr(0, end)))
            return false;
        // The end of the file ends the line as a line end does, so an unfinished last line also
        // gives true.
        if (*got == 0 || end != std::string_view::npos)
            return true;
        at += *got;
    }
}
