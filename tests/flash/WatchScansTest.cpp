// t728k-flash --watch taking scans, end to end on the simulated driver library: scans
// as lines from a fixture's pipe, and from a serial scanner on a pseudo-terminal that
// goes away mid-shift; what is said, and what the records name.
#include "tests/flash/FlashCommand.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

using flashtest::DriverLog;
using flashtest::Finished;
using flashtest::FlashCommand;
using flashtest::linesOf;
using nlohmann::json;

const Image OnePage = patternImage(256);

// Owns a file descriptor: closes it once, where it is still open.
class Fd {
public:
    explicit Fd(int fd = -1) : fd(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd; }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    void write(const std::string& bytes) const { ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

private:
    int fd;
};

// Module name, scan mode and re-flash mark of each record, by adapter serial number.
std::map<std::string, std::string> modulesIn(const std::filesystem::path& log)
{
    std::map<std::string, std::string> named;
    for (const std::string& line : linesOf(flashtest::contentsOf(log))) {
        const json record = json::parse(line);
        named[record["adapter"]["serial"]] = record.value("module", std::string("-")) + " " +
                                              record.value("scan", std::string("-")) +
                                              (record.value("reflash", false) ? " reflash" : "");
    }
    return named;
}

std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(WatchScans, TakesScansFromAPipeAndGoesOnPastItsEnd)
{
    FlashCommand command;
    command.writeFile("T728K_01.ccy", OnePage);
    command.environment["T728K_SIM_CLOCK"] = "realtime";
    command.environment["T728K_SIM_DEVICES"] =
        "Zelkoran PortLink:PL0001:port=1-1,Zelkoran PortLink:PL0002:port=1-2:plug-at=4";
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const Fd reader(ends[0]);
    Fd writer(ends[1]);
    command.standardInput = reader.get();

    int step = 0;
    const Finished run = command.runWatching(
        {"--watch", "--scan", "required", "--serial-pattern", "M-[0-9]{4}", "--log", "runs.log"},
        [&](pid_t process, const std::vector<std::string>& lines) {
            const std::string said = command.errorsSoFar();
            if (step == 0 && said.find("1-1  PL0001  waiting: scan the module's label") != std::string::npos) {
                // A misread, then the label, its CR LF in two writes; then the next module's label, ended by a tab.
                writer.write("4006381333931\nM-0001\r");
                writer.write("\nM-0002\t");
                writer.close();
                ++step;
            }
            if (DriverLog::parse(lines).closes.size() < 2)
                return true;
            ::kill(process, SIGINT);
            return false;
        });

    EXPECT_EQ(run.exitStatus, 130) << run.err;
    const std::vector<std::string> err = linesOf(run.err);
    ASSERT_FALSE(err.empty());
    EXPECT_TRUE(err[0].ends_with(", scans required matching M-[0-9]{4} from standard input")) << err[0];
    EXPECT_EQ(countOf(run.err, "scan \"4006381333931\" refused: it does not match the serial pattern M-[0-9]{4}\n"), 1u)
        << run.err;
    EXPECT_EQ(countOf(run.err, "standard input has ended"), 1u) << run.err;
    EXPECT_EQ(countOf(run.err, "next module: M-0002\n"), 1u) << run.err;
    const std::vector<std::string> out = linesOf(run.out);
    ASSERT_EQ(out.size(), 3u) << run.out;
    EXPECT_TRUE(out[0].starts_with("1-1  PL0001  M-0001  flashed  ")) << out[0];
    EXPECT_TRUE(out[1].starts_with("1-2  PL0002  M-0002  flashed  ")) << "the station went on past the input's end";
    EXPECT_EQ(modulesIn(command.file("runs.log")),
              (std::map<std::string, std::string>{{"PL0001", "M-0001 required"}, {"PL0002", "M-0002 required"}}));
}

TEST(WatchScans, ReadsASerialScannerAndSaysOnceWhenItHasGone)
{
    FlashCommand command;
    command.writeFile("T728K_01.ccy", OnePage);
    command.environment["T728K_SIM_CLOCK"] = "realtime";
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001:port=1-1:plug-at=1";
    command.environment["T728K_LOCK_DIR"] = command.file("").string();
    Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(master.get(), 0);
    ASSERT_EQ(::grantpt(master.get()), 0);
    ASSERT_EQ(::unlockpt(master.get()), 0);
    const std::string scanner = ::ptsname(master.get());
    // The environment's port, where the option names none.
    command.environment["T728K_SCANNER"] = scanner;

    int step = 0;
    const Finished run = command.runWatching(
        {"--watch", "--scan", "optional", "--log", "runs.log"}, [&](pid_t process, const std::vector<std::string>& lines) {
            const std::string said = command.errorsSoFar();
            if (step == 0 && said.find("from the scanner on " + scanner) != std::string::npos) {
                master.write("M-00");  // a scanner's bytes come in pieces
                master.write("01\r\n");
                ++step;
            } else if (step == 1 && DriverLog::parse(lines).closes.size() == 1) {
                master.close();  // unplugged
                ++step;
            } else if (step == 2 && said.find("has gone") != std::string::npos) {
                ::kill(process, SIGINT);
                return false;
            }
            return true;
        });

    EXPECT_EQ(run.exitStatus, 130) << run.err;
    EXPECT_EQ(countOf(run.err, "the scanner on " + scanner + " has gone: no scans come until it is back\n"), 1u)
        << run.err;
    EXPECT_EQ(modulesIn(command.file("runs.log")), (std::map<std::string, std::string>{{"PL0001", "M-0001 optional"}}));
}

TEST(WatchScans, RefusesABadPatternAndAScannerInUseBeforeAnythingIsSent)
{
    FlashCommand command;
    command.writeFile("T728K_01.ccy", OnePage);
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001";
    struct Refused {
        std::vector<std::string> arguments;
        std::string said;
    };
    const Refused refusals[] = {
        {{"--watch", "--scan", "required", "--serial-pattern", "M-[0-9"}, "--serial-pattern M-[0-9 is no regular expression"},
        {{"--watch", "--scan", "sometimes"}, "--scan"},
        {{"--watch", "--serial-pattern", "M-.*"}, "--serial-pattern takes --scan"},
        {{"--scan", "required"}, "--scan takes --watch"},
        {{"--watch", "--scan", "optional", "--scanner", command.file("no-such-port").string()},
         "the scanner's port " + command.file("no-such-port").string() + " cannot be opened"},
    };
    for (const Refused& refused : refusals) {
        const Finished run = command.run(refused.arguments);
        EXPECT_EQ(run.exitStatus, 2) << refused.said;
        EXPECT_NE(run.err.find(refused.said), std::string::npos) << run.err;
        EXPECT_FALSE(command.driverLog().opened.size()) << "nothing opened: " << refused.said;
    }
}

}  // namespace
