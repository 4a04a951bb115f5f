// The built t728k-flash end to end, on the simulated driver library: what it
// sends, prints, logs and exits with, for one adapter, several at once, an
// interrupt and every kind of bad input.
#include "tests/flash/FlashCommand.h"
#include "tests/support/RowName.h"
#include "tests/support/SmallFilesystem.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <sys/stat.h>

namespace {

using flashtest::DriverLog;
using flashtest::eachHandleClosedOnce;
using flashtest::Finished;
using flashtest::FlashCommand;
using flashtest::linesOf;
using nlohmann::json;

// Three whole pages and a short last part that is never sent.
const Image ThreePages = patternImage(3 * 256 + 20);

// Parses one JSON value per line. json::parse throws on a line that is not whole JSON, so a
// half-written or mixed line fails the calling test instead of being skipped.
std::vector<json> jsonLines(const std::string& text)
{
    std::vector<json> objects;
    for (const std::string& line : linesOf(text))
        objects.push_back(json::parse(line));
    return objects;
}

std::vector<std::string> firstFrames(const std::vector<std::string>& frames, std::size_t count)
{
    // The count is clamped to the size before the cast, so EveryFrame (SIZE_MAX) means the whole
    // conversation and never becomes a negative offset. With 39, the result is the first 39
    // frames, or fewer if there are not that many.
    return {frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(std::min(count, frames.size()))};
}

// ---- One adapter: each way a run ends --------------------------------------------

constexpr std::size_t EveryFrame = SIZE_MAX;

// One simulated fault and what the program must make of it. The frames on the wire are checked as
// well as the words, so a run that reports the right error but sends too much still fails.
struct OneAdapterCase {
    const char* given;
    const char* device;  // T728K_SIM_DEVICES
    int exitStatus;
    const char* status;
    // nullopt stands for a JSON null in the result line, which is not the same as a message of one
    // space: both occur in the table.
    std::optional<const char*> message;
    // Counts what the adapter took, not what was tried. An adapter unplugged at write 40 has taken
    // 39 frames.
    std::size_t framesSent;  // of the complete conversation, from its start
};

// The two acknowledgement faults stop at 2 + 257 = 259 frames, so nothing more may follow a page
// that was not confirmed. A corrupt read-back still expects every frame, because the difference
// shows only once the conversation is complete.
const OneAdapterCase OneAdapterCases[] = {
    {"a working boot loader", "Zelkoran PortLink:PL0001", 0, "Memory Flashed", std::nullopt, EveryFrame},
    {"a boot loader of the wrong identity", "Zelkoran PortLink:PL0001:fault=wrong-identity", 1, "Error No Header",
     " No Answer 1", 1},
    {"a page left unacknowledged", "Zelkoran PortLink:PL0001:fault=no-ack", 1, "BootError4", " ", 2 + 257},
    {"a page acknowledged wrongly", "Zelkoran WireBridge:WB0001:fault=bad-ack", 1, "BootError4", " ", 2 + 257},
    {"an adapter unplugged in the first page", "Zelkoran PortLink:PL0001:unplug-at-write=40", 1, "BootError3",
     " WriteToUsb Error ", 39},
    {"a read-back that differs", "Zelkoran PortLink:PL0001:fault=corrupt-readback", 1, "Error On Verify Comp",
     std::nullopt, EveryFrame},
};

// GoogleTest builds a new fixture for each row, so a row starts with its own scratch folder and
// its own driver log, and handles from another row cannot appear in it.
class OneAdapter : public ::testing::TestWithParam<OneAdapterCase> {
protected:
    FlashCommand command;
};

TEST_P(OneAdapter, SendsTheWindowsFramesAndReportsTheWindowsWords)
{
    const OneAdapterCase& row = GetParam();
    // The run names no image, so the program looks for this default name in its folder. Under
    // another name it would end with "T728K_01.ccy not found" before it opened an adapter.
    command.writeFile("T728K_01.ccy", ThreePages);
    command.environment["T728K_SIM_DEVICES"] = row.device;

    const Finished run = command.run({"--json"});

    EXPECT_EQ(run.exitStatus, row.exitStatus) << run.err;
    const std::vector<json> results = jsonLines(run.out);
    // Asserted rather than expected, because the next checks index the first result.
    ASSERT_EQ(results.size(), 1u) << run.out;
    EXPECT_EQ(results[0]["result"], row.exitStatus == 0 ? "flashed" : "failed");
    EXPECT_EQ(results[0]["status"], row.status);
    // Both arms are made json values so that an absent message is compared with null and a present
    // one with its exact text, leading and trailing spaces included.
    EXPECT_EQ(results[0]["message"], row.message ? json(*row.message) : json(nullptr));

    const DriverLog log = command.driverLog();
    ASSERT_EQ(log.opened.size(), 1u);
    const std::vector<std::string> conversation = conversationFor(ThreePages);
    // The expected frames are a prefix of the complete conversation for the same image, so one
    // comparison covers the content, the order and the point where sending stopped.
    EXPECT_TRUE(sameFrames(log.frames.at(log.opened[0]), firstFrames(conversation, row.framesSent)));
    EXPECT_TRUE(eachHandleClosedOnce(log));
}

INSTANTIATE_TEST_SUITE_P(Flash, OneAdapter, ::testing::ValuesIn(OneAdapterCases), RowName());

TEST(OneAdapterText, IsOneResultLineWithoutSummary)
{
    FlashCommand command;
    command.writeFile("fw.ccy", ThreePages);
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001:fault=wrong-identity";

    const Finished run = command.run({"-q", "fw.ccy"});

    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    // The start and the end of the line are checked separately because the time taken stands
    // between them and differs from run to run.
    EXPECT_TRUE(lines[0].starts_with("PL0001  Zelkoran PortLink  failed: Error No Header, message \" No Answer 1\"  "))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" s")) << lines[0];
    // The image is 3 * 256 + 20 = 788 bytes. The whole of standard error is compared, so a single
    // progress line despite -q would fail here.
    EXPECT_EQ(run.err, "fw.ccy: 788 bytes, 3 whole pages; the last 20 bytes are not sent\n")
        << "no progress with --quiet, only the note on the short last page";
}

