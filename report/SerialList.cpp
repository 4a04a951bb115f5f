/*
 * Reads a serial list line by line, taking, refusing or skipping each line, and gives no list at
 * all when the file cannot be opened or fails while being read.
 */
#include "report/SerialList.h"

#include "platform/files/PathText.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace {

constexpr unsigned char FirstPrintable = 0x20;
constexpr unsigned char Delete = 0x7f;

bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < FirstPrintable || byte == Delete;
}

}  // namespace

std::optional<SerialList> readSerials(const std::string& path)
{
    std::ifstream file(pathOf(path), std::ios::binary);
    if (!file)
        return std::nullopt;
    SerialList list;
    std::set<std::string> seen;
    std::size_t number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        if (line.ends_with('\r'))
            line.pop_back();
        if (std::ranges::all_of(line, [](char c) { return c == ' '; }))
            continue;
        // A tab inside a line refuses it too; bytes above 0x7f, as in UTF-8 text, pass.
        if (std::ranges::any_of(line, isControl))
            list.refused.push_back("line " + std::to_string(number) + ": control characters");
        else if (seen.insert(line).second)
            list.serials.push_back(std::move(line));
    }
    // getline stops alike at the end of the file and on a read error; bad() tells them apart.
    if (file.bad())
        return std::nullopt;
    return list;
}
