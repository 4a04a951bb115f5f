// The boot loader's worked examples: page-count frames and page checksums as
// they go out in a whole upload, and read-back pairs that are not plain digits.
#include "tests/support/SessionFixture.h"

namespace {

struct WorkedExample {
    const char* name;
    Image image;
    std::string pageCountFrame;
    std::string firstPageChecksum;  // empty when no page is sent
};

Image firstPageThen(Image firstPage, std::size_t size)
{
    Image image = patternImage(size);
    std::copy(firstPage.begin(), firstPage.end(), image.begin());
    return image;
}

Image countingPages(std::size_t size)
{
    Image image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i);
    return image;
}

void PrintTo(const WorkedExample& row, std::ostream* os)
{
    *os << row.name;
}

class WorkedExamples : public UploadSession, public ::testing::WithParamInterface<WorkedExample> {};

TEST_P(WorkedExamples, GoOutAsTheBootLoaderExpects)
{
    const WorkedExample& row = GetParam();
    connect();
    writeImage(row.image);

    sendFile();

    const std::vector<std::string> frames = sim::writtenFrames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[1], row.pageCountFrame);
    if (!row.firstPageChecksum.empty()) {
        ASSERT_GT(frames.size(), 2u + 256u);
        EXPECT_EQ(frames[2 + 256], row.firstPageChecksum);
    }
    EXPECT_TRUE(sameFrames(frames, conversationFor(row.image)));
    EXPECT_EQ(reporter.status.text, "Memory Flashed");
    EXPECT_TRUE(reporter.messageBoxes.empty()) << reporter.messageBoxes.front();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WorkedExamples,
    ::testing::Values(
        // An image with no whole page announces 000000.
        WorkedExample{"NoPage", Image(100, 0x5A), "000000", ""},
        // 3 pages announce 0003fd; a first page of 12 34 and zeros has the checksum ba.
        WorkedExample{"ThreePages", firstPageThen([] { Image p(256, 0); p[0] = 0x12; p[1] = 0x34; return p; }(), 1000),
                      "0003fd", "ba"},
        // 511 pages announce 01ff00 (the sum wraps to 0); a page of ff has the checksum 00.
        WorkedExample{"FiveHundredElevenPages", Image(std::size_t{511} * 256, 0xFF), "01ff00", "00"},
        // 781 pages announce 030df0; a page 00, 01, ..., ff has the checksum 80.
        WorkedExample{"SevenHundredEightyOnePages", countingPages(200000), "030df0", "80"}),
    [](const auto& info) { return std::string(info.param.name); });

// A boot loader that reads back a page with its first pair replaced.
std::vector<std::string> repliesReadingBack(const Image& page, const std::string& firstPair)
{
    std::vector<std::string> replies{"T728K1", "O"};
    replies.resize(replies.size() + 256);  // the data bytes are not answered
    replies.push_back("O");
    std::string block = firstPair;
    for (std::size_t i = 1; i < page.size(); ++i)
        block += hexByte(page[i]);
    replies.push_back(block);
    return replies;
}

TEST_F(UploadSession, AReadBackPairWithANonDigitDecodesToItsEightBitValue)
{
    Image page = patternImage(256);
    page[0] = 0x40;  // what "g0" decodes to: 20 * 16, wrapped
    connect();
    writeImage(page);
    sim::setPeer(std::make_shared<sim::ScriptedPeer>(repliesReadingBack(page, "g0")));

    sendFile();

    EXPECT_EQ(reporter.status.text, "Memory Flashed");
    EXPECT_EQ(reporter.gaugePos, 256);
}

}  // namespace
