#include "runs/RunResult.h"

#include "platform/crypto/Crypto.h"
#include "runs/Columns.h"
#include "runs/JsonLine.h"
#include "runs/ShownText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <stdexcept>

namespace {

constexpr double MillisecondsPerSecond = 1000;

// Where the path is not UTF-8, its exact bytes too: the text alone cannot name the file again.
nlohmann::ordered_json imageJson(const FlashImage& image)
{
    nlohmann::ordered_json json{
        {"path", image.path}, {"bytes", image.bytes.size()}, {"pages", image.pages}, {"sha256", image.sha256}};
    // The hexadecimal goes beside "path" and does not replace it; bytesOfHex turns it back into
    // the exact bytes.
    if (!isUtf8(image.path))
        json["path_bytes"] =
            lowerHex(std::span(reinterpret_cast<const uint8_t*>(image.path.data()), image.path.size()));
    return json;
}

double roundedSeconds(std::chrono::duration<double> duration)
{
    // Rounds to whole milliseconds: 1.23456 s becomes 1234.56, then 1235, then 1.235.
    return std::round(duration.count() * MillisecondsPerSecond) / MillisecondsPerSecond;
}

// "Memory Flashed"; "failed: BootError4, message \" \""; "cancelled after: Status Ok";
// "failed: NoOpenDvc, ttyUSB0 (PL0001) is in use by process 4242 (t728k-station)".
std::string outcomeText(const RunResult& result)
{
    // A flashed run shows its status alone; a message or a note of use is left out here.
    if (result.outcome == RunOutcome::Flashed)
        return result.status.value_or("flashed");
    // The parts follow in a fixed order, and one that is absent leaves no separator behind.
    std::string text = result.outcome == RunOutcome::Failed ? "failed" : "cancelled";
    if (result.status)
        text += ": " + *result.status;
    if (result.message)
        text += ", message \"" + *result.message + "\"";
    if (result.inUse)
        text += ", " + *result.inUse;
    return text;
}

}  // namespace

const char* outcomeWord(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Flashed: return "flashed";
    case RunOutcome::Failed: return "failed";
    case RunOutcome::Cancelled: return "cancelled";
    }
    // Reached just for a value outside the enumeration, which must not read as a success.
    return "failed";
}

nlohmann::ordered_json adapterJson(const Adapter& adapter)
{
    return {{"index", adapter.index}, {"serial", adapter.serial}, {"description", adapter.description},
            {"port", orNull(adapter.port())}, {"node", orNull(adapter.node)}};
}

nlohmann::ordered_json resultJson(const RunResult& result, const FlashImage& image, std::string_view station,
                                  const LineRelease& line)
{
    nlohmann::ordered_json object{{"id", result.id},
                                  {"time", isoTime(std::chrono::floor<std::chrono::milliseconds>(result.started))},
                                  {"station", station},
                                  {"line", orNull(line.line)},
                                  {"port", orNull(result.adapter.port())},
                                  {"adapter", adapterJson(result.adapter)},
                                  {"image", imageJson(image)},
                                  {"release", orNull(line.release)}};
    if (line.unreleased)
        object["unreleased"] = true;
    if (result.scan.mode) {
        object["module"] = orNull(result.scan.module);
        object["scan"] = *result.scan.mode;
    }
    if (result.scan.reflash)
        object["reflash"] = true;
    object["result"] = outcomeWord(result.outcome);
    if (result.unplugged)
        object["ended"] = "unplugged";
    object["status"] = orNull(result.status);
    object["message"] = orNull(result.message);
    object["seconds"] = roundedSeconds(result.duration);
    return object;
}

std::string newRunId()
{
    constexpr std::size_t UuidBytes = 16;
    std::array<uint8_t, UuidBytes> bytes{};
    // No random bytes at all only where the system has none to give; a run still needs a name.
    if (!randomBytes(bytes))
        throw std::runtime_error("no random bytes for a run's id");
    // The version replaces the high four bits and keeps the low four random: 0xab becomes 0x4b.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);  // version 4: random
    // The variant replaces the top two bits: 0xff becomes 0xbf, and the digit shown is 8, 9, a or
    // b.
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);  // the RFC 4122 variant
    // 32 digits, 4 hyphens and the terminator.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

std::string isoTime(std::chrono::sys_time<std::chrono::milliseconds> time)
{
    // Rounded down: before 1970 the time of day stays positive.
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date(day);
    // What is left after taking off the day is at least zero and under 24 hours, so the fields
    // stay in range. One millisecond before 1970 falls on the day before and gives
    // 1969-12-31T23:59:59.999Z.
    const std::chrono::hh_mm_ss clock(time - day);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

std::string isoTime(std::int64_t millisecondsSince1970)
{
    return isoTime(std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(millisecondsSince1970)));
}

std::string resultText(std::span<const RunResult> results)
{
    std::vector<std::vector<std::string>> rows;
    for (const RunResult& result : results) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f s", result.duration.count());
        // Texts that come from the device or the run pass through printable before they reach the
        // table; the seconds are formatted here from a number and need no such step.
        rows.push_back({printable(result.adapter.serial), printable(result.adapter.description),
                        printable(outcomeText(result)), seconds});
    }
    return alignedColumns(rows);
}

std::string summaryLine(std::span<const RunResult> results)
{
    const auto count = [&](RunOutcome outcome) { return std::ranges::count(results, outcome, &RunResult::outcome); };
    std::string line = std::to_string(count(RunOutcome::Flashed)) + " flashed, " +
                       std::to_string(count(RunOutcome::Failed)) + " failed";
    // Cancelled runs are mentioned just when there are some: "2 flashed, 1 failed", or "2 flashed,
    // 1 failed, 1 cancelled". No results at all give "0 flashed, 0 failed".
    if (const auto cancelled = count(RunOutcome::Cancelled))
        line += ", " + std::to_string(cancelled) + " cancelled";
    return line + "\n";
}
