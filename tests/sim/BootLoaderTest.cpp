/*
 * Plays uploads against the emulated boot loader and compares its replies with a model of the
 * conversation. Sound and faulty uploads run through converse, and each fault row edits a
 * fault-free Transcript to show what its fault changes. Malformed frames are written by hand
 * instead, because they leave converse's fixed sequence, and a new header must then bring the boot
 * loader back. The simulator's state is global, so the fixture resets it before each test and a
 * test attaches its own faults afterwards.
 */
#include "platform/sim/BootLoader.h"
#include "tests/sim/Conversation.h"
#include "tests/sim/Line.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace simtest;

class BootLoaderConversation : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }
};

TEST_F(BootLoaderConversation, StoresTheImageAndReadsItBack)
{
    auto bootLoader = sim::attachBootLoader();
    OpenLine line;
    expectSame(converse(line), faultFree());
    // The transcript shows only what the boot loader sent back, so these two lines ask it directly
    // what it counted and stored.
    EXPECT_EQ(bootLoader->announcedPages(), 3);
    EXPECT_TRUE(sameBytes(bootLoader->storedImage(), imageOf(threePages())));
}

TEST_F(BootLoaderConversation, AnEmptyImageIsAcknowledgedAndReadsBackNothing)
{
    OpenLine line;
    line.write("MyBoot");
    // Takes the six identity characters off the line, or the one-character read below would return
    // their first letter instead of the acknowledgement. The frame of zeros announces no pages, so
    // "R" may follow its O at once.
    line.read(6);
    line.write("000000");
    EXPECT_EQ(line.read(1), "O");
    line.write("R");
    EXPECT_EQ(line.read(kBlockSize), "");
}

// ---- Faults ----------------------------------------------------------------

struct FaultCase {
    const char* what;
    sim::BootLoaderFaults faults;
    std::function<void(Transcript&)> expectedChange;
};

sim::BootLoaderFaults with(const std::function<void(sim::BootLoaderFaults&)>& change)
{
    sim::BootLoaderFaults faults;
    change(faults);
    return faults;
}

// The expected changes follow from the fixed read sizes in converse. With "\r\n" after the
// identity, the page-count read gets "\r", the read after page 0 gets "\n", and those after pages
// 1 and 2 get the O for the count and the O for page 0. The last two O's are left for the flush
// read. With badAckPage set and badAck unset, page 1 gets no reply, so its read adds nothing to
// pageAcks.
const FaultCase kFaultCases[] = {
    {"a wrong identity is answered in lower case",
     with([](auto& f) { f.identity = "t728k1"; }), [](Transcript& t) { t.identity = "t728k1"; }},
    {"a line end after the identity shifts every later reply by two characters",
     with([](auto& f) { f.afterIdentity = "\r\n"; }),
     [](Transcript& t) { t.pageCountAck = "\r"; t.pageAcks = "\nOO"; t.beforeVerify = "OO"; }},
    {"a bad page-count acknowledgement replaces the O",
     with([](auto& f) { f.pageCountAck = 'o'; }), [](Transcript& t) { t.pageCountAck = "o"; }},
    {"a bad acknowledgement of page 1 replaces its O",
     with([](auto& f) { f.badAckPage = 1; f.badAck = 'o'; }), [](Transcript& t) { t.pageAcks = "OoO"; }},
    {"a missing acknowledgement of page 1 leaves its read empty",
     with([](auto& f) { f.badAckPage = 1; }), [](Transcript& t) { t.pageAcks = "OO"; }},
    {"a corrupt read-back alters the byte at its offset",
     with([](auto& f) { f.corruptReadbackAt = 300; }),
     [](Transcript& t) {
         // Offset 300 is byte 44 of page 1, where the image holds 0xff. In the hex text it is
         // characters 600 and 601, so the change arrives in the second 512-character block.
         std::string image = imageOf(threePages());
         image[300] = static_cast<char>(image[300] ^ sim::kCorruptionMask);
         t.readBack = hex(image);
     }},
    {"an upper-case read-back uses upper-case digits",
     with([](auto& f) { f.upperCaseReadback = true; }),
     [](Transcript& t) { t.readBack = hex(imageOf(threePages()), "0123456789ABCDEF"); }},
    {"input pending before the flush follows the last acknowledgement",
     with([](auto& f) { f.pendingBeforeFlush = "stray"; }), [](Transcript& t) { t.beforeVerify = "stray"; }},
    {"a chattering boot loader answers every read that waits for more",
     with([](auto& f) { f.chatter = true; }),
     [](Transcript& t) { t.beforeVerify = t.afterReadBack = std::string(sim::kChatterBurst); }},
    {"a silent boot loader answers nothing",
     with([](auto& f) { f.silent = true; }), [](Transcript& t) { t = Transcript{}; }},
};

