#include "platform/sim/CallRecord.h"

#include <cinttypes>
#include <cstdio>

namespace sim {
namespace {

std::string printable(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            text += "\\\\";
        } else if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        }
    }
    return text;
}

const char* opName(Op op)
{
    static constexpr std::array<const char*, kOpCount> names = {
        "FT_ListDevices", "FT_Open", "FT_Close", "FT_Read", "FT_Write",
        "FT_ResetDevice", "FT_SetBaudRate", "FT_SetDataCharacteristics", "FT_SetFlowControl", "FT_SetTimeouts",
        "FT_OpenEx", "FT_SetLatencyTimer"};
    return names[static_cast<std::size_t>(op)];
}

std::string handleName(FT_HANDLE handle)
{
    // A call that issued no handle, such as a failed open, has a null one.
    return handle ? "h" + std::to_string(handleValue(handle)) : "null";
}

}  // namespace

std::string describe(const Call& call)
{
    std::string text = std::string(opName(call.op)) + "(";
    if (call.op == Op::ListDevices) {
        char flags[16];
        std::snprintf(flags, sizeof flags, "0x%08" PRIx64, call.args.empty() ? 0 : call.args[0]);
        text += flags;
    } else if (call.op == Op::Open) {
        // FT_Open records its number widened to 64 bits with the sign kept, so the cast back
        // prints -1 and not 18446744073709551615.
        text += std::to_string(static_cast<int64_t>(call.args.at(0)));
    } else if (call.op == Op::OpenEx) {
        char location[32];
        std::snprintf(location, sizeof location, "location 0x%" PRIx64, call.args.at(0));
        text += call.args.at(1) == FT_OPEN_BY_LOCATION ? location : "serial number";
    } else {
        text += handleName(call.handle);
        for (uint64_t arg : call.args)
            text += ", " + std::to_string(arg);
    }
    text += ") = " + std::to_string(call.status);
    if (call.status == FtOk && (call.op == Op::Open || call.op == Op::OpenEx))
        text += " -> " + handleName(call.handle);
    if (call.status == FtOk && (call.op == Op::Read || call.op == Op::Write))
        text += " -> " + std::to_string(call.transferred);
    return text;
}

void CallRecord::clear()
{
    std::lock_guard lock(mutex);
    record.clear();
    recording = true;
}

// Returns a copy made under the lock, so the caller can go through it while other threads go on
// writing.
std::vector<std::string> CallRecord::frames(const std::vector<std::string>& deviceFrames)
{
    std::lock_guard lock(mutex);
    return deviceFrames;
}

void CallRecord::openLog(const char* path)
{
    std::lock_guard lock(mutex);
    // The old log is closed first even when no new one follows: a null or empty path, or one that
    // cannot be opened, turns logging off.
    log.close();
    if (path && *path)
        log.open(path, std::ios::app);
    logging = log.is_open();
}

void CallRecord::keep(Call call, std::vector<std::string>* deviceFrames, std::string_view frame)
{
    std::string lines;
    // Formatted before the lock is taken, to hold it briefly, and before `call` is moved into the
    // record.
    if (logging) {
        lines = describe(call) + '\n';
        if (!frame.empty())
            lines += "> " + printable(frame) + '\n';
    }
    std::lock_guard lock(mutex);
    if (recording) {
        record.push_back(std::move(call));
        // Needs no null check: a frame is not empty only when bytes were transferred, and onHandle
        // transfers none without a device.
        if (!frame.empty())
            deviceFrames->emplace_back(frame);
    }
    // One call's lines in one piece, so lines from several threads never interleave.
    if (!lines.empty())
        log << lines << std::flush;
}

}  // namespace sim
