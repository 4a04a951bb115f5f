// The station's top bar while the database does not take the runs: a band saying
// since when and how many runs wait, gone once the server takes them again, over a
// real PostgreSQL server stopped and started under the window. Modules come on the
// simulated plug clock; the shipper reaches the server in real time, so those waits
// are bounded by a patience.
#include "platform/sim/SimAdapter.h"
#include "stationwindow/StationWindow.h"
#include "stationwindow/TopBar.h"
#include "tests/stationwindow/RefreshedWindow.h"
#include "tests/support/Conversation.h"
#include "tests/support/PluggedModule.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RowName.h"
#include "tests/support/ScratchFolder.h"

#include <QLabel>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace {

const Image FourPages = patternImage(4 * PageSize);

// Turns a local date and time into the instant it names, to the millisecond. The expected texts
// can then be written in local time and hold in whatever time zone the test runs.
std::chrono::system_clock::time_point wallTime(const QDateTime& local)
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
}

class StationWindowOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::reset();
        // The stream is a temporary, destroyed at the end of this statement, so the image is
        // flushed and closed before open() hands its path to the station.
        std::ofstream(imagePath(), std::ios::binary)
            .write(reinterpret_cast<const char*>(FourPages.data()), static_cast<std::streamsize>(FourPages.size()));
    }

    std::string imagePath() const { return (scratch.path() / "T728K_01.ccy").string(); }

    // Kept apart from SetUp so that a test can set its devices before the station first looks at
    // the ports.
    void open()
    {
        // The station's clock stands still at its epoch. Modules come and go by the plug clock
        // alone, which the test moves by hand.
        auto opened = Station::open({.imagePath = imagePath(),
                                     .logPath = (scratch.path() / "runs.log").string(),
                                     .now = [] { return std::chrono::steady_clock::time_point{}; },
                                     .database = cluster.conninfo()});
        // The message is evaluated only when the assertion fails. That matters, as std::get would
        // throw if the variant held a station and not the error text.
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Station>>(opened)) << std::get<std::string>(opened);
        station = std::move(std::get<std::unique_ptr<Station>>(opened));
        window = std::make_unique<StationWindow>(*station, [](QWidget*, const QString&) { return true; });
        // Needed for the band checks: isVisible() is false for any child of a window that is not
        // shown.
        window->show();
    }

    // The leading :: picks the free function, which this member's name would otherwise hide.
    void refreshUntil(const std::function<bool()>& reached, const char* what) { ::refreshUntil(*window, reached, what); }
    void refreshUntilIdle() { ::refreshUntilIdle(*window, *station); }
    // Moves the plug clock on in two steps, so that the station sees each module leave
    // before the next comes, and lets the runs end.
    void plugNext(int64_t ms)
    {
        sim::advancePlugClock(ms / 2);
        // Lets the station see the port empty. With a step of 2000 from 0, PL0001 is gone at 1000,
        // and PL0002 takes the same port at 2000.
        window->refresh();
        sim::advancePlugClock(ms / 2);
        refreshUntilIdle();
    }
    // Needs a station opened with a database, as it reads the view's database entry unchecked.
    // Only the time of day is given, which the band contains with or without a date before it.
    QString sinceOnTheView() const
    {
        const QDateTime since = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(station->view().database->since.time_since_epoch())
                .count());
        return since.toString(QStringLiteral("HH:mm:ss"));
    }

    // Members are destroyed from the last to the first: the window goes before the station it
    // refers to, and the station before the scratch folder with its log and the server it sends
    // to.
    PostgresCluster cluster;
    ScratchFolder scratch;
    std::unique_ptr<Station> station;
    std::unique_ptr<StationWindow> window;
};

TEST_F(StationWindowOnServer, ShowsOnTheTopBarSinceWhenTheDatabaseIsAwayAndHowManyRunsWaitUntilItTakesThemAgain)
{
    constexpr int64_t SwapMs = 2000;
    // One run while the server is up, two at the first swap and one at the second. That gives the
    // waiting counts 2 and 3, and 4 rows in the end.
    sim::setDevices({pluggedModule("PL0001", "1-1", 0, SwapMs / 2), pluggedModule("PL0002", "1-1", SwapMs),
                     pluggedModule("PL0003", "1-2", SwapMs), pluggedModule("PL0004", "1-3", 2 * SwapMs)});
    open();
    refreshUntilIdle();
    const QLabel& band = *window->topBar->databaseLabel;
    // The first run must be stored before the server stops, or it would be counted among the
    // waiting ones and the band would say 3 instead of 2.
    refreshUntil([this] { return station->view().database->waiting == 0; }, "the first run stored");
    EXPECT_FALSE(band.isVisible());

    cluster.stop();
    plugNext(SwapMs);
    refreshUntil([&] { return band.isVisible(); }, "the database shown away");
    EXPECT_TRUE(band.text().startsWith("database away since ")) << band.text().toStdString();
    EXPECT_TRUE(band.text().contains(sinceOnTheView())) << band.text().toStdString();
    EXPECT_TRUE(band.text().endsWith(" \u2014 2 runs wait to be sent")) << band.text().toStdString();

    plugNext(SwapMs);
    EXPECT_TRUE(band.text().endsWith(" \u2014 3 runs wait to be sent")) << band.text().toStdString();

    cluster.start();
    refreshUntil([&] { return !band.isVisible(); }, "the band gone once the server is back");
    // Four rows, no more and no fewer: the three runs that waited were sent, and none was stored
    // twice.
    EXPECT_EQ(cluster.query("SELECT count(*) FROM runs"), std::vector<std::string>{"4"});
}

struct AwayCase {
    const char* given;
    QDateTime since;
    QDateTime now;
    std::size_t waiting;
    QString text;
};

// Must stay above AwayCases: globals of one file are initialised in order of definition, and the
// rows are built from this date.
const QDate Today{2026, 12, 14};

// The last row spans only five seconds but crosses midnight, so the date is added by calendar day
// and not by how long the database has been away. The single run checks the verb as well as the
// noun: "1 run waits".
const AwayCase AwayCases[] = {
    {"today: the time of day", {Today, {14, 2, 11}}, {Today, {15, 30}}, 37,
     "database away since 14:02:11 \u2014 37 runs wait to be sent"},
    {"one run", {Today, {14, 2, 11}}, {Today, {14, 2, 12}}, 1,
     "database away since 14:02:11 \u2014 1 run waits to be sent"},
    {"since yesterday: the date too", {Today.addDays(-1), {23, 59, 58}}, {Today, {0, 0, 3}}, 2,
     "database away since 2026-12-13 23:59:58 \u2014 2 runs wait to be sent"},
};

class DatabaseAwayText : public ::testing::TestWithParam<AwayCase> {};

TEST_P(DatabaseAwayText, SaysSinceWhenInLocalTimeAndHowManyRunsWait)
{
    const AwayCase& row = GetParam();
    // The present time is passed in, so the choice between time alone and date with time does not
    // depend on the day the test runs.
    EXPECT_EQ(databaseAwayText({.reachable = false, .since = wallTime(row.since), .waiting = row.waiting}, row.now),
              row.text);
}

INSTANTIATE_TEST_SUITE_P(TopBar, DatabaseAwayText, ::testing::ValuesIn(AwayCases), RowName());

}  // namespace