// ---- Several adapters at once ----------------------------------------------------

TEST(EveryAdapter, FlashesTheGoodOnesWhateverHappensToTheOthers)
{
    FlashCommand command;
    command.writeFile("T728K_01.ccy", ThreePages);
    // Two good adapters stand first and last around two that fail in different ways: one at the
    // identity check, one after 299 frames, which is past the 259 at which an unconfirmed first
    // page would have stopped it.
    command.environment["T728K_SIM_DEVICES"] =
        "Zelkoran PortLink:PL0001,Zelkoran WireBridge:WB0002:fault=wrong-identity,"
        "Zelkoran PortLink:PL0003:unplug-at-write=300,Zelkoran WireBridge:WB0004";

    const Finished run = command.run({"--all", "--log", "runs.log", "-q"});

    // One failed adapter is enough for status 1, even though others were flashed.
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    // Four result lines in the order of the devices, then the summary. The description column is
    // as wide as its longest entry, so the 17 characters of "Zelkoran PortLink" are followed by
    // two more spaces than the 19 of "Zelkoran WireBridge".
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_TRUE(lines[0].starts_with("PL0001  Zelkoran PortLink    Memory Flashed")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("WB0002  Zelkoran WireBridge  failed: Error No Header")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("PL0003  Zelkoran PortLink    failed: BootError3")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("WB0004  Zelkoran WireBridge  Memory Flashed")) << lines[3];
    EXPECT_EQ(lines[4], "2 flashed, 2 failed");

    // Keyed by serial number, so the check does not depend on the order in which runs going on at
    // the same time append their records.
    std::map<std::string, std::string> logged;  // serial number -> result
    for (const json& line : jsonLines(flashtest::contentsOf(command.file("runs.log"))))
        logged[line["adapter"]["serial"]] = line["result"];
    EXPECT_EQ(logged, (std::map<std::string, std::string>{
                          {"PL0001", "flashed"}, {"WB0002", "failed"}, {"PL0003", "failed"}, {"WB0004", "flashed"}}));

    const DriverLog log = command.driverLog();
    ASSERT_EQ(log.opened.size(), 4u);
    EXPECT_TRUE(eachHandleClosedOnce(log));
    // The log knows handles, not serial numbers, so the test counts handles that got the full
    // conversation. Each comparison adds 1 when true; the two broken runs have shorter frame lists
    // and add 0.
    std::size_t complete = 0;
    for (const auto& [handle, frames] : log.frames)
        complete += frames == conversationFor(ThreePages);
    EXPECT_EQ(complete, 2u) << "the two good adapters each got the whole conversation";
}

