/*
 * Plays the receiving end of a page-by-page image download and hands the stored image back as hex
 * text. Each call of received() takes its bytes as one whole frame: the wake-up text starts
 * afresh, then come a page-count frame, one frame per data byte, a checksum frame after each full
 * page and at last the verify command. The stage decides which handler gets the next frame. A
 * malformed frame puts it back to Silent, which only the wake-up text ends, while a wrong checksum
 * is answered and may be sent again. The faults set at construction alter single answers along
 * this path.
 */
#include "platform/sim/BootLoader.h"

#include <array>
#include <functional>
#include <map>
#include <span>

namespace sim {
namespace {

constexpr std::string_view kWakeUp = "MyBoot";
constexpr std::string_view kVerifyCommand = "R";
constexpr char kAck = 'O';
constexpr std::size_t kPageSize = 256;
constexpr std::size_t kPageCountBytes = 3;  // count high, count low, checksum
constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

// The tool sends lower-case digits only; anything else breaks the conversation.
std::optional<uint8_t> lowerHexNibble(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

// Fills `bytes` from a frame of exactly as many digit pairs; false when the frame is not one.
bool decodeFrame(std::string_view frame, std::span<uint8_t> bytes)
{
    // Nothing is buffered between frames, so a frame cut short by a partial write fails here
    // instead of waiting for its rest.
    if (frame.size() != 2 * bytes.size())
        return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto high = lowerHexNibble(frame[2 * i]);
        const auto low = lowerHexNibble(frame[2 * i + 1]);
        if (!high || !low)
            return false;
        // "3f" gives 3 << 4 | 15 = 63. On a later bad digit the earlier bytes stay filled in, so
        // callers must not use `bytes` after false.
        bytes[i] = static_cast<uint8_t>(*high << 4 | *low);
    }
    return true;
}

// The two's complement of the byte sum, so that bytes and checksum add up to 0 modulo 256: 0x00
// and 0x02 give 0xFE, and the frame for two pages is "0002fe".
uint8_t checksumOf(std::span<const uint8_t> bytes)
{
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return static_cast<uint8_t>(-sum);
}

std::span<const uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::optional<BootLoaderFaults> faultsFromNames(std::string_view names)
{
    static const std::map<std::string_view, std::function<void(BootLoaderFaults&)>> byName = {
        {"wrong-identity", [](auto& f) { f.identity = "t728k1"; }},
        {"line-end-after-identity", [](auto& f) { f.afterIdentity = "\r\n"; }},
        {"bad-count-ack", [](auto& f) { f.pageCountAck = 'o'; }},
        {"bad-ack", [](auto& f) { f.badAckPage = 0; f.badAck = 'o'; }},
        {"no-ack", [](auto& f) { f.badAckPage = 0; f.badAck = 0; }},
        {"corrupt-readback", [](auto& f) { f.corruptReadbackAt = 300; }},
        {"upper-case-readback", [](auto& f) { f.upperCaseReadback = true; }},
        {"pending-before-flush", [](auto& f) { f.pendingBeforeFlush = "pending"; }},
        {"chatter", [](auto& f) { f.chatter = true; }},
        {"silent", [](auto& f) { f.silent = true; }},
    };
    BootLoaderFaults faults;
    while (!names.empty()) {
        auto comma = names.find(',');
        auto name = names.substr(0, comma);
        names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
        // Empty names are skipped, so a list may end in a comma; deviceFromText builds its lists
        // that way.
        if (name.empty())
            continue;
        auto found = byName.find(name);
        if (found == byName.end())
            return std::nullopt;
        // Faults apply in list order, so of two that set the same field the later one wins:
        // "bad-ack,no-ack" leaves page 0 without an answer.
        found->second(faults);
    }
    return faults;
}

BootLoader::BootLoader(BootLoaderFaults faults) : faults(std::move(faults)) { page.reserve(kPageSize); }

void BootLoader::received(std::string_view bytes, std::string& reply)
{
    if (faults.silent)
        return;
    // Tested before the stage, so the tool can restart from any point, even in the middle of a
    // page. No hex frame can be mistaken for it, since "M" is not a digit.
    if (bytes == kWakeUp) {
        stage = Stage::PageCount;
        stored.clear();
        page.clear();
        pages = 0;
        awake = true;
        reply += faults.identity + faults.afterIdentity;
        return;
    }
    switch (stage) {
    case Stage::Silent: return;
    case Stage::PageCount: takePageCount(bytes, reply); return;
    case Stage::PageData: takeDataByte(bytes); return;
    case Stage::PageChecksum: takePageChecksum(bytes, reply); return;
    case Stage::Verify: takeVerify(bytes, reply); return;
    }
}

void BootLoader::idle(std::string& reply)
{
    // A silent boot loader returns from received() before it is marked awake, so "silent" wins
    // over "chatter".
    if (faults.chatter && awake)
        reply += kChatterBurst;
}

void BootLoader::takePageCount(std::string_view frame, std::string& reply)
{
    std::array<uint8_t, kPageCountBytes> bytes;
    if (!decodeFrame(frame, bytes)) {
        stage = Stage::Silent;
        return;
    }
    // The stage stays at PageCount after a mismatch, so the tool may send the count again without
    // waking the boot loader.
    if (checksumOf(std::span(bytes).first(2)) != bytes[2]) {
        reply += kNegativeAck;
        return;
    }
    pages = bytes[0] << 8 | bytes[1];
    stored.reserve(static_cast<std::size_t>(pages) * kPageSize);
    reply += faults.pageCountAck;
    // With no pages announced there is no last page to lead to Verify, so the step is taken here;
    // the read-back is then empty.
    stage = pages > 0 ? Stage::PageData : Stage::Verify;
}

void BootLoader::takeDataByte(std::string_view frame)
{
    uint8_t byte;
    if (!decodeFrame(frame, {&byte, 1})) {
        stage = Stage::Silent;
        return;
    }
    page += static_cast<char>(byte);
    if (page.size() == kPageSize)
        stage = Stage::PageChecksum;
}

void BootLoader::takePageChecksum(std::string_view frame, std::string& reply)
{
    uint8_t checksum;
    if (!decodeFrame(frame, {&checksum, 1})) {
        stage = Stage::Silent;
        return;
    }
    // Set before the checksum is judged: a rejected page and the next page both start with data
    // bytes. Only the last accepted page overrides it below.
    stage = Stage::PageData;
    if (checksumOf(bytesOf(page)) != checksum) {
        // The page is dropped; the boot loader waits for it again.
        page.clear();
        reply += kNegativeAck;
        return;
    }
    // Taken before the page is appended: with 512 bytes stored, this is page 2, counting from 0.
    const int pageIndex = static_cast<int>(stored.size() / kPageSize);
    stored += page;
    page.clear();
    // A page whose acknowledgement is altered or left out is stored all the same; only the answer
    // differs.
    if (pageIndex != faults.badAckPage)
        reply += kAck;
    else if (faults.badAck != 0)
        reply += faults.badAck;
    if (pageIndex + 1 == pages) {
        reply += faults.pendingBeforeFlush;
        stage = Stage::Verify;
    }
}

void BootLoader::takeVerify(std::string_view frame, std::string& reply)
{
    if (frame != kVerifyCommand) {
        stage = Stage::Silent;
        return;
    }
    // The stage stays at Verify, so the command can be repeated for the same read-back.
    appendReadBack(reply);
}

void BootLoader::appendReadBack(std::string& text) const
{
    const char* digits = faults.upperCaseReadback ? kUpperDigits : kLowerDigits;
    text.reserve(text.size() + stored.size() * 2);
    for (std::size_t offset = 0; offset < stored.size(); ++offset) {
        // Made unsigned first, because a negative char would give a negative index into the digits
        // after the shift.
        auto byte = static_cast<uint8_t>(stored[offset]);
        if (static_cast<long>(offset) == faults.corruptReadbackAt)
            byte ^= kCorruptionMask;
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
}

}  // namespace sim
