// The emulated boot loader takes one frame per call, as the simulated adapter
// hands it one write at a time. A serial line keeps no write boundaries: the
// bytes of several frames arrive together, or one frame in pieces. This rebuilds
// the tool's frames from the byte stream by their shapes: "MyBoot", the page
// count of six digits right after it, the data bytes and checksums of two
// digits, and the single character "R". Anything else passes a character at a
// time, so the boot loader meets it as it would any stray input.
#pragma once

#include <string>
#include <string_view>

class FrameSplitter {
public:
    // Takes the bytes that arrived; calls `frame` with each frame they complete, in order.
    template <typename Frame>
    void take(std::string_view bytes, Frame&& frame)
    {
        pending += bytes;
        std::string_view unsplit = pending;
        while (const std::size_t length = nextFrameLength(unsplit)) {
            const std::string_view next = unsplit.substr(0, length);
            pageCountNext = next == wakeUp;
            frame(next);
            unsplit.remove_prefix(length);
        }
        pending.erase(0, pending.size() - unsplit.size());
    }

private:
    static constexpr std::string_view wakeUp = "MyBoot";
    static constexpr std::size_t pageCountLength = 6;
    static constexpr std::size_t hexByteLength = 2;

    static bool isDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

    // The length of the frame at the front of `bytes`; 0 while it is incomplete.
    std::size_t nextFrameLength(std::string_view bytes) const
    {
        if (bytes.empty())
            return 0;
        if (bytes.starts_with(wakeUp))
            return wakeUp.size();
        if (wakeUp.starts_with(bytes))
            return 0;
        if (!isDigit(bytes.front()))
            return 1;
        const std::size_t length = pageCountNext ? pageCountLength : hexByteLength;
        return bytes.size() >= length ? length : 0;
    }

    std::string pending;         // the start of a frame still incomplete
    bool pageCountNext = false;  // the last frame woke the boot loader
};
