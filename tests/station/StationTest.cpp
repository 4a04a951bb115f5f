// The station's ports against simulated adapters on their virtual clocks: modules
// plugged and unplugged between polls, faults on one port, the image changing on
// disk, and what is counted and recorded, in the log and in a real PostgreSQL server.
#include "link/Location.h"
#include "station/Station.h"
#include "tests/database/StoredRuns.h"
#include "tests/support/BootLoaderWithHook.h"
#include "tests/support/Conversation.h"
#include "tests/support/DriverCalls.h"
#include "tests/support/PluggedModule.h"
#include "tests/support/RowName.h"
#include "tests/support/ScratchFolder.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; a test that passes never waits for it.
constexpr auto Patience = 20s;

// The page count fixes the write numbers used further down: 2 writes, then 4 times 257 for the
// pages, make 1030 before the verify command. Changing it means changing `StopCases` as well.
const Image FourPages = patternImage(4 * PageSize);

// Works on its own copy of the device, so the result can go straight into a device list.
sim::Device withFaults(sim::Device device, sim::BootLoaderFaults faults)
{
    device.faults = std::move(faults);
    return device;
}

// A test sets devices and opens a station. Its polls start the runs, which go on threads of their
// own, and the outcome is read from the view, the results, the notices, the log and the
// simulator's calls. The simulator is state shared by all tests and so is reset first. The
// fixtures further down that add parameters or a database build on this one.
class StationOnSimulatedAdapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::reset();
        writeImage(FourPages);
    }

    void writeImage(const Image& bytes) const
    {
        // Opening the stream truncates the file, so a second call replaces the image. The
        // temporary closes at the end of the statement, and the bytes are then complete on disk.
        std::ofstream(imagePath(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    }
    // Built from `imageName` at each call: a test that changes the name must write the image again
    // before it opens the station.
    std::string imagePath() const { return (scratch.path() / imageName).string(); }
    std::string logPath() const { return (scratch.path() / "runs.log").string(); }

    void open(bool autoStart = true, std::optional<std::string> database = std::nullopt)
    {
        // The settings are filled by position, so their order matters. The clock reads this
        // fixture's `now` at each call, which is how a test moves the station's time by adding to
        // `now`.
        auto opened = Station::open({imagePath(), logPath(), autoStart, [this] { return now; }, std::move(database)});
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Station>>(opened)) << std::get<std::string>(opened);
        station = std::move(std::get<std::unique_ptr<Station>>(opened));
    }

    // Polls until no port runs any more: the runs go on their own threads on the
    // virtual clock, so they end after a moment of real time.
    StationView pollUntilIdle()
    {
        const auto giveUp = std::chrono::steady_clock::now() + Patience;
        for (;;) {
            // Polls before looking, because it is the poll that finds a module and starts its run.
            // Looking first could take a station that has not begun for one that is done.
            station->poll();
            StationView view = station->view();
            // Waiting ports count as idle, as they would otherwise hold the loop until its limit
            // in the tests without auto start.
            if (std::ranges::none_of(view.ports, [](const PortView& port) { return port.state == PortState::Running; }))
                return view;
            if (std::chrono::steady_clock::now() > giveUp) {
                // Marks the test as failed but goes on, so that its checks on the returned view
                // can still say more.
                ADD_FAILURE() << "a run did not end";
                return view;
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    // Parses the log afresh at each call, one record a line in the order written. No log gives no
    // records.
    std::vector<nlohmann::json> records() const
    {
        std::vector<nlohmann::json> lines;
        std::ifstream log(logPath());
        for (std::string line; std::getline(log, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    ScratchFolder scratch;
    std::string imageName = "T728K_01.ccy";
    // Stands still until a test moves it, and like the other members above it outlives the
    // station, whose clock refers to it.
    std::chrono::steady_clock::time_point now{};
    std::unique_ptr<Station> station;
};

// A station whose name, image and module carry a byte that is not UTF-8: an image
// unpacked from an old archive on a line named by a script.
class ForeignTexts {
public:
    // The environment belongs to the whole process, so the object must exist before the station is
    // opened. The literal is split because "1" is a hex digit and would join the escape.
    ForeignTexts() { ::setenv("T728K_STATION", "line\x84" "1", 1); }
    // Removes the variable again, so that later tests do not get this station name.
    ~ForeignTexts() { ::unsetenv("T728K_STATION"); }
    // A copy's destructor would clear the variable while the first object still relies on it.
    ForeignTexts(const ForeignTexts&) = delete;
    ForeignTexts& operator=(const ForeignTexts&) = delete;

    static constexpr const char* ImageName = "Ger\x84t.ccy";
    static constexpr const char* Serial = "PL\x84" "0001";
    // The nine bytes of `ImageName` as two hex digits each, with the odd byte kept as 84.
    static constexpr const char* ImagePathBytes = "47657284742e636379";
    // Each such byte as U+FFFD.
    static constexpr const char* ImageNameReplaced = "Ger\xef\xbf\xbdt.ccy";
    static constexpr const char* SerialReplaced = "PL\xef\xbf\xbd" "0001";
    static constexpr const char* StationReplaced = "line\xef\xbf\xbd" "1";
};

// Gives a reference into `view`, valid as long as that view. An unknown path throws and so fails
// the test.
const PortView& portOf(const StationView& view, const std::string& path)
{
    const auto found = std::ranges::find(view.ports, path, &PortView::path);
    if (found == view.ports.end())
        throw std::runtime_error("no port " + path);
    return *found;
}

TEST_F(StationOnSimulatedAdapters, FlashesAModuleAsSoonAsItIsPluggedIn)
{
    sim::setDevices({pluggedModule("PL0001", "1-2.4", 1000)});
    open();
    station->poll();
    // A port appears in the view with its first adapter, which comes at 1000 here.
    EXPECT_TRUE(station->view().ports.empty());

    sim::advancePlugClock(1000);
    station->poll();
    // Running, or ended already: the run goes on its own thread on the virtual clock.
    EXPECT_NE(portOf(station->view(), "1-2.4").state, PortState::Waiting) << "started by the poll that saw it";

    // Copied, because the view is a temporary that ends with this statement and a kept reference
    // would dangle.
    const PortView port = portOf(pollUntilIdle(), "1-2.4");
    EXPECT_EQ(port.adapter.serial, "PL0001");
    EXPECT_EQ(port.state, PortState::Ended);
    EXPECT_EQ(port.progress.phase, Phase::Flashed);
    EXPECT_EQ(port.status, "Memory Flashed");
    EXPECT_EQ(portStateText(port), "flashed");
    EXPECT_TRUE(sameFrames(sim::writtenFrames(), conversationFor(FourPages)));
    ASSERT_EQ(callsOf(sim::Op::OpenEx).size(), 1u);
    // The path 1-2.4 becomes the location 0x124, one hex digit for each of its numbers.
    EXPECT_EQ(callsOf(sim::Op::OpenEx)[0].args.at(0), 0x124u) << "opened by its port";
    EXPECT_EQ(callsOf(sim::Op::Close).size(), 1u);
}

TEST_F(StationOnSimulatedAdapters, NeverFlashesAModuleTwiceWhileItStaysPluggedIn)
{
    sim::setDevices({pluggedModule("PL0001", "1-1")});
    open();
    pollUntilIdle();
    for (int poll = 0; poll < 10; ++poll) {
        // Moves the plug clock by one poll interval a turn, as time would pass for a station left
        // alone with a finished module.
        sim::advancePlugClock(PollInterval.count());
        station->poll();
    }

    EXPECT_EQ(portOf(station->view(), "1-1").state, PortState::Ended);
    EXPECT_EQ(callsOf(sim::Op::OpenEx).size(), 1u);
}

TEST_F(StationOnSimulatedAdapters, TakesOnlyTheAdaptersOnItsOwnPorts)
{
    // 1-2.1 and 1-2.4 lie behind 1-2 and match the pattern below. 1-2 itself does not, nor does
    // 1-3.1. Two of the four come at 1000, so the choice is checked for adapters plugged in later
    // too.
    sim::setDevices({pluggedModule("PL0001", "1-2.1"), pluggedModule("PL0002", "1-3.1"),
                     pluggedModule("PL0003", "1-2.4", 1000), pluggedModule("PL0004", "1-2", 1000)});
    auto opened = Station::open({.imagePath = imagePath(), .logPath = logPath(), .now = [this] { return now; },
                                 .ports = {{"1-2.*"}}});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Station>>(opened)) << std::get<std::string>(opened);
    station = std::move(std::get<std::unique_ptr<Station>>(opened));
    // Lets 1-2.1 finish before 1-2.4 is plugged in, which gives the opens and the records the
    // fixed order compared below.
    pollUntilIdle();
    sim::advancePlugClock(1000);
    const StationView view = pollUntilIdle();

    std::vector<std::string> paths;
    std::ranges::transform(view.ports, std::back_inserter(paths), &PortView::path);
    EXPECT_EQ(paths, (std::vector<std::string>{"1-2.1", "1-2.4"}));
    EXPECT_EQ(view.totals.counts.flashed, 2);
    std::vector<uint64_t> openedAt;
    for (const sim::Call& call : callsOf(sim::Op::OpenEx))
        openedAt.push_back(call.args.at(0));
    EXPECT_EQ(openedAt, (std::vector<uint64_t>{*locationId("1-2.1"), *locationId("1-2.4")})) << "no other port opened";
    std::vector<std::string> recorded;
    for (const nlohmann::json& record : records())
        recorded.push_back(record["port"]);
    EXPECT_EQ(recorded, (std::vector<std::string>{"1-2.1", "1-2.4"}));
    EXPECT_EQ(station->ports().text(), "1-2.*");
}

TEST_F(StationOnSimulatedAdapters, FlashesTheNextModuleAfterASwap)
{
    // The port is empty from 5000 to 7000, and the poll at 5000 sees it so.
    sim::setDevices({pluggedModule("PL0001", "1-3", 0, 5000), pluggedModule("PL0002", "1-3", 7000)});
    open();
    pollUntilIdle();

    sim::advancePlugClock(5000);
    station->poll();
    const PortView unplugged = portOf(station->view(), "1-3");
    EXPECT_EQ(unplugged.state, PortState::Empty);
    EXPECT_EQ(portStateText(unplugged), "empty");
    EXPECT_EQ(unplugged.adapter.serial, "PL0001") << "an empty port shows its last adapter";

    sim::advancePlugClock(2000);
    station->poll();
    const PortView port = portOf(pollUntilIdle(), "1-3");
    EXPECT_EQ(port.adapter.serial, "PL0002");
    // The counts belong to the port and not to the module, so they go on through the swap.
    EXPECT_EQ(port.counts.flashed, 2);
    EXPECT_EQ(callsOf(sim::Op::OpenEx).size(), 2u);
}

TEST_F(StationOnSimulatedAdapters, EndsAPortUnpluggedMidRunRedWhileTheOthersCarryOn)
{
    // Page 0's bytes and checksum are writes 3 to 259, so the 100th falls among its data.
    constexpr int UnplugAtWrite = 100;  // within page 0
    sim::Device leaving = pluggedModule("PL0002", "1-2");
    leaving.unplugAtWrite = UnplugAtWrite;
    sim::setDevices({pluggedModule("PL0001", "1-1"), leaving, pluggedModule("PL0003", "1-3")});
    open();

    const StationView view = pollUntilIdle();

    const PortView& gone = portOf(view, "1-2");
    EXPECT_EQ(gone.state, PortState::Ended);
    EXPECT_TRUE(gone.unplugged);
    EXPECT_EQ(gone.counts.failed, 1);
    ASSERT_TRUE(gone.status.has_value());
    // The word "unplugged" comes from the port's text. The status itself stays what the flashing
    // sequence reported, and the record keeps the two apart in the same way.
    EXPECT_EQ(portStateText(gone), "unplugged: " + *gone.status);
    EXPECT_EQ(portOf(view, "1-1").counts.flashed, 1);
    EXPECT_EQ(portOf(view, "1-3").counts.flashed, 1);
    EXPECT_EQ(callsOf(sim::Op::Close).size(), 3u) << "each adapter released once";
    EXPECT_EQ(sim::openHandleCount(), 0u);
    // The record keeps the sequence's status and says the module left.
    for (const nlohmann::json& line : records()) {
        const bool left = line["adapter"]["serial"] == "PL0002";
        // "-" stands for a record without the key, so this also checks that the modules that
        // stayed carry no such remark.
        EXPECT_EQ(line.value("ended", "-"), left ? "unplugged" : "-") << line;
        if (left) {
            EXPECT_EQ(line["status"], *gone.status) << line;
        }
    }

    // The red stays on the empty port until the next module comes.
    station->poll();
    // A module pulled after its run leaves its port Empty, as the swap test shows. One pulled
    // during its run leaves the port Ended, so the failure stays in sight.
    EXPECT_TRUE(portOf(station->view(), "1-2").unplugged);
    EXPECT_EQ(portOf(station->view(), "1-2").state, PortState::Ended);
}

TEST_F(StationOnSimulatedAdapters, FailsOnlyThePortWhoseBootLoaderFails)
{
    sim::BootLoaderFaults noHeader;
    // The boot loader on 1-2 gives this identity, and its run fails on it.
    noHeader.identity = "t728k1";
    sim::setDevices({pluggedModule("PL0001", "1-1"), withFaults(pluggedModule("PL0002", "1-2"), noHeader),
                     pluggedModule("PL0003", "1-3")});
    open();

    const StationView view = pollUntilIdle();

    const PortView& failed = portOf(view, "1-2");
    EXPECT_EQ(failed.progress.phase, Phase::Failed);
    // Tells a failed run from one whose module left, which would also count as failed.
    EXPECT_FALSE(failed.unplugged);
    EXPECT_EQ(portStateText(failed), "failed: " + failed.status.value_or("?"));
    EXPECT_EQ(failed.progress.failure, failed.status) << "the live line says why at once";
    EXPECT_EQ(view.totals.counts.flashed, 2);
    EXPECT_EQ(view.totals.counts.failed, 1);
    // Two modules flashed of three ended: 2 / 3.
    EXPECT_DOUBLE_EQ(yieldOf(view.totals.counts), 2.0 / 3);
}

TEST_F(StationOnSimulatedAdapters, GoesOnWithTheLoadedImageWhenTheFileChangesAndSaysSoOnce)
{
    sim::setDevices({pluggedModule("PL0001", "1-1")});
    open();
    // Taking the notices also empties the list. With none left here, the one counted below must
    // come from the changed file.
    EXPECT_TRUE(station->takeNotices().empty());
    // Attached before the first poll, so it receives the run from its first write.
    const auto bootLoader = sim::attachBootLoader();

    // Written after `open` has loaded the image and before a run starts, which is when a station
    // reading the file anew would flash the wrong pages.
    writeImage(patternImage(2 * PageSize));
    pollUntilIdle();
    // One more poll over the same changed file, which must not bring a second notice.
    station->poll();

    const std::vector<std::string> notices = station->takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].starts_with(imagePath() + " changed on disk")) << notices[0];
    // All four pages were stored, although the file held just two while the run went on.
    EXPECT_EQ(bootLoader->storedImage(), std::string(FourPages.begin(), FourPages.end()));
    EXPECT_EQ(station->image()->image.pages, 4);
}

TEST_F(StationOnSimulatedAdapters, WaitsForTheOperatorWithoutAutoStart)
{
    sim::setDevices({pluggedModule("PL0001", "1-1"), pluggedModule("PL0002", "1-2"), pluggedModule("PL0003", "1-3")});
    open(false);
    station->poll();
    EXPECT_EQ(portOf(station->view(), "1-1").state, PortState::Waiting);
    EXPECT_TRUE(callsOf(sim::Op::OpenEx).empty());

    station->start("1-2");
    StationView view = pollUntilIdle();
    EXPECT_EQ(portOf(view, "1-1").state, PortState::Waiting);
    EXPECT_EQ(portOf(view, "1-2").counts.flashed, 1);

    station->startAll();
    view = pollUntilIdle();
    // Three and not four: 1-2 was flashed already, and `startAll` does not flash it again.
    EXPECT_EQ(view.totals.counts.flashed, 3);
}

TEST_F(StationOnSimulatedAdapters, CountsAndRecordsEveryRunAsItEnds)
{
    sim::BootLoaderFaults silent;
    silent.silent = true;
    sim::setDevices({pluggedModule("PL0001", "1-1"), withFaults(pluggedModule("PL0002", "1-2"), silent)});
    open();
    // Moves the station's clock before the runs end, so one flashed module in half an hour gives
    // the rate of 2.0 checked below.
    now += 30min;

    const StationView view = pollUntilIdle();

    EXPECT_EQ(view.totals.unitsPerHour, std::optional(2.0));  // one module flashed in half an hour
    const std::vector<PortResult> results = station->takeResults();
    ASSERT_EQ(results.size(), 2u);
    // Taking the results empties them, so a caller gets a result once.
    EXPECT_TRUE(station->takeResults().empty());
    const std::vector<nlohmann::json> lines = records();
    ASSERT_EQ(lines.size(), 2u);
    // Keyed by serial, because the two runs end on separate threads and their records may come in
    // either order.
    std::map<std::string, std::string> resultBySerial;
    for (const nlohmann::json& line : lines)
        resultBySerial[line["adapter"]["serial"]] = line["result"];
    EXPECT_EQ(resultBySerial, (std::map<std::string, std::string>{{"PL0001", "flashed"}, {"PL0002", "failed"}}));
    EXPECT_EQ(lines[0]["image"]["sha256"], station->image()->image.sha256);
}

TEST(StationTotals, ShowAYieldOnceARunEndedAndARateOnceThereIsEnoughToBaseItOn)
{
    using namespace std::chrono_literals;
    // The counts are written in the order flashed, failed, cancelled. Cancelled runs stay out of
    // the yield: 12 flashed and 1 failed give 12 / 13, or 92.3 %, whatever the 2 cancelled.
    EXPECT_EQ(totalsText({}), "0 flashed, 0 failed");
    EXPECT_EQ(totalsText({{1, 0, 0}, std::nullopt}), "1 flashed, 0 failed, yield 100.0 %");
    EXPECT_EQ(totalsText({{12, 1, 2}, 41.0}), "12 flashed, 1 failed, 2 cancelled, yield 92.3 %, 41.0 units per hour");

    EXPECT_EQ(unitsPerHour({1, 0, 0}, 20s), std::nullopt) << "one module is no rate";
    // Four runs ended in four minutes, which is too few. With the five cancelled it would be nine,
    // so this row shows that they are left out.
    EXPECT_EQ(unitsPerHour({3, 1, 5}, 4min), std::nullopt) << "cancelled runs make no rate";
    // Four flashed in 90 seconds make 4 * 3600 / 90 = 160 an hour. The failed run adds nothing to
    // the rate.
    EXPECT_EQ(unitsPerHour({4, 1, 0}, 90s), std::optional(160.0));
    EXPECT_EQ(unitsPerHour({1, 0, 0}, 30min), std::optional(2.0));
    // After ten minutes without a module the rate is a real zero, not an absent one.
    EXPECT_EQ(unitsPerHour({}, 10min), std::optional(0.0)) << "a station idle for ten minutes";
}

struct StopCase {
    const char* given;
    int atWrite;  // the write during which the operator stops the station
};

// Four pages: the header is write 1, the page count 2, the pages' bytes and checksums
// 3 to 1030, the verify command 1031.
const StopCase StopCases[] = {
    {"while sending page 0", 150},
    {"at the start of the verify", 1031},
};

// `WithParamInterface` adds the parameter alone. `TestWithParam` would bring in a second
// `::testing::Test` beside the one the fixture already has.
class StationStopped : public StationOnSimulatedAdapters, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StationStopped, EndsEveryRunAtItsNextStepCountsItAndRecordsHowItsLastStepEnded)
{
    const StopCase& row = GetParam();
    open();
    // Set after `open` and before the first poll, so the hook has a station to call and is in
    // place when the run starts. It is called from within the given write, on the run's thread,
    // while this thread polls.
    sim::setPeer(std::make_shared<BootLoaderWithHook>(row.atWrite, [this] { station->stopAll(); }));

    const StationView view = pollUntilIdle();

    EXPECT_TRUE(station->stopped());
    EXPECT_TRUE(view.stopping);
    // The write during which the stop came is carried out and none follows it, so the number of
    // frames equals the row's write number.
    EXPECT_EQ(sim::writtenFrames().size(), static_cast<std::size_t>(row.atWrite));
    // No device is set in this test: the port is the one the simulator offers after its reset.
    const PortView& port = view.ports.at(0);
    EXPECT_EQ(portStateText(port), "cancelled");
    EXPECT_EQ(view.totals.counts.cancelled, 1);
    // A stopped run is neither flashed nor failed, so it leaves the yield untouched.
    EXPECT_EQ(view.totals.counts.flashed + view.totals.counts.failed, 0);
    EXPECT_EQ(totalsText(view.totals), "0 flashed, 0 failed, 1 cancelled");
    // Not the verify stage's progress text: the write's own outcome.
    const std::vector<nlohmann::json> lines = records();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["result"], "cancelled");
    EXPECT_EQ(lines[0]["status"], "Status Ok");
    EXPECT_EQ(callsOf(sim::Op::Close).size(), 1u);
    EXPECT_EQ(sim::openHandleCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Station, StationStopped, ::testing::ValuesIn(StopCases), RowName());

TEST_F(StationOnSimulatedAdapters, FinishesTheRunsUnderWayButStartsNoNewOneOnceAsked)
{
    constexpr int FinishAtWrite = 150;  // a data byte of page 0
    sim::setDevices({pluggedModule("PL0001", "1-1"), pluggedModule("PL0002", "1-2", 1000)});
    open();
    // The call comes in the middle of a run, where `finishRuns` must let the run go on and
    // `stopAll` would cancel it.
    sim::setPeer(std::make_shared<BootLoaderWithHook>(FinishAtWrite, [this] { station->finishRuns(); }));

    pollUntilIdle();
    // The second module arrives after the request, so its port shows what happens to newcomers.
    sim::advancePlugClock(1000);
    const StationView view = pollUntilIdle();

    EXPECT_TRUE(station->stopped());
    EXPECT_TRUE(view.stopping);
    EXPECT_EQ(portStateText(portOf(view, "1-1")), "flashed") << "the run under way went on to its end";
    EXPECT_EQ(portOf(view, "1-2").state, PortState::Waiting) << "a module plugged in afterwards";
    station->start("1-2");
    station->startAll();
    EXPECT_EQ(portOf(station->view(), "1-2").state, PortState::Waiting) << "nor started when asked";
    // The complete conversation for one module, and nothing after it: the first run was not cut
    // short and no second one began.
    EXPECT_TRUE(sameFrames(sim::writtenFrames(), conversationFor(FourPages)));
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0]["result"], "flashed");
}

