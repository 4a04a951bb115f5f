// Uploads and verifies an image through the real Send File sequence on an
// offscreen window against the simulated adapter, and sets the time it took
// against the time the same transfer needs on the 19200-baud line.
//
//   upload_bench             781 pages on the virtual clock: the tool's own cost,
//                            goal: its CPU at most 0.10% of the line time
//   upload_bench --realtime  16 pages with the line paced in real time,
//                            goal at most 1.01 times the line time
#include "app/Application.h"
#include "app/MainWindow.h"
#include "bench/LineTime.h"
#include "platform/driver/DriverLibrary.h"
#include "platform/sim/SimAdapter.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/TStaticText.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

constexpr int RealTimePages = 16;
constexpr double OwnTimeGoal = 0.0010;
constexpr double RealTimeGoal = 1.01;

bool writeImage(int pages)
{
    QFile file(QStringLiteral("T728K_01.ccy"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray image(pages * static_cast<qsizetype>(PageSize), Qt::Uninitialized);
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 31 + i / 256 * 7);
    return file.write(image) == image.size();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!installDriver("upload_bench"))
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    const bool realTime = argc > 1 && std::strcmp(argv[1], "--realtime") == 0;
    const int pages = realTime ? RealTimePages : FullImagePages;

    QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir::setCurrent(scratch.path()) || !writeImage(pages)) {
        std::fprintf(stderr, "upload_bench: cannot write the image file\n");
        return 1;
    }
    sim::reset();
    // The call record is for tests; a benchmark measures the upload, not the bookkeeping.
    sim::setRecording(false);
    if (realTime)
        sim::setClock(sim::Clock::RealTime);
    SetMessageBoxHandler([](const QString& text) { std::fprintf(stderr, "message box: \"%s\"\n", qPrintable(text)); });

    MainWindow form;
    form.show();
    form.Form.ConnectDisconnect();

    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    form.Form.StaticText1Click(nullptr);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = cpuSeconds() - cpuBefore;

    if (form.Edit1->text() != QStringLiteral("Memory Flashed")) {
        std::fprintf(stderr, "upload_bench: the upload ended with \"%s\"\n", qPrintable(form.Edit1->text()));
        return 1;
    }
    const double line = lineSeconds(pages);

    std::printf("mode            %s\n", realTime ? "real-time line" : "virtual clock");
    std::printf("image bytes     %d\n", pages * static_cast<int>(PageSize));
    std::printf("pages           %d\n", pages);
    std::printf("wall s          %.3f\n", wall);
    std::printf("cpu s           %.3f\n", cpu);
    std::printf("line time s     %.3f  (19200 baud, 10 bits a character, both directions, + 2 s flush)\n", line);
    if (realTime)
        std::printf("measured/line   %.4f  (goal <= %.2f)\n", wall / line, RealTimeGoal);
    else
        std::printf("cpu/line        %.4f%%  (goal <= %.2f%%)\n", 100 * cpu / line, 100 * OwnTimeGoal);
    std::printf("peak RSS KiB    %ld\n", peakResidentKiB());
    return 0;
}