class BootLoaderFault : public BootLoaderConversation, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BootLoaderFault, ChangesOnlyWhatItNames)
{
    sim::attachBootLoader(GetParam().faults);
    OpenLine line;
    Transcript expected = faultFree();
    GetParam().expectedChange(expected);
    expectSame(converse(line), expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, BootLoaderFault, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return simtest::caseName(info.param.what); });

TEST_F(BootLoaderConversation, ChatterKeepsTheLineBusyForever)
{
    sim::attachBootLoader(with([](auto& f) { f.chatter = true; }));
    OpenLine line;
    line.write("MyBoot");
    line.read(6);
    // Each read is filled completely, so code that flushes until a read comes back empty would
    // never finish on such a line.
    for (int read = 0; read < 100; ++read)
        ASSERT_EQ(line.read(kFlushRead).size(), kFlushRead) << "read " << read;
}

// ---- Frames that break the conversation ------------------------------------

struct BrokenFrame {
    const char* what;
    std::vector<std::string> frames;  // sent after "MyBoot" and its identity
    std::string replies;              // everything the frames were answered with
    bool silentAfterwards;            // a valid page count is no longer answered
};

const std::vector<std::string> kFirstPage = [] {
    std::vector<std::string> frames{"0001ff"};
    for (char byte : threePages()[0].data)
        frames.push_back(hex(std::string(1, byte)));
    return frames;
}();

std::vector<std::string> firstPageThen(std::string last)
{
    auto frames = kFirstPage;
    frames.push_back(std::move(last));
    return frames;
}

const std::string kRefused(1, sim::kNegativeAck);

// Frames with a wrong checksum get a refusal, malformed or misplaced ones get nothing. A page
// count is valid when its three bytes add up to 0 modulo 256: 00+01+ff gives 0x100, while 00+03+fe
// gives 0x101. The upper-case row keeps a matching sum, 01+FF+00, so that only its digits are
// wrong. Page 0 sums to 0x80 in its low byte and needs "80" to reach 0x100, which makes "81" one
// too many.
const BrokenFrame kBrokenFrames[] = {
    {"a page count with a wrong checksum is refused", {"0003fe"}, kRefused, false},
    {"a page count in upper-case digits breaks the conversation", {"01FF00"}, "", true},
    {"a page count of seven characters breaks the conversation", {"0003fd0"}, "", true},
    {"a verify command before the page count breaks the conversation", {"R"}, "", true},
    {"a page checksum that does not match is refused", firstPageThen("81"), "O" + kRefused, false},
    {"a data frame of one character breaks the conversation", {"0001ff", "0"}, "O", true},
    {"a data frame that is not hex breaks the conversation", {"0001ff", "0g"}, "O", true},
    {"a page-count frame in place of a checksum breaks the conversation", firstPageThen("0001ff"), "O", true},
};

class BrokenConversation : public BootLoaderConversation, public ::testing::WithParamInterface<BrokenFrame> {};

TEST_P(BrokenConversation, IsAnsweredAsTheProtocolSaysUntilTheNextHeader)
{
    const BrokenFrame& broken = GetParam();
    OpenLine line;
    line.write("MyBoot");
    ASSERT_EQ(line.read(6), "T728K1");
    for (const std::string& frame : broken.frames)
        line.write(frame);
    // Asks for 16 characters although the longest expected answer has two, so that a surplus reply
    // shows up here and is off the line before the next frames.
    EXPECT_EQ(line.read(kFlushRead), broken.replies);
    if (broken.silentAfterwards) {
        line.write(kThreePagesFrame);
        EXPECT_EQ(line.read(1), "") << "answered after the conversation broke";
    }
    line.write("MyBoot");
    EXPECT_EQ(line.read(6), "T728K1");
    line.write(kThreePagesFrame);
    EXPECT_EQ(line.read(1), "O");
}

INSTANTIATE_TEST_SUITE_P(Frames, BrokenConversation, ::testing::ValuesIn(kBrokenFrames),
                         [](const auto& info) { return simtest::caseName(info.param.what); });

}  // namespace
