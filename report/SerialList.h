// A file of modules' serials, one a line, such as a batch's labels: what --unflashed checks.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SerialList {
    std::vector<std::string> serials;  // in the file's order, each once
    std::vector<std::string> refused;  // "line 7: control characters", one per line not taken
};

// The serials of the file's lines, each exactly as written but for a trailing CR; blank
// lines ignored, a line with control characters refused (no scan holds one). None where
// the file cannot be read.
std::optional<SerialList> readSerials(const std::string& path);