TEST_F(StationOnSimulatedAdapters, FailsARunThatMeetsAnExceptionAndRecordsItWhileTheOthersCarryOn)
{
    constexpr int ThrowAtWrite = 150;  // a data byte of page 0
    sim::setDevices({pluggedModule("PL0001", "1-1"), pluggedModule("PL0002", "1-2")});
    open();
    // Thrown inside the write, so it passes through the run's own code on the run's thread. Were
    // it to escape that thread, the whole process would end.
    sim::setPeer(std::make_shared<BootLoaderWithHook>(ThrowAtWrite, [] { throw std::runtime_error("out of luck"); }));

    const StationView view = pollUntilIdle();

    EXPECT_EQ(portStateText(portOf(view, "1-1")), "failed: internal error: out of luck");
    EXPECT_EQ(portStateText(portOf(view, "1-2")), "flashed");
    // By serial again, as the order of the two records is not fixed.
    std::map<std::string, std::string> statusBySerial;
    for (const nlohmann::json& line : records())
        statusBySerial[line["adapter"]["serial"]] = line["status"];
    EXPECT_EQ(statusBySerial, (std::map<std::string, std::string>{{"PL0001", "internal error: out of luck"},
                                                                  {"PL0002", "Memory Flashed"}}));
    EXPECT_EQ(sim::openHandleCount(), 0u) << "the failed run's adapter released too";
}

