// The station's window taking scans offscreen, on simulated adapters: keys typed as a
// scanner types them into whatever has the focus, a focused tile that its scan's Enter
// must not start, a waiting tile clicked to take the next scan, and the bar's words.
#include "platform/sim/SimAdapter.h"
#include "stationwindow/PortTile.h"
#include "stationwindow/StationWindow.h"
#include "stationwindow/TileGrid.h"
#include "stationwindow/TopBar.h"
#include "tests/support/Conversation.h"
#include "tests/support/DriverCalls.h"
#include "tests/support/PluggedModule.h"
#include "tests/support/QtPrinters.h"
#include "tests/stationwindow/RefreshedWindow.h"
#include "tests/support/ScratchFolder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Types scans into the window's widgets key by key and checks which module each scan goes to, and
// whether its closing key starts anything. Every test opens a station on a two-page image with its
// own scan mode and auto-start setting, because these decide whether a plugged module starts at
// once, waits for its scan or waits for a key. Keys go in first, then a refresh brings the tiles
// and the bar up to date, and only then are they read. The simulated plug clock decides whether a
// module came before or after a scan.
class ScansIntoTheWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::reset();
        const Image image = patternImage(2 * PageSize);
        // The temporary stream closes the file at the end of the statement, so it is complete
        // before open() names it.
        std::ofstream(scratch.path() / "T728K_01.ccy", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    void open(ScanMode mode, bool autoStart)
    {
        auto opened = Station::open({.imagePath = (scratch.path() / "T728K_01.ccy").string(),
                                     .autoStart = autoStart,
                                     .scanMode = mode});
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Station>>(opened)) << std::get<std::string>(opened);
        station = std::move(std::get<std::unique_ptr<Station>>(opened));
        window = std::make_unique<StationWindow>(*station, [](QWidget*, const QString&) { return true; });
        window->show();
    }

    void refreshUntilIdle() { ::refreshUntilIdle(*window, *station); }

    // Returns the live tile, unlike a copied look, so that a test can send it keys and read its
    // look again after each refresh.
    PortTile& tileOf(const std::string& path) const
    {
        for (PortTile* tile : window->grid->tiles())
            if (tile->look().path == path)
                return *tile;
        throw std::runtime_error("no tile for " + path);
    }

    // As a keyboard scanner types: the label's characters into whatever has the focus, then its ending.
    static void typeScan(QWidget* focused, const QString& label, Qt::Key ending = Qt::Key_Return)
    {
        // QTest delivers the keys to the widget it is given, so the caller chooses which widget
        // plays the one in focus.
        QTest::keyClicks(focused, label);
        QTest::keyClick(focused, ending);
    }

    // A hidden label counts as no note, whatever text it may still hold.
    QString scanNote() const { return window->topBar->scanNoteLabel->isVisible() ? window->topBar->scanNoteLabel->text() : ""; }

    ScratchFolder scratch;
    std::unique_ptr<Station> station;
    std::unique_ptr<StationWindow> window;
};

TEST_F(ScansIntoTheWindow, AScansEnterNeverStartsTheFocusedTileButItsOwnKeyDoesOnceTheFieldIsEmpty)
{
    sim::setDevices({pluggedModule("PL0001", "1-1"), pluggedModule("PL0003", "1-3", 1000)});
    open(ScanMode::Optional, false);
    window->refresh();
    PortTile& focused = tileOf("1-1");
    // Without this check the test could pass for the wrong reason: a tile that can't be started
    // would ignore Enter anyway.
    ASSERT_TRUE(focused.look().startable);
    focused.setFocus();

    typeScan(&focused, "M-0001");
    window->refresh();
    // PL0001 was plugged in before the scan, so the scan is kept for the next module.
    EXPECT_EQ(station->view().waitingScan, "M-0001");
    // No recorded open call means that no run reached a port, which is stronger than reading the
    // tile's words.
    EXPECT_TRUE(callsOf(sim::Op::OpenEx).empty()) << "the scan's Enter started the focused tile";
    EXPECT_EQ(window->topBar->scanModeLabel->text(), "scans optional, next module: M-0001");
    // An empty field is what lets the next Enter count as the tile's own key.
    EXPECT_TRUE(window->topBar->scanField->text().isEmpty());

    QTest::keyClick(&focused, Qt::Key_Return);  // the tile's own key, the field empty
    refreshUntilIdle();
    EXPECT_EQ(focused.look().headline, "flashed");
    EXPECT_EQ(focused.look().module, "") << "a module plugged in before the scan is not its";

    // PL0003 is plugged in at 1000, after the scan, so it takes the waiting "M-0001" and the bar
    // stops naming a next module.
    sim::advancePlugClock(1000);
    window->refresh();
    EXPECT_EQ(tileOf("1-3").look().module, "M-0001");
    EXPECT_EQ(window->topBar->scanModeLabel->text(), "scans optional");
}

