/*
 * Checks how the simulated driver is set up from environment variables: clock, faults, log,
 * attached devices and the start of the plug clock. The fixture tests set variables first and then
 * call `sim::configureFromEnvironment`, which applies them to the one simulator that the process
 * shares; lines are opened after that. Teardown unsets the variables and configures again, so that
 * settings do not carry over to the next test. The log tests read the file back once their lines
 * are closed, and a table of device lists pairs good lists with the devices they attach and bad
 * ones with the complaint returned.
 */
#include "platform/sim/BootLoader.h"
#include "tests/sim/Conversation.h"
#include "tests/sim/Line.h"
#include "tests/support/Environment.h"
#include "tests/support/RowName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

namespace {

using namespace simtest;

// Teardown unsets exactly these, so a variable that a new test sets must be added here or it
// reaches the tests after it.
constexpr const char* kVariables[] = {"T728K_SIM_CLOCK", "T728K_SIM_FAULT", "T728K_SIM_LOG", "T728K_SIM_DEVICES",
                                      "T728K_SIM_PLUG_EPOCH"};

// The library configured as a process with these variables would find it at load.
class ConfiguredFromEnvironment : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const char* name : kVariables)
            unsetVariable(name);
        sim::configureFromEnvironment();
        sim::reset();
        std::filesystem::remove(logPath);
    }

    std::vector<std::string> logLines() const
    {
        std::ifstream log(logPath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

    // The process id keeps test processes that run side by side apart. Tests in one process share
    // the name, which is why the log tests remove the file before configuring.
    const std::string logPath = ::testing::TempDir() + "sim-log-" + std::to_string(getpid()) + ".txt";
};

TEST_F(ConfiguredFromEnvironment, TakesClockFaultsAndLogFromTheEnvironment)
{
    setVariable("T728K_SIM_CLOCK", "virtual");
    setVariable("T728K_SIM_FAULT", "wrong-identity,line-end-after-identity");
    setVariable("T728K_SIM_LOG", logPath.c_str());
    std::filesystem::remove(logPath);
    sim::configureFromEnvironment();
    {
        OpenLine line;
        line.write("MyBoot");
        EXPECT_EQ(line.read(8), "t728k1\r\n");
        const int64_t before = sim::nowMs();
        EXPECT_EQ(line.read(1), "");
        EXPECT_EQ(sim::nowMs() - before, simtest::kToolTimeoutMs) << "the clock is not virtual";
    }

    // A write gives two lines, the call and then its bytes after "> ". A read that times out still
    // has status 0, with a count of 0.
    const std::vector<std::string> expected = {
        "FT_Open(0) = 0 -> h1",
        "FT_SetTimeouts(h1, 2000, 2000) = 0",
        "FT_SetBaudRate(h1, 19200) = 0",
        "FT_SetLatencyTimer(h1, 2) = 0",
        "FT_Write(h1, 6) = 0 -> 6",
        "> MyBoot",
        "FT_Read(h1, 8) = 0 -> 8",
        "FT_Read(h1, 1) = 0 -> 0",
        "FT_Close(h1) = 0",
    };
    const auto lines = logLines();
    // Runs to the longer of the two lists, so the first missing or extra line is named instead of
    // a bare difference in length.
    for (std::size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
        ASSERT_LT(i, lines.size()) << "missing log line " << expected[i];
        ASSERT_LT(i, expected.size()) << "extra log line " << lines[i];
        ASSERT_EQ(lines[i], expected[i]) << "log line " << i;
    }
}

TEST_F(ConfiguredFromEnvironment, LogsWrittenBytesThatAreNotPrintable)
{
    setVariable("T728K_SIM_LOG", logPath.c_str());
    std::filesystem::remove(logPath);
    sim::configureFromEnvironment();
    sim::setClock(sim::Clock::Virtual);
    {
        OpenLine line;
        line.write(std::string("a\\\r\0", 4));
    }
    const auto lines = logLines();
    ASSERT_GE(lines.size(), 6u);
    // Index 5 follows the open, three settings and the write. The letter stays, the backslash is
    // doubled, and the carriage return and NUL become \x0d and \x00.
    EXPECT_EQ(lines[5], "> a\\\\\\x0d\\x00");
}

TEST_F(ConfiguredFromEnvironment, RunsInRealTimeWithAWorkingBootLoaderByDefault)
{
    sim::configureFromEnvironment();
    OpenLine line;
    line.write("MyBoot");
    EXPECT_EQ(line.read(6), "T728K1");
    constexpr uint32_t kShortTimeoutMs = 3;
    FT_SetTimeouts(line.handle, kShortTimeoutMs, kShortTimeoutMs);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(line.read(1), "");
    // A lower bound alone: a loaded machine may take longer, but real time cannot be shorter than
    // the time-out.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kShortTimeoutMs));
}

TEST_F(ConfiguredFromEnvironment, AnUnknownFaultNameLeavesTheBootLoaderWorking)
{
    setVariable("T728K_SIM_CLOCK", "virtual");
    setVariable("T728K_SIM_FAULT", "wrong-identity,no-such-fault");
    sim::configureFromEnvironment();
    OpenLine line;
    line.write("MyBoot");
    // One unknown name spoils the whole list, so the known fault before it is not applied either.
    EXPECT_EQ(line.read(6), "T728K1");
}

TEST_F(ConfiguredFromEnvironment, RecordsNothingWithoutALog)
{
    setVariable("T728K_SIM_CLOCK", "virtual");
    sim::configureFromEnvironment();
    {
        OpenLine line;
        expectSame(converse(line), faultFree());
    }
    // Without a log variable, configuring turns recording off, so the whole conversation leaves no
    // trace.
    EXPECT_TRUE(sim::calls().empty());
    EXPECT_TRUE(sim::writtenFrames().empty());
}

// ---- Devices ---------------------------------------------------------------

struct ExpectedDevice {
    std::string description;
    std::string serialNumber;
    std::string identity;   // the answer to "MyBoot", up to 8 characters
    int unplugAtWrite = 0;  // the first write that fails; 0 none
};

// Null and an empty string differ in `devices`: the first leaves the variable unset, which
// attaches the default device, the second names no device. A row with a complaint expects no
// devices.
struct DeviceList {
    const char* given;
    const char* devices;                   // T728K_SIM_DEVICES, null when unset
    const char* faults;                    // T728K_SIM_FAULT, null when unset
    std::vector<ExpectedDevice> expected;  // the devices listed, in order
    std::string complaint;                 // on stderr; "" for none
};

void PrintTo(const DeviceList& row, std::ostream* os) { *os << row.given; }

const ExpectedDevice kDefaultDevice{"Zelkoran PortLink", "SIM0001", "T728K1"};

// Entries are separated by commas, fields by colons: a description, perhaps a serial number, then
// options. A second field with "=" in it is an option, so "B:fault=wrong-identity" in second place
// has no serial number and gets SIM0002. Times are in seconds and a device is gone at its unplug
// time, so one port may pass from A to B at 1.5. One bad entry rejects the whole list.
const DeviceList kDeviceLists[] = {
    {"no device list", nullptr, nullptr, {kDefaultDevice}, ""},
    {"three devices as on a bench",
     "Zelkoran PortLink:PL0001,Zelkoran WireBridge:WB0002:fault=wrong-identity,Zelkoran PortLink:PL0003:unplug-at-write=300",
     nullptr,
     {{"Zelkoran PortLink", "PL0001", "T728K1"},
      {"Zelkoran WireBridge", "WB0002", "t728k1"},
      {"Zelkoran PortLink", "PL0003", "T728K1", 300}},
     ""},
    {"devices without a serial number are numbered by their place", "A,B:fault=wrong-identity", nullptr,
     {{"A", "SIM0001", "T728K1"}, {"B", "SIM0002", "t728k1"}}, ""},
    {"the fault variable goes to every device that names no fault", "A:fault=line-end-after-identity,B",
     "wrong-identity", {{"A", "SIM0001", "T728K1\r\n"}, {"B", "SIM0002", "t728k1"}}, ""},
    {"a device names several faults", "A:S1:fault=wrong-identity:fault=line-end-after-identity", nullptr,
     {{"A", "S1", "t728k1\r\n"}}, ""},
    {"an empty list attaches no device", "", nullptr, {}, ""},
    {"an unknown option", "A:S1:speed=fast", nullptr, {}, "an unknown option \"speed=fast\""},
    {"an unknown fault", "A:fault=sulky", nullptr, {}, "an unknown fault \"sulky\""},
    {"a fault without a name", "A:fault=", nullptr, {}, "an unknown fault \"\""},
    {"an empty description", "A,:S2", nullptr, {}, "an empty description in entry 2 \":S2\""},
    {"a comma at the end", "A,", nullptr, {}, "an empty description"},
    {"a second serial number", "A:S1:S2", nullptr, {}, "an unknown option \"S2\""},
    {"an empty serial number", "A::fault=silent", nullptr, {}, "an unknown option \"\""},
    {"a write count of 0", "A:unplug-at-write=0", nullptr, {}, "a bad write count \"0\""},
    {"a write count with letters", "A:unplug-at-write=3x", nullptr, {}, "a bad write count \"3x\""},
    {"a module swapped in later is not listed yet", "A:S1:port=1-2.4:unplug-at=1.5,B:S2:port=1-2.4:plug-at=1.5", nullptr,
     {{"A", "S1", "T728K1"}}, ""},
    {"a port without a location id", "A:port=1-16", nullptr, {}, "a port without a location id \"1-16\""},
    {"a port that is no path", "A:port=usb1", nullptr, {}, "a port without a location id \"usb1\""},
    {"a time that is no number", "A:plug-at=soon", nullptr, {}, "a bad time \"soon\""},
    {"a time before 0", "A:unplug-at=-1", nullptr, {}, "a bad time \"-1\""},
    {"unplugged before it is plugged in", "A:plug-at=2:unplug-at=1", nullptr, {},
     "a device unplugged before it is plugged in"},
    {"two devices on one port at once", "A:port=1-2,B:port=1-2:plug-at=3", nullptr, {},
     "two devices on port 1-2 at once, entry 1 \"A:port=1-2\" and entry 2 \"B:port=1-2:plug-at=3\""},
    {"a port taken that another has by its place", "A,B:port=1-1", nullptr, {},
     "two devices on port 1-1 at once"},
    {"a bad list attaches no device, whatever the fault variable", "A:x=1", "wrong-identity", {},
     "an unknown option \"x=1\" in entry 1 \"A:x=1\""},
};

class DevicesFromEnvironment : public ConfiguredFromEnvironment, public ::testing::WithParamInterface<DeviceList> {};

std::string listedByIndex(uintptr_t index, uint32_t text)
{
    char buffer[FT_DESCRIPTION_SIZE] = {};
    FT_ListDevices(reinterpret_cast<void*>(index), buffer, FT_LIST_BY_INDEX | text);
    return buffer;
}

TEST_P(DevicesFromEnvironment, AttachesTheDevicesItNamesOrNoneAndSaysWhyWhenItIsBad)
{
    const DeviceList& row = GetParam();
    // Where setting an empty value unsets the variable, the row would get the default device
    // instead of none.
    if (row.devices && *row.devices == '\0' && !keepsEmptyValues())
        GTEST_SKIP() << "a variable set to nothing is not set at all here";
    setVariable("T728K_SIM_CLOCK", "virtual");
    if (row.devices)
        setVariable("T728K_SIM_DEVICES", row.devices);
    if (row.faults)
        setVariable("T728K_SIM_FAULT", row.faults);
    // No value means the variables were accepted; otherwise the text begins with the name of the
    // variable it complains about.
    const std::optional<std::string> complaint = sim::configureFromEnvironment();
    if (row.complaint.empty()) {
        EXPECT_EQ(complaint, std::nullopt);
    } else {
        ASSERT_TRUE(complaint);
        EXPECT_TRUE(complaint->starts_with("T728K_SIM_DEVICES: ")) << *complaint;
        EXPECT_NE(complaint->find(row.complaint), std::string::npos) << *complaint;
    }

    uint32_t count = 99;
    FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    ASSERT_EQ(count, row.expected.size());
    // The lines stay open for the second loop. They are held by pointer because an `OpenLine` can
    // be neither copied nor moved.
    std::vector<std::unique_ptr<OpenLine>> lines;
    for (std::size_t d = 0; d < row.expected.size(); ++d) {
        SCOPED_TRACE("device " + std::to_string(d));
        const ExpectedDevice& expected = row.expected[d];
        EXPECT_EQ(listedByIndex(d, FT_OPEN_BY_DESCRIPTION), expected.description);
        EXPECT_EQ(listedByIndex(d, FT_OPEN_BY_SERIAL_NUMBER), expected.serialNumber);
        lines.push_back(std::make_unique<OpenLine>(kToolBaud, static_cast<int>(d)));
        lines.back()->write("MyBoot");
        EXPECT_EQ(lines.back()->read(8), expected.identity);
    }
    // Unplugging waits until every device has been checked, since it would move later devices to
    // lower indexes. "MyBoot" was write 1, so with 300 the writes 2 to 299 take two characters and
    // write 300 takes none; with 0 the loop does not run.
    for (std::size_t d = 0; d < row.expected.size(); ++d) {
        for (int write = 2; write <= row.expected[d].unplugAtWrite; ++write)
            ASSERT_EQ(lines[d]->write("00"), write < row.expected[d].unplugAtWrite ? 2u : 0u)
                << "device " << d << ", write " << write;
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, DevicesFromEnvironment, ::testing::ValuesIn(kDeviceLists), RowName{});

TEST_F(ConfiguredFromEnvironment, PlugsAndUnplugsModulesOnTheirPortsInRealTime)
{
    // S1 leaves port 1-2.4 at 50 ms, the moment S2 arrives, so the two never overlap there.
    setVariable("T728K_SIM_DEVICES", "A:S1:port=1-2.4:unplug-at=0.05,A:S2:port=1-2.4:plug-at=0.05,B:S3:port=3-1");
    sim::configureFromEnvironment();
    const auto locationOf = [](uintptr_t index) {
        uint32_t location = 0;
        FT_ListDevices(reinterpret_cast<void*>(index), &location, FT_LIST_BY_INDEX | FT_OPEN_BY_LOCATION);
        return location;
    };
    EXPECT_EQ(listedByIndex(0, FT_OPEN_BY_SERIAL_NUMBER), "S1");
    // A location id holds one hexadecimal digit for each number in the port: 1-2.4 is 0x124 and
    // 3-1 is 0x31.
    EXPECT_EQ(locationOf(0), 0x124u);
    EXPECT_EQ(locationOf(1), 0x31u);
    sim::advancePlugClock(50);  // waits on the real-time clock
    EXPECT_GE(sim::plugClockMs(), 50);
    // S2 takes over index 0 because it stands before S3 in the list.
    EXPECT_EQ(listedByIndex(0, FT_OPEN_BY_SERIAL_NUMBER), "S2");
    EXPECT_EQ(locationOf(0), 0x124u);
    EXPECT_EQ(listedByIndex(1, FT_OPEN_BY_SERIAL_NUMBER), "S3");
}

TEST_F(ConfiguredFromEnvironment, StartsThePlugClockAtTheEpochItIsGiven)
{
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    setVariable("T728K_SIM_DEVICES", "A:S1:plug-at=2:unplug-at=3,A:S2:plug-at=30");
    // Sets the plug clock's zero 2.5 s in the past, so it starts at about 2500 ms: after S1
    // arrives at 2 s, before it leaves at 3 s, and well before S2 comes at 30 s.
    setVariable("T728K_SIM_PLUG_EPOCH", std::to_string(now - 2.5).c_str());
    ASSERT_EQ(sim::configureFromEnvironment(), std::nullopt);
    EXPECT_GE(sim::plugClockMs(), 2500);
    EXPECT_LT(sim::plugClockMs(), 2900);
    EXPECT_EQ(listedByIndex(0, FT_OPEN_BY_SERIAL_NUMBER), "S1");

    setVariable("T728K_SIM_PLUG_EPOCH", "soon");
    EXPECT_EQ(sim::configureFromEnvironment(), "T728K_SIM_PLUG_EPOCH: not seconds since 1970: soon");
}

// Four devices at once: every line of the log whole, and each device's frames can be
// cut out of it by the handle its calls name.
TEST_F(ConfiguredFromEnvironment, LogsSeveralThreadsLineByLineWithTheirHandles)
{
    constexpr int kDevices = 4;
    setVariable("T728K_SIM_CLOCK", "virtual");
    setVariable("T728K_SIM_DEVICES", "A,B,C,D");
    setVariable("T728K_SIM_LOG", logPath.c_str());
    std::filesystem::remove(logPath);
    sim::configureFromEnvironment();
    std::vector<std::thread> threads;
    threads.reserve(kDevices);
    for (int d = 0; d < kDevices; ++d)
        threads.emplace_back([d] {
            OpenLine line(kToolBaud, d);
            converse(line);
        });
    for (std::thread& thread : threads)
        thread.join();

    // The whole line must match: a call with one or more arguments, its status, and perhaps a
    // result. Two calls mixed into one line would not fit.
    const std::regex callLine(R"(FT_\w+\((null|h\d+|-?\d+|0x[0-9a-f]{8})(, \d+)*\) = \d+( -> (h\d+|\d+))?)");
    const std::regex opened(R"(FT_Open\((\d+)\) = 0 -> (h\d+))");
    const std::regex wrote(R"(FT_Write\((h\d+), \d+\) = 0 -> [1-9]\d*)");
    std::map<std::string, std::size_t> deviceOf;  // handle name -> device
    std::map<std::size_t, std::vector<std::string>> framesOf;
    std::string writingHandle;  // the handle of the write whose "> " line comes next
    for (const std::string& line : logLines()) {
        std::smatch match;
        // The bytes must come straight after their write: another thread's line in between fails
        // the test. The line of bytes names no handle, so it is credited to the handle of the
        // write before it.
        if (!writingHandle.empty()) {
            ASSERT_EQ(line.substr(0, 2), "> ") << "after a write of " << writingHandle;
            framesOf[deviceOf.at(writingHandle)].push_back(line.substr(2));
            writingHandle.clear();
        } else if (std::regex_match(line, match, opened)) {
            deviceOf[match[2]] = std::stoul(match[1]);
        } else if (std::regex_match(line, match, wrote)) {
            writingHandle = match[1];
        } else {
            ASSERT_TRUE(std::regex_match(line, callLine)) << "not a whole line: " << line;
        }
    }
    ASSERT_EQ(deviceOf.size(), std::size_t{kDevices});
    for (std::size_t d = 0; d < kDevices; ++d) {
        EXPECT_EQ(framesOf[d], threePageFrames()) << "device " << d;
        // Unlike a configuration without a log, this one records the frames as well.
        EXPECT_EQ(sim::writtenFrames(d), threePageFrames()) << "device " << d << ": recorded with a log";
    }
}

TEST(FaultNames, AreKnownByTheirDocumentedNamesOnly)
{
    for (const char* name : {"wrong-identity", "line-end-after-identity", "bad-count-ack", "bad-ack", "no-ack",
                             "corrupt-readback", "upper-case-readback", "pending-before-flush", "chatter", "silent"})
        EXPECT_TRUE(sim::faultsFromNames(name)) << name;
    // Names are matched by case and one wrong name rejects the list: "chatter" is known, "Chatter"
    // is not.
    EXPECT_FALSE(sim::faultsFromNames("wrong-identity,Chatter"));
    EXPECT_TRUE(sim::faultsFromNames(""));
}

}  // namespace