// ---- Interrupt -------------------------------------------------------------------

// That a run sends nothing after the frame under way when it sees the stop is checked
// frame-exactly in this process (AdapterRunTest); here the signal itself, whose delivery
// to the process waits for the scheduler while the lines go on at about a frame a millisecond.
TEST(Interrupt, StopsEveryRunAtOnceAndReleasesEveryAdapterOnce)
{
    FlashCommand command;
    command.writeFile("T728K_01.ccy", ThreePages);
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001,Zelkoran PortLink:PL0002";
    // On the virtual clock the frames would not take real time, and the run could be over before a
    // signal arrives. Real time keeps both adapters in the page long enough to be interrupted
    // there.
    command.environment["T728K_SIM_CLOCK"] = "realtime";
    // Past the adapter's transmit buffer, so the line paces the writes: well inside page 0.
    constexpr std::size_t FramesBeforeInterrupt = 150;
    // Frames the lines carry while the signal waits for the scheduler: 33 ms at 19200 baud.
    constexpr std::size_t FramesWhileTheSignalIsDelivered = 32;

    // Frames per handle just after the first signal, the base for the limit checked at the end.
    std::map<std::string, std::size_t> framesAtInterrupt;
    int interrupts = 0;
    // The callback has three stages: wait until both adapters are in mid-page, send the first
    // signal and note the counts, then send a second one and stop watching. Returning false only
    // ends the watching; runWatching still waits for the process to end.
    const Finished run = command.runWatching({"--all", "--log", "runs.log"}, [&](pid_t process, const auto& lines) {
        const DriverLog log = DriverLog::parse(lines);
        // The size is tested first because all_of is true for an empty map and would be satisfied
        // by a single adapter that had started before the other.
        const bool bothMidPage = log.frames.size() == 2 && std::ranges::all_of(log.frames, [](const auto& entry) {
            return entry.second.size() >= FramesBeforeInterrupt;
        });
        if (!bothMidPage)
            return true;
        ::kill(process, SIGINT);
        if (++interrupts == 1) {
            // The log is read again after the signal, since `lines` was taken before it. Frames
            // written in between would otherwise count against the allowance for delivery.
            for (const auto& [handle, frames] : DriverLog::parse(command.logLines()).frames)
                framesAtInterrupt[handle] = frames.size();
            return true;  // once more: a second Ctrl+C while the runs stop
        }
        return false;
    });

    // 130 is 128 plus 2, the number of SIGINT.
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    const DriverLog log = command.driverLog();
    EXPECT_TRUE(eachHandleClosedOnce(log));
    for (const auto& [handle, frames] : log.frames) {
        // A handle that had 150 frames at the signal may end with 182 at most. A handle missing
        // from the map would count as 0 and so be held to 32.
        EXPECT_LE(frames.size(), framesAtInterrupt[handle] + FramesWhileTheSignalIsDelivered) << handle;
        // The frame counts alone would not show a run that jumped ahead to verifying, so the last
        // frame is checked too.
        EXPECT_NE(frames.back(), "R") << handle << " went on to the verify stage";
    }
    // Both runs must leave a record although they were cut short. Their order does not matter
    // here, as the two results are equal.
    std::vector<std::string> logged;
    for (const json& line : jsonLines(flashtest::contentsOf(command.file("runs.log"))))
        logged.push_back(line["result"]);
    EXPECT_EQ(logged, (std::vector<std::string>{"cancelled", "cancelled"}));
    EXPECT_NE(run.out.find("0 flashed, 0 failed, 2 cancelled"), std::string::npos) << run.out;
}

// ---- The log on a full disk ------------------------------------------------------

