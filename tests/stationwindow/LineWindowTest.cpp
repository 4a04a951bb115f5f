// The station's window on a production line, over a real PostgreSQL server: the top
// bar names the line's release and who released it, follows each release and
// withdrawal between two modules, and the tiles say why no module starts while the
// line has none in force. Modules come on the simulated plug clock; the release reaches
// the station in real time, so those waits are bounded by a patience.
#include "platform/sim/SimAdapter.h"
#include "releases/Releases.h"
#include "runs/FlashImage.h"
#include "stationwindow/PortTile.h"
#include "stationwindow/StationWindow.h"
#include "stationwindow/TileGrid.h"
#include "stationwindow/TopBar.h"
#include "tests/stationwindow/RefreshedWindow.h"
#include "tests/support/Conversation.h"
#include "tests/support/PluggedModule.h"
#include "tests/support/PostgresCluster.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/VariableSetTo.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each test builds a station and its window over a cluster of its own, then changes the line's
// releases through the fixture's separate database connection, so a change reaches the window only
// by way of the server. Two clocks drive a test: modules arrive when it advances the plug clock,
// while releases and withdrawals arrive in real time and have to be waited for. The order matters:
// a test waits until the window shows a new release before it advances the plug clock, or the next
// module could still start with the previous one. What reached a module is judged by the frames
// the simulator recorded for it.
const std::string Line = "north";
// Four pages of 256 bytes, which the bar shows as "1024 bytes, 4 pages".
const Image Pilot = patternImage(4 * PageSize);
// XOR with a non-zero value changes every byte, so this image differs from the pattern in content
// and from Pilot in length. The recorded frames therefore tell which of the two releases a module
// took.
const Image Fix = [] {
    Image bytes = patternImage(2 * PageSize);
    for (std::uint8_t& byte : bytes)
        byte ^= 0x5a;
    return bytes;
}();

class LineWindowOnServer : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a connected
    // database with its tables in place.
    void SetUp() override
    {
        // The simulator's state is global to the process, so devices and frames of an earlier test
        // have to be cleared first.
        sim::reset();
        auto connected = Database::connect(cluster.conninfo());
        ASSERT_TRUE(std::holds_alternative<Database>(connected)) << std::get<std::string>(connected);
        database.emplace(std::move(std::get<Database>(connected)));
        const auto problem = initialiseTables(*database);
        ASSERT_FALSE(problem) << problem->text;
    }

    // `bytes` released for the line as `name`: its SHA-256.
    std::string release(const std::string& name, const Image& bytes)
    {
        std::string sha256 = sha256Hex(bytes);
        // The page count is derived from the length: 1024 / 256 = 4 for Pilot and 2 for Fix. The
        // division is exact because both images are built from whole pages.
        const auto added = addRelease(*database, Line, {name, bytes, static_cast<int>(bytes.size() / PageSize), sha256},
                                      std::nullopt);
        // The streamed text is evaluated only when the expectation fails, so std::get is not asked
        // for a problem that the variant doesn't hold.
        EXPECT_TRUE(std::holds_alternative<ReleaseEvent>(added)) << std::get<ReleaseProblem>(added).text;
        return sha256;
    }
    // A release is withdrawn by its hash and not by its name, so callers keep the string that
    // release() returned.
    void withdraw(const std::string& sha256)
    {
        const auto withdrawn = withdrawRelease(*database, Line, sha256, std::nullopt);
        EXPECT_TRUE(std::holds_alternative<Withdrawn>(withdrawn)) << std::get<ReleaseProblem>(withdrawn).text;
    }

    // Without `imageFile` the station gets no image path and depends on the line's release. With
    // it, the same scratch path goes both into the station's options and into the line's choice,
    // and `unreleased` lets a file through that is not the release.
    void open(std::optional<std::string> imageFile = std::nullopt, bool unreleased = false)
    {
        auto opened = Station::open({.imagePath = imageFile ? (scratch.path() / *imageFile).string() : std::string(),
                                     .now = [] { return std::chrono::steady_clock::time_point{}; },
                                     .database = cluster.conninfo(),
                                     .line = LineChoice{Line, cluster.conninfo(),
                                                        imageFile ? std::optional((scratch.path() / *imageFile).string())
                                                                  : std::nullopt,
                                                        unreleased}});
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Station>>(opened)) << std::get<std::string>(opened);
        station = std::move(std::get<std::unique_ptr<Station>>(opened));
        // The callback answers true at once, so nothing the window asks through it holds up a
        // test.
        window = std::make_unique<StationWindow>(*station, [](QWidget*, const QString&) { return true; });
        window->show();
    }

    // The leading :: is needed: inside the class this member hides the free function of the same
    // name.
    void refreshUntil(const std::function<bool()>& reached, const char* what) { ::refreshUntil(*window, reached, what); }
    void refreshUntilIdle() { ::refreshUntilIdle(*window, *station); }

    // Returns a copy, so a look taken before a refresh doesn't follow the tile; call again to see
    // the new state. A missing port throws, which fails the test instead of passing an empty look
    // to its expectations.
    TileLook lookOf(const QString& path) const
    {
        for (const PortTile* tile : window->grid->tiles())
            if (tile->look().path == path.toStdString())
                return tile->look();
        throw std::runtime_error("no tile for " + path.toStdString());
    }
    QString shownImage() const { return window->topBar->imageLabel->text(); }

    // Members are destroyed in reverse order, and this order counts: the window goes before the
    // station it refers to, and the station and the fixture's connection go before the server they
    // use.
    PostgresCluster cluster;
    ScratchFolder scratch;
    // Must follow `scratch`, whose path it takes. It points the user's state directory into the
    // scratch folder, away from the account's own.
    VariableSetTo state{"XDG_STATE_HOME", scratch.path().c_str()};
    std::optional<Database> database;
    std::unique_ptr<Station> station;
    std::unique_ptr<StationWindow> window;
};

