// Connecting, disconnecting and releasing the adapter.
#include "app/Mainunit1.h"

#include "platform/widgets/TStaticText.h"

#include <QLineEdit>
#include <cstring>

namespace {
constexpr std::size_t ClearedTxBytes = 200;
constexpr uint32_t LineTimeoutMs = 2000;
constexpr uint8_t WordLength8 = 8;
constexpr uint8_t OneStopBit = 0;
constexpr uint8_t NoParity = 0;
constexpr uint16_t NoFlowControl = 0;

const char* const AcceptedDescriptions[] = {"Zelkoran PortLink", "Zelkoran WireBridge"};

bool isAcceptedDescription(const char* description)
{
    for (const char* accepted : AcceptedDescriptions)
        if (std::strcmp(description, accepted) == 0)
            return true;
    return false;
}

// Releases the open device, if any.
void releaseDevice()
{
    if (DeviceOpen) {
        FT_Close(DeviceHandle);
        DeviceOpen = 0;
    }
}
}  // namespace

void Tmainform::StaticText2Click(QObject*)
{
    // The link stays as it is while an upload uses it.
    if (UploadRunning)
        return;
    ConnectDisconnect();
}

void Tmainform::ConnectDisconnect()
{
    if (Connected) {
        Connected = 0;
        StaticText2->setText(QStringLiteral("   Connect"));
        releaseDevice();
        return;
    }

    // A write error leaves the device open while Connected is 0: release it
    // before opening it again.
    releaseDevice();
    std::memset(TxBuffer, 0, ClearedTxBytes);

    char descriptions[2][FT_DESCRIPTION_SIZE] = {};
    void* list[] = {descriptions[0], descriptions[1], nullptr};
    uint32_t deviceCount = 0;
    if (FT_ListDevices(list, &deviceCount, FT_LIST_BY_DESCRIPTION_ALL) != FtOk) {
        DevicePresent = 0;
        ReportText(QStringLiteral("NoDevice"));
        return;
    }
    DevicePresent = 1;

    // The description only decides what the status field shows; device 0 is opened anyway.
    descriptions[0][FT_DESCRIPTION_SIZE - 1] = '\0';
    if (isAcceptedDescription(descriptions[0]))
        ReportText(QString::fromLatin1(descriptions[0]));

    if (FT_Open(0, &DeviceHandle) != FtOk) {
        ReportText(QStringLiteral("NoOpenDvc"));
        return;
    }
    DeviceOpen = 1;

    FT_ResetDevice(DeviceHandle);
    FT_SetTimeouts(DeviceHandle, LineTimeoutMs, LineTimeoutMs);
    FT_SetBaudRate(DeviceHandle, static_cast<uint32_t>(BaudRate));
    FT_SetDataCharacteristics(DeviceHandle, WordLength8, OneStopBit, NoParity);
    FT_SetFlowControl(DeviceHandle, NoFlowControl, 0, 0);

    Connected = 1;
    StaticText2->setText(QStringLiteral(" Disconnect"));
}

void Tmainform::CloseUsbOnExit()
{
    Connected = 0;
    releaseDevice();
}
