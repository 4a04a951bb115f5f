// What the station's top bar, title and bands say, and in which colours: the same for
// every front end. Texts from outside (a file's or a line's name) come escaped.
#pragma once

#include "releases/LineImage.h"
#include "runs/RunImage.h"
#include "station/TileLook.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* StartText = "Start";
inline constexpr const char* StartAllText = "Start all";
inline constexpr const char* AutoStartText = "Auto start";
inline constexpr const char* TakeScanText = "Take next scan";  // a tile's button while it waits for a scan
// The scan field's grey text while it is empty.
inline constexpr const char* ScanFieldHint = "scan a label, or type a serial and Enter";

// "T728K station: fw.ccy", or "T728K station: line 3" while the line has no release in force.
std::string stationTitle(const RunImage* image, const std::optional<std::string>& line);

// "fw.ccy  1024 bytes, 4 pages  SHA-256" (the digest follows in a field of its own).
std::string imageText(const FlashImage& image);
// "line 3 has no release in force: no new module is started".
std::string noImageText(const LineStanding& standing);

// Who released the image ("released by anna at …"), "unreleased" on an engineering bench,
// and that the station's copy serves; empty where there is nothing to say.
std::string releasedText(const LineRelease& release, const LineStanding& standing);
// The band under it: none, red for an unreleased image, orange while the copy serves.
std::optional<Rgb> releasedBand(const LineRelease& release, const LineStanding& standing);

// "database away since 14:02:11 — 37 runs wait to be sent", `since` as the front end
// tells the local time.
std::string databaseAwayText(std::string_view since, std::size_t waiting);
inline constexpr Rgb AwayBand{0xc6, 0x28, 0x28};  // white text on it
inline constexpr Rgb NoticeBand{0xff, 0xf3, 0xc4};  // near-black text on it
inline constexpr Rgb NoticeText{0x20, 0x20, 0x20};

// "scans required", "scans optional, next module: M-0001": the mode in force and the scan
// waiting for the next module; empty where the station takes no scans.
std::string scanModeText(const StationView& view);

// "2 modules are being flashed. Stop every run and close the station?"
std::string closeQuestion(int running);
