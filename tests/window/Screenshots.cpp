// Renders the main window to PNG files at the moments a newcomer sees: at
// start, during an upload, after "Memory Flashed" and after a failure.
// Usage: window_screenshots FOLDER
#include "app/Application.h"
#include "app/MainWindow.h"
#include "platform/driver/DriverLibrary.h"
#include "platform/sim/BootLoader.h"
#include "platform/sim/SimAdapter.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/TStaticText.h"
#include "tests/support/BootLoaderWithHook.h"
#include "tests/support/SampleImage.h"
#include "upload/ImageFile.h"

#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

constexpr int SamplePages = 40;
constexpr int SampleTail = 100;  // a short last part, never sent
constexpr int WritesBeforePages = 2;  // the header and the page count
constexpr int WritesPerPage = PageSize + 1;  // the data bytes and the checksum
constexpr long CorruptOffset = 23 * PageSize + 77;

void click(TStaticText* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
}

}  // namespace

int main(int argc, char** argv)
{
    if (!installDriver(argv[0]))
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    if (!writeSampleImage(SamplePages, SampleTail))
        return 1;
    sim::reset();
    SetMessageBoxHandler([](const QString& text) { std::fprintf(stderr, "message box: %s\n", qPrintable(text)); });

    MainWindow form;
    form.show();
    bool saved = true;
    const auto save = [&](const char* name) {
        saved = form.grab().save(folder.filePath(QString::fromLatin1(name))) && saved;
    };

    save("window-start.png");

    const int halfWay = WritesBeforePages + SamplePages / 2 * WritesPerPage + PageSize / 2;
    sim::setPeer(std::make_shared<BootLoaderWithHook>(halfWay, [&] { save("window-uploading.png"); }));
    click(form.StaticText2);
    click(form.StaticText1);
    save("window-flashed.png");

    sim::BootLoaderFaults corrupted;
    corrupted.corruptReadbackAt = CorruptOffset;
    sim::attachBootLoader(corrupted);
    click(form.StaticText1);
    save("window-failed.png");

    return saved ? 0 : 1;
}