TEST_F(LineWindowOnServer, FollowsTheLinesReleaseBetweenModulesAndHoldsThePortsWhileNoneIsInForce)
{
    // Released before the station opens, so the first module finds a release in force at once.
    const std::string pilot = release("pilot.ccy", Pilot);
    // A module on each port, a second apart on the plug clock.
    sim::setDevices({pluggedModule("PL0001", "1-1"), pluggedModule("PL0002", "1-2", 1000),
                     pluggedModule("PL0003", "1-3", 2000)});
    open();
    refreshUntilIdle();

    const TopBar& bar = *window->topBar;
    EXPECT_EQ(bar.lineLabel->text(), "line north");
    EXPECT_TRUE(bar.lineLabel->isVisible());
    EXPECT_EQ(shownImage(), "pilot.ccy  1024 bytes, 4 pages  SHA-256");
    EXPECT_EQ(bar.sha256Field->text().toStdString(), pilot);
    EXPECT_TRUE(bar.releasedLabel->text().startsWith("released by t728k at ")) << bar.releasedLabel->text().toStdString();
    EXPECT_EQ(window->windowTitle(), "T728K station: pilot.ccy");
    EXPECT_EQ(lookOf("1-1").headline, "flashed");
    // The index is the module's place in the setDevices list: 0 is PL0001 on port 1-1.
    EXPECT_TRUE(sameFrames(sim::writtenFrames(0), conversationFor(Pilot)));

    // A new release: the bar and the title follow, and the next module takes it.
    const std::string fix = release("fix.ccy", Fix);
    // Only the image text is waited for. The hash, title and notice are checked straight after, so
    // they have to change in the same refresh.
    refreshUntil([&] { return shownImage().startsWith("fix.ccy"); }, "showed the new release");
    EXPECT_EQ(shownImage(), "fix.ccy  512 bytes, 2 pages  SHA-256");
    EXPECT_EQ(bar.sha256Field->text().toStdString(), fix);
    EXPECT_EQ(window->windowTitle(), "T728K station: fix.ccy");
    EXPECT_TRUE(window->noticesLabel->text().contains("line north: now fix.ccy " + QString::fromStdString(fix.substr(0, 8))))
        << window->noticesLabel->text().toStdString();
    // The plug clock now stands at 1000, the moment PL0002 is plugged in; PL0003 stays out until
    // 2000.
    sim::advancePlugClock(1000);
    refreshUntilIdle();
    EXPECT_EQ(lookOf("1-2").headline, "flashed");
    EXPECT_TRUE(sameFrames(sim::writtenFrames(1), conversationFor(Fix)));

    // None in force: the next module waits, saying why, and cannot be started by hand.
    withdraw(fix);
    // Pilot was never withdrawn when Fix replaced it, so both have to go before the line is
    // without a release.
    withdraw(pilot);
    refreshUntil([&] { return !bar.sha256Field->isVisible(); }, "showed that no release is in force");
    EXPECT_EQ(shownImage(), "no release in force: no new module is started");
    EXPECT_FALSE(bar.releasedLabel->isVisible());
    EXPECT_EQ(window->windowTitle(), "T728K station: line north");
    sim::advancePlugClock(1000);
    // One refresh is enough to show the new module, since no run is expected that would have to be
    // waited out.
    window->refresh();
    const TileLook waiting = lookOf("1-3");
    EXPECT_EQ(waiting.headline, "waiting");
    EXPECT_EQ(waiting.reason, "line north has no release in force");
    EXPECT_FALSE(waiting.startable);
    EXPECT_FALSE(bar.startAllButton->isEnabled());
    EXPECT_FALSE(lookOf("1-1").startable) << "a flashed module run again with no release";
    // The tile's words alone would not prove that nothing was sent; the empty record for PL0003
    // does.
    EXPECT_TRUE(sim::writtenFrames(2).empty());

    // Released again: the waiting module starts without a replug.
    release("pilot.ccy", Pilot);
    refreshUntil([&] { return lookOf("1-3").headline == "flashed"; }, "flashed the waiting module");
    EXPECT_TRUE(sameFrames(sim::writtenFrames(2), conversationFor(Pilot)));
    // The same tile was not startable while no release was in force, so a release also brings back
    // the start by hand.
    EXPECT_TRUE(lookOf("1-1").startable);
}

