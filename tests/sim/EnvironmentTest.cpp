#include "platform/sim/BootLoader.h"
#include "tests/sim/Line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

using simtest::OpenLine;

constexpr const char* kVariables[] = {"T728K_SIM_CLOCK", "T728K_SIM_FAULT", "T728K_SIM_LOG"};

// The library configured as a process with these variables would find it at load.
class ConfiguredFromEnvironment : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const char* name : kVariables)
            unsetenv(name);
        sim::configureFromEnvironment();
        sim::reset();
        std::remove(logPath.c_str());
    }

    std::vector<std::string> logLines() const
    {
        std::ifstream log(logPath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

    const std::string logPath = ::testing::TempDir() + "sim-log-" + std::to_string(getpid()) + ".txt";
};

TEST_F(ConfiguredFromEnvironment, TakesClockFaultsAndLogFromTheEnvironment)
{
    setenv("T728K_SIM_CLOCK", "virtual", 1);
    setenv("T728K_SIM_FAULT", "wrong-identity,line-end-after-identity", 1);
    setenv("T728K_SIM_LOG", logPath.c_str(), 1);
    std::remove(logPath.c_str());
    sim::configureFromEnvironment();
    {
        OpenLine line;
        line.write("MyBoot");
        EXPECT_EQ(line.read(8), "t728k1\r\n");
        const int64_t before = sim::nowMs();
        EXPECT_EQ(line.read(1), "");
        EXPECT_EQ(sim::nowMs() - before, simtest::kToolTimeoutMs) << "the clock is not virtual";
    }

    const std::vector<std::string> expected = {
        "FT_Open(0) = 0 -> h1",
        "FT_SetTimeouts(h1, 2000, 2000) = 0",
        "FT_SetBaudRate(h1, 19200) = 0",
        "FT_Write(h1, 6) = 0 -> 6",
        "> MyBoot",
        "FT_Read(h1, 8) = 0 -> 8",
        "FT_Read(h1, 1) = 0 -> 0",
        "FT_Close(h1) = 0",
    };
    const auto lines = logLines();
    for (std::size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
        ASSERT_LT(i, lines.size()) << "missing log line " << expected[i];
        ASSERT_LT(i, expected.size()) << "extra log line " << lines[i];
        ASSERT_EQ(lines[i], expected[i]) << "log line " << i;
    }
}

TEST_F(ConfiguredFromEnvironment, LogsWrittenBytesThatAreNotPrintable)
{
    setenv("T728K_SIM_LOG", logPath.c_str(), 1);
    std::remove(logPath.c_str());
    sim::configureFromEnvironment();
    sim::setClock(sim::Clock::Virtual);
    {
        OpenLine line;
        line.write(std::string("a\\\r\0", 4));
    }
    const auto lines = logLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[4], "> a\\\\\\x0d\\x00");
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
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kShortTimeoutMs));
}

TEST_F(ConfiguredFromEnvironment, AnUnknownFaultNameLeavesTheBootLoaderWorking)
{
    setenv("T728K_SIM_CLOCK", "virtual", 1);
    setenv("T728K_SIM_FAULT", "wrong-identity,no-such-fault", 1);
    sim::configureFromEnvironment();
    OpenLine line;
    line.write("MyBoot");
    EXPECT_EQ(line.read(6), "T728K1");
}

TEST(FaultNames, AreKnownByTheirDocumentedNamesOnly)
{
    for (const char* name : {"wrong-identity", "line-end-after-identity", "bad-count-ack", "bad-ack", "no-ack",
                             "corrupt-readback", "upper-case-readback", "pending-before-flush", "chatter", "silent"})
        EXPECT_TRUE(sim::faultsFromNames(name)) << name;
    EXPECT_FALSE(sim::faultsFromNames("wrong-identity,Chatter"));
    EXPECT_TRUE(sim::faultsFromNames(""));
}

}  // namespace
