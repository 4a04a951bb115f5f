#include "runs/JsonLine.h"

namespace {

constexpr int OneLine = -1;
constexpr char NoIndent = ' ';
constexpr bool KeepNonAscii = false;

}  // namespace

nlohmann::ordered_json orNull(const std::optional<std::string>& text)
{
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

std::string jsonLine(const nlohmann::ordered_json& object)
{
    return object.dump(OneLine, NoIndent, KeepNonAscii, nlohmann::ordered_json::error_handler_t::replace);
}
