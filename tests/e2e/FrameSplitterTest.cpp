// The far end of a pseudo-terminal rebuilds the tool's frames from bytes that
// arrive in pieces of any size, so the emulated boot loader hears the same
// conversation as over the simulated adapter, one write at a time.
#include "platform/sim/BootLoader.h"
#include "tests/e2e/FrameSplitter.h"
#include "tests/support/RowName.h"

#include <cstdio>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

constexpr std::size_t pageSize = 256;
constexpr int pages = 2;

std::string hexByte(unsigned value)
{
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", value & 0xFFu);
    return digits;
}

// Every frame of an upload of two pages, in order, as the tool writes them.
struct Upload {
    Upload()
    {
        frames.push_back("MyBoot");
        frames.push_back(hexByte(pages >> 8) + hexByte(pages) + hexByte(-(pages >> 8) - pages));
        for (std::size_t offset = 0; offset < pages * pageSize; ++offset) {
            image.push_back(static_cast<char>(offset * 37 + offset / pageSize));
            frames.push_back(hexByte(static_cast<unsigned char>(image.back())));
            if ((offset + 1) % pageSize == 0) {
                unsigned sum = 0;
                for (std::size_t i = offset + 1 - pageSize; i <= offset; ++i)
                    sum += static_cast<unsigned char>(image[i]);
                frames.push_back(hexByte(-sum));
            }
        }
        frames.push_back("R");
        for (const std::string& frame : frames)
            stream += frame;
    }

    std::vector<std::string> frames;
    std::string stream;  // the frames run together, as a line carries them
    std::string image;
};

struct ChunkCase {
    const char* given;
    std::size_t chunkSize;
};

class Splitting : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Splitting, GivesTheBootLoaderEveryFrameAsWritten)
{
    const Upload upload;
    FrameSplitter splitter;
    sim::BootLoader bootLoader;
    std::vector<std::string> frames;
    std::string replies;
    for (std::size_t at = 0; at < upload.stream.size(); at += GetParam().chunkSize)
        splitter.take(std::string_view(upload.stream).substr(at, GetParam().chunkSize), [&](std::string_view frame) {
            frames.emplace_back(frame);
            bootLoader.received(frame, replies);
        });

    ASSERT_EQ(frames.size(), upload.frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], upload.frames[i]) << "frame " << i;
    EXPECT_EQ(bootLoader.storedImage(), upload.image);
    EXPECT_TRUE(replies.starts_with("T728K1OOO")) << replies.substr(0, 16);
}

INSTANTIATE_TEST_SUITE_P(Rows, Splitting, ::testing::Values(
    ChunkCase{"byte by byte", 1},
    ChunkCase{"in pairs", 2},
    ChunkCase{"in threes, across every frame edge", 3},
    ChunkCase{"in sevens, the wake-up split", 7},
    ChunkCase{"in pieces larger than a page", 600},
    ChunkCase{"all at once", std::string::npos}), RowName());

TEST(Splitting, PassesStrayInputACharacterAtATimeAndWakesAgainAfterIt)
{
    FrameSplitter splitter;
    std::vector<std::string> frames;
    const auto keep = [&](std::string_view frame) { frames.emplace_back(frame); };
    splitter.take("Mx?MyBo", keep);
    splitter.take("ot0001ff", keep);
    EXPECT_EQ(frames, (std::vector<std::string>{"M", "x", "?", "MyBoot", "0001ff"}));
}

}  // namespace
