// The Send File button: load the image file, stream it page by page to the
// boot loader, read the whole image back and compare it byte by byte.
#include "app/Mainunit1.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/ScreenCursor.h"
#include "platform/widgets/TCGauge.h"
#include "upload/BootProtocol.h"
#include "upload/ImageFile.h"

#include <QCoreApplication>
#include <QScopedValueRollback>

namespace {
struct FileFaultReport {
    QString messageBox;
    QString statusText;
};

FileFaultReport reportOf(ImageFileFault fault)
{
    switch (fault) {
    case ImageFileFault::Missing:
        return {QStringLiteral("T728K_01.ccy not found"), QStringLiteral("Error No File")};
    case ImageFileFault::TooLarge:
        return {QStringLiteral("T728K_01.ccy is larger than 200000 bytes"), QStringLiteral("Error File Size")};
    case ImageFileFault::Unreadable:
    case ImageFileFault::None:
        break;
    }
    return {QStringLiteral("T728K_01.ccy cannot be read"), QStringLiteral("Error Read File")};
}

const QString VerifyText = QStringLiteral("verify..........");
}  // namespace

void Tmainform::StaticText1Click(QObject*)
{
    // The run's event pumps deliver clicks: a second run would interleave its frames with this one's.
    if (UploadRunning)
        return;
    {
        const QScopedValueRollback<bool> running(UploadRunning, true);
        // As large as the image buffer, so every decoded byte of any accepted image has its place.
        uint8_t readBackArea[ImageBufferSize];
        UploadImage(readBackArea);
    }
    // A close request waited for the run to unwind.
    if (ClosePending) {
        ClosePending = false;
        close();
    }
}

void Tmainform::UploadImage(std::span<uint8_t, ImageBufferSize> readBackArea)
{
    SetScreenCursor(ScreenCursor::HourGlass);
    CGauge1->SetProgress(0);
    if (!PumpUploadEvents())
        return EndUpload();

    const LoadedImage image = loadImageFile(ImageBuffer);
    if (image.fault != ImageFileFault::None) {
        const FileFaultReport report = reportOf(image.fault);
        ShowMessageBox(this, report.messageBox);
        return FailUpload(report.statusText);
    }
    // A short last page belongs to no page and is neither sent nor verified.
    NumPages = image.size / static_cast<int32_t>(PageSize);
    CGauge1->SetMaxValue(image.size);

    if (!SendBootHeader())
        return FailUpload(QStringLiteral("Error No Header"));
    if (!SendNumPages())
        return FailUpload(QStringLiteral("Error No Ack NP"));

    const auto failPageWrite = [this] {
        ShowMessageBox(this, QStringLiteral(" WriteToUsb Error "));
        FailUpload(QStringLiteral("BootError3"));
    };
    for (int32_t pageIndex = 0; pageIndex < NumPages; ++pageIndex) {
        const std::span<const uint8_t, PageSize> page(ImageBuffer + pageIndex * PageSize, PageSize);
        for (const uint8_t b : page) {
            if (!SendHexByte(b))
                return failPageWrite();
            CGauge1->SetProgress(CGauge1->Progress() + 1);
            if (!PumpUploadEvents())
                return EndUpload();
        }
        if (!SendHexByte(checksumOf(page)))
            return failPageWrite();
        if (!ReadAcknowledgement()) {
            ShowMessageBox(this, QStringLiteral(" "));
            return FailUpload(QStringLiteral("BootError4"));
        }
        ReportText(QStringLiteral("No Error Detected"));
        ReportColour(StatusLime);
        if (!PumpUploadEvents())
            return EndUpload();
    }

    CGauge1->SetProgress(0);
    ReportText(VerifyText);
    FlushUsbInput();
    if (!SendVerifyCommand())
        return FailUpload(QStringLiteral("Error On Verify"));

    std::size_t offset = 0;
    for (int32_t pageIndex = 0; pageIndex < NumPages; ++pageIndex) {
        // A failed block read leaves the link's own report in the status field.
        if (!ReadBackBlock())
            return EndUpload();
        ReportText(VerifyText);
        for (std::size_t pair = 0; pair < PageSize; ++pair, ++offset) {
            readBackArea[offset] = ReadBackByte(pair);
            if (readBackArea[offset] != ImageBuffer[offset])
                return FailUpload(QStringLiteral("Error On Verify Comp"));
            CGauge1->SetProgress(CGauge1->Progress() + 1);
            if (!PumpUploadEvents())
                return EndUpload();
        }
    }

    ReportText(QStringLiteral("Memory Flashed"));
    ReportColour(StatusLime);
    EndUpload();
}

// Lets the window repaint and take clicks; false once a close request waits
// for the run to stop, so that no further frame is sent.
bool Tmainform::PumpUploadEvents()
{
    QCoreApplication::processEvents();
    return !ClosePending;
}

// After the message box, if any: the failure's own text in red.
void Tmainform::FailUpload(const QString& statusText)
{
    ReportText(statusText);
    ReportColour(StatusRed);
    EndUpload();
}

void Tmainform::EndUpload()
{
    SetScreenCursor(ScreenCursor::Default);
}