// Whole JSON lines that fill the file's first page but for `room` bytes: the next
// record is written in part before the disk refuses the rest.
std::string earlierLinesLeaving(std::size_t room)
{
    constexpr std::size_t PageSize = 4096;
    const std::string first = R"({"earlier":"run"})" "\n";
    const std::string frame = R"({"earlier":""})" "\n";
    // With room 40 the first line takes 18 bytes and the empty frame 15, so 4096 - 40 - 18 - 15 =
    // 4023 fill characters bring the text to 4056 bytes. `room` must not exceed 4063, or the
    // unsigned subtraction wraps round.
    return first + R"({"earlier":")" + std::string(PageSize - room - first.size() - frame.size(), 'x') + "\"}\n";
}

struct FullDiskCase {
    const char* given;
    const char* devices;  // T728K_SIM_DEVICES
    int exitStatus;
};

// Status 4 says that the modules are fine but records were lost. A failed module takes precedence
// and gives 1, so the lost records then show only on standard error.
const FullDiskCase FullDiskCases[] = {
    {"every module flashed", "Zelkoran PortLink:PL0001,Zelkoran PortLink:PL0002", 4},
    {"a module failed too", "Zelkoran PortLink:PL0001,Zelkoran WireBridge:WB0002:fault=wrong-identity", 1},
};

class LogOnAFullDisk : public ::testing::TestWithParam<FullDiskCase> {
protected:
    FlashCommand command;
    // Declared after `command` because its path comes from the scratch folder. Members are
    // destroyed in reverse order, so the small disk goes before the folder it lies in.
    SmallFilesystem disk{command.file("disk")};
};

TEST_P(LogOnAFullDisk, SaysTheRecordsItCouldNotKeepInTheStatusAndLeavesNoHalfLine)
{
    ASSERT_TRUE(disk.ready());
    command.writeFile("T728K_01.ccy", ThreePages);
    command.environment["T728K_SIM_DEVICES"] = GetParam().devices;
    const std::string log = disk.file("runs.jsonl").string();
    const std::string earlier = earlierLinesLeaving(40);
    // The temporary stream is closed at the end of this statement, so the earlier lines are in the
    // file before the disk is filled. Filled first, the disk would have no room for them.
    std::ofstream(log) << earlier;
    disk.fill();

    const Finished full = command.run({"--all", "--log", log, "-q"});

    EXPECT_EQ(full.exitStatus, GetParam().exitStatus) << full.err;
    EXPECT_NE(full.err.find("t728k-flash: cannot write to " + log + ": No space left on device"), std::string::npos)
        << full.err;
    EXPECT_NE(full.err.find("t728k-flash: 2 runs' records could not be written to " + log + " and are lost"),
              std::string::npos)
        << full.err;
    const std::string kept = flashtest::contentsOf(log);
    ASSERT_TRUE(kept.starts_with(earlier));
    // The earlier lines must be untouched and nothing may follow them, not even the part of a
    // record that fitted into the 40 bytes left.
    EXPECT_EQ(kept.substr(earlier.size()), "") << "no half line for the next record to be glued to";

    disk.free();
    const Finished roomAgain = command.run({"--all", "--log", log, "-q"});

    // With room again the lost records no longer count: a run that gave 4 now gives 0, while the
    // failed module still gives 1.
    EXPECT_EQ(roomAgain.exitStatus, GetParam().exitStatus == 4 ? 0 : 1) << roomAgain.err;
    const std::vector<std::string> lines = linesOf(flashtest::contentsOf(log));
    // Two earlier lines and two records from the second run. The records of the first run are gone
    // for good and are not written later.
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines)
        EXPECT_TRUE(json::accept(line)) << line;
}

INSTANTIATE_TEST_SUITE_P(Flash, LogOnAFullDisk, ::testing::ValuesIn(FullDiskCases), RowName());

// ---- Bad input: nothing reaches the driver ---------------------------------------

struct BadInputCase {
    const char* given;
    std::vector<std::string> arguments;
    // Prepares the scratch folder before the program starts, so a row can put a folder, a pipe or
    // an unusable file where the image should be.
    std::function<void(FlashCommand&)> setUp;
    int exitStatus;
    // A part of the error line, not the whole of it; the test checks the program name at its start
    // and the number of lines separately.
    const char* says;
};

// Gives a row a good image, so that the error can only come from the arguments under test and not
// from a missing file.
const auto WithImage = [](FlashCommand& command) { command.writeFile("T728K_01.ccy", ThreePages); };

