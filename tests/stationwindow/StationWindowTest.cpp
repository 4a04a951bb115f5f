// The station's window offscreen over the station core, on simulated adapters whose
// modules are plugged and unplugged on the simulated plug clock: tiles in port order,
// a port that goes empty keeping its tile, the colours painted, Start, and the question
// on closing during runs.
#include "platform/sim/SimAdapter.h"
#include "stationwindow/PortTile.h"
#include "stationwindow/StationWindow.h"
#include "stationwindow/TileGrid.h"
#include "stationwindow/TopBar.h"
#include "tests/support/BootLoaderWithHook.h"
#include "tests/support/Conversation.h"
#include "tests/support/DriverCalls.h"
#include "tests/support/PluggedModule.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScratchFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <semaphore>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Four pages of 256 bytes make 1024 bytes. A complete upload of them is 2 + 4 * 257 + 1 = 1031
// frames, which leaves room to fail or hold a run inside page 0.
const Image FourPages = patternImage(4 * PageSize);

// A test sets the simulated devices first, then calls open(), then moves the plug clock and
// refreshes by hand. Members are destroyed in reverse order: the window goes before the station it
// was built on, and the scratch folder with the image goes last.
class StationWindowOnSimulatedPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorded calls and frames count from here, so the tests can compare them with exact
        // numbers.
        sim::reset();
        writeImage(FourPages);
    }

    void writeImage(const Image& image)
    {
        // The stream is a temporary, so the file is closed and complete when the statement ends.
        // Opening truncates, so a second call with the same name replaces the image.
        std::ofstream(scratch.path() / imageName, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    void open(bool autoStart = true)
    {
        // The shift's clock stands still: the rate stays 0 and the totals' text exact.
        auto opened = Station::open({.imagePath = (scratch.path() / imageName).string(),
                                     .autoStart = autoStart,
                                     .now = [] { return std::chrono::steady_clock::time_point{}; }});
        // The streamed std::get<std::string> runs only when the assertion fails, that is when
        // open() gave back its error text. On success it would throw, as the variant then holds
        // the station.
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Station>>(opened)) << std::get<std::string>(opened);
        station = std::move(std::get<std::unique_ptr<Station>>(opened));
        // Stands in for the dialog: it records the question and gives the reply at once. `answer`
        // is read at the moment of asking, so a test may change it after open().
        window = std::make_unique<StationWindow>(*station, [this](QWidget*, const QString& text) {
            questions << text;
            return answer;
        });
        window->show();
    }

    // Refreshes until no port runs any more: the runs go on their own threads on the
    // virtual clock, so they end after a moment of real time. Once none runs, one more
    // refresh: a run may have ended between the last one and the look at the view.
    void refreshUntilIdle()
    {
        // The limit is real time, not the plug clock, which stands still unless a test advances
        // it. A run that hangs fails the test after 20 seconds instead of blocking it.
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            window->refresh();
            const StationView view = station->view();
            if (std::ranges::none_of(view.ports, [](const PortView& port) { return port.state == PortState::Running; })) {
                window->refresh();
                return;
            }
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "a run did not end";
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    // The paths come in the grid's own order, so comparing the list checks the order as well as
    // the set of tiles.
    QStringList tilePaths() const
    {
        QStringList paths;
        for (const PortTile* tile : window->grid->tiles())
            paths << QString::fromStdString(tile->look().path);
        return paths;
    }

    // Returns a reference, so a missing tile can only be reported by throwing, which GoogleTest
    // turns into a failure of the test.
    const PortTile& tileOf(const QString& path) const
    {
        for (const PortTile* tile : window->grid->tiles())
            if (tile->look().path == path.toStdString())
                return *tile;
        throw std::runtime_error("no tile for " + path.toStdString());
    }

    // The fill painted at the middle of the tile's right edge, clear of its texts.
    static QColor paintedFill(const PortTile& tile)
    {
        // grab() renders the widget and is not const, hence the cast.
        const QImage image = const_cast<PortTile&>(tile).grab().toImage();
        // For an image of 200 by 80 pixels this reads the pixel at (196, 40).
        return image.pixelColor(image.width() - 4, image.height() / 2);
    }

    ScratchFolder scratch;
    std::string imageName = "T728K_01.ccy";
    std::unique_ptr<Station> station;
    std::unique_ptr<StationWindow> window;
    QStringList questions;
    bool answer = true;
};

// The adapters are listed out of port order and appear at 0, 1000 and 2000 ms. Port numbers must
// compare as numbers: as plain text "1-10" would come before "1-2.4". A hub's port "1-2" comes
// before "1-2.4" behind it.
TEST_F(StationWindowOnSimulatedPorts, AddsATileForEachPortAsItsFirstAdapterAppearsInPortOrder)
{
    sim::setDevices({pluggedModule("PL0010", "1-10", 0), pluggedModule("PL0024", "1-2.4", 1000),
                     pluggedModule("PL0002", "1-2", 2000)});
    open();
    EXPECT_EQ(tilePaths(), QStringList{"1-10"});

    // Moving the clock only makes the adapter appear. The first refresh inside refreshUntilIdle()
    // brings it into the window, and the later ones follow its run to the end.
    sim::advancePlugClock(1000);
    refreshUntilIdle();
    EXPECT_EQ(tilePaths(), (QStringList{"1-2.4", "1-10"}));

    sim::advancePlugClock(1000);
    refreshUntilIdle();
    EXPECT_EQ(tilePaths(), (QStringList{"1-2", "1-2.4", "1-10"}));
    EXPECT_EQ(tileOf("1-2").look().serial, "PL0002");
    EXPECT_EQ(tileOf("1-2").look().headline, "flashed");
}

TEST_F(StationWindowOnSimulatedPorts, ShowsTheNoticesTheImageAndTheTilesTextsPlainWithTheirControlCharactersEscaped)
{
    // The name holds markup, which a label left to detect its format could render, and a real
    // escape character. The hex escape ends at "[", as that is no hex digit. The expected texts
    // below spell "\\x1b", four visible characters.
    imageName = "<b>fw\x1b[2K.ccy";
    // SetUp wrote the image under the default name, so it is written again under this one before
    // the station opens it.
    writeImage(FourPages);
    sim::setDevices({pluggedModule("PL\x1b[2K01", "1-1")});
    open();
    refreshUntilIdle();
    // Same name, but 512 bytes instead of 1024: the file now differs from the image the station
    // opened, and the next refresh has to say so in the notices.
    writeImage(patternImage(2 * PageSize));
    window->refresh();

    EXPECT_EQ(tileOf("1-1").look().serial, "PL\\x1b[2K01");
    EXPECT_EQ(window->noticesLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->topBar->imageLabel->textFormat(), Qt::PlainText);
    EXPECT_TRUE(window->topBar->imageLabel->text().startsWith("<b>fw\\x1b[2K.ccy  "))
        << window->topBar->imageLabel->text().toStdString();
    EXPECT_EQ(window->windowTitle(), "T728K station: <b>fw\\x1b[2K.ccy");
    EXPECT_TRUE(window->noticesLabel->text().startsWith(
        QString::fromStdString((scratch.path() / "<b>fw\\x1b[2K.ccy changed on disk").string())))
        << window->noticesLabel->text().toStdString();
}

TEST_F(StationWindowOnSimulatedPorts, KeepsAnEmptiedPortsTileGreyAtItsPlace)
{
    sim::setDevices(
        {pluggedModule("PL0001", "1-1"), pluggedModule("PL0002", "1-2", 0, 5000), pluggedModule("PL0003", "1-3")});
    open();
    refreshUntilIdle();
    // A copy of the rectangle, so that it still holds the old place after the refresh.
    const QRect placeBefore = tileOf("1-2").geometry();

    // The module is listed until 5000 ms, so at exactly 5000 it is gone. No run starts from that,
    // and a single refresh is enough.
    sim::advancePlugClock(5000);
    window->refresh();

    EXPECT_EQ(tilePaths(), (QStringList{"1-1", "1-2", "1-3"}));
    const PortTile& emptied = tileOf("1-2");
    EXPECT_EQ(emptied.geometry(), placeBefore);
    EXPECT_EQ(emptied.look().headline, "empty");
    // The counts belong to the port, not to the module in it, so they outlast the unplugging.
    EXPECT_EQ(emptied.look().counts, "1 flashed, 0 failed");
    EXPECT_EQ(paintedFill(emptied), PortTile::fillOf(TileColour::Grey));
    EXPECT_EQ(paintedFill(tileOf("1-1")), PortTile::fillOf(TileColour::Green));
}

// Four ports end in four different states: one good run, one refused by its boot loader's
// identity, one pulled during its run, and one that never starts.
TEST_F(StationWindowOnSimulatedPorts, PaintsEachStateInItsColourWithItsWord)
{
    sim::BootLoaderFaults wrongIdentity;
    wrongIdentity.identity = "t728k1";
    sim::Device failing = pluggedModule("PL0002", "1-2");
    failing.faults = wrongIdentity;
    sim::Device pulled = pluggedModule("PL0003", "1-3");
    // Writes 3 to 258 carry the data of page 0, so the adapter disappears in the middle of that
    // page.
    pulled.unplugAtWrite = 100;
    sim::setDevices({pluggedModule("PL0001", "1-1"), failing, pulled, pluggedModule("PL0004", "1-4", 1000)});
    open();
    refreshUntilIdle();
    // Must come after the first three runs and before the clock moves: the fourth module, plugged
    // at 1000 ms, then finds auto start off and stays waiting.
    station->setAutoStart(false);
    sim::advancePlugClock(1000);
    window->refresh();

    struct Expected {
        const char* path;
        const char* headline;
        TileColour colour;
    };
    for (const Expected& expected : {Expected{"1-1", "flashed", TileColour::Green}, Expected{"1-2", "failed", TileColour::Red},
                                     Expected{"1-3", "unplugged", TileColour::Red},
                                     Expected{"1-4", "waiting", TileColour::Neutral}}) {
        const PortTile& tile = tileOf(QString::fromLatin1(expected.path));
        EXPECT_EQ(tile.look().headline, expected.headline) << expected.path;
        EXPECT_EQ(paintedFill(tile), PortTile::fillOf(expected.colour)) << expected.path;
    }
    // Compares only the part before the separating dot. Without a separator find() gives npos, and
    // substr() takes the whole reason.
    EXPECT_EQ(tileOf("1-2").look().reason.substr(0, tileOf("1-2").look().reason.find(" \u00b7 ")), "Error No Header");
    // The unplugged run counts as failed and the waiting port not at all: 1 of 3 is 33.3 %. The
    // label uses non-breaking spaces, which are made plain for the comparison.
    EXPECT_EQ(window->topBar->totalsLabel->text().replace(QChar::Nbsp, u' '), "1 flashed, 2 failed, yield 33.3 %");
}

TEST_F(StationWindowOnSimulatedPorts, StartsAWaitingPortOnItsStartButtonAndAllOnStartAll)
{
    sim::setDevices({pluggedModule("PL0001", "1-1"), pluggedModule("PL0002", "1-2"), pluggedModule("PL0003", "1-3")});
    open(false);
    EXPECT_FALSE(window->topBar->autoStartBox->isChecked());
    EXPECT_EQ(tileOf("1-2").look().headline, "waiting");

    // Finds the first push button anywhere below the tile, so the tile needs no accessor for it.
    auto* start = tileOf("1-2").findChild<QPushButton*>();
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    refreshUntilIdle();
    EXPECT_EQ(tileOf("1-2").look().headline, "flashed");
    EXPECT_EQ(tileOf("1-1").look().headline, "waiting");

    // Port 1-2 has already been flashed and must not run again. That is why each tile counts one
    // run below and the adapters see three Close calls, not four.
    QTest::mouseClick(window->topBar->startAllButton, Qt::LeftButton);
    refreshUntilIdle();
    // Without this the loop would pass on an empty grid.
    EXPECT_EQ(tilePaths().size(), 3);
    for (const PortTile* tile : window->grid->tiles())
        EXPECT_EQ(tile->look().counts, "1 flashed, 0 failed") << tile->look().path;
    EXPECT_EQ(callsOf(sim::Op::Close).size(), 3u);
}

TEST_F(StationWindowOnSimulatedPorts, StartsThePortWhoseTileHasTheFocusOnSpace)
{
    sim::setDevices({pluggedModule("PL0001", "1-1")});
    open(false);
    // The reference is used again after the refreshes, so the tile has to be updated in place, not
    // replaced.
    PortTile& tile = *window->grid->tiles().at(0);
    tile.setFocus();
    QTest::keyClick(&tile, Qt::Key_Space);
    refreshUntilIdle();
    EXPECT_EQ(tile.look().headline, "flashed");
}

TEST_F(StationWindowOnSimulatedPorts, ShowsTheLockedImageWithItsWholeDigestToCopy)
{
    sim::setDevices(std::vector<sim::Device>{});
    open();
    EXPECT_EQ(window->topBar->imageLabel->text(), "T728K_01.ccy  1024 bytes, 4 pages  SHA-256");
    // Compared with the digest the station holds, so the test needs no digest of its own.
    EXPECT_EQ(window->topBar->sha256Field->text().toStdString(), station->image()->image.sha256);
    EXPECT_EQ(window->topBar->sha256Field->toolTip().toStdString(), station->image()->image.sha256);
    EXPECT_TRUE(window->topBar->sha256Field->isReadOnly());
}

TEST_F(StationWindowOnSimulatedPorts, ShowsItsOwnPortsBesideTheImageAndATileForEachOfThemOnly)
{
    sim::setDevices({pluggedModule("PL0001", "1-2.1"), pluggedModule("PL0002", "1-3.1")});
    // Opened by hand, as open() takes no ports. The pattern "1-2.*" takes in 1-2.1 but not 1-3.1,
    // and 2-1 gets no tile because no adapter ever appears there.
    auto opened = Station::open({.imagePath = (scratch.path() / "T728K_01.ccy").string(),
                                 .ports = {{"1-2.*", "2-1"}}});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Station>>(opened)) << std::get<std::string>(opened);
    station = std::move(std::get<std::unique_ptr<Station>>(opened));
    window = std::make_unique<StationWindow>(*station);
    window->show();
    refreshUntilIdle();

    EXPECT_TRUE(window->topBar->portsLabel->isVisible());
    EXPECT_EQ(window->topBar->portsLabel->text(), "ports 1-2.*,2-1");
    EXPECT_EQ(tilePaths(), QStringList{"1-2.1"});
}

