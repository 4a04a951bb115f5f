#include "runs/RunResult.h"

#include "link/Location.h"
#include "runs/Columns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr double MillisecondsPerSecond = 1000;

nlohmann::ordered_json orNull(const std::optional<std::string>& text)
{
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

double roundedSeconds(std::chrono::duration<double> duration)
{
    return std::round(duration.count() * MillisecondsPerSecond) / MillisecondsPerSecond;
}

// "Memory Flashed"; "failed: BootError4, message \" \""; "cancelled after: Status Ok".
std::string outcomeText(const RunResult& result)
{
    if (result.outcome == RunOutcome::Flashed)
        return result.status.value_or("flashed");
    std::string text = result.outcome == RunOutcome::Failed ? "failed" : "cancelled";
    if (result.status)
        text += ": " + *result.status;
    if (result.message)
        text += ", message \"" + *result.message + "\"";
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
    return "failed";
}

nlohmann::ordered_json adapterJson(const Adapter& adapter)
{
    const auto port = adapter.location ? locationPath(*adapter.location) : std::nullopt;
    return {{"index", adapter.index}, {"serial", adapter.serial}, {"description", adapter.description},
            {"port", orNull(port)}, {"node", orNull(adapter.node)}};
}

nlohmann::ordered_json resultJson(const RunResult& result, const FlashImage& image)
{
    return {{"time", isoTime(result.started)},
            {"adapter", adapterJson(result.adapter)},
            {"image", {{"path", image.path}, {"bytes", image.bytes.size()}, {"pages", image.pages}, {"sha256", image.sha256}}},
            {"result", outcomeWord(result.outcome)},
            {"status", orNull(result.status)},
            {"message", orNull(result.message)},
            {"seconds", roundedSeconds(result.duration)}};
}

std::string isoTime(std::chrono::system_clock::time_point time)
{
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch());
    const std::time_t seconds = std::chrono::floor<std::chrono::seconds>(milliseconds).count();
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(milliseconds.count() % 1000));
    return text;
}

std::string resultText(std::span<const RunResult> results)
{
    std::vector<std::vector<std::string>> rows;
    for (const RunResult& result : results) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f s", result.duration.count());
        rows.push_back({result.adapter.serial, result.adapter.description, outcomeText(result), seconds});
    }
    return alignedColumns(rows);
}

std::string summaryLine(std::span<const RunResult> results)
{
    const auto count = [&](RunOutcome outcome) { return std::ranges::count(results, outcome, &RunResult::outcome); };
    std::string line = std::to_string(count(RunOutcome::Flashed)) + " flashed, " +
                       std::to_string(count(RunOutcome::Failed)) + " failed";
    if (const auto cancelled = count(RunOutcome::Cancelled))
        line += ", " + std::to_string(cancelled) + " cancelled";
    return line + "\n";
}
