#include "station/SerialScanner.h"

#include "platform/threads/BackgroundThread.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;

constexpr auto ReadWait = 100ms;  // how soon the thread notices it is to stop
constexpr auto ReopenPause = 1s;  // between looks for a scanner that has gone

}  // namespace

std::variant<std::unique_ptr<SerialScanner>, std::string> SerialScanner::open(Station& station, const ScanChoice& scans)
{
    if (scans.mode == ScanMode::Off || !scans.scanner)
        return std::unique_ptr<SerialScanner>();
    auto opened = ScannerLine::open(*scans.scanner, scans.scannerBaud);
    if (const auto* problem = std::get_if<std::string>(&opened))
        return *problem;
    return std::unique_ptr<SerialScanner>(new SerialScanner(station, *scans.scanner, scans.scannerBaud,
                                                            std::move(std::get<std::unique_ptr<ScannerLine>>(opened))));
}

SerialScanner::SerialScanner(Station& station, std::string port, int baud, std::unique_ptr<ScannerLine> line)
    : station(station), port(std::move(port)), baud(baud), line(std::move(line))
{
    thread = backgroundThread([this] { read(); });
}

SerialScanner::~SerialScanner()
{
    stop = true;
    thread.join();
}

void SerialScanner::read()
{
    ScanSplitter splitter;
    while (!stop) {
        if (!line) {
            std::this_thread::sleep_for(ReopenPause);
            if (auto opened = ScannerLine::open(port, baud); std::holds_alternative<std::unique_ptr<ScannerLine>>(opened)) {
                line = std::move(std::get<std::unique_ptr<ScannerLine>>(opened));
                splitter = {};  // half a scan from before it went is no scan
                station.tell("the scanner on " + port + " is back");
            }
            continue;
        }
        const std::optional<std::string> bytes = line->read(ReadWait);
        if (!bytes) {
            line.reset();
            station.tell("the scanner on " + port + " has gone: no scans come until it is back");
            continue;
        }
        for (const ScanRead& scan : splitter.feed(*bytes))
            station.scan(scan);
    }
}