TEST_F(StationWindowOnSimulatedPorts, ShowsNoPortsWhereItOwnsEveryOne)
{
    sim::setDevices(std::vector<sim::Device>{});
    open();
    // isVisible() is also false for a child of a hidden window. It says something about the label
    // here because open() has shown the window.
    EXPECT_FALSE(window->topBar->portsLabel->isVisible());
}

TEST_F(StationWindowOnSimulatedPorts, FitsAScreen1280PixelsWideWithItsTotalsOnSeveralLines)
{
    sim::setDevices({pluggedModule("PL0001", "1-1")});
    open();
    refreshUntilIdle();
    // Qt does not shrink a window below its minimum size, so a width of exactly 1280 afterwards
    // shows that the contents fit.
    window->resize(1280, 720);
    // Lets the layout settle before the label's height is read. More than one line of its font
    // means the totals have wrapped.
    QApplication::processEvents();
    EXPECT_EQ(window->width(), 1280);
    EXPECT_GT(window->topBar->totalsLabel->height(), window->topBar->totalsLabel->fontMetrics().height());
}

// A run held in the middle of page 0 until the test lets it go on.
class StationWindowDuringARun : public StationWindowOnSimulatedPorts {
protected:
    // The base class resets the simulation, so it goes first. The peer must be in place before
    // open(), because auto start begins the run at once.
    void SetUp() override
    {
        StationWindowOnSimulatedPorts::SetUp();
        sim::setDevices({pluggedModule("PL0001", "1-1")});
        // Runs on the run's own thread: it tells the test that write 150 is reached, then blocks
        // there until goOn is released.
        sim::setPeer(std::make_shared<BootLoaderWithHook>(HoldAtWrite, [this] {
            held.release();
            goOn.acquire();
        }));
        open();
        // Waits for the hook, so the refresh after it is sure to find the run under way.
        held.acquire();
        window->refresh();
        ASSERT_EQ(tileOf("1-1").look().colour, TileColour::Blue);
        ASSERT_EQ(paintedFill(tileOf("1-1")), PortTile::fillOf(TileColour::Blue));
    }

