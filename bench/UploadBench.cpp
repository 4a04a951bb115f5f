// Uploads and verifies an image through the real Send File sequence on an
// offscreen window against the simulated adapter, and sets the time it took
// against the time the same transfer needs on the 19200-baud line.
//
//   upload_bench             781 pages on the virtual clock: the tool's own cost,
//                            goal at most 0.25% of the line time
//   upload_bench --realtime  16 pages with the line paced in real time,
//                            goal at most 1.01 times the line time
#include "app/Mainunit1.h"
#include "platform/sim/SimAdapter.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/TStaticText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

constexpr int FullImagePages = 781;
constexpr int RealTimePages = 16;
constexpr double LineBaud = 19200;
constexpr double BitsPerCharacter = 10;  // start bit, 8 data bits, stop bit
constexpr double FlushSeconds = 2.0;     // the flush ends on a read that waits out its time-out
constexpr double OwnTimeGoal = 0.0025;
constexpr double RealTimeGoal = 1.01;

// Characters on the line in both directions for an upload of whole pages.
double lineCharacters(int pages)
{
    const double sent = 6 + 6 + pages * (PageSize + 1) * 2.0 + 1;  // header, count, pages, "R"
    const double received = 6 + 1 + pages * (1 + PageSize * 2.0);   // identity, acks, read-back
    return sent + received;
}

bool writeImage(int pages)
{
    QFile file(QStringLiteral("T728K_01.ccy"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray image(pages * static_cast<int>(PageSize), Qt::Uninitialized);
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 31 + i / 256 * 7);
    return file.write(image) == image.size();
}

double seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bool realTime = argc > 1 && std::strcmp(argv[1], "--realtime") == 0;
    const int pages = realTime ? RealTimePages : FullImagePages;

    QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir::setCurrent(scratch.path()) || !writeImage(pages)) {
        std::fprintf(stderr, "upload_bench: cannot write the image file\n");
        return 1;
    }
    sim::reset();
    if (realTime)
        sim::setClock(sim::Clock::RealTime);
    SetMessageBoxHandler([](const QString& text) { std::fprintf(stderr, "message box: \"%s\"\n", qPrintable(text)); });

    Tmainform form;
    form.show();
    form.ConnectDisconnect();

    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    form.StaticText1Click(form.StaticText1);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = cpuSeconds() - cpuBefore;

    if (form.Edit1->text() != QStringLiteral("Memory Flashed")) {
        std::fprintf(stderr, "upload_bench: the upload ended with \"%s\"\n", qPrintable(form.Edit1->text()));
        return 1;
    }
    const double line = lineCharacters(pages) * BitsPerCharacter / LineBaud + FlushSeconds;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    std::printf("mode            %s\n", realTime ? "real-time line" : "virtual clock");
    std::printf("image bytes     %d\n", pages * static_cast<int>(PageSize));
    std::printf("pages           %d\n", pages);
    std::printf("wall s          %.3f\n", wall);
    std::printf("cpu s           %.3f\n", cpu);
    std::printf("line time s     %.3f  (19200 baud, 10 bits a character, both directions, + 2 s flush)\n", line);
    if (realTime)
        std::printf("measured/line   %.4f  (goal <= %.2f)\n", wall / line, RealTimeGoal);
    else
        std::printf("tool/line       %.4f%%  (goal <= %.2f%%)\n", 100 * wall / line, 100 * OwnTimeGoal);
    std::printf("peak RSS KiB    %ld\n", usage.ru_maxrss);
    return 0;
}