// The three modules take Pilot, Fix and Pilot again, with withdrawals in between, so that a mark
// has to follow the run and not just the image's hash.
TEST_F(LineWindowOnServer, AModuleFlashedWithAReleaseWithdrawnSinceSaysSoOnItsTileAndOnceInTheNotices)
{
    const std::string pilot = release("pilot.ccy", Pilot);
    sim::setDevices({pluggedModule("PL0001", "1-1"), pluggedModule("PL0002", "1-2", 1000),
                     pluggedModule("PL0003", "1-3", 2000)});
    open();
    refreshUntilIdle();
    const std::string fix = release("fix.ccy", Fix);
    refreshUntil([&] { return shownImage().startsWith("fix.ccy"); }, "showed the new release");
    sim::advancePlugClock(1000);
    refreshUntilIdle();

    // Builds the whole notice, with the first 8 hex digits of the hash, so that the waits and the
    // final counts look for exactly the same text.
    const auto withdrawnNotice = [](const char* port, const char* serial, const char* image, const std::string& sha256) {
        return QString("%1  %2  withdrawn release: line north withdrew %3 %4\u2026 after the module was flashed with it")
            .arg(port, serial, image, QString::fromStdString(sha256.substr(0, 8)));
    };
    // Reads the label at each call, which lets a wait see the text of its latest refresh.
    const auto notices = [&] { return window->noticesLabel->text(); };
    // The release no longer current is withdrawn: only the module flashed with it is marked.
    withdraw(pilot);
    // The notice and the tile's mark each follow the withdrawal at a refresh of their own.
    refreshUntil(
        [&] {
            return notices().contains(withdrawnNotice("1-1", "PL0001", "pilot.ccy", pilot)) &&
                   lookOf("1-1").reason == "withdrawn release";
        },
        "said and marked that PL0001 was flashed with the withdrawn release");
    EXPECT_EQ(lookOf("1-1").headline, "flashed");
    // PL0002 was flashed with Fix, which is still in force here, so its tile has no reason to
    // show.
    EXPECT_EQ(lookOf("1-2").reason, "");

    // Released again, then withdrawn again: only the runs that began before a withdrawal count.
    release("pilot.ccy", Pilot);
    withdraw(fix);
    refreshUntil(
        [&] {
            return lookOf("1-2").reason == "withdrawn release" &&
                   notices().contains(withdrawnNotice("1-2", "PL0002", "fix.ccy", fix));
        },
        "said and marked that PL0002 was flashed with the withdrawn release");
    sim::advancePlugClock(1000);
    refreshUntilIdle();
    EXPECT_TRUE(sameFrames(sim::writtenFrames(2), conversationFor(Pilot)));
    // PL0003 carries the same bytes and hash as the release withdrawn earlier, but its run began
    // after that withdrawal, so it stays unmarked.
    EXPECT_EQ(lookOf("1-3").reason, "");
    // Releasing Pilot again doesn't clear the mark of a run that came before its withdrawal.
    EXPECT_EQ(lookOf("1-1").reason, "withdrawn release");
    // Many refreshes have passed since the withdrawal, so a count of 1 shows that the notice isn't
    // repeated at each of them.
    EXPECT_EQ(notices().count(withdrawnNotice("1-1", "PL0001", "pilot.ccy", pilot)), 1) << notices().toStdString();
    EXPECT_EQ(notices().count(withdrawnNotice("1-2", "PL0002", "fix.ccy", fix)), 1) << notices().toStdString();
    EXPECT_FALSE(notices().contains("1-3  PL0003")) << notices().toStdString();
}

