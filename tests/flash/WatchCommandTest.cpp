// t728k-flash --watch end to end, on the simulated driver library: modules plugged
// and swapped on USB ports while it runs, and the interrupt that ends every shift.
#include "tests/flash/FlashCommand.h"
#include "tests/support/SmallFilesystem.h"

#include <csignal>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

namespace {

using flashtest::DriverLog;
using flashtest::eachHandleClosedOnce;
using flashtest::Finished;
using flashtest::FlashCommand;
using flashtest::linesOf;
using nlohmann::json;

// Runs the watch command against simulated adapters and checks what it leaves behind: its output,
// its exit status, its log of runs and the driver's log. Each test writes an image file and
// describes the adapters in T728K_SIM_DEVICES, then starts the command through a helper that
// decides when it is interrupted or loses its reader. Results are read from standard output or
// from the run log, and the driver's log shows which adapters were opened and whether each handle
// was closed once. The image is a single page in most of the runs, which keeps those on the
// real-time clock short.
const Image OnePage = patternImage(256);

TEST(Watch, FlashesEachModuleAsItIsPluggedInWithALineEach)
{
    FlashCommand command;
    command.writeFile("T728K_01.ccy", OnePage);
    // The plug clock runs in real time with the real-time line; a run of one page takes
    // about 2.3 s, most of it the flush's wait.
    command.environment["T728K_SIM_CLOCK"] = "realtime";
    // PL0001 is done after about 2.3 s, well before it is unplugged at 3.5 s, and PL0003 takes
    // over its port at 4 s. WB0002 arrives at 0.3 s but fails on its identity straight away, so
    // its line comes first.
    command.environment["T728K_SIM_DEVICES"] =
        "Zelkoran PortLink:PL0001:port=1-2.1:unplug-at=3.5,"
        "Zelkoran WireBridge:WB0002:port=1-2.2:fault=wrong-identity:plug-at=0.3,"
        "Zelkoran PortLink:PL0003:port=1-2.1:plug-at=4";

    // One close for each of the three adapters. Interrupting after two would come before PL0003
    // has been flashed.
    const Finished run = command.interruptAfterCloses({"--watch"}, 3);

    EXPECT_EQ(run.exitStatus, 130) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_TRUE(lines[0].starts_with("1-2.2  WB0002  failed  Error No Header  ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("1-2.1  PL0001  flashed  Memory Flashed  ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("1-2.1  PL0003  flashed  Memory Flashed  ")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(" s")) << lines[2];
    // Two of three runs succeeded: 2 / 3 is 66.7 %.
    EXPECT_TRUE(lines[3].starts_with("totals: 2 flashed, 1 failed, yield 66.7 %")) << lines[3];
    EXPECT_TRUE(eachHandleClosedOnce(command.driverLog()));
}

TEST(Watch, ShowsTheControlCharactersOfASerialNumberEscaped)
{
    FlashCommand command;
    command.writeFile("T728K_01.ccy", OnePage);
    // On a terminal these characters would erase the line and move the cursor back to its start,
    // so a raw serial number could wipe out the result it belongs to.
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL\x1b[2K\r01";

    const Finished run = command.interruptAfterCloses({"--watch"}, 1);

    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    // The expected text holds a backslash and hex digits, not the control characters themselves.
    EXPECT_TRUE(lines[0].starts_with("1-1  PL\\x1b[2K\\x0d01  flashed  Memory Flashed  ")) << lines[0];
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
}

// That a run stops after the frame under way is checked frame-exactly in process; here
// the signal, the release of every adapter and the exit status.
TEST(Watch, StopsEveryRunOnAnInterruptReleasesEachAdapterOnceAndExits130)
{
    FlashCommand command;
    command.writeFile("T728K_01.ccy", OnePage);
    command.environment["T728K_SIM_CLOCK"] = "realtime";
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran PortLink:PL0001,Zelkoran PortLink:PL0002";
    // An upload opens with two frames, and a page then takes 257: one for each data byte and one
    // for the checksum. The hundredth frame is therefore among the page's data, far from the
    // read-back.
    constexpr std::size_t FramesBeforeInterrupt = 100;  // within page 0

    const Finished run = command.runWatching({"--watch"}, [](pid_t process, const std::vector<std::string>& lines) {
        const DriverLog log = DriverLog::parse(lines);
        // The count of two has to be checked as well: all_of is true for an empty log, which would
        // send the signal before any run had begun.
        const bool bothMidPage = log.frames.size() == 2 && std::ranges::all_of(log.frames, [](const auto& entry) {
            return entry.second.size() >= FramesBeforeInterrupt;
        });
        if (bothMidPage)
            ::kill(process, SIGINT);
        return !bothMidPage;
    });

    EXPECT_EQ(run.exitStatus, 130) << run.err;
    const DriverLog log = command.driverLog();
    EXPECT_EQ(log.opened.size(), 2u);
    EXPECT_TRUE(eachHandleClosedOnce(log));
    // "R" is the frame that starts the read-back. back() needs a frame to be there, and the signal
    // was sent only after both adapters had at least 100.
    for (const auto& [handle, frames] : log.frames)
        EXPECT_NE(frames.back(), "R") << handle << " went on to the verify stage";
    const std::vector<std::string> lines = linesOf(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    // Neither line is tied to a serial number, because which of the two runs ends first is not
    // fixed.
    EXPECT_NE(lines[0].find("  cancelled  "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("  cancelled  "), std::string::npos) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("totals: 0 flashed, 0 failed, 2 cancelled")) << lines[2];
}

TEST(Watch, FinishesTheRunsUnderWayAndEndsAsInterruptedOnceItsReaderHasGone)
{
    FlashCommand command;
    command.writeFile("T728K_01.ccy", OnePage);
    command.environment["T728K_SIM_CLOCK"] = "realtime";
    // A run takes about 2.3 s: PL0003 is mid-run when PL0002's result finds the reader gone.
    command.environment["T728K_SIM_DEVICES"] =
        "Zelkoran PortLink:PL0001:port=1-2.1,"
        "Zelkoran PortLink:PL0002:port=1-2.2:plug-at=3,"
        "Zelkoran PortLink:PL0003:port=1-2.3:plug-at=4";

    // The reader leaves after PL0001's line, at about 2.3 s. PL0002 runs from 3 s to about 5.3 s,
    // and only its result meets the closed output; PL0003, started at 4 s, then still has about a
    // second to go.
    const Finished run = command.runClosingOutputAfter({"--watch", "--log", "runs.log"}, 1);

    EXPECT_EQ(run.exitStatus, 130) << run.err;
    EXPECT_TRUE(run.out.starts_with("1-2.1  PL0001  flashed  ")) << run.out;
    // The later results never reach the closed output, so they are taken from the log. Keying them
    // by serial number makes the order in which the runs finished irrelevant.
    std::map<std::string, std::string> resultBySerial;
    for (const std::string& line : linesOf(flashtest::contentsOf(command.file("runs.log")))) {
        const json record = json::parse(line);
        resultBySerial[record["adapter"]["serial"]] = record["result"];
    }
    EXPECT_EQ(resultBySerial, (std::map<std::string, std::string>{
                                  {"PL0001", "flashed"}, {"PL0002", "flashed"}, {"PL0003", "flashed"}}));
    const std::string said = "t728k-flash: standard output is closed: no new module is started; the runs under way finish\n";
    const std::size_t saidAt = run.err.find(said);
    EXPECT_NE(saidAt, std::string::npos) << run.err;
    // Searches on from just after the first match. Had there been none, npos + 1 wraps to 0 and
    // this searches the whole text again.
    EXPECT_EQ(run.err.find(said, saidAt + 1), std::string::npos) << "said once:\n" << run.err;
    EXPECT_NE(run.err.find("totals: 3 flashed, 0 failed"), std::string::npos) << "not on the closed output:\n" << run.err;
    EXPECT_TRUE(eachHandleClosedOnce(command.driverLog()));
}

TEST(Watch, GivesTheResultsAsJsonLinesAndLogsThem)
{
    FlashCommand command;
    command.writeFile("T728K_01.ccy", OnePage);
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran WireBridge:WB0007:port=3-1.4";

    const Finished run = command.interruptAfterCloses({"--watch", "--json", "--log", "runs.log"}, 1);

    EXPECT_EQ(run.exitStatus, 130) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    // The totals go to standard error in this mode, so a program reading standard output can parse
    // every line of it as JSON.
    ASSERT_EQ(lines.size(), 1u) << "nothing but the results on standard output:\n" << run.out;
    const json result = json::parse(lines[0]);
    EXPECT_EQ(result["adapter"]["serial"], "WB0007");
    EXPECT_EQ(result["result"], "flashed");
    EXPECT_EQ(result["status"], "Memory Flashed");
    EXPECT_EQ(linesOf(flashtest::contentsOf(command.file("runs.log"))), lines) << "the log holds the same line";
    EXPECT_NE(run.err.find("totals: 1 flashed, 0 failed, yield 100.0 %"), std::string::npos) << run.err;
}

// Two fixtures on one computer, each with its own image and its own hub: every
// station sees all four adapters, and flashes the two on its own ports only.
TEST(Watch, TwoStationsOnOneComputerFlashEachTheModulesOnTheirOwnPorts)
{
    const std::string fourAdapters = "Zelkoran PortLink:PL0001:port=1-2.1,Zelkoran PortLink:PL0002:port=1-3.1,"
                                     "Zelkoran WireBridge:WB0003:port=1-2.2,Zelkoran WireBridge:WB0004:port=1-3.2";
    struct Fixture {
        const char* ports;
        std::map<std::string, std::string> runs;  // serial number by port, from its log
    };
    // Both forms of pattern are used: "1-2.*" takes every port of its hub, while the second
    // station names 1-3.1 exactly and reaches 1-3.2 through the set [2-9].
    Fixture fixtures[] = {{"1-2.*", {{"1-2.1", "PL0001"}, {"1-2.2", "WB0003"}}},
                          {"1-3.1,1-3.[2-9]", {{"1-3.1", "PL0002"}, {"1-3.2", "WB0004"}}}};
    // Declared after fixtures and commands on purpose. Locals are destroyed in reverse order, and
    // a future from std::async waits for its thread, so an early exit from the test cannot destroy
    // what a thread is still using.
    FlashCommand commands[2];
    std::future<Finished> runs[2];
    for (int i = 0; i < 2; ++i) {
        commands[i].writeFile("T728K_01.ccy", patternImage(256 * static_cast<std::size_t>(i + 1)));
        commands[i].environment["T728K_SIM_DEVICES"] = fourAdapters;
        // i is captured by value because the loop changes it while the thread runs. The rest is
        // captured by reference, and each thread uses only its own element of commands.
        runs[i] = std::async(std::launch::async, [&, i] {
            return commands[i].interruptAfterCloses({"--watch", "--ports", fixtures[i].ports, "--log", "runs.log"}, 2);
        });
    }

    // Results are collected only after both stations have been started, otherwise they would run
    // one after the other.
    for (int i = 0; i < 2; ++i) {
        const Finished run = runs[i].get();
        EXPECT_EQ(run.exitStatus, 130) << run.err;
        EXPECT_NE(run.err.find(", ports " + std::string(fixtures[i].ports) + "\n"), std::string::npos)
            << "beside the image on the first line:\n" << run.err;
        std::map<std::string, std::string> serialByPort;
        for (const std::string& line : linesOf(flashtest::contentsOf(commands[i].file("runs.log")))) {
            const json record = json::parse(line);
            EXPECT_EQ(record["result"], "flashed") << line;
            serialByPort[record["port"]] = record["adapter"]["serial"];
        }
        // Comparing whole maps catches a module that was missed as well as one that belongs to the
        // other station.
        EXPECT_EQ(serialByPort, fixtures[i].runs) << "station on " << fixtures[i].ports;
        EXPECT_EQ(commands[i].driverLog().opened.size(), 2u) << "no other station's adapter opened";
    }
}

TEST(Watch, SaysARecordTheFullDiskRefusedAtOnceAndCountsItAtTheEnd)
{
    FlashCommand command;
    // The small disk lies inside the command's folder and is declared after it, so it is destroyed
    // first.
    SmallFilesystem disk(command.file("disk"));
    ASSERT_TRUE(disk.ready());
    command.writeFile("T728K_01.ccy", OnePage);
    command.environment["T728K_SIM_DEVICES"] = "Zelkoran WireBridge:WB0007:port=3-1.4";
    const std::string log = disk.file("runs.jsonl").string();
    // The log is created while there is still room, so what the full disk refuses is the writing
    // of the record, not the creation of the file.
    std::ofstream(log).close();
    disk.fill();

    const Finished run = command.interruptAfterCloses({"--watch", "--log", log}, 1);

    EXPECT_EQ(run.exitStatus, 130) << run.err;
    const std::size_t said = run.err.find("cannot write to " + log + ": No space left on device");
    const std::size_t counted = run.err.find("1 run's record could not be written to " + log + " and is lost");
    EXPECT_NE(said, std::string::npos) << run.err;
    EXPECT_NE(counted, std::string::npos) << run.err;
    EXPECT_LT(said, counted) << "said as it happened, counted at the end";
    // Nothing of the refused record may remain, since half a line would spoil the log for whoever
    // reads it.
    EXPECT_EQ(flashtest::contentsOf(log), "");
}

}  // namespace