TEST_F(StationOnSimulatedAdapters, RecordsARunWhoseTextsAreNotUtf8WithEachSuchByteReplaced)
{
    // Must come before `open`, and it stays until the end of the test, so the name holds for as
    // long as the station works here.
    const ForeignTexts foreign;
    imageName = ForeignTexts::ImageName;
    // `SetUp` wrote the image under the usual name. It is needed once more under the new one.
    writeImage(FourPages);
    sim::setDevices({pluggedModule(ForeignTexts::Serial, "1-1")});
    open();

    const StationView view = pollUntilIdle();

    EXPECT_EQ(portStateText(portOf(view, "1-1")), "flashed");
    EXPECT_EQ(portOf(view, "1-1").adapter.serial, ForeignTexts::Serial) << "the station's own view keeps the bytes";
    ASSERT_EQ(records().size(), 1u);
    const nlohmann::json line = records()[0];
    EXPECT_EQ(line["result"], "flashed");
    EXPECT_EQ(line["station"], ForeignTexts::StationReplaced);
    EXPECT_EQ(line["adapter"]["serial"], ForeignTexts::SerialReplaced);
    EXPECT_EQ(line["image"]["path"], (scratch.path() / ForeignTexts::ImageNameReplaced).string());
    // The record holds the whole path in hex and the scratch folder's part varies, so just the
    // file name at the end is compared.
    EXPECT_TRUE(line["image"]["path_bytes"].get<std::string>().ends_with(ForeignTexts::ImagePathBytes))
        << line["image"];
}

