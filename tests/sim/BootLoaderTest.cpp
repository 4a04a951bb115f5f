#include "platform/sim/BootLoader.h"
#include "tests/sim/Line.h"

#include <gtest/gtest.h>

namespace {

using simtest::OpenLine;

std::string hexByte(uint8_t byte)
{
    constexpr char digits[] = "0123456789abcdef";
    return {digits[byte >> 4], digits[byte & 0x0F]};
}

std::string hex(std::string_view bytes)
{
    std::string text;
    for (char b : bytes)
        text += hexByte(static_cast<uint8_t>(b));
    return text;
}

uint8_t checksum(std::string_view bytes)
{
    uint8_t sum = 0;
    for (char b : bytes)
        sum += static_cast<uint8_t>(b);
    return static_cast<uint8_t>(-sum);
}

std::string pageCountFrame(int pages)
{
    const std::string bytes{static_cast<char>(pages >> 8), static_cast<char>(pages & 0xFF)};
    return hex(bytes) + hexByte(checksum(bytes));
}

std::string imageOf(int pages)
{
    std::string image;
    for (int i = 0; i < pages * 256; ++i)
        image += static_cast<char>(i * 7 + i / 256);
    return image;
}

class BootLoaderConversation : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }

    // Sends every page of `image` as the tool does; returns the acknowledgements.
    std::string sendPages(OpenLine& line, std::string_view image)
    {
        std::string acks;
        for (std::size_t page = 0; page < image.size(); page += 256) {
            const auto data = image.substr(page, 256);
            for (char byte : data)
                line.write(hexByte(static_cast<uint8_t>(byte)));
            line.write(hexByte(checksum(data)));
            acks += line.read(1);
        }
        return acks;
    }
};

TEST_F(BootLoaderConversation, StoresASmallImageAndReadsItBack)
{
    OpenLine line;
    const std::string image = imageOf(3);
    line.write("MyBoot");
    EXPECT_EQ(line.read(6), "T728K1");
    line.write(pageCountFrame(3));
    EXPECT_EQ(line.read(1), "O");
    EXPECT_EQ(sendPages(line, image), "OOO");
    line.write("R");
    std::string readBack;
    for (int page = 0; page < 3; ++page)
        readBack += line.read(512);
    EXPECT_EQ(readBack, hex(image));
    EXPECT_EQ(line.read(1), "");
}

}  // namespace
