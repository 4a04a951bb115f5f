/*
 * Makes text of unknown content fit to show by walking it one UTF-8 character at a time. Both
 * public functions ask utf8CharacterAt about the front of what is left and then cut off the length
 * it gives, so they agree on what counts as valid. Length 0 splits them: printable escapes one
 * byte and goes on, while isUtf8 gives up at once.
 */
#include "runs/ShownText.h"

#include <cstdio>
#include <utility>

namespace {

constexpr char32_t FirstPrintable = 0x20;
constexpr char32_t Delete = 0x7f;
constexpr char32_t FirstC1 = 0x80;
constexpr char32_t LastC1 = 0x9f;

std::string escaped(const char* format, unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The character at the start of `text` and its length in bytes; length 0 where the bytes
// there are not UTF-8 (a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate, past U+10FFFF).
std::pair<char32_t, std::size_t> utf8CharacterAt(std::string_view text)
{
    // Plain char may be signed, and a byte from 0x80 up would then compare as negative.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    // Read unchecked, so `text` must not be empty; both callers' loops see to that.
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || length > text.size())
        return {0, 0};
    char32_t character = lead & (0x7f >> length);
    for (std::size_t at = 1; at < length; ++at) {
        if ((byte(at) & 0xc0) != 0x80)
            return {0, 0};
        // Six more bits a byte: 0xc3 0xa9 starts as 3 and becomes 3 * 64 + 0x29 = 0xe9.
        character = (character << 6) | (byte(at) & 0x3f);
    }
    // Indexed by length. 0xc0 0x80 decodes to 0, below the 0x80 of entry 2, and is refused.
    constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (character < Smallest[length] || character > 0x10ffff || (character >= 0xd800 && character <= 0xdfff))
        return {0, 0};
    return {character, length};
}

}  // namespace

std::string printable(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const auto [character, length] = utf8CharacterAt(text);
        if (length == 0) {
            shown += escaped("\\x%02x", static_cast<unsigned char>(text[0]));
            // One byte only, so that a good character behind a broken sequence survives: 0xc3 0x41
            // is shown as "\xc3A".
            text.remove_prefix(1);
            continue;
        }
        if (character < FirstPrintable || character == Delete)
            shown += escaped("\\x%02x", character);
        else if (character >= FirstC1 && character <= LastC1)
            shown += escaped("\\u%04x", character);
        else
            shown += text.substr(0, length);
        text.remove_prefix(length);
    }
    return shown;
}

bool isUtf8(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t length = utf8CharacterAt(text).second;
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}
