// Renders the station's window to PNG files, with 4 tiles and with 16 at 1920x1080:
// simulated modules paced in real time, plugged one after another, so that the picture
// holds every state a shift shows: flashed, failed, sending, waiting and empty.
// Usage: station_screenshots FOLDER
#include "platform/driver/DriverLibrary.h"
#include "platform/sim/SimAdapter.h"
#include "stationwindow/StationWindow.h"
#include "stationwindow/TopBar.h"
#include "tests/support/SampleImage.h"
#include "upload/ImageFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

constexpr int SamplePages = 4;              // about 3.6 s a run
constexpr int PulledAtMs = 1500;            // mid-run: unplugged
constexpr int RunningPluggedAtMs = 3600;    // still running when the picture is taken
constexpr int EmptiedAtMs = 4500;           // flashed, then taken out
constexpr int AutoStartOffAtMs = 4700;      // the modules plugged after this wait
constexpr int WaitingPluggedAtMs = 5000;
constexpr int PictureAtMs = 5800;

struct Shot {
    const char* file;
    QSize size;
    int hubs;  // four ports each
};

// A module on each hub port: most flashed at once, one failing, one taken out, the
// last ones still running or waiting for their start.
std::vector<sim::Device> modulesOn(int hubs)
{
    std::vector<sim::Device> modules;
    const int count = hubs * 4;
    for (int at = 0; at < count; ++at) {
        sim::Device module;
        module.description = at % 3 == 0 ? "Zelkoran WireBridge" : "Zelkoran PortLink";
        module.serialNumber = QStringLiteral("%1%2").arg(at % 3 == 0 ? "WB" : "PL").arg(1001 + at * 37).toStdString();
        module.port = QStringLiteral("1-%1.%2").arg(2 + at / 4).arg(1 + at % 4).toStdString();
        if (at == 1)
            module.faults.identity = "t728k1";
        if (at == count - 2)
            module.unplugAtMs = EmptiedAtMs;
        if (count > 4 && at == 9)
            module.unplugAtMs = PulledAtMs;
        if (at == count - 1 || (count > 4 && at % 5 == 3))
            module.plugAtMs = RunningPluggedAtMs + at * 40;
        if (count > 4 && at % 7 == 6)
            module.plugAtMs = WaitingPluggedAtMs;
        modules.push_back(std::move(module));
    }
    return modules;
}

bool render(const Shot& shot, const QDir& folder)
{
    sim::reset();
    sim::setRecording(false);
    sim::setClock(sim::Clock::RealTime);
    sim::setDevices(modulesOn(shot.hubs));
    auto opened = Station::open({.imagePath = ImageFileName});
    if (auto* problem = std::get_if<std::string>(&opened)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return false;
    }
    Station& station = *std::get<std::unique_ptr<Station>>(opened);
    StationWindow window(station, [](QWidget*, const QString&) { return true; });
    window.resize(shot.size);
    window.show();
    QTest::qWait(AutoStartOffAtMs);
    window.topBar->autoStartBox->setChecked(false);
    QTest::qWait(PictureAtMs - AutoStartOffAtMs);
    const QString path = folder.filePath(QString::fromLatin1(shot.file));
    const bool saved = window.grab().save(path);
    std::printf("%s\n", qPrintable(path));
    station.stopAll();
    return saved;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!installDriver(argv[0]))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    if (!writeSampleImage(SamplePages))
        return 1;

    const Shot shots[] = {{"station-4.png", {1280, 720}, 1}, {"station-16.png", {1920, 1080}, 4}};
    for (const Shot& shot : shots)
        if (!render(shot, folder))
            return 1;
    return 0;
}