// The sizes sit just past a limit where one exists: 200001 bytes against 200000 allowed. The pipe
// has no writer, so a program that simply opened it for reading would wait for ever; it has to be
// refused instead.
const BadInputCase BadInputCases[] = {
    {"an unknown option", {"--fast"}, WithImage, 2, "--fast"},
    {"a long option with one dash", {"-all"}, WithImage, 2, "-all: a long option takes two dashes (--all)"},
    {"a device that is no number", {"-d", "one"}, WithImage, 2, "\"one\""},
    {"a serial number given twice", {"-s", "PL0001", "-s", "PL0001"}, WithImage, 2, "PL0001 given twice"},
    {"a device with every adapter", {"-d", "0", "-a"}, WithImage, 2, "--device excludes --all"},
    {"no image file in the folder", {}, [](FlashCommand&) {}, 2, "T728K_01.ccy not found"},
    {"a named image that is missing", {"fw.ccy"}, WithImage, 2, "fw.ccy not found"},
    {"an image that is a folder", {"fw.ccy"},
     [](FlashCommand& command) { std::filesystem::create_directory(command.file("fw.ccy")); }, 2,
     "fw.ccy cannot be read"},
    {"an image that is a pipe", {"fw.ccy"},
     [](FlashCommand& command) { ::mkfifo(command.file("fw.ccy").c_str(), 0600); }, 2, "fw.ccy cannot be read"},
    {"an image one byte too large", {"fw.ccy"},
     [](FlashCommand& command) { command.writeFile("fw.ccy", Image(200001)); }, 2,
     "fw.ccy is larger than 200000 bytes"},
    {"an empty image", {"fw.ccy"}, [](FlashCommand& command) { command.writeFile("fw.ccy", Image()); }, 2,
     "fw.ccy: 0 bytes, not one whole page of 256: nothing to flash"},
    {"a station's image shorter than a page", {"--watch", "fw.ccy"},
     [](FlashCommand& command) { command.writeFile("fw.ccy", Image(100)); }, 2,
     "fw.ccy: 100 bytes, not one whole page of 256: nothing to flash"},
    {"a log in a folder that does not exist", {"--log", "no/runs.log"}, WithImage, 2,
     "cannot open no/runs.log for appending"},
};

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, SaysWhatIsWrongInOneLineAndCallsNoDriverFunction)
{
    const BadInputCase& row = GetParam();
    FlashCommand command;
    row.setUp(command);

    const Finished run = command.run(row.arguments);

    EXPECT_EQ(run.exitStatus, row.exitStatus);
    EXPECT_TRUE(run.err.starts_with("t728k-flash: ")) << run.err;
    EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
    EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.out, "");
    // The streamed text is evaluated only when the check fails, and then the log has at least one
    // line, so front() is not called on an empty list.
    EXPECT_FALSE(command.driverLog().anyCall()) << command.driverLog().lines.front();
}

INSTANTIATE_TEST_SUITE_P(Flash, BadInput, ::testing::ValuesIn(BadInputCases), RowName());