TEST_F(ScansIntoTheWindow, TakesAClickedWaitingTilesScanAndSaysWhyItRefusesOthers)
{
    sim::setDevices({pluggedModule("PL0001", "1-1"), pluggedModule("PL0002", "1-2")});
    open(ScanMode::Required, true);
    window->refresh();
    EXPECT_EQ(tileOf("1-1").look().reason, "scan the module's label");
    EXPECT_FALSE(window->topBar->startAllButton->isEnabled()) << "nothing to start before the scans";

    struct Refused {
        QString typed;
        QString said;
    };
    // The second text is 65 characters, one over the limit, and the note quotes only the first 64.
    // Two modules are waiting there as well, so the length is the reason given when both apply.
    const Refused refusals[] = {
        {"M-0001", "scan \"M-0001\" refused: 2 modules wait for a scan (1-1, 1-2): plug one module at a time, or click "
                   "the waiting tile first"},
        {QString(65, u'7'), "scan \"" + QString(64, u'7') + "\" refused: longer than 64 bytes"},
    };
    for (const Refused& refused : refusals) {
        typeScan(window.get(), refused.typed);
        window->refresh();
        EXPECT_EQ(scanNote(), refused.said);
    }

    // The pointer is checked with ASSERT because the click below would otherwise go to a null
    // button.
    auto* take = tileOf("1-2").findChild<QPushButton*>();
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->text(), "Take next scan");
    QTest::mouseClick(take, Qt::LeftButton);
    window->refresh();
    EXPECT_EQ(tileOf("1-2").look().reason, "the next scan is this module's");

    // The keys go to tile 1-1 while 1-2 was clicked, so the click and not the focus decides whose
    // scan it is.
    typeScan(&tileOf("1-1"), "M-0001", Qt::Key_Tab);  // a scanner set to end with Tab, the other tile focused
    // Nothing is started by hand: with auto-start on, the accepted scan is what sets 1-2 running.
    refreshUntilIdle();
    EXPECT_EQ(tileOf("1-2").look().module, "M-0001");
    EXPECT_EQ(tileOf("1-2").look().headline, "flashed");
    EXPECT_EQ(tileOf("1-1").look().headline, "waiting");
    // The accepted scan also clears the note left by the last refusal.
    EXPECT_EQ(scanNote(), "");
}

TEST_F(ScansIntoTheWindow, ShowsNoScanFieldWhereTheStationTakesNoScans)
{
    sim::setDevices({pluggedModule("PL0001", "1-1")});
    open(ScanMode::Off, false);
    window->refresh();
    EXPECT_FALSE(window->topBar->scanField->isVisible());
    EXPECT_FALSE(window->topBar->scanModeLabel->isVisible());
    PortTile& focused = tileOf("1-1");
    focused.setFocus();
    // With scans off there is no field to hold back the key, so Enter goes straight to starting
    // the tile.
    QTest::keyClick(&focused, Qt::Key_Return);
    refreshUntilIdle();
    EXPECT_EQ(focused.look().headline, "flashed") << "Enter starts the focused tile as before";
}

}  // namespace
