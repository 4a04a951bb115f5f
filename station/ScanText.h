// Scans as text: what a label scanner types or sends, cut into scans and checked before
// a station binds one to a module. The same for every source (a window's keys, standard
// input, a serial scanner), so that each refuses the same misreads with the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A label's serial fits in this many bytes; more is two labels read as one, or noise.
inline constexpr std::size_t LongestScan = 64;

// Whether a station takes scans, and whether a module may go without one.
enum class ScanMode : uint8_t {
    Off,       // no scans: the records name no module
    Optional,  // a scan names the next module plugged in; one without starts all the same
    Required,  // a module plugged in without a scan waits for one
};

// "off", "optional", "required": as the command lines take them and the records keep them.
const char* scanModeWord(ScanMode mode);
// The mode a command line names; nothing for a word that is none.
std::optional<ScanMode> scanModeNamed(std::string_view word);

// One scan as read: its text, or why it is no serial.
struct ScanRead {
    std::string text;  // as read, up to LongestScan bytes of a refused one
    std::optional<std::string> refused{};  // "empty", "longer than 64 bytes", "a control character inside"

    bool operator==(const ScanRead&) const = default;
};

// Why `text` (without its ending) cannot be a scan; nothing where it can.
std::optional<std::string> scanProblem(std::string_view text);
// `text` as one whole scan (a field's, without its ending): taken, or refused with why.
ScanRead wholeScan(std::string_view text);

// Cuts bytes into scans, each ended by CR, LF, CR LF or Tab, whatever pieces they come in.
class ScanSplitter {
public:
    // The scans that `bytes` ended; the rest waits for the next call.
    std::vector<ScanRead> feed(std::string_view bytes);

private:
    std::string pending;   // the scan under way, up to one byte past LongestScan
    bool afterCr = false;  // an LF next is the second half of a CR LF
};

// --serial-pattern: an ECMAScript regular expression that the whole scan must match.
class SerialPattern {
public:
    // The pattern, or why it is none.
    static std::variant<SerialPattern, std::string> compile(const std::string& text);

    bool matches(std::string_view scan) const;
    const std::string& text() const { return source; }

private:
    SerialPattern(std::string source, std::regex expression)
        : source(std::move(source)), expression(std::move(expression)) {}

    std::string source;
    std::regex expression;
};

// Most serial scanners' factory setting.
inline constexpr int DefaultScannerBaud = 9600;

// What a station's command line asks of its scans.
struct ScanChoice {
    ScanMode mode = ScanMode::Off;
    std::optional<SerialPattern> pattern{};
    std::optional<std::string> scanner{};  // a serial scanner's port: "/dev/ttyACM0", "COM5"
    int scannerBaud = DefaultScannerBaud;
};