struct BadInput {
    const char* given;
    bool imageMissing;
    // Optional, because 0 is a size of its own: it writes an empty file, while no value keeps the
    // image from `SetUp`.
    std::optional<std::size_t> imageBytes;  // an image of this size instead of the usual one
    bool logUnwritable;
    const char* says;
};

// The sizes sit just past the limits: one byte more than the buffer takes, and 255 bytes, one
// short of a page.
const BadInput BadInputs[] = {
    {"no image", true, std::nullopt, false, "T728K_01.ccy not found"},
    {"an oversized image", false, ImageBufferSize + 1, false, "is larger than 200000 bytes"},
    {"an empty image", false, 0, false, "T728K_01.ccy: 0 bytes, not one whole page of 256: nothing to flash"},
    {"an image shorter than a page", false, 255, false, "T728K_01.ccy: 255 bytes, not one whole page of 256"},
    {"a log that cannot be opened", false, std::nullopt, true, "cannot open"},
};

class StationWithBadInput : public StationOnSimulatedAdapters, public ::testing::WithParamInterface<BadInput> {};

TEST_P(StationWithBadInput, SaysWhyAndSendsNothing)
{
    const BadInput& row = GetParam();
    if (row.imageMissing)
        std::filesystem::remove(imagePath());
    if (row.imageBytes)
        writeImage(patternImage(*row.imageBytes));
    // The folder "missing" is not created, so a log inside it cannot be opened.
    const std::string log = row.logUnwritable ? (scratch.path() / "missing" / "runs.log").string() : logPath();

    const auto opened = Station::open({.imagePath = imagePath(), .logPath = log});

    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_NE(std::get<std::string>(opened).find(row.says), std::string::npos) << std::get<std::string>(opened);
    // The inputs are refused before the driver is called at all, so no adapter is touched.
    EXPECT_TRUE(sim::calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Station, StationWithBadInput, ::testing::ValuesIn(BadInputs), RowName());

// ---- Records in a database: through the log, each run stored once ---------------

class StationRecordsOnServer : public StationOnSimulatedAdapters {
protected:
    // Every record in the log stored once, field for field as its line.
    void expectEveryLineStoredOnce(std::size_t runs)
    {
        // Looking up each line by its id shows that none is missing or altered. The table holding
        // as many rows as the log has lines then shows that none was stored twice.
        const std::vector<nlohmann::json> lines = records();
        ASSERT_EQ(lines.size(), runs);
        for (const nlohmann::json& line : lines)
            EXPECT_EQ(storedLine(cluster, line["id"]), line);
        EXPECT_EQ(storedRuns(cluster), runs);
    }
    // The notices taken from now until one starts with `start`, that one included.
    std::vector<std::string> noticesUntil(const std::string& start)
    {
        std::vector<std::string> taken;
        const auto giveUp = std::chrono::steady_clock::now() + Patience;
        // Takes notices without polling, so they must come from the station's own work. When the
        // time is up it returns what it has, and the caller's check fails on that.
        while (std::ranges::none_of(taken, [&](const std::string& notice) { return notice.starts_with(start); }) &&
               std::chrono::steady_clock::now() < giveUp) {
            std::ranges::move(station->takeNotices(), std::back_inserter(taken));
            std::this_thread::sleep_for(10ms);
        }
        return taken;
    }
    void waitUntilStored(std::size_t runs)
    {
        // Waits on the table without polling the station, as the runs are sent on a thread of
        // their own.
        const auto giveUp = std::chrono::steady_clock::now() + Patience;
        while (storedRunsWhileStarting(cluster) < runs && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(10ms);
        // Compares for equality after waiting for at least `runs`, so a row too many fails as
        // well.
        ASSERT_EQ(storedRuns(cluster), runs);
    }
    // The view's database once `reached`, polling as a front end does.
    DatabaseReach reachUntil(const std::function<bool(const DatabaseReach&)>& reached, const char* what)
    {
        const auto giveUp = std::chrono::steady_clock::now() + Patience;
        for (;;) {
            station->poll();
            const std::optional<DatabaseReach> reach = station->view().database;
            // A station opened without a database will not name one later, so there is no point in
            // polling on.
            if (!reach) {
                ADD_FAILURE() << "the view names no database";
                return {};
            }
            if (reached(*reach))
                return *reach;
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "never " << what << ": " << reach->waiting << " runs wait";
                return *reach;
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    // Ends the shift as a front end does, and gives the database all the time it needs.
    std::vector<std::string> endShift()
    {
        station->stopAll();
        // Runs that end are recorded before the wait for the database begins, so `finishRecords`
        // has all of them to send.
        pollUntilIdle();
        station->finishRecords(Patience);
        // Taken last, so that the list includes what `finishRecords` had to say.
        return station->takeNotices();
    }

    PostgresCluster cluster;
};

TEST_F(StationRecordsOnServer, StoresEveryRunOnceFieldForFieldAsItsLine)
{
    sim::BootLoaderFaults noHeader;
    noHeader.identity = "t728k1";
    sim::Device leaving = pluggedModule("PL0004", "1-3");
    leaving.unplugAtWrite = 100;
    sim::setDevices({pluggedModule("PL0001", "1-1", 0, 5000), pluggedModule("PL0002", "1-1", 7000),
                     withFaults(pluggedModule("WB0003", "1-2"), noHeader), leaving});
    open(true, cluster.conninfo());
    pollUntilIdle();
    sim::advancePlugClock(5000);
    // A poll at 5000 lets the station see 1-1 empty before the next module comes at 7000.
    station->poll();
    sim::advancePlugClock(2000);
    pollUntilIdle();

    EXPECT_EQ(endShift(), std::vector<std::string>{}) << "no warning, nothing left in the file";

    // Two modules on 1-1, the refused boot loader on 1-2 and the one unplugged on 1-3 make four.
    // Failed runs are stored like flashed ones.
    expectEveryLineStoredOnce(4);
    EXPECT_EQ(cluster.query("SELECT DISTINCT station FROM runs"), std::vector<std::string>{station->name()});
    // Sorted by time within a port, because the two runs on 1-1 are otherwise returned in no
    // certain order.
    EXPECT_EQ(cluster.query("SELECT port || ' ' || adapter_serial || ' ' || result FROM runs ORDER BY port, time"),
              (std::vector<std::string>{"1-1 PL0001 flashed", "1-1 PL0002 flashed", "1-2 WB0003 failed",
                                        "1-3 PL0004 failed"}));
}

TEST_F(StationRecordsOnServer, DoesNotOpenWhereTheServerAnswersButRefusesTheConnection)
{
    sim::setDevices({pluggedModule("PL0001", "1-1")});

    // A server that refuses keeps the station from opening. One that cannot be reached does not,
    // as the tests with a stopped server show.
    const auto opened =
        Station::open({.imagePath = imagePath(), .logPath = logPath(), .database = cluster.conninfo("wrong")});

    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_TRUE(std::get<std::string>(opened).starts_with("the database refuses the connection ("))
        << std::get<std::string>(opened);
    EXPECT_TRUE(sim::calls().empty());
}

TEST_F(StationRecordsOnServer, StoresARunWhoseTextsAreNotUtf8WithEachSuchByteReplaced)
{
    const ForeignTexts foreign;
    imageName = ForeignTexts::ImageName;
    writeImage(FourPages);
    sim::setDevices({pluggedModule(ForeignTexts::Serial, "1-1")});
    open(true, cluster.conninfo());
    pollUntilIdle();

    EXPECT_EQ(endShift(), std::vector<std::string>{}) << "no warning, nothing left in the file";

    ASSERT_EQ(records().size(), 1u);
    // A copy that can be changed, as the next statement takes a key out of it.
    nlohmann::json line = records()[0];
    line["image"].erase("path_bytes");  // in the line only: the table keeps the text
    EXPECT_EQ(storedLine(cluster, line["id"]), line);
    EXPECT_EQ(cluster.query("SELECT station || ' ' || adapter_serial FROM runs"),
              std::vector<std::string>{std::string(ForeignTexts::StationReplaced) + " " + ForeignTexts::SerialReplaced});
}

TEST_F(StationRecordsOnServer, FlashesOnWhileTheServerIsAwayAndStoresEveryRunOnceWhenItIsBack)
{
    // Swap n is plugged in at n * 2000 and leaves 1000 later. Swap 1, for example, stays from 2000
    // to 3000, so each half step below either empties the three ports or fills them.
    constexpr int64_t SwapMs = 2000;  // a module on each port, another at each swap
    const std::vector<std::string> ports{"1-1", "1-2", "1-3"};
    std::vector<sim::Device> devices;
    for (int64_t swap = 0; swap < 3; ++swap)
        for (const std::string& port : ports)
            devices.push_back(pluggedModule("PL" + std::to_string(swap) + port, port, swap * SwapMs, swap * SwapMs + SwapMs / 2));
    sim::setDevices(devices);
    open(true, cluster.conninfo());
    pollUntilIdle();
    // The first three runs must be in the table before the server stops, or they would be among
    // those that wait.
    waitUntilStored(3);

    cluster.stop();
    sim::advancePlugClock(SwapMs / 2);
    station->poll();
    sim::advancePlugClock(SwapMs / 2);
    const StationView whileAway = pollUntilIdle();
    EXPECT_EQ(whileAway.totals.counts.flashed, 6) << "flashing went on";
    const std::vector<std::string> away = noticesUntil("the database does not take the runs (");
    // Three runs ended with the server away, yet the loss is told once and not for each run.
    EXPECT_EQ(away.size(), 1u) << away.back();

    cluster.start();
    sim::advancePlugClock(SwapMs / 2);
    station->poll();
    sim::advancePlugClock(SwapMs / 2);
    EXPECT_EQ(pollUntilIdle().totals.counts.flashed, 9);

    // The return is told once too, and nothing is said of runs left in the file, as all were sent
    // in time.
    EXPECT_EQ(endShift(), std::vector<std::string>{"the database takes the runs again; sending those waiting in " + logPath()});
    expectEveryLineStoredOnce(9);
}

TEST_F(StationRecordsOnServer, TellsHowManyRunsAreOnlyInTheFileAndTheNextStationSendsThem)
{
    sim::setDevices({pluggedModule("PL0001", "1-1"), pluggedModule("PL0002", "1-2")});
    // Stopped before the station opens: a server that cannot be reached is no reason to refuse,
    // since the log keeps the runs.
    cluster.stop();
    open(true, cluster.conninfo());
    pollUntilIdle();
    station->stopAll();
    pollUntilIdle();

    // A short limit, because the server stays away and the wait can end in no other way.
    station->finishRecords(300ms);

    const std::vector<std::string> notices = station->takeNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_TRUE(notices[0].starts_with("the database does not take the runs (")) << notices[0];
    EXPECT_EQ(notices[1], "2 runs only in " + logPath() + ", not yet in the database: the next run with this file and database sends them");

    // The first station is gone before the second opens the same log.
    station.reset();
    sim::reset();
    cluster.start();
    open(true, cluster.conninfo());
    // `endShift` stops the station before its first poll, so this one flashes nothing and the two
    // runs stored are those left by the first.
    EXPECT_EQ(endShift(), std::vector<std::string>{});
    expectEveryLineStoredOnce(2);
}

TEST_F(StationRecordsOnServer, ViewsAServerThatNeverAnswersAsAwaySinceItsFirstTryWithTheRunsWaiting)
{
    sim::setDevices({pluggedModule("PL0001", "1-1"), pluggedModule("PL0002", "1-2")});
    // Taken before opening, as the earliest moment that `since` may name.
    const auto opened = std::chrono::system_clock::now();
    // A port that was free a moment ago, so no server is expected to answer on it.
    open(true, "host=127.0.0.1 port=" + std::to_string(freeLocalPort()) + " user=t728k");
    pollUntilIdle();

    const DatabaseReach away = reachUntil([](const DatabaseReach& reach) { return !reach.reachable; }, "away");

    EXPECT_EQ(away.waiting, 2u);
    EXPECT_GE(away.since, opened);
    EXPECT_LE(away.since, std::chrono::system_clock::now());
}

TEST_F(StationRecordsOnServer, ViewsTheServerAwayWhileItIsStoppedAndBackOnceItHasTakenTheWaitingRuns)
{
    sim::setDevices({pluggedModule("PL0001", "1-1", 0, 1000), pluggedModule("PL0002", "1-1", 2000),
                     pluggedModule("PL0003", "1-2", 2000)});
    open(true, cluster.conninfo());
    pollUntilIdle();
    waitUntilStored(1);
    // The row may be in the table before the view's count has gone down, so the view is waited for
    // as well.
    EXPECT_TRUE(reachUntil([](const DatabaseReach& reach) { return reach.waiting == 0; }, "caught up").reachable);

    // The sender's open connection may end while the server is still stopping.
    const auto stopping = std::chrono::system_clock::now();
    cluster.stop();
    sim::advancePlugClock(1000);
    // Sees 1-1 empty at 1000, so that the module at 2000 counts as a new one.
    station->poll();
    sim::advancePlugClock(1000);
    pollUntilIdle();
    // The waiting runs are counted on the sender's thread, after the runs ended.
    const DatabaseReach away = reachUntil(
        [](const DatabaseReach& reach) { return !reach.reachable && reach.waiting == 2; }, "away with two runs waiting");
    EXPECT_GE(away.since, stopping);

    cluster.start();
    const DatabaseReach back = reachUntil(
        [](const DatabaseReach& reach) { return reach.reachable && reach.waiting == 0; }, "back with every run stored");
    // `since` tells when the present state began, so it moves on when the server comes back.
    EXPECT_GT(back.since, away.since);
    EXPECT_EQ(storedRuns(cluster), 3u);
}

TEST_F(StationOnSimulatedAdapters, ViewsNoDatabaseWhereItsRunsGoToTheLogAlone)
{
    open();

    EXPECT_FALSE(station->view().database);
}

struct BadDatabase {
    const char* given;
    // A function, because the rows are built before any test has a cluster whose connection string
    // could be asked for.
    std::function<std::string(const PostgresCluster&)> conninfo;
    const char* says;
};

const BadDatabase BadDatabases[] = {
    {"a connection string libpq rejects", [](const PostgresCluster&) { return "host=127.0.0.1 port"; },
     "missing \"=\" after \"port\""},
    {"a table of other columns", [](const PostgresCluster& cluster) { return cluster.conninfo(); },
     "the table \"runs\" has other columns"},
};

class StationWithBadDatabase : public StationRecordsOnServer, public ::testing::WithParamInterface<BadDatabase> {};

TEST_P(StationWithBadDatabase, RefusesToOpenWithOneLineAndSendsNothing)
{
    // Made for both rows. With the malformed connection string the station does not get as far as
    // looking at it.
    cluster.query("CREATE TABLE runs (id uuid PRIMARY KEY, time timestamptz, line text)");
    sim::setDevices({pluggedModule("PL0001", "1-1")});

    const auto opened = Station::open({.imagePath = imagePath(), .logPath = logPath(), .database = GetParam().conninfo(cluster)});

    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    const std::string& problem = std::get<std::string>(opened);
    EXPECT_NE(problem.find(GetParam().says), std::string::npos) << problem;
    // The message must fit on one line, whatever line breaks the database library puts into its
    // own.
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    EXPECT_TRUE(sim::calls().empty());
    // A station that does not open leaves no new log file behind, and the table it refused stays
    // empty.
    EXPECT_FALSE(std::filesystem::exists(logPath()));
    EXPECT_EQ(storedRuns(cluster), 0u);
}

INSTANTIATE_TEST_SUITE_P(Station, StationWithBadDatabase, ::testing::ValuesIn(BadDatabases), RowName());

}  // namespace
