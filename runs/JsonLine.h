// The one way a JSON object becomes a line of text, for every line the programs
// print or keep.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// `object` on one line, without its line end. A text that is not UTF-8 (a file name
// unpacked from an old archive, a serial number, a station's name) has each such byte
// as U+FFFD, rather than failing.
std::string jsonLine(const nlohmann::ordered_json& object);
// A text, or null where there is none.
nlohmann::ordered_json orNull(const std::optional<std::string>& text);
