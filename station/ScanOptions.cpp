#include "station/ScanOptions.h"

#include <cstdlib>

namespace {

constexpr const char* ScannerVariable = "T728K_SCANNER";

}  // namespace

ScanOptions::ScanOptions(CLI::App& app, const std::string& keyboard)
{
    modeOption = app.add_option("--scan", mode,
                                "take scans of the modules' labels, each naming the next module plugged in, in "
                                "its run's record; required: a module waits for its scan (default: no scans)")
                     ->type_name("required|optional")
                     ->check(CLI::IsMember({"required", "optional"}));
    patternOption = app.add_option("--serial-pattern", pattern,
                                   "with --scan: refuse a scan that this regular expression (ECMAScript) does not "
                                   "match as a whole, such as another label's")
                        ->type_name("REGEX");
    scannerOption = app.add_option("--scanner", scanner,
                                   "with --scan: read the scans from the serial scanner on PORT (/dev/ttyACM0, "
                                   "COM5) instead of " + keyboard + " (default: $T728K_SCANNER)")
                        ->type_name("PORT");
    baudOption = app.add_option("--scanner-baud", baud, "the serial scanner's speed, 8N1 (default 9600)")
                     ->type_name("N")
                     ->check(CLI::PositiveNumber);
}

std::variant<ScanChoice, std::string> ScanOptions::chosen() const
{
    ScanChoice choice;
    if (modeOption->count() == 0) {
        for (const CLI::Option* needing : {patternOption, scannerOption, baudOption})
            if (needing->count() > 0)
                return needing->get_name() + " takes --scan";
        return choice;
    }
    choice.mode = *scanModeNamed(mode);
    if (patternOption->count() > 0) {
        auto compiled = SerialPattern::compile(pattern);
        if (const auto* problem = std::get_if<std::string>(&compiled))
            return *problem;
        choice.pattern = std::get<SerialPattern>(std::move(compiled));
    }
    if (scannerOption->count() > 0)
        choice.scanner = scanner;
    else if (const char* named = std::getenv(ScannerVariable); named && *named)
        choice.scanner = named;
    if (scannerOption->count() > 0 && scanner.empty())
        return "--scanner takes a port";
    choice.scannerBaud = baud;
    return choice;
}
