/*
 * Measures the columns over all rows, then pads the cells to those widths; rows may differ in
 * length.
 */
#include "runs/Columns.h"

#include <algorithm>

std::string alignedColumns(const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    }
    std::string text;
    for (const auto& row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            text += row[column];
            // In a column 4 wide, "ab" is followed by 4 - 2 + 2 = 4 blanks. Widths count bytes.
            if (column + 1 < row.size())
                text.append(widths[column] - row[column].size() + 2, ' ');
        }
        text += '\n';
    }
    return text;
}
