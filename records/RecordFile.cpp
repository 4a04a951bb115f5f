#include "records/RecordFile.h"

#include <fstream>

std::optional<RecordsRead> readRecords(const std::filesystem::path& file, FilePosition from, std::size_t limit,
                                       LastLine last, const SkippedLine& skipped)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    in.seekg(static_cast<std::streamoff>(from.offset));
    RecordsRead read{{}, from};
    std::string line;
    while (read.records.size() < limit && std::getline(in, line)) {
        const bool whole = !in.eof();
        if (!whole && last == LastLine::Wait)
            break;
        read.next.offset += line.size() + (whole ? 1 : 0);
        const std::uint64_t number = read.next.line++;
        if (line.empty())
            continue;
        auto record = recordFromLine(line);
        if (auto* problem = std::get_if<std::string>(&record)) {
            ++read.skipped;
            skipped(number, *problem);
        } else {
            read.records.push_back(std::move(std::get<RunRecord>(record)));
        }
    }
    return read;
}
