// The frames of a complete upload, for comparing with what the adapter took.
#pragma once

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Image = std::vector<uint8_t>;

// Bytes that differ from page to page, so a page sent twice or out of order shows.
inline Image patternImage(std::size_t size)
{
    Image image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i * 31 + i / 256 * 7 + 5);
    return image;
}

inline std::string hexByte(uint8_t b)
{
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", b);
    return digits;
}

// Every frame a complete upload of `image` sends, in order.
inline std::vector<std::string> conversationFor(const Image& image)
{
    const std::size_t pages = image.size() / 256;
    std::vector<std::string> frames{"MyBoot"};
    const uint8_t high = static_cast<uint8_t>(pages >> 8), low = static_cast<uint8_t>(pages);
    frames.push_back(hexByte(high) + hexByte(low) + hexByte(static_cast<uint8_t>(-(high + low))));
    for (std::size_t page = 0; page < pages; ++page) {
        uint8_t sum = 0;
        for (std::size_t i = page * 256; i < (page + 1) * 256; ++i) {
            frames.push_back(hexByte(image[i]));
            sum = static_cast<uint8_t>(sum + image[i]);
        }
        frames.push_back(hexByte(static_cast<uint8_t>(-sum)));
    }
    frames.push_back("R");
    return frames;
}

// Frames of a 1000-byte image: "MyBoot", the page count, 257 per page (256 data
// bytes and the checksum), "R": 774 in all.
constexpr int PageFrames = 257;
constexpr int FramesBeforePage(int page) { return 2 + page * PageFrames; }

// Names the first frame that differs instead of dumping both lists.
inline ::testing::AssertionResult sameFrames(const std::vector<std::string>& sent, const std::vector<std::string>& expected)
{
    for (std::size_t i = 0; i < sent.size() && i < expected.size(); ++i)
        if (sent[i] != expected[i])
            return ::testing::AssertionFailure()
                   << "frame " << i << " was \"" << sent[i] << "\", expected \"" << expected[i] << '"';
    if (sent.size() != expected.size())
        return ::testing::AssertionFailure()
               << sent.size() << " frames sent, expected " << expected.size() << "; first "
               << (sent.size() > expected.size() ? "extra: \"" + sent[expected.size()]
                                                 : "missing: \"" + expected[sent.size()])
               << '"';
    return ::testing::AssertionSuccess();
}
