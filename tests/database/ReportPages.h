// The report's pages as a test compares them: two pages of the same runs, from the
// database and from files, differ only where they name their source.
#pragma once

#include "tests/flash/FlashCommand.h"

#include <string>

// A report page without the lines that name where its runs came from.
inline std::string withoutSource(const std::string& page)
{
    std::string kept;
    for (const std::string& line : flashtest::linesOf(page))
        if (!line.starts_with("<title>") && !line.starts_with("<p class=\"range\">"))
            kept += line + "\n";
    return kept;
}
