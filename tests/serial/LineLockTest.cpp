// The locks the driver takes on a line, which other serial programs honour, and
// the front ends' look-up of who holds a line, in a lock folder of the test's own.
#include "link/UsbDriver.h"
#include "platform/lock/LineHolder.h"
#include "platform/lock/LineLock.h"
#include "tests/serial/DriverCalls.h"
#include "tests/serial/PtyPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

namespace serialtest {
namespace {

namespace fs = std::filesystem;

std::string lockFileText(pid_t pid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

// A process id that no process has any more.
pid_t pidOfEndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

std::string commandOf(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string command;
    std::getline(comm, command);
    return command;
}

// A pty listed as device 0, with the lock folder a fresh scratch folder.
class LockedLine : public ::testing::Test {
public:
    LockedLine()
    {
        ::setenv(lockFolderVariable, folder.c_str(), 1);
    }
    ~LockedLine() override
    {
        ::unsetenv(lockFolderVariable);
        fs::remove_all(folder);
    }

    void writeLockFile(const std::string& text) { std::ofstream(lockFilePath(pty.node())) << text; }

    std::string lockFile() const
    {
        std::ifstream file(lockFilePath(pty.node()));
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    const fs::path folder = [] {
        std::string path = (fs::temp_directory_path() / "t728k-locks.XXXXXX").string();
        return fs::path(::mkdtemp(path.data()));
    }();
    PtyPort pty;
    ListedPorts listed{std::vector<Port>{{pty.node(), "Zelkoran PortLink"}}};
    FT_HANDLE handle = nullptr;
};

TEST_F(LockedLine, AnOpenHoldsTheLockFileWithItsProcessIdUntilTheClose)
{
    ASSERT_EQ(FT_Open(0, &handle), FtOk);
    EXPECT_EQ(lockFile(), lockFileText(::getpid()));
    const std::string ptyNumber = pty.node().substr(pty.node().rfind('/') + 1);
    EXPECT_EQ(lockFilePath(pty.node()), folder / ("LCK..pts_" + ptyNumber));

    ASSERT_EQ(FT_Close(handle), FtOk);
    EXPECT_FALSE(fs::exists(lockFilePath(pty.node())));
    EXPECT_TRUE(fs::is_empty(folder)) << "a scratch file was left behind";
}

TEST_F(LockedLine, ALockFileOfAProcessThatIsGoneIsTakenOver)
{
    writeLockFile(lockFileText(pidOfEndedProcess()));
    ASSERT_EQ(FT_Open(0, &handle), FtOk);
    EXPECT_EQ(lockFile(), lockFileText(::getpid()));
    FT_Close(handle);
}

// Another program creates its lock file first and writes its number after: until then
// the file is empty, and it is the other program's all the same.
TEST_F(LockedLine, ALockFileWithoutANumberCountsAsHeld)
{
    for (const char* text : {"", "garbage\n"}) {
        writeLockFile(text);
        EXPECT_NE(FT_Open(0, &handle), FtOk) << "lock file \"" << text << "\"";
        EXPECT_EQ(lockFile(), text);
    }
}

TEST_F(LockedLine, ThreadsTakingOverOneStaleLockFileAtOnceLeaveExactlyOneHolder)
{
    constexpr int Rounds = 300;
    constexpr int Takers = 4;
    const pid_t gone = pidOfEndedProcess();
    for (int round = 0; round < Rounds; ++round) {
        writeLockFile(lockFileText(gone));
        std::barrier start(Takers);
        std::vector<std::optional<LockFile>> taken(Takers);
        {
            std::vector<std::jthread> takers;
            takers.reserve(Takers);
            for (int i = 0; i < Takers; ++i)
                takers.emplace_back([&, i] {
                    start.arrive_and_wait();
                    // Kept until every taker is done: a lock given up at once would let the next in.
                    if (std::optional<LockFile> lock = LockFile::take(pty.node()))
                        taken[static_cast<std::size_t>(i)].emplace(std::move(*lock));
                });
        }
        ASSERT_EQ(std::ranges::count_if(taken, [](const auto& lock) { return lock.has_value(); }), 1)
            << "in round " << round;
        EXPECT_EQ(lockFile(), lockFileText(::getpid()));
    }
}

TEST_F(LockedLine, WithoutAWritableLockFolderTheLineOpensUnderFlockAlone)
{
    ::setenv(lockFolderVariable, (folder / "missing").c_str(), 1);
    ASSERT_EQ(FT_Open(0, &handle), FtOk);
    FT_HANDLE second = nullptr;
    EXPECT_NE(FT_Open(0, &second), FtOk);
    FT_Close(handle);
}

// Another program holds the line in one of the ways serial programs do.
struct HeldLineCase {
    const char* sentence;
    std::function<pid_t(LockedLine&, int& heldOpen)> hold;  // returns the holder's process id
};

class HeldLine : public LockedLine, public ::testing::WithParamInterface<HeldLineCase> {};

TEST_P(HeldLine, IsRefusedAndItsHolderNamed)
{
    int heldOpen = -1;
    const pid_t holder = GetParam().hold(*this, heldOpen);
    const std::string lockBefore = lockFile();

    EXPECT_NE(FT_Open(0, &handle), FtOk);
    EXPECT_EQ(lockFile(), lockBefore) << "the holder's lock file was touched";

    const std::optional<LineHolder> found = lineHolder(pty.node());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pid, holder);
    EXPECT_EQ(found->command, commandOf(holder));
    EXPECT_EQ(inUseText(pty.node(), "PL0001", *found),
              lineName(pty.node()) + " (PL0001) is in use by process " + std::to_string(holder) + " (" + commandOf(holder) + ")");
    if (heldOpen >= 0)
        ::close(heldOpen);
}

INSTANTIATE_TEST_SUITE_P(Rows, HeldLine, ::testing::Values(
    HeldLineCase{"a lock file naming a live process", [](LockedLine& line, int&) {
        line.writeLockFile(lockFileText(::getppid()));
        return ::getppid();
    }},
    HeldLineCase{"a flock on the line and no lock file", [](LockedLine& line, int& heldOpen) {
        heldOpen = ::open(line.pty.node().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_EQ(::flock(heldOpen, LOCK_EX | LOCK_NB), 0);
        return ::getpid();
    }}), BySentence());

// A live process named in the line's lock file, as a test's child: it has the line
// open or not, and its lock file is as old as given.
struct LiveLockCase {
    const char* sentence;
    bool lineOpen;
    std::chrono::seconds lockAge;
    bool taken;  // the next open takes the line over
};

class LiveLock : public LockedLine, public ::testing::WithParamInterface<LiveLockCase> {
public:
    ~LiveLock() override
    {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }

    // A child that holds none of the test's files, and the line only where asked.
    pid_t startChild(bool lineOpen)
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        child = ::fork();
        if (child == 0) {
            // Every file but the pipe's end it tells on: the pty's ends among them.
            const auto told = static_cast<unsigned>(ready[1]);
            ::close_range(3, told - 1, 0);
            ::close_range(told + 1, ~0U, 0);
            if (lineOpen)
                ::open(pty.node().c_str(), O_RDWR | O_NOCTTY);
            ::write(ready[1], "", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        return child;
    }

    pid_t child = -1;
};

TEST_P(LiveLock, IsTakenOverOnlyWhenOldAndTheProcessDoesNotHaveTheLineOpen)
{
    const LiveLockCase& row = GetParam();
    const pid_t holder = startChild(row.lineOpen);
    writeLockFile(lockFileText(holder));
    fs::last_write_time(lockFilePath(pty.node()), fs::file_time_type::clock::now() - row.lockAge);

    const std::optional<std::string> told = ignoredLockText(pty.node(), "PL0001");
    EXPECT_EQ(FT_Open(0, &handle) == FtOk, row.taken);

    if (row.taken) {
        EXPECT_EQ(told, lineName(pty.node()) + " (PL0001): the lock file of process " + std::to_string(holder) + " (" +
                            commandOf(holder) + ") is ignored: the process does not have the line open");
        EXPECT_EQ(lockFile(), lockFileText(::getpid()));
        FT_Close(handle);
    } else {
        EXPECT_FALSE(told) << *told;
        EXPECT_EQ(lockFile(), lockFileText(holder)) << "the holder's lock file was touched";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LiveLock, ::testing::Values(
    LiveLockCase{"a process without the line and a lock of a minute", false, std::chrono::seconds(60), true},
    LiveLockCase{"a process with the line open and a lock of a minute", true, std::chrono::seconds(60), false},
    LiveLockCase{"a process without the line and a lock just written", false, std::chrono::seconds(0), false}),
    BySentence());

TEST_F(LockedLine, NoHolderIsNamedForAFreeLineOrAStaleLockFile)
{
    EXPECT_FALSE(lineHolder(pty.node()));
    writeLockFile(lockFileText(pidOfEndedProcess()));
    EXPECT_FALSE(lineHolder(pty.node()));
}

}  // namespace
}  // namespace serialtest