TEST(SimulatedDevices, TwoOnOnePortAtOnceEndTheProgramAsItStartsNamingTheEntries)
{
    FlashCommand command;
    WithImage(command);
    // Both entries claim port 1-2. The second is plugged in later, at 3, but the first is never
    // unplugged, so they would still share the port.
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001:port=1-2,Zelkoran PortLink:PL0002:port=1-2:plug-at=3";

    const Finished run = command.run({"--all"});

    EXPECT_EQ(run.exitStatus, 2);
    // The whole text is compared: the complaint carries the simulator's name, not the program's,
    // and counts its entries from 1.
    EXPECT_EQ(run.err, "usbdriver_sim: T728K_SIM_DEVICES: two devices on port 1-2 at once, entry 1 "
                       "\"Zelkoran PortLink:PL0001:port=1-2\" and entry 2 \"Zelkoran PortLink:PL0002:port=1-2:plug-at=3\": "
                       "nothing flashed\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(command.driverLog().anyCall());
}

// ---- A choice that matches nothing: what is attached, nothing opened -------------

struct NoMatchCase {
    const char* given;
    const char* devices;
    std::vector<std::string> arguments;
    const char* says;
};

// Indexes start at 0, so with two adapters 2 is the first one out of range. In the serial number
// row PL0001 is attached, yet the one unknown number refuses the whole choice and PL0001 is not
// opened either.
const NoMatchCase NoMatchCases[] = {
    {"an index beyond the listing", "Zelkoran PortLink:PL0001,Zelkoran WireBridge:WB0002", {"-d", "2"},
     "no adapter at index 2\nattached:\n0  Zelkoran PortLink    PL0001  1-1  -\n1  Zelkoran WireBridge  WB0002  1-2  -\n"},
    {"an unknown serial number", "Zelkoran PortLink:PL0001", {"-s", "PL0001", "-s", "XX0009"},
     "no adapter has the serial number XX0009\nattached:\n0  Zelkoran PortLink  PL0001  1-1  -\n"},
    {"no adapter at all", "", {}, "no adapter is attached\n"},
    {"every adapter where none is a Zelkoran adapter", "USB Serial Cable:CB0001", {"--all"},
     "no attached adapter is a Zelkoran PortLink or a Zelkoran WireBridge\nattached:\n0  USB Serial Cable  CB0001  1-1  -\n"},
};

class NoMatch : public ::testing::TestWithParam<NoMatchCase> {};

TEST_P(NoMatch, SaysWhatIsAttachedOpensNothingAndExitsThree)
{
    const NoMatchCase& row = GetParam();
    FlashCommand command;
    command.writeFile("T728K_01.ccy", ThreePages);
    command.environment["T728K_SIM_DEVICES"] = row.devices;

    const Finished run = command.run(row.arguments);

    EXPECT_EQ(run.exitStatus, 3) << run.err;
    EXPECT_EQ(run.err, std::string("t728k-flash: ") + row.says);
    // Only openings are ruled out, not every driver call as for bad input, because the attached
    // adapters must be listed before a choice can be found to match none.
    EXPECT_TRUE(command.driverLog().opened.empty());
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Flash, NoMatch, ::testing::ValuesIn(NoMatchCases), RowName());

// ---- Output shapes ---------------------------------------------------------------

class TwoAdapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        command.writeFile("T728K_01.ccy", ThreePages);
        // The second entry has no serial number; the simulator gives it SIM0002, which the tests
        // below use to choose it.
        command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001,Zelkoran WireBridge";
    }

    FlashCommand command;
};

