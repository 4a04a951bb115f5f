// The tool's side of one upload, the driver functions called directly as the tool
// calls them, frame for frame: what the driver library alone costs.
#pragma once

#include "bench/LineTime.h"
#include "link/UsbDriver.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One upload on device `index`; false when the boot loader did not answer as a working one does.
class DriverUpload {
public:
    explicit DriverUpload(int index) : index(index) {}

    bool run(const std::vector<uint8_t>& image)
    {
        if (FT_Open(index, &handle) != FtOk)
            return false;
        FT_ResetDevice(handle);
        FT_SetTimeouts(handle, TimeoutMs, TimeoutMs);
        FT_SetBaudRate(handle, static_cast<uint32_t>(LineBaud));
        FT_SetDataCharacteristics(handle, 8, 0, 0);
        FT_SetFlowControl(handle, 0, 0, 0);
        FT_SetLatencyTimer(handle, LatencyTimerMs);

        bool answered = send("MyBoot") && receive(6) == "T728K1";
        const auto pages = static_cast<uint32_t>(image.size() / PageSize);
        const uint8_t count[] = {static_cast<uint8_t>(pages >> 8), static_cast<uint8_t>(pages)};
        answered = answered && sendBytes({count, 2}, true) && receive(1) == "O";
        for (uint32_t page = 0; answered && page < pages; ++page) {
            uint8_t sum = 0;
            for (uint32_t i = page * PageSize; answered && i < (page + 1) * PageSize; ++i) {
                answered = sendBytes({&image[i], 1}, false);
                sum = static_cast<uint8_t>(sum + image[i]);
            }
            const uint8_t checksum = static_cast<uint8_t>(-sum);
            answered = answered && sendBytes({&checksum, 1}, false) && receive(1) == "O";
        }
        answered = answered && receive(FlushChunk).empty() && send("R");
        for (uint32_t page = 0; answered && page < pages; ++page)
            answered = isHexOf(receive(2 * PageSize), {&image[page * PageSize], PageSize});
        FT_Close(handle);
        return answered;
    }

private:
    static constexpr uint32_t TimeoutMs = 2000;
    static constexpr uint8_t LatencyTimerMs = 2;
    static constexpr uint32_t FlushChunk = 16;
    static constexpr char Digits[] = "0123456789abcdef";

    static bool isHexOf(std::string_view text, std::span<const uint8_t> bytes)
    {
        // Checked first: a short read fails here, and the indexing below stays inside the text.
        if (text.size() != 2 * bytes.size())
            return false;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (text[2 * i] != Digits[bytes[i] >> 4] || text[2 * i + 1] != Digits[bytes[i] & 0x0F])
                return false;
        return true;
    }

    bool send(std::string_view frame)
    {
        uint32_t written = 0;
        const auto size = static_cast<uint32_t>(frame.size());
        // A partial write counts as a failure, even when the driver reports success.
        return FT_Write(handle, const_cast<char*>(frame.data()), size, &written) == FtOk && written == size;
    }

    // Digit pairs of `bytes`, with their checksum when asked, in one frame.
    bool sendBytes(std::span<const uint8_t> bytes, bool withChecksum)
    {
        // Room for three bytes with a checksum or four without; the longest frame sent here takes
        // six characters.
        char frame[8];
        std::size_t length = 0;
        uint8_t sum = 0;
        for (uint8_t b : bytes) {
            frame[length++] = Digits[b >> 4];
            frame[length++] = Digits[b & 0x0F];
            sum = static_cast<uint8_t>(sum + b);
        }
        if (withChecksum) {
            const auto checksum = static_cast<uint8_t>(-sum);
            frame[length++] = Digits[checksum >> 4];
            frame[length++] = Digits[checksum & 0x0F];
        }
        return send({frame, length});
    }

    // The view points into `buffer` and holds only until the next call. A timeout shows as a
    // shorter text.
    std::string_view receive(uint32_t wanted)
    {
        buffer.resize(wanted);
        uint32_t got = 0;
        // "?" equals none of the expected replies, so a driver error needs no separate check.
        if (FT_Read(handle, buffer.data(), wanted, &got) != FtOk)
            return "?";
        return {buffer.data(), got};
    }

    int index;
    FT_HANDLE handle = nullptr;
    std::string buffer;
};

// The benchmarks' full image: every page holds every byte value, the next page shifted by 7.
inline std::vector<uint8_t> patternImage()
{
    std::vector<uint8_t> image(FullImagePages * PageSize);
    // 31 is odd, so 256 consecutive steps reach every byte value once. Byte 0 is 0 and byte 256 is
    // 7, so neighbouring pages differ.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 31 + i / 256 * 7);
    return image;
}
