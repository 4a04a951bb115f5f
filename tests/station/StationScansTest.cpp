// The station's scans against simulated adapters on their virtual clocks: each scan
// bound to the next module plugged in, a module without one held where scans are
// required, misreads refused, a module flashed before held for a second scan, and what
// the records say of each.
#include "station/Station.h"
#include "tests/support/PluggedModule.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Conversation.h"

#include <chrono>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto Patience = 20s;  // long enough for a loaded machine; a passing test never waits for it

// A test sets devices with their plug times, opens a station, hands it scans and moves the plug
// clock, then checks the view and the log. The simulator is reached through free functions and
// shared by the tests, so it is reset before each one.
class ScansAtAStation : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::reset();
        const Image image = patternImage(2 * PageSize);
        // The stream is a temporary that closes at the end of this statement, so the whole image
        // is on disk before `open` reads it.
        std::ofstream((scratch.path() / "T728K_01.ccy").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    // `more` carries the settings a test cares about, such as a serial pattern or a history
    // lookup. The image path, log path and scan mode are overwritten here, so setting them in
    // `more` has no effect.
    void open(ScanMode mode, StationSettings more = {})
    {
        more.imagePath = (scratch.path() / "T728K_01.ccy").string();
        more.logPath = logPath();
        more.scanMode = mode;
        auto opened = Station::open(more);
        // The message after `<<` is evaluated just when the assertion fails, which is when
        // `opened` holds the text and not a station.
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Station>>(opened)) << std::get<std::string>(opened);
        station = std::move(std::get<std::unique_ptr<Station>>(opened));
    }

    std::string logPath() const { return (scratch.path() / "runs.log").string(); }

    // Hands over a read with no refusal set. A test that needs a refused read calls
    // `station->scan` itself.
    void scan(const std::string& text) { station->scan({text}); }

    // Plugs in, on the plug clock, what was set to come next, and polls until no port runs.
    StationView plugAndSettle(int64_t ms = 0)
    {
        sim::advancePlugClock(ms);
        // The limit counts real time, because the runs go on threads of their own while the plug
        // clock stands still.
        const auto giveUp = std::chrono::steady_clock::now() + Patience;
        for (;;) {
            // Polling comes before looking, so the view includes modules that the clock step has
            // just plugged in.
            station->poll();
            StationView view = station->view();
            // A port whose history is being asked is not Running, yet it will move on by itself,
            // so it counts as busy. A port waiting for a label or a second scan counts as settled,
            // since nothing but a scan ends that wait.
            const bool busy = std::ranges::any_of(view.ports, [](const PortView& port) {
                return port.state == PortState::Running || port.scanWait == ScanWait::History;
            });
            if (!busy)
                return view;
            if (std::chrono::steady_clock::now() > giveUp) {
                // Records the failure without leaving the test, whose own checks then run on the
                // unsettled view and show which port hung.
                ADD_FAILURE() << "a port did not settle";
                return view;
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    // The result refers into `view`. With a temporary, as in `port(station->view(), "1-1").state`,
    // it may be used within that one expression and not kept.
    const PortView& port(const StationView& view, const std::string& path)
    {
        const auto found = std::ranges::find(view.ports, path, &PortView::path);
        // A missing port throws, which fails the test with the path, where dereferencing the end
        // iterator would be undefined.
        if (found == view.ports.end())
            throw std::runtime_error("no port " + path);
        return *found;
    }

    // Reads the log from its start on each call. A log that does not exist gives an empty list,
    // and a line that is not JSON throws.
    std::vector<nlohmann::json> records() const
    {
        std::vector<nlohmann::json> lines;
        std::ifstream log(logPath());
        for (std::string line; std::getline(log, line);)
            lines.push_back(nlohmann::json::parse(line));
        return lines;
    }

    // The last notice that starts with `start`, or "" where none does.
    std::string noticeStarting(const std::string& start)
    {
        std::string found;
        for (const std::string& notice : station->notices())
            if (notice.starts_with(start))
                found = notice;
        return found;
    }

    // Declared before the station and therefore destroyed after it.
    ScratchFolder scratch;
    std::unique_ptr<Station> station;
};


// Reduces each record to port, module, scan mode and reflash. An absent module or scan becomes
// null and an absent reflash becomes false, so a row written with nullptr matches a record that
// names no module.
std::vector<std::tuple<std::string, nlohmann::json, nlohmann::json, bool>> namedIn(const std::vector<nlohmann::json>& lines)
{
    std::vector<std::tuple<std::string, nlohmann::json, nlohmann::json, bool>> named;
    for (const nlohmann::json& line : lines)
        named.emplace_back(line["port"], line.value("module", nlohmann::json()), line.value("scan", nlohmann::json()),
                           line.value("reflash", false));
    return named;
}

TEST_F(ScansAtAStation, WithoutScansRecordsWhatTheyAlwaysDid)
{
    sim::setDevices({pluggedModule("PL0001", "1-1")});
    open(ScanMode::Off);
    scan("M-0001");  // a scanner's keys at a station that takes none
    const StationView view = plugAndSettle();

    EXPECT_EQ(port(view, "1-1").counts.flashed, 1);
    EXPECT_EQ(port(view, "1-1").module, std::nullopt);
    EXPECT_EQ(view.waitingScan, std::nullopt);
    const std::vector<nlohmann::json> lines = records();
    ASSERT_EQ(lines.size(), 1u);
    // Looks for the keys themselves, because `namedIn` cannot tell an absent key from a null one.
    for (const char* key : {"module", "scan", "reflash"})
        EXPECT_FALSE(lines[0].contains(key)) << key;
}

TEST_F(ScansAtAStation, OptionalScansNameTheNextModuleAndLetOthersGoWithoutOne)
{
    // With plug times of 1000 and 2000 no module is there when the scan comes, so the scan has to
    // wait. Each step of 1000 below then brings one module.
    sim::setDevices({pluggedModule("PL0001", "1-1", 1000), pluggedModule("PL0002", "1-2", 2000)});
    open(ScanMode::Optional);
    scan("M-0001");
    EXPECT_EQ(station->view().waitingScan, "M-0001");

    StationView view = plugAndSettle(1000);
    EXPECT_EQ(port(view, "1-1").module, "M-0001") << "bound to the next module plugged in";
    EXPECT_EQ(view.waitingScan, std::nullopt);
    view = plugAndSettle(1000);
    EXPECT_EQ(port(view, "1-2").counts.flashed, 1) << "no scan, no wait";
    EXPECT_EQ(port(view, "1-2").module, std::nullopt);

    using Row = std::tuple<std::string, nlohmann::json, nlohmann::json, bool>;
    EXPECT_EQ(namedIn(records()), (std::vector<Row>{{"1-1", "M-0001", "optional", false},
                                                    {"1-2", nullptr, "optional", false}}));
}

TEST_F(ScansAtAStation, RequiredScansHoldAModuleUntilItsLabelIsScanned)
{
    sim::setDevices({pluggedModule("PL0001", "1-1")});
    open(ScanMode::Required);
    StationView view = plugAndSettle();
    EXPECT_EQ(port(view, "1-1").state, PortState::Waiting);
    EXPECT_EQ(portStateText(port(view, "1-1")), "waiting: scan the module's label");
    station->startAll();
    EXPECT_EQ(port(station->view(), "1-1").state, PortState::Waiting) << "Start all starts no module without its scan";

    // The module is plugged in already, so the scan goes to its port directly and the plug clock
    // need not move.
    scan("M-0001");
    view = plugAndSettle();
    EXPECT_EQ(port(view, "1-1").counts.flashed, 1);
    EXPECT_EQ(port(view, "1-1").module, "M-0001");
    using Row = std::tuple<std::string, nlohmann::json, nlohmann::json, bool>;
    EXPECT_EQ(namedIn(records()), (std::vector<Row>{{"1-1", "M-0001", "required", false}}));
}

TEST_F(ScansAtAStation, ASecondScanBeforeAPlugReplacesTheFirstAndSaysSo)
{
    // Plugged in at 1000, after both scans, so that the second scan meets the first still waiting.
    sim::setDevices({pluggedModule("PL0001", "1-1", 1000)});
    open(ScanMode::Required);
    scan("M-0001");
    scan("M-0002");
    EXPECT_EQ(station->view().waitingScan, "M-0002");
    EXPECT_EQ(station->view().scanNote, "scan \"M-0002\" replaces \"M-0001\", which waited for the next module");
    EXPECT_NE(noticeStarting("scan \"M-0002\" replaces"), "");

    const StationView view = plugAndSettle(1000);
    EXPECT_EQ(port(view, "1-1").module, "M-0002");
    EXPECT_EQ(view.scanNote, std::nullopt) << "said until a scan is taken";
}

TEST_F(ScansAtAStation, OneScanForTwoWaitingModulesIsRefusedUntilATileIsClicked)
{
    sim::setDevices({pluggedModule("PL0001", "1-1"), pluggedModule("PL0002", "1-2")});
    open(ScanMode::Required);
    plugAndSettle();

    scan("M-0001");
    StationView view = station->view();
    EXPECT_EQ(view.scanNote, "scan \"M-0001\" refused: 2 modules wait for a scan (1-1, 1-2): plug one module at a "
                             "time, or click the waiting tile first");
    EXPECT_EQ(view.waitingScan, std::nullopt) << "a refused scan waits for no module";

    // Where scans are required, starting a waiting port does not flash it but picks it as the one
    // the next scan belongs to.
    station->start("1-2");
    EXPECT_EQ(portStateText(port(station->view(), "1-2")), "waiting: the next scan is this module's");
    // The label refused a moment ago is accepted now: a refusal does not use it up.
    scan("M-0001");
    view = plugAndSettle();
    EXPECT_EQ(port(view, "1-2").module, "M-0001");
    EXPECT_EQ(port(view, "1-2").counts.flashed, 1);
    EXPECT_EQ(port(view, "1-1").state, PortState::Waiting) << "the other still waits for its own scan";

    scan("M-0002");  // now one waits alone
    view = plugAndSettle();
    EXPECT_EQ(port(view, "1-1").module, "M-0002");
}

TEST_F(ScansAtAStation, RefusesMisreadsAndASerialStillPluggedInElsewhere)
{
    sim::setDevices({pluggedModule("PL0001", "1-1", 1000), pluggedModule("PL0002", "1-2", 2000)});
    StationSettings settings;
    settings.serialPattern = std::get<SerialPattern>(SerialPattern::compile("M-[0-9]{4}"));
    open(ScanMode::Optional, settings);

    struct Misread {
        ScanRead read;
        std::string said;
    };
    // A control byte appears in the note as an escape, so 0x1b is shown as the four characters
    // \x1b. The literal is split before "1", which would otherwise belong to the hex escape.
    const Misread misreads[] = {
        {{"4006381333931"}, "scan \"4006381333931\" refused: it does not match the serial pattern M-[0-9]{4}"},
        {{"M-00\x1b" "1", "a control character inside"}, "scan \"M-00\\x1b1\" refused: a control character inside"},
        {{"", "empty"}, "scan \"\" refused: empty"},
    };
    for (const Misread& misread : misreads) {
        // Passed on directly, because the `scan` helper cannot carry a refusal reason.
        station->scan(misread.read);
        EXPECT_EQ(station->view().scanNote, misread.said);
        EXPECT_EQ(station->view().waitingScan, std::nullopt);
    }

    scan("M-0001");
    plugAndSettle(1000);
    // The module on 1-1 has been flashed but not unplugged, so its label cannot name the next
    // module.
    scan("M-0001");
    EXPECT_EQ(station->view().scanNote, "scan \"M-0001\" refused: it names the module still plugged in on 1-1");
    const StationView view = plugAndSettle(1000);
    // The refused scan left nothing behind to bind, and with optional scans the second module goes
    // on without a name.
    EXPECT_EQ(port(view, "1-2").module, std::nullopt);
}

TEST_F(ScansAtAStation, HoldsAModuleItFlashedBeforeUntilItIsScannedAgain)
{
    // The module comes back on another adapter after its first run.
    sim::setDevices({pluggedModule("PL0001", "1-1", 0, 3000), pluggedModule("PL0002", "1-2", 5000)});
    open(ScanMode::Optional);
    scan("M-0001");
    plugAndSettle();
    // Moves the clock to 3000, when the first adapter leaves. Without this the second scan of
    // M-0001 would be refused as naming a module still plugged in.
    plugAndSettle(3000);

    scan("M-0001");
    StationView view = plugAndSettle(2000);
    // Refers into `view`, so it must not be used once `view` is assigned again below.
    const PortView& again = port(view, "1-2");
    EXPECT_EQ(again.state, PortState::Waiting);
    // The adapter's serial is a new one, PL0002, so it is the scanned label that ties this module
    // to its earlier run.
    EXPECT_EQ(again.scanWait, ScanWait::Rescan);
    const std::string first = records().at(0)["time"];
    const std::string where = "flashed before at " + first + " on " + station->name() + ", port 1-1";
    EXPECT_EQ(portStateText(again), "waiting: " + where + ": scan the label again to flash it again");

    scan("M-0001");
    view = plugAndSettle();
    EXPECT_EQ(port(view, "1-2").counts.flashed, 1);
    using Row = std::tuple<std::string, nlohmann::json, nlohmann::json, bool>;
    EXPECT_EQ(namedIn(records()), (std::vector<Row>{{"1-1", "M-0001", "optional", false},
                                                    {"1-2", "M-0001", "optional", true}}));

    // Started again by hand on its port: flashed before here a moment ago.
    station->start("1-2");
    EXPECT_EQ(port(station->view(), "1-2").scanWait, ScanWait::Rescan);
}

TEST_F(ScansAtAStation, AsksTheDatabaseOffThePollingThreadAndHoldsAModuleItKnows)
{
    sim::setDevices({pluggedModule("PL0001", "1-1"), pluggedModule("PL0002", "1-2", 1000)});
    // Holds back the database's answer until the test gives it, so the state in between can be
    // checked without depending on timing. The future is shared because the lookup waits on it
    // once for each module.
    std::promise<void> answer;
    std::shared_future<void> answered = answer.get_future().share();
    std::vector<std::string> asked;
    std::mutex askedMutex;
    StationSettings settings;
    settings.earlierFlash = [&](const std::string& module, const std::string& sha256) -> std::optional<RunRecord> {
        {
            // Guards `asked`, which the lookup fills away from the test's thread. The block ends
            // before the wait, so the lock is not held while the answer is outstanding.
            const std::lock_guard lock(askedMutex);
            asked.push_back(module + " " + sha256);
        }
        answered.wait();  // a database far away
        if (module != "M-0001")
            return std::nullopt;
        RunRecord earlier;
        // Milliseconds since 1970, which the port's text below shows as 2027-01-15T08:00:00.000Z.
        earlier.time = 1'800'000'000'000;
        earlier.station = "line2-a";
        earlier.port = "3-1";
        return earlier;
    };
    open(ScanMode::Required, settings);
    scan("M-0001");
    // `plugAndSettle` would not do here: it polls until the history is known, and the answer is
    // given further down on this same thread, so it would run into its time limit.
    sim::advancePlugClock(0);
    station->poll();  // returns while the database is still asked
    EXPECT_EQ(portStateText(port(station->view(), "1-1")), "waiting: checking the module's history");
    answer.set_value();

    StationView view = plugAndSettle();
    EXPECT_EQ(portStateText(port(view, "1-1")),
              "waiting: flashed before at 2027-01-15T08:00:00.000Z on line2-a, port 3-1: scan the label again to flash "
              "it again");
    scan("M-0002");  // another module's label: kept for the next module
    scan("M-0001");
    view = plugAndSettle();
    EXPECT_EQ(port(view, "1-1").counts.flashed, 1);
    // The lookup for M-0002 returns without delay, since the promise was fulfilled above and stays
    // so.
    view = plugAndSettle(1000);
    EXPECT_EQ(port(view, "1-2").counts.flashed, 1) << "a module the database does not know starts at once";
    // M-0001 appears once although it was scanned twice: the second scan confirms the flash and
    // asks nothing again.
    EXPECT_EQ(asked, (std::vector<std::string>{"M-0001 " + station->image()->image.sha256,
                                               "M-0002 " + station->image()->image.sha256}));
    using Row = std::tuple<std::string, nlohmann::json, nlohmann::json, bool>;
    EXPECT_EQ(namedIn(records()), (std::vector<Row>{{"1-1", "M-0001", "required", true},
                                                    {"1-2", "M-0002", "required", false}}));
}

}  // namespace
