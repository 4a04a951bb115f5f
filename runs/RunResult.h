// How one adapter's run ended, and its forms: a JSON line, a line of text, the summary.
#pragma once

#include "runs/Adapters.h"
#include "runs/FlashImage.h"
#include "runs/RunImage.h"

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class RunOutcome { Flashed, Failed, Cancelled };

// The module a run flashed, as the station's scans named it.
struct ModuleScan {
    std::optional<std::string> module;  // the scanned text, exactly as scanned
    std::optional<std::string> mode;    // the station's: "required" or "optional"; none where it takes no scans
    bool reflash = false;               // that module had been flashed with the image before, and was scanned again

    bool operator==(const ModuleScan&) const = default;
};

struct RunResult {
    Adapter adapter;
    RunOutcome outcome = RunOutcome::Failed;
    std::optional<std::string> status;   // the last status text the run reported
    std::optional<std::string> message;  // the last message-box text, where one was raised
    std::chrono::system_clock::time_point started;
    std::chrono::duration<double> duration{};
    std::string id;  // a UUID made when the run ended: its record is stored once, however often sent
    std::optional<std::string> inUse{};  // who held the line, when another process did and the open failed
    std::optional<std::string> lockIgnored{};  // the stale lock of a live process that the run took the line from
    bool unplugged = false;  // failed because the adapter went: the module left its port mid-run
    ModuleScan scan{};
};

// "flashed", "failed", "cancelled".
const char* outcomeWord(RunOutcome outcome);

// index, serial, description, node.
nlohmann::ordered_json adapterJson(const Adapter& adapter);
// One object, its members in this order: id, time, station, line, port, adapter, image,
// release, unreleased (only where true), module and scan (only where the station takes
// scans), reflash (only where true), result, ended ("unplugged", only where the
// module left its port mid-run), status, message, seconds. The image's
// path_bytes (the path's bytes in lower-case hex) only where its path is not UTF-8. A
// line of it is jsonLine's.
nlohmann::ordered_json resultJson(const RunResult& result, const FlashImage& image, std::string_view station,
                                  const LineRelease& line = {});

// A new random (version 4) UUID, lower-case.
std::string newRunId();

// ISO 8601 in UTC to the millisecond, e.g. "2024-05-17T08:30:00.250Z". In milliseconds:
// a record's time may lie centuries away, past what the clock's nanoseconds hold.
std::string isoTime(std::chrono::sys_time<std::chrono::milliseconds> time);
// The same of a count of milliseconds since 1970, as the records and the database keep times.
std::string isoTime(std::int64_t millisecondsSince1970);

// Serial number, description, outcome with status and message, duration; aligned in columns,
// control characters shown escaped.
std::string resultText(std::span<const RunResult> results);
// "N flashed, M failed", and the cancelled runs where any were.
std::string summaryLine(std::span<const RunResult> results);
