// The scan options both station programs take: --scan, --serial-pattern, --scanner and
// --scanner-baud, with T728K_SCANNER under --scanner.
#pragma once

#include "station/ScanText.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <variant>

class ScanOptions {
public:
    // Adds the options to `app`; `keyboard`: where the help says scans come from without a scanner.
    ScanOptions(CLI::App& app, const std::string& keyboard);

    // After the parse: what they chose, or the usage error that names the bad value.
    std::variant<ScanChoice, std::string> chosen() const;

private:
    std::string mode;
    std::string pattern;
    std::string scanner;
    int baud = DefaultScannerBaud;
    CLI::Option* modeOption;
    CLI::Option* patternOption;
    CLI::Option* scannerOption;
    CLI::Option* baudOption;
};