TEST_F(TwoAdapters, ListAsText)
{
    const Finished run = command.run({"--list"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "0  Zelkoran PortLink    PL0001   1-1  -\n"
                       "1  Zelkoran WireBridge  SIM0002  1-2  -\n");
    EXPECT_TRUE(command.driverLog().opened.empty());
}

TEST_F(TwoAdapters, OpenTheAdapterChosenBySerialNumberByIt)
{
    const Finished run = command.run({"-s", "SIM0002"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // Kept in a variable because find and end() must refer to the same vector; each driverLog()
    // call reads and parses the log anew.
    const std::vector<std::string> lines = command.driverLog().lines;
    // The run would also succeed if the adapter were opened in another way, so the driver log has
    // to show the open by serial number returning 0, with h1 as the first handle.
    EXPECT_NE(std::ranges::find(lines, "FT_OpenEx(serial number) = 0 -> h1"), lines.end());
    EXPECT_EQ(run.err.find("cannot open by serial number"), std::string::npos) << run.err;
}

TEST_F(TwoAdapters, ListAsJsonLines)
{
    const Finished run = command.run({"-l", "--json"});
    EXPECT_EQ(run.exitStatus, 0);
    // Compared as parsed values, so the order of the keys within a line is free. A missing node is
    // null here and a dash in the text listing.
    EXPECT_EQ(jsonLines(run.out),
              (std::vector<json>{
                  json::parse(R"({"index": 0, "serial": "PL0001", "description": "Zelkoran PortLink", "port": "1-1", "node": null})"),
                  json::parse(R"({"index": 1, "serial": "SIM0002", "description": "Zelkoran WireBridge", "port": "1-2", "node": null})")}));
}

// "2024-05-17T08:30:00.250Z"
bool isIsoUtcToTheMillisecond(const std::string& time)
{
    // In this pattern d stands for one digit and every other character for itself.
    const std::string shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    // Checked before the loop, which indexes both strings with the same position.
    if (time.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(time[i])) : time[i] != shape[i])
            return false;
    return true;
}

std::string sha256Of(const std::filesystem::path& path)
{
    FILE* tool = ::popen(("sha256sum " + path.string()).c_str(), "r");
    // A SHA-256 digest is 64 hexadecimal digits, and one more place holds the terminating null.
    // The field width in the scan keeps to that size.
    char digest[65] = {};
    if (tool) {
        // If the tool gives no output the digest stays empty, which matches no real digest, so the
        // caller's comparison fails rather than passing by accident.
        if (std::fscanf(tool, "%64s", digest) != 1)
            digest[0] = '\0';
        ::pclose(tool);
    }
    return digest;
}

TEST_F(TwoAdapters, AppendEveryRunToTheLogAsTheJsonResult)
{
    // Two separate processes write to the same log, which shows that the second run appends and
    // does not start the file afresh.
    command.run({"--log", "runs.log", "-s", "SIM0002"});
    const Finished second = command.run({"--log", "runs.log", "--json", "-d", "0"});

    const std::vector<json> logged = jsonLines(flashtest::contentsOf(command.file("runs.log")));
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0]["adapter"]["serial"], "SIM0002");
    EXPECT_EQ(logged[1], jsonLines(second.out).at(0)) << "the log line is the result line";

    const json& line = logged[1];
    EXPECT_EQ(line["adapter"], json::parse(R"({"index": 0, "serial": "PL0001", "description": "Zelkoran PortLink", "port": "1-1",
                                         "node": null})"));
    // The object is compared whole: 788 bytes but 3 pages, as the short last part is counted in
    // the size only. A path that is plain UTF-8 therefore carries no path_bytes entry.
    EXPECT_EQ(line["image"], json({{"path", "T728K_01.ccy"}, {"bytes", ThreePages.size()}, {"pages", 3},
                                   {"sha256", sha256Of(command.file("T728K_01.ccy"))}}));
    EXPECT_EQ(line["result"], "flashed");
    EXPECT_EQ(line["status"], "Memory Flashed");
    EXPECT_TRUE(line["message"].is_null());
    EXPECT_TRUE(line["seconds"].is_number());
    EXPECT_GE(line["seconds"].get<double>(), 0);
    EXPECT_TRUE(isIsoUtcToTheMillisecond(line["time"])) << line["time"];
}

// ---- Texts that are not UTF-8: a record all the same ------------------------------

// An image unpacked from an old archive, on a line whose station and adapter carry such a byte too.
const std::string ForeignImageName = "Ger\x84t.ccy";
constexpr const char* Replaced = "\xef\xbf\xbd";  // U+FFFD

struct ForeignTextsCase {
    const char* given;
    bool watch;
    // A station does not end by itself, so its row expects the 130 of an interrupted run even
    // though the module was flashed.
    int exitStatus;
};

const ForeignTextsCase ForeignTextsCases[] = {
    {"every adapter at once", false, 0},
    {"a station watching for modules", true, 130},
};

class ForeignTexts : public ::testing::TestWithParam<ForeignTextsCase> {
protected:
    FlashCommand command;
};

TEST_P(ForeignTexts, KeepTheRecordWithEachSuchByteReplacedAndThePathsBytes)
{
    const ForeignTextsCase& row = GetParam();
    command.writeFile(ForeignImageName, ThreePages);
    // The literal is split because a hexadecimal escape takes every hex digit that follows:
    // written together, the 1 would become part of the escape. The serial number below is split
    // for the same reason.
    command.environment["T728K_STATION"] = "line\x84" "1";
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL\x84" "0001:port=1-2.1";
    const std::vector<std::string> arguments{row.watch ? "--watch" : "--all", "--json", "--log", "runs.log",
                                             ForeignImageName};

    // The watching station is interrupted once one adapter has been released, so the flash is
    // complete and exactly one record is expected in both rows.
    const Finished run = row.watch ? command.interruptAfterCloses(arguments, 1) : command.run(arguments);

    EXPECT_EQ(run.exitStatus, row.exitStatus) << run.err;
    const std::vector<std::string> logged = linesOf(flashtest::contentsOf(command.file("runs.log")));
    ASSERT_EQ(logged.size(), 1u) << run.err;
    EXPECT_EQ(linesOf(run.out), logged) << "the result line is the log line";
    const json line = json::parse(logged[0]);
    EXPECT_EQ(line["result"], "flashed");
    EXPECT_EQ(line["status"], "Memory Flashed");
    EXPECT_EQ(line["station"], std::string("line") + Replaced + "1");
    EXPECT_EQ(line["adapter"]["serial"], std::string("PL") + Replaced + "0001");
    EXPECT_EQ(line["image"]["path"], std::string("Ger") + Replaced + "t.ccy");
    // The replacement loses the original byte, so the name is also kept in hexadecimal: 47 65 72
    // 84 74 2e 63 63 79, where 84 is the byte that the readable path shows as replaced.
    EXPECT_EQ(line["image"]["path_bytes"], "47657284742e636379");
    EXPECT_TRUE(eachHandleClosedOnce(command.driverLog()));
}

