#include "station/ScanText.h"

#include <utility>

namespace {

constexpr unsigned char FirstPrintable = 0x20;
constexpr unsigned char Delete = 0x7f;
// U+0080..U+009F in UTF-8: 0xC2 then 0x80..0x9F.
constexpr unsigned char C1Lead = 0xc2;
constexpr unsigned char FirstC1Tail = 0x80;
constexpr unsigned char LastC1Tail = 0x9f;

bool endsScan(char byte)
{
    return byte == '\r' || byte == '\n' || byte == '\t';
}

bool hasControl(std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < FirstPrintable || byte == Delete)
            return true;
        if (byte == C1Lead && at + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[at + 1]);
            if (next >= FirstC1Tail && next <= LastC1Tail)
                return true;
        }
    }
    return false;
}

}  // namespace

const char* scanModeWord(ScanMode mode)
{
    switch (mode) {
    case ScanMode::Off: return "off";
    case ScanMode::Optional: return "optional";
    case ScanMode::Required: return "required";
    }
    return "";
}

std::optional<ScanMode> scanModeNamed(std::string_view word)
{
    for (const ScanMode mode : {ScanMode::Optional, ScanMode::Required})
        if (word == scanModeWord(mode))
            return mode;
    return std::nullopt;
}

std::optional<std::string> scanProblem(std::string_view text)
{
    if (text.empty())
        return "empty";
    if (text.size() > LongestScan)
        return "longer than " + std::to_string(LongestScan) + " bytes";
    if (hasControl(text))
        return "a control character inside";
    return std::nullopt;
}

ScanRead wholeScan(std::string_view text)
{
    return {std::string(text.substr(0, LongestScan)), scanProblem(text)};
}

std::vector<ScanRead> ScanSplitter::feed(std::string_view bytes)
{
    std::vector<ScanRead> scans;
    for (const char byte : bytes) {
        if (std::exchange(afterCr, false) && byte == '\n')
            continue;
        if (endsScan(byte)) {
            afterCr = byte == '\r';
            scans.push_back(wholeScan(pending));
            pending.clear();
            continue;
        }
        // Past the limit, only the fact that it was passed is kept.
        if (pending.size() <= LongestScan)
            pending += byte;
    }
    return scans;
}

std::variant<SerialPattern, std::string> SerialPattern::compile(const std::string& text)
{
    try {
        return SerialPattern(text, std::regex(text, std::regex::ECMAScript));
    } catch (const std::regex_error& error) {
        return "--serial-pattern " + text + " is no regular expression: " + error.what();
    }
}

bool SerialPattern::matches(std::string_view scan) const
{
    return std::regex_match(scan.begin(), scan.end(), expression);
}