// The database has its tables but no release when the station opens. That must not make opening
// fail, and the module already plugged in has to start later without a replug or a click.
TEST_F(LineWindowOnServer, AStationStartedBeforeItsLinesFirstReleaseHoldsItsPortsUntilItComes)
{
    sim::setDevices({pluggedModule("PL0001", "1-1")});
    open();
    window->refresh();

    EXPECT_EQ(shownImage(), "no release in force: no new module is started");
    EXPECT_EQ(window->windowTitle(), "T728K station: line north");
    EXPECT_EQ(lookOf("1-1").reason, "line north has no release in force");
    EXPECT_FALSE(lookOf("1-1").startable);
    EXPECT_TRUE(window->noticesLabel->text().contains("line north: no release in force: no new module is started"))
        << window->noticesLabel->text().toStdString();

    const std::string pilot = release("pilot.ccy", Pilot);
    refreshUntil([&] { return lookOf("1-1").headline == "flashed"; }, "flashed the module once released");
    EXPECT_EQ(window->topBar->sha256Field->text().toStdString(), pilot);
    EXPECT_TRUE(sameFrames(sim::writtenFrames(0), conversationFor(Pilot)));
}

TEST_F(LineWindowOnServer, AnEngineeringBenchShowsItsUnreleasedImageOnTheBarAndEveryTile)
{
    release("pilot.ccy", Pilot);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the station opens it.
    std::ofstream(scratch.path() / "fix.ccy", std::ios::binary)
        .write(reinterpret_cast<const char*>(Fix.data()), static_cast<std::streamsize>(Fix.size()));
    sim::setDevices({pluggedModule("PL0001", "1-1"), pluggedModule("PL0002", "1-2")});
    // The line's release is still Pilot, so Fix runs here only because it is let through as
    // unreleased.
    open("fix.ccy", true);
    refreshUntilIdle();

    const TopBar& bar = *window->topBar;
    EXPECT_EQ(shownImage(), "fix.ccy  512 bytes, 2 pages  SHA-256");
    EXPECT_EQ(bar.releasedLabel->text(), "unreleased");
    EXPECT_TRUE(bar.releasedLabel->isVisible());
    for (const char* path : {"1-1", "1-2"}) {
        EXPECT_EQ(lookOf(path).headline, "flashed") << path;
        EXPECT_EQ(lookOf(path).reason, "unreleased image") << path;
    }
    EXPECT_TRUE(window->noticesLabel->text().contains("fix.ccy is not line north's release"))
        << window->noticesLabel->text().toStdString();
}

TEST_F(LineWindowOnServer, ItsBarWithTheCopyServingAndTheDatabaseAwayStaysWithinTheScreensWidth)
{
    constexpr int ScreenWidth = 1280;  // the narrowest a station has
    release("pilot.ccy", Pilot);
    // PL0001 leaves port 1-1 at 1000 and PL0002 takes the same port at 2000, which gives the
    // station a new run to start after the server has stopped.
    sim::setDevices({pluggedModule("PL0001", "1-1", 0, 1000), pluggedModule("PL0002", "1-1", 2000),
                     pluggedModule("PL0003", "1-2")});
    open();
    refreshUntilIdle();

    cluster.stop();
    sim::advancePlugClock(1000);
    // This refresh falls between the two modules, while port 1-1 is empty, so the window sees the
    // port vacated before PL0002 arrives.
    window->refresh();
    sim::advancePlugClock(1000);
    refreshUntilIdle();
    const TopBar& bar = *window->topBar;
    // Both texts have to be on the bar at the same time, since it is their combined width that is
    // measured next.
    refreshUntil([&] { return bar.databaseLabel->isVisible() && bar.releasedLabel->text().contains("copy since"); },
                 "the copy serving and the database away");

    // Measures the least width the contents ask for, not the window's current size, which could be
    // wide enough by chance.
    EXPECT_LE(window->minimumSizeHint().width(), ScreenWidth);
}

}  // namespace
