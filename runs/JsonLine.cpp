#include "runs/JsonLine.h"

namespace {

constexpr int OneLine = -1;
constexpr char NoIndent = ' ';
constexpr bool KeepNonAscii = false;

}  // namespace

std::string jsonLine(const nlohmann::ordered_json& object)
{
    return object.dump(OneLine, NoIndent, KeepNonAscii, nlohmann::ordered_json::error_handler_t::replace);
}

bool isUtf8(std::string_view text)
{
    // The library drops what is not UTF-8 with one handler and marks it with the other:
    // only valid UTF-8 comes out the same.
    const nlohmann::ordered_json string(text);
    using Handler = nlohmann::ordered_json::error_handler_t;
    return string.dump(OneLine, NoIndent, KeepNonAscii, Handler::ignore) ==
           string.dump(OneLine, NoIndent, KeepNonAscii, Handler::replace);
}
