// The window against its floor, on the display users see (the xcb platform; run on
// a virtual X server by scripts/bench): a full 781-page upload and verification
// through Send File on the simulated adapter's virtual clock, set against the event
// pumps alone, as many, on a shown window of the same size. The simulated library's
// own time, measured alone as sim_bench does, is taken out of the window's. Floor,
// window and library take turns for several rounds, so that other work on the
// machine weighs on all three alike.
//
//   window_bench [ROUNDS]    goal: the window's CPU at most 1.25 times the floor's
#include "app/Application.h"
#include "app/MainWindow.h"
#include "bench/DriverUpload.h"
#include "bench/LineTime.h"
#include "platform/driver/DriverLibrary.h"
#include "platform/sim/SimAdapter.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/TStaticText.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int DefaultRounds = 7;
constexpr double FloorGoal = 1.25;
// Once at the start, after every data byte and every acknowledged page, after every verified byte.
constexpr int PumpsPerUpload = 1 + FullImagePages * (PageSize + 1) + FullImagePages * PageSize;
constexpr int LibraryDevice = 1;  // the window connects to device 0

bool writeImage(const std::vector<uint8_t>& image)
{
    QFile file(QStringLiteral("T728K_01.ccy"));
    const auto size = static_cast<qint64>(image.size());
    return file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char*>(image.data()), size) == size;
}

// The process's CPU seconds for `work`; exits when the work did not succeed.
double cpuOf(const char* what, const std::function<bool()>& work)
{
    const double before = cpuSeconds();
    if (!work()) {
        std::fprintf(stderr, "window_bench: %s did not end as it should\n", what);
        std::exit(1);
    }
    return cpuSeconds() - before;
}

struct Spread {
    double min;
    double median;
};

Spread spreadOf(std::vector<double> values)
{
    std::ranges::sort(values);
    return {values.front(), values[values.size() / 2]};
}

}  // namespace

int main(int argc, char** argv)
{
    if (!installDriver("window_bench"))
        return 2;
    qputenv("QT_QPA_PLATFORM", "xcb");
    Application application(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : DefaultRounds;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: window_bench [ROUNDS]\n");
        return 2;
    }

    const std::vector<uint8_t> image = patternImage();
    QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir::setCurrent(scratch.path()) || !writeImage(image)) {
        std::fprintf(stderr, "window_bench: cannot write the image file\n");
        return 1;
    }
    sim::reset();
    // The call record is for tests; a benchmark measures the upload, not the bookkeeping.
    sim::setRecording(false);
    sim::setDevices(std::vector<sim::Device>(2));
    SetMessageBoxHandler([](const QString& text) { std::fprintf(stderr, "message box: \"%s\"\n", qPrintable(text)); });

    MainWindow form;
    form.show();
    QWidget floorWindow;
    floorWindow.resize(form.size());
    floorWindow.show();
    if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitForWindowExposed(&floorWindow)) {
        std::fprintf(stderr, "window_bench: the windows are not shown on the display\n");
        return 1;
    }
    form.Form.ConnectDisconnect();

    std::vector<double> floors, windows, libraries, ratios;
    for (int round = 0; round < rounds; ++round) {
        floors.push_back(cpuOf("the floor", [] {
            for (int pump = 0; pump < PumpsPerUpload; ++pump)
                QCoreApplication::processEvents();
            return true;
        }));
        windows.push_back(cpuOf("Send File", [&] {
            form.Form.StaticText1Click(nullptr);
            return form.Edit1->text() == QStringLiteral("Memory Flashed");
        }));
        libraries.push_back(cpuOf("the library alone", [&] { return DriverUpload(LibraryDevice).run(image); }));
        ratios.push_back((windows.back() - libraries.back()) / floors.back());
    }

    const Spread floor = spreadOf(floors), window = spreadOf(windows), library = spreadOf(libraries),
                 ratio = spreadOf(ratios);
    std::printf("the window against its floor: %d pages, virtual clock, platform %s, %u cores, %d rounds\n",
                FullImagePages, qPrintable(QGuiApplication::platformName()), std::thread::hardware_concurrency(), rounds);
    std::printf("                                          min s   median s\n");
    std::printf("floor: %d pumps on a shown window       %6.3f   %6.3f\n", PumpsPerUpload, floor.min, floor.median);
    std::printf("the window: Send File, 781 pages          %6.3f   %6.3f\n", window.min, window.median);
    std::printf("the simulated library alone               %6.3f   %6.3f\n", library.min, library.median);
    std::printf("(window - library) / floor, per round     %6.3f   %6.3f   goal <= %.2f%s\n", ratio.min, ratio.median,
                FloorGoal, ratio.median <= FloorGoal ? "" : "  <- goal missed");
    return ratio.median <= FloorGoal ? 0 : 1;
}