    // Lets the held run go on even when a test failed before releasing it. After a test that did
    // release, this is a second release, which is why goOn has room for two.
    void TearDown() override { goOn.release(); }

    // Refreshes (as the window's timer does) until the window has closed.
    void refreshUntilClosed()
    {
        // Gives up without a failure of its own: the caller's check that the window is hidden
        // reports it.
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        while (window->isVisible() && std::chrono::steady_clock::now() < giveUp) {
            window->refresh();
            std::this_thread::sleep_for(1ms);
        }
    }

    // Write 1 is "MyBoot" and write 2 the page count, so write 150 is the 148th data byte of the
    // page.
    static constexpr int HoldAtWrite = 150;  // a data byte of page 0
    std::binary_semaphore held{0};
    std::counting_semaphore<2> goOn{0};
};

TEST_F(StationWindowDuringARun, AsksOnceThenStopsEveryRunAndReleasesEachAdapterBeforeClosing)
{
    window->close();
    EXPECT_EQ(questions, QStringList{"A module is being flashed. Stop every run and close the station?"});
    EXPECT_TRUE(window->isVisible()) << "closes once the run has ended";
    // The first close was answered yes but waits for the run, so the second must neither ask again
    // nor close early.
    window->close();
    EXPECT_EQ(questions.size(), 1) << "asked once";

    // The hook returns and the held write is completed. The window can close only after that,
    // during the refreshes.
    goOn.release();
    refreshUntilClosed();

    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(tileOf("1-1").look().headline, "cancelled");
    // The held frame is the last one taken: the run notices the stop before it writes the next.
    EXPECT_EQ(sim::writtenFrames().size(), static_cast<std::size_t>(HoldAtWrite));
    EXPECT_EQ(callsOf(sim::Op::Close).size(), 1u);
    EXPECT_EQ(sim::openHandleCount(), 0u);
}

TEST_F(StationWindowDuringARun, GoesOnFlashingWhenTheOperatorSaysNo)
{
    // Set before close(), which asks at once. After a no the run must go on to its end and the
    // window stay open.
    answer = false;
    window->close();
    EXPECT_EQ(questions.size(), 1);

    goOn.release();
    refreshUntilIdle();

    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tileOf("1-1").look().headline, "flashed");
}

TEST_F(StationWindowOnSimulatedPorts, ClosesWithoutAQuestionWhenNothingRuns)
{
    sim::setDevices({pluggedModule("PL0001", "1-1")});
    open();
    // The run has to be over first, or closing would ask.
    refreshUntilIdle();
    window->close();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
