// One run as the records keep it: a JSON line of the spool file and a row of the
// runs table, field for field.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct RunRecord {
    std::string id;       // UUID, lower-case: made when the run ended, so it is stored once
    std::int64_t time = 0;  // when the run began, milliseconds since 1970 UTC
    std::string station;
    std::optional<std::string> line;  // the production line whose release the station flashes
    std::optional<std::string> port;  // the adapter's physical port ("1-2.4"), where known
    int adapterIndex = 0;
    std::string adapterSerial;
    std::string adapterDescription;
    std::optional<std::string> node;
    std::string imagePath;
    int imageBytes = 0;
    int imagePages = 0;
    std::string imageSha256;
    std::optional<std::string> release;  // the line's release flashed (its SHA-256), where one was
    bool unreleased = false;             // let through without being the line's release
    std::optional<std::string> module;   // the module's scanned serial, exactly as scanned
    std::optional<std::string> scan;     // the station's scan mode: "required" or "optional"; null: none
    bool reflash = false;                // the module had been flashed with the image before
    std::string result;  // "flashed", "failed" or "cancelled"
    std::optional<std::string> ended;  // "unplugged": the module left its port mid-run
    std::optional<std::string> status;
    std::optional<std::string> message;
    double seconds = 0;

    bool operator==(const RunRecord&) const = default;
};

// The record a JSON line holds, or what makes it none (every member present, of its
// type, and fit for the table: a UUID, a known result and end, no NUL in a text).
std::variant<RunRecord, std::string> recordFromLine(std::string_view line);

// The shortest text that reads back as the same number: how the records write seconds.
std::string shortestText(double number);

// "2024-05-17", "2024-05-17T08:30", "2024-05-17T08:30:00.250Z", "2024-05-17 08:30+02:00":
// milliseconds since 1970; a time without an offset is UTC. None outside the years 0001 to
// 9999 in UTC: the one check of every record's time, for the files and the database alike.
std::optional<std::int64_t> parseIsoTime(std::string_view text);
