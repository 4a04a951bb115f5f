// The upload: load the image, stream it page by page to the boot loader, read
// the whole image back and compare it byte by byte.
#include "upload/BootProtocol.h"
#include "upload/Session.h"

#include <string_view>

namespace {
constexpr std::string_view NoHeaderText = "Error No Header";
constexpr std::string_view NoPageCountAckText = "Error No Ack NP";
constexpr std::string_view PageWriteBox = " WriteToUsb Error ";
constexpr std::string_view PageWriteText = "BootError3";
constexpr std::string_view PageAckBox = " ";
constexpr std::string_view PageAckText = "BootError4";
constexpr std::string_view PageAcknowledgedText = "No Error Detected";
constexpr std::string_view VerifyCommandText = "Error On Verify";
constexpr std::string_view VerifyMismatchText = "Error On Verify Comp";
constexpr std::string_view FlashedText = "Memory Flashed";
}  // namespace

UploadOutcome Session::UploadSequence(const ImageLoader& load)
{
    // As large as the image buffer, so every decoded byte of any accepted image has its place.
    uint8_t readBackArea[ImageBufferSize];
    reporter.busy(true);
    const UploadOutcome outcome = SendAndVerify(load, readBackArea);
    reporter.busy(false);
    return outcome;
}

UploadOutcome Session::SendAndVerify(const ImageLoader& load, std::span<uint8_t, ImageBufferSize> readBackArea)
{
    int32_t gauge = 0;
    reporter.gaugePosition(gauge);
    if (!reporter.pump())
        return UploadOutcome::Stopped;

    ImageLoad loaded = load();
    // The read-back area holds no more than the buffer of the image file.
    if (loaded.fault == ImageFileFault::None && loaded.image.size() > ImageBufferSize)
        loaded.fault = ImageFileFault::TooLarge;
    if (loaded.fault != ImageFileFault::None) {
        const ImageFileReport report = reportOf(loaded.fault, ImageFileName);
        reporter.messageBox(report.messageBox);
        return Fail(report.statusText);
    }
    ImageBuffer = loaded.image;
    // A short last page belongs to no page and is neither sent nor verified.
    NumPages = static_cast<int32_t>(ImageBuffer.size() / PageSize);
    reporter.gaugeMaximum(static_cast<int32_t>(ImageBuffer.size()));

    if (!SendBootHeader())
        return Fail(NoHeaderText);
    if (reporter.stopRequested())
        return UploadOutcome::Stopped;
    if (!SendNumPages())
        return Fail(NoPageCountAckText);
    if (reporter.stopRequested())
        return UploadOutcome::Stopped;

    const auto failPageWrite = [this] {
        reporter.messageBox(PageWriteBox);
        return Fail(PageWriteText);
    };
    for (int32_t pageIndex = 0; pageIndex < NumPages; ++pageIndex) {
        const auto page = ImageBuffer.subspan(static_cast<std::size_t>(pageIndex) * PageSize).first<PageSize>();
        for (const uint8_t b : page) {
            if (!SendHexByte(b))
                return failPageWrite();
            reporter.gaugePosition(++gauge);
            if (!reporter.pump())
                return UploadOutcome::Stopped;
        }
        if (!SendHexByte(checksumOf(page)))
            return failPageWrite();
        if (!ReadAcknowledgement()) {
            reporter.messageBox(PageAckBox);
            return Fail(PageAckText);
        }
        reporter.statusText(PageAcknowledgedText);
        reporter.statusColour(StatusColour::Lime);
        if (!reporter.pump())
            return UploadOutcome::Stopped;
    }

    gauge = 0;
    reporter.gaugePosition(gauge);
    reporter.statusText(VerifyText);
    FlushUsbInput();
    if (reporter.stopRequested())
        return UploadOutcome::Stopped;
    if (!SendVerifyCommand())
        return Fail(VerifyCommandText);

    std::size_t offset = 0;
    for (int32_t pageIndex = 0; pageIndex < NumPages; ++pageIndex) {
        // A failed block read leaves the link's own report in the status field.
        if (!ReadBackBlock())
            return UploadOutcome::Failed;
        reporter.statusText(VerifyText);
        for (std::size_t pair = 0; pair < PageSize; ++pair, ++offset) {
            readBackArea[offset] = ReadBackByte(pair);
            if (readBackArea[offset] != ImageBuffer[offset])
                return Fail(VerifyMismatchText);
            reporter.gaugePosition(++gauge);
            if (!reporter.pump())
                return UploadOutcome::Stopped;
        }
    }

    reporter.statusText(FlashedText);
    reporter.statusColour(StatusColour::Lime);
    return UploadOutcome::Flashed;
}

// After the message box, if any: the failure's own text in red.
UploadOutcome Session::Fail(std::string_view statusText)
{
    reporter.statusText(statusText);
    reporter.statusColour(StatusColour::Red);
    return UploadOutcome::Failed;
}
