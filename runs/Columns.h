// Text in aligned columns, two blanks apart.
#pragma once

#include <string>
#include <vector>

// One line per row; every column but the last padded to its widest cell.
std::string alignedColumns(const std::vector<std::vector<std::string>>& rows);
