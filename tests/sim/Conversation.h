// One upload of a three-page image as the tool converses with the emulated boot
// loader, through the driver functions: what it reads at each step and what it writes.
#pragma once

#include "tests/sim/Line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace simtest {

inline constexpr std::size_t kPageSize = 256;
inline constexpr uint32_t kBlockSize = 2 * kPageSize;
inline constexpr uint32_t kFlushRead = 16;

inline std::string hex(std::string_view bytes, const char* digits = "0123456789abcdef")
{
    std::string text;
    for (char b : bytes) {
        text += digits[static_cast<uint8_t>(b) >> 4];
        text += digits[static_cast<uint8_t>(b) & 0x0F];
    }
    return text;
}

// Three pages with known checksums: 0x00..0xFF (0x80), all 0xFF (0x00), 0x12 0x34 then zeros (0xBA).
struct Page {
    std::string data;
    std::string checksum;
};

inline const std::vector<Page>& threePages()
{
    static const std::vector<Page> pages = [] {
        std::string ascending;
        for (int i = 0; i < 256; ++i)
            ascending += static_cast<char>(i);
        std::string leading = std::string("\x12\x34") + std::string(254, '\0');
        return std::vector<Page>{{ascending, "80"}, {std::string(256, '\xff'), "00"}, {leading, "ba"}};
    }();
    return pages;
}
inline constexpr std::string_view kThreePagesFrame = "0003fd";

inline std::string imageOf(const std::vector<Page>& pages)
{
    std::string image;
    for (const Page& page : pages)
        image += page.data;
    return image;
}

// What the tool reads at each step of one upload of the three pages.
struct Transcript {
    std::string identity;        // 6 characters after "MyBoot"
    std::string pageCountAck;    // 1 character after the page count
    std::string pageAcks;        // 1 character after each page
    std::string beforeVerify;    // one flush read before "R"
    std::string readBack;        // three blocks of 512 after "R"
    std::string afterReadBack;   // one more read once it is over
};

// The frames of one upload of the three pages, in the order `converse` writes them.
inline std::vector<std::string> threePageFrames()
{
    std::vector<std::string> frames{"MyBoot", std::string(kThreePagesFrame)};
    for (const Page& page : threePages()) {
        for (char byte : page.data)
            frames.push_back(hex(std::string(1, byte)));
        frames.push_back(page.checksum);
    }
    frames.push_back("R");
    return frames;
}

inline Transcript converse(OpenLine& line)
{
    Transcript t;
    line.write("MyBoot");
    t.identity = line.read(6);
    line.write(kThreePagesFrame);
    t.pageCountAck = line.read(1);
    for (const Page& page : threePages()) {
        for (char byte : page.data)
            line.write(hex(std::string(1, byte)));
        line.write(page.checksum);
        t.pageAcks += line.read(1);
    }
    t.beforeVerify = line.read(kFlushRead);
    line.write("R");
    for (std::size_t page = 0; page < threePages().size(); ++page)
        t.readBack += line.read(kBlockSize);
    t.afterReadBack = line.read(kFlushRead);
    return t;
}

inline Transcript faultFree()
{
    return {"T728K1", "O", "OOO", "", hex(imageOf(threePages())), ""};
}

inline void expectSame(const Transcript& actual, const Transcript& expected)
{
    EXPECT_EQ(actual.identity, expected.identity);
    EXPECT_EQ(actual.pageCountAck, expected.pageCountAck);
    EXPECT_EQ(actual.pageAcks, expected.pageAcks);
    EXPECT_EQ(actual.beforeVerify, expected.beforeVerify);
    EXPECT_TRUE(sameBytes(actual.readBack, expected.readBack)) << "read-back";
    EXPECT_EQ(actual.afterReadBack, expected.afterReadBack);
}

}  // namespace simtest