INSTANTIATE_TEST_SUITE_P(Flash, ForeignTexts, ::testing::ValuesIn(ForeignTextsCases), RowName());

TEST(ForeignSerial, IsListedAsAJsonLineWithTheByteReplaced)
{
    FlashCommand command;
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL\x84" "0001";

    const Finished run = command.run({"--list", "--json"});

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // Parsing is itself part of the check, since the JSON parser refuses a line that still holds
    // the raw byte.
    ASSERT_EQ(jsonLines(run.out).size(), 1u) << run.out;
    EXPECT_EQ(jsonLines(run.out)[0]["serial"], std::string("PL") + Replaced + "0001");
}

// ---- A closed standard output: the runs finish all the same ----------------------

TEST(ClosedOutput, LetsEveryRunFinishKeepsItsRecordAndExitsByTheRuns)
{
    FlashCommand command;
    command.writeFile("T728K_01.ccy", ThreePages);
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001,Zelkoran WireBridge:WB0002:fault=wrong-identity";

    // With 0 lines the reader closes the pipe at once, so not even the first result can be
    // delivered. The log is then the only place where the results can be read.
    const Finished run = command.runClosingOutputAfter({"--all", "--json", "--log", "runs.log"}, 0);

    // The status comes from the failed module. A process ended by the broken pipe signal would
    // show as 128 + 13 = 141 instead.
    EXPECT_EQ(run.exitStatus, 1) << "one failed\n" << run.err;
    std::map<std::string, std::string> resultBySerial;
    for (const json& line : jsonLines(flashtest::contentsOf(command.file("runs.log"))))
        resultBySerial[line["adapter"]["serial"]] = line["result"];
    EXPECT_EQ(resultBySerial, (std::map<std::string, std::string>{{"PL0001", "flashed"}, {"WB0002", "failed"}}));
    EXPECT_TRUE(eachHandleClosedOnce(command.driverLog()));
}

TEST(ProgressWithoutTerminal, IsAPlainLineAtEachTenthOfEachPhase)
{
    FlashCommand command;
    // Four whole pages make 1024 bytes, which ten does not divide, so the expected byte counts
    // also test the rounding.
    command.writeFile("T728K_01.ccy", patternImage(std::size_t{4} * 256));
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001";

    const Finished run = command.run({});

    std::vector<std::string> expected;
    // Two phases of ten steps give 20 lines. The byte count is rounded up: a tenth of 1024 is
    // 102.4, so the 10% line reads (1024 + 9) / 10 = 103, and the 100% line reads 10249 / 10 =
    // 1024.
    for (const char* phase : {"sending", "verifying"})
        for (int tenth = 1; tenth <= 10; ++tenth) {
            char start[64];
            // The first byte at or past the tenth.
            std::snprintf(start, sizeof start, "PL0001  %-10s %3d%%  %d/1024 bytes  ", phase, tenth * 10,
                          (tenth * 1024 + 9) / 10);
            // The expected text stops after the byte count; whatever the program prints beyond it
            // is not compared.
            expected.push_back(start);
        }
    const std::vector<std::string> lines = linesOf(run.err);
    // The exact number matters as much as the text: a line repeated or left out at a tenth would
    // fail here, and the loop below relies on equal sizes.
    ASSERT_EQ(lines.size(), expected.size()) << run.err;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with(expected[i])) << lines[i] << "\nexpected it to start with\n" << expected[i];
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "terminal controls in plain output";
}

}  // namespace
