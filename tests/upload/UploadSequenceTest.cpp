// The upload sequence from the image file to "Memory Flashed" or its first
// failure, and where a front end's stop ends it.
#include "tests/support/BootLoaderWithHook.h"
#include "tests/support/Fifo.h"
#include "tests/support/RowName.h"
#include "tests/support/SessionFixture.h"

#include <filesystem>
#include <functional>

namespace {

using Lines = std::vector<std::string>;
constexpr auto Red = StatusColour::Red;
constexpr auto Lime = StatusColour::Lime;
// Marks a row whose run gets through the complete conversation. Zero is a real count, for a run
// refused before its first frame, so the marker has to be negative. It is tested for before the
// cast to size_t, where -1 would turn into a huge length.
constexpr int AllFrames = -1;

// What stands at the image's path when the run starts. With anything but Image no frame may go
// out, so the test empties the expected conversation whatever imageSize says.
enum class OnDisk { Image, NoFile, Directory, Fifo };

// One run: first what is set up, then what the operator and the adapter must have seen. The rows
// use designated initialisers, which have to follow the order of declaration, so moving a field
// here can break rows that name it. A member that a row leaves out takes its default, or a zero or
// empty value where none is given.
struct UploadScenario {
    const char* name;
    int imageSize = 1000;
    OnDisk onDisk = OnDisk::Image;
    bool connected = true;
    std::function<void(sim::BootLoaderFaults&)> bootLoader = [](auto&) {};
    std::function<void()> line = [] {};  // faults of the adapter
    Lines messageBoxes = {};
    // Null where a row makes no claim about it; the test then skips the comparison.
    const char* statusUnderBox = nullptr;  // what the link left in the status field while the box was up
    std::string status;
    StatusColour colour;
    int gaugePosition;
    int gaugeMax;                        // 0: none reported, or only 0
    // Cuts the expected conversation to its first frames. 1000 bytes make 3 pages, so the whole is
    // 1 header, 1 page count, 3 * (256 + 1) page frames and 1 "R": 774 frames.
    int framesSent = AllFrames;          // how many frames of the complete conversation went out
    std::string cutFrame = {};           // the part of the next frame that a short write took
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const UploadScenario& row, std::ostream* os)
{
    *os << row.name;
}

class UploadOutcomes : public UploadSession, public ::testing::WithParamInterface<UploadScenario> {
protected:
    // ASSERT_TRUE and GTEST_SKIP return from the function they stand in, here place and not the
    // test, so the test body has to ask IsSkipped afterwards. Both need a function that returns
    // void.
    void place(const UploadScenario& row, const Image& image)
    {
        switch (row.onDisk) {
        case OnDisk::Image: writeImage(image); return;
        case OnDisk::NoFile: return;
        case OnDisk::Directory: ASSERT_TRUE(std::filesystem::create_directory(imagePath())); return;
        case OnDisk::Fifo:
            // Where the folder cannot hold a named pipe the row is skipped rather than failed.
            if (!foldersHoldFifos())
                GTEST_SKIP() << "no named pipe can stand in a folder here";
            ASSERT_TRUE(makeFifo(imagePath()));
            return;
        }
    }
};

// Runs one row from its set-up to its last frame. What the operator sees comes from the recording
// reporter and what was sent from the simulated adapter, so a run that shows the right end after a
// wrong frame still fails.
TEST_P(UploadOutcomes, EndAsTheOperatorIsTold)
{
    const UploadScenario& row = GetParam();
    const Image image = patternImage(static_cast<std::size_t>(row.imageSize));
    place(row, image);
    if (IsSkipped())
        return;
    // A row with connected set to false goes on without a link, and its header write is what has
    // to fail.
    if (row.connected)
        connect();
    // The boot loader's faults are filled in before it is attached, and the adapter's are set
    // after connecting, so the call numbers in the rows refer to the upload's own traffic: write 1
    // is the header, write 2 the page count, read 1 the identity.
    sim::BootLoaderFaults faults;
    row.bootLoader(faults);
    sim::attachBootLoader(faults);
    row.line();

    const UploadOutcome outcome = sendFile();

    // The outcome has no field of its own: "Memory Flashed" stands for Flashed and any other
    // status for Failed. A new success text would have to be entered here as well.
    EXPECT_EQ(outcome, row.status == "Memory Flashed" ? UploadOutcome::Flashed : UploadOutcome::Failed);
    EXPECT_EQ(reporter.messageBoxes, row.messageBoxes);
    if (row.statusUnderBox) {
        // The link's report is replaced by the run's own status before the end, so it is compared
        // as it stood while the box was up. A list of one also demands exactly one box.
        EXPECT_EQ(reporter.textsUnderBoxes, Lines{row.statusUnderBox});
    }
    EXPECT_EQ(reporter.status, (RecordingReporter::Status{row.status, row.colour}));
    EXPECT_EQ(reporter.gaugePos, row.gaugePosition);
    EXPECT_EQ(reporter.gaugeMax, row.gaugeMax);
    // Switched on once and off once, on failing rows too; an early return that left it on would
    // show as a lone true.
    EXPECT_EQ(reporter.cursor, (std::vector<bool>{true, false}));

    std::vector<std::string> expected = conversationFor(image);
    // The conversation is worked out from the image in memory, which exists even when the disk
    // holds no such file, so its frames are dropped here.
    if (row.onDisk != OnDisk::Image)
        expected.clear();
    // Meant to shorten: a count above the conversation's length would make resize pad the list
    // with empty frames.
    if (row.framesSent != AllFrames)
        expected.resize(static_cast<std::size_t>(row.framesSent));
    // The cut piece follows the whole frames, so it is added after the resize. The pattern's first
    // byte is 5, sent as "05"; when one of its two characters is taken, the list reads "MyBoot",
    // "0003fd", "0".
    if (!row.cutFrame.empty())
        expected.push_back(row.cutFrame);
    EXPECT_TRUE(sameFrames(sim::writtenFrames(), expected));
}

// The gauge ends at the bytes in whole pages while its maximum is the file size: 1000 bytes give 3
// * 256 = 768 of 1000, and 200000 give 781 * 256 = 199936. Below 256 bytes there is no page, and
// the conversation is "MyBoot", "000000", "R". 400 pages is 0x190, so that row also needs a high
// byte in the page count, "01906f". GoogleTest takes just letters, digits and underscores in the
// generated names, so a row's name must keep to these and be unique.
INSTANTIATE_TEST_SUITE_P(
    Succeeds, UploadOutcomes,
    ::testing::Values(
        UploadScenario{.name = "ThreePagesOf1000BytesAndTheRestDropped", .status = "Memory Flashed", .colour = Lime,
                       .gaugePosition = 768, .gaugeMax = 1000},
        UploadScenario{.name = "TwoWholePagesFillTheGauge", .imageSize = 512, .status = "Memory Flashed",
                       .colour = Lime, .gaugePosition = 512, .gaugeMax = 512},
        UploadScenario{.name = "NoWholePageStillFlushesAndSendsR", .imageSize = 255, .status = "Memory Flashed",
                       .colour = Lime, .gaugePosition = 0, .gaugeMax = 255},
        UploadScenario{.name = "AnEmptyImageReportsNoGaugeMaximum", .imageSize = 0, .status = "Memory Flashed",
                       .colour = Lime, .gaugePosition = 0, .gaugeMax = 0},
        UploadScenario{.name = "FourHundredPagesAreAllVerified", .imageSize = 400 * 256, .status = "Memory Flashed",
                       .colour = Lime, .gaugePosition = 400 * 256, .gaugeMax = 400 * 256},
        UploadScenario{.name = "AFullBufferOf781PagesIsAllVerified", .imageSize = 200000, .status = "Memory Flashed",
                       .colour = Lime, .gaugePosition = 781 * 256, .gaugeMax = 200000},
        UploadScenario{.name = "UpperCaseReadBackVerifies", .bootLoader = [](auto& f) { f.upperCaseReadback = true; },
                       .status = "Memory Flashed", .colour = Lime, .gaugePosition = 768, .gaugeMax = 1000},
        UploadScenario{.name = "StrayInputBeforeTheFlushIsDiscarded", .bootLoader = [](auto& f) { f.pendingBeforeFlush = "pending"; },
                       .status = "Memory Flashed", .colour = Lime, .gaugePosition = 768, .gaugeMax = 1000},
        // The flush gives up on input that never ends, and the read-back still follows.
        UploadScenario{.name = "ChatterThatWouldHoldTheFlushForeverIsCutOff",
                       .bootLoader = [](auto& f) { f.chatter = true; }, .status = "Memory Flashed", .colour = Lime,
                       .gaugePosition = 768, .gaugeMax = 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// Both halves of the exchange end in the same status; the box and the frame count tell them apart.
// A refused write leaves 0 frames and " No write 1", a missing or wrong answer 1 frame and " No
// Answer 1". The gauge maximum is 1000 even without a device, because the image is loaded before
// the header goes out.
INSTANTIATE_TEST_SUITE_P(
    FailsAtTheHeader, UploadOutcomes,
    ::testing::Values(
        UploadScenario{.name = "NoDeviceConnected", .connected = false, .messageBoxes = {" No write 1"},
                       .statusUnderBox = "Connection Fail", .status = "Error No Header", .colour = Red,
                       .gaugePosition = 0, .gaugeMax = 1000, .framesSent = 0},
        UploadScenario{.name = "HeaderWriteRefused", .line = [] { sim::failCall(sim::Op::Write, 1, FtIoError); },
                       .messageBoxes = {" No write 1"}, .statusUnderBox = "Connection Fail",
                       .status = "Error No Header", .colour = Red, .gaugePosition = 0, .gaugeMax = 1000,
                       .framesSent = 0},
        UploadScenario{.name = "IdentityInLowerCase", .bootLoader = [](auto& f) { f.identity = "t728k1"; },
                       .messageBoxes = {" No Answer 1"}, .statusUnderBox = "Status Ok", .status = "Error No Header",
                       .colour = Red, .gaugePosition = 0, .gaugeMax = 1000, .framesSent = 1},
        UploadScenario{.name = "NoBootLoaderAnswers", .bootLoader = [](auto& f) { f.silent = true; }, .messageBoxes = {" No Answer 1"},
                       .statusUnderBox = "Status Ok", .status = "Error No Header", .colour = Red, .gaugePosition = 0,
                       .gaugeMax = 1000, .framesSent = 1},
        UploadScenario{.name = "IdentityReadRefused", .line = [] { sim::failCall(sim::Op::Read, 1, FtIoError); },
                       .messageBoxes = {" No Answer 1"}, .statusUnderBox = " Status Not OK",
                       .status = "Error No Header", .colour = Red, .gaugePosition = 0, .gaugeMax = 1000,
                       .framesSent = 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The page count is the second write, so 1 frame is out when it is refused and 2 when its
// acknowledgement is wrong. In the line-end row the identity still passes; the extra characters
// behind it spoil the next read, the one for the acknowledgement.
INSTANTIATE_TEST_SUITE_P(
    FailsAtThePageCount, UploadOutcomes,
    ::testing::Values(
        UploadScenario{.name = "LineEndAfterTheIdentity", .bootLoader = [](auto& f) { f.afterIdentity = "\r\n"; },
                       .messageBoxes = {" No Read NumPages"}, .statusUnderBox = "Status Ok",
                       .status = "Error No Ack NP", .colour = Red, .gaugePosition = 0, .gaugeMax = 1000,
                       .framesSent = 2},
        UploadScenario{.name = "PageCountWriteRefused", .line = [] { sim::failCall(sim::Op::Write, 2, FtIoError); },
                       .messageBoxes = {" No write NumPages"}, .statusUnderBox = "Connection Fail",
                       .status = "Error No Ack NP", .colour = Red, .gaugePosition = 0, .gaugeMax = 1000,
                       .framesSent = 1},
        UploadScenario{.name = "PageCountAcknowledgedWithLowerCaseO", .bootLoader = [](auto& f) { f.pageCountAck = 'o'; },
                       .messageBoxes = {" No Read NumPages"}, .statusUnderBox = "Status Ok",
                       .status = "Error No Ack NP", .colour = Red, .gaugePosition = 0, .gaugeMax = 1000,
                       .framesSent = 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Two frames precede page 0 and a page takes 257, so 259 precede page 1. Its byte 10 is the 11th
// write after those, number 270; when that is refused 269 frames are out and the gauge shows 256 +
// 10. The gauge counts data bytes, not checksums: with write 259, page 0's checksum, refused, it
// already stands at 256. A bad acknowledgement comes after the complete page, so the frames end
// where the next page would begin. Read 3 is page 0's acknowledgement, after those for the
// identity and the page count.
INSTANTIATE_TEST_SUITE_P(
    FailsInThePages, UploadOutcomes,
    ::testing::Values(
        UploadScenario{.name = "DataWriteRefusedAtByte10OfPage1",
                       .line = [] { sim::failCall(sim::Op::Write, FramesBeforePage(1) + 11, FtIoError); },
                       .messageBoxes = {" WriteToUsb Error "}, .statusUnderBox = "Connection Fail",
                       .status = "BootError3", .colour = Red, .gaugePosition = 256 + 10, .gaugeMax = 1000,
                       .framesSent = FramesBeforePage(1) + 10},
        UploadScenario{.name = "DataWriteTakesOneOfTwoCharacters",
                       .line = [] { sim::shortWrite(FramesBeforePage(0) + 1, 1); },
                       .messageBoxes = {" WriteToUsb Error "}, .statusUnderBox = "Comm Error", .status = "BootError3",
                       .colour = Red, .gaugePosition = 0, .gaugeMax = 1000, .framesSent = FramesBeforePage(0),
                       .cutFrame = hexByte(patternImage(1)[0]).substr(0, 1)},
        UploadScenario{.name = "AdapterUnpluggedAtPage2",
                       .line = [] { sim::unplugAtWrite(FramesBeforePage(2) + 1); },
                       .messageBoxes = {" WriteToUsb Error "}, .statusUnderBox = "Connection Fail",
                       .status = "BootError3", .colour = Red, .gaugePosition = 512, .gaugeMax = 1000,
                       .framesSent = FramesBeforePage(2)},
        UploadScenario{.name = "ChecksumWriteRefused",
                       .line = [] { sim::failCall(sim::Op::Write, FramesBeforePage(1), FtIoError); },
                       .messageBoxes = {" WriteToUsb Error "}, .statusUnderBox = "Connection Fail",
                       .status = "BootError3", .colour = Red, .gaugePosition = 256, .gaugeMax = 1000,
                       .framesSent = FramesBeforePage(1) - 1},
        UploadScenario{.name = "Page1AcknowledgedWithX", .bootLoader = [](auto& f) { f.badAckPage = 1; f.badAck = 'X'; },
                       .messageBoxes = {" "}, .statusUnderBox = "Status Ok", .status = "BootError4", .colour = Red,
                       .gaugePosition = 512, .gaugeMax = 1000, .framesSent = FramesBeforePage(2)},
        UploadScenario{.name = "Page0NeverAcknowledged", .bootLoader = [](auto& f) { f.badAckPage = 0; f.badAck = 0; },
                       .messageBoxes = {" "}, .statusUnderBox = "Status Ok", .status = "BootError4", .colour = Red,
                       .gaugePosition = 256, .gaugeMax = 1000, .framesSent = FramesBeforePage(1)},
        UploadScenario{.name = "Page0AcknowledgementReadRefused",
                       .line = [] { sim::failCall(sim::Op::Read, 3, FtIoError); }, .messageBoxes = {" "},
                       .statusUnderBox = " Status Not OK", .status = "BootError4", .colour = Red,
                       .gaugePosition = 256, .gaugeMax = 1000, .framesSent = FramesBeforePage(1)}),
    [](const auto& info) { return std::string(info.param.name); });

// The gauge starts again for the verification: it is at 0 when the "R" is refused, although 768
// bytes were sent, and then counts verified bytes. Read 8 is the second block, 2 + 3 + 1 reads
// having come before the first, so 256 bytes are verified when it fails. These failures raise no
// message box. Once the "R" is out the conversation is complete, which is why the last two rows
// keep AllFrames.
INSTANTIATE_TEST_SUITE_P(
    FailsInTheVerification, UploadOutcomes,
    ::testing::Values(
        UploadScenario{.name = "VerifyCommandRefused",
                       .line = [] { sim::failCall(sim::Op::Write, FramesBeforePage(3) + 1, FtIoError); },
                       .status = "Error On Verify", .colour = Red, .gaugePosition = 0, .gaugeMax = 1000,
                       .framesSent = FramesBeforePage(3)},
        // Reads: identity, page-count acknowledgement, 3 page acknowledgements, the
        // flush's one empty read, then the blocks.
        UploadScenario{.name = "SecondReadBackBlockRefusedLeavesTheLinkReport",
                       .line = [] { sim::failCall(sim::Op::Read, 8, FtIoError); }, .status = " Status Not OK",
                       .colour = Red, .gaugePosition = 256, .gaugeMax = 1000},
        UploadScenario{.name = "ReadBackDiffersAtTheFirstByteOfPage1", .bootLoader = [](auto& f) { f.corruptReadbackAt = 256; },
                       .status = "Error On Verify Comp", .colour = Red, .gaugePosition = 256, .gaugeMax = 1000}),
    [](const auto& info) { return std::string(info.param.name); });

// The image is refused before the gauge is given a maximum and before the header, even though the
// device is connected. The oversized row needs framesSent = 0 because its file is a real image, so
// the test does not empty the conversation for it.
INSTANTIATE_TEST_SUITE_P(
    FailsAtTheImageFile, UploadOutcomes,
    ::testing::Values(
        UploadScenario{.name = "NoFile", .onDisk = OnDisk::NoFile, .messageBoxes = {"T728K_01.ccy not found"},
                       .status = "Error No File", .colour = Red, .gaugePosition = 0, .gaugeMax = 0},
        UploadScenario{.name = "ADirectory", .onDisk = OnDisk::Directory, .messageBoxes = {"T728K_01.ccy cannot be read"},
                       .status = "Error Read File", .colour = Red, .gaugePosition = 0, .gaugeMax = 0},
        UploadScenario{.name = "AFifo", .onDisk = OnDisk::Fifo, .messageBoxes = {"T728K_01.ccy cannot be read"},
                       .status = "Error Read File", .colour = Red, .gaugePosition = 0, .gaugeMax = 0},
        UploadScenario{.name = "OneByteMoreThanTheBuffer", .imageSize = 200001,
                       .messageBoxes = {"T728K_01.ccy is larger than 200000 bytes"}, .status = "Error File Size",
                       .colour = Red, .gaugePosition = 0, .gaugeMax = 0, .framesSent = 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadSession, PumpsOnceAtTheStartAfterEveryByteSentEveryPageAndEveryByteVerified)
{
    writeImage(patternImage(1000));
    connect();

    // The pump count below holds for a complete run, so any other outcome ends the test here.
    ASSERT_EQ(sendFile(), UploadOutcome::Flashed);

    // 1000 bytes hold 3 whole pages, 768 data bytes, which makes 1540 pumps. The header, the page
    // count, the checksums and the flush add none.
    EXPECT_EQ(reporter.pumps, 1 + 768 + 3 + 768);
}

// The status field through a whole run: each change once, in the order the operator sees them.
TEST_F(UploadSession, ShowsEachPageAcknowledgedThenTheVerificationThenTheEnd)
{
    writeImage(patternImage(512));
    connect();
    // Drops what connecting reported, so that the list starts with the run's own first change.
    reporter.statusChanges.clear();

    sendFile();

    using S = RecordingReporter::Status;
    // Equal reports in a row count once: the many writes of a page leave a single "Status Ok". The
    // entry returns after each acknowledgement because the next write reports again.
    const std::vector<S> expected = {
        {"Zelkoran PortLink", Lime}, {"Status Ok", Lime},  // the header's write
        {"No Error Detected", Lime}, {"Status Ok", Lime},  // page 0, then page 1's first byte
        {"No Error Detected", Lime},                       // page 1
        {"verify..........", Lime},  {"Status Ok", Lime},  // the flush, then the "R" written
        {"verify..........", Lime},                        // the blocks read back
        {"Memory Flashed", Lime},
    };
    EXPECT_EQ(reporter.statusChanges, expected);
}

// A loader of another front end that hands over more than the read-back area holds.
TEST_F(UploadSession, RefusesAnImageLargerThanTheReadBackAreaFromAnyLoader)
{
    connect();
    // One byte over the limit, the smallest size that must be refused.
    const Image oversized(ImageBufferSize + 1, 0x5A);

    // The loader reports no fault, so the refusal has to come from the sequence's own size check
    // and not from the file reader's.
    const UploadOutcome outcome = session.UploadSequence([&] { return ImageLoad{ImageFileFault::None, oversized}; });

    EXPECT_EQ(outcome, UploadOutcome::Failed);
    EXPECT_EQ(reporter.messageBoxes, Lines{"T728K_01.ccy is larger than 200000 bytes"});
    EXPECT_EQ(reporter.status, (RecordingReporter::Status{"Error File Size", Red}));
    EXPECT_TRUE(sim::writtenFrames().empty());
}

// One way a front end stops a run, and the frames that went out before it.
struct Stop {
    const char* given;
    int imageSize;
    // Called after connecting and just before the file is sent.
    std::function<void(RecordingReporter&)> arrange;
    int framesSent;
    const char* shown;  // the status text the run leaves: the last one before the stop
};

void PrintTo(const Stop& row, std::ostream* os)
{
    *os << row.given;
}

// Stops the run when the boot loader takes the nth write, between two pumps.
std::function<void(RecordingReporter&)> stopAtWrite(int nth)
{
    // The count is copied because the returned function outlives this call; the reporter is held
    // by reference and must outlive the boot loader that is put in place. The write that sets the
    // stop has already been taken and counts: stopping at write 1 leaves 1 frame.
    return [nth](RecordingReporter& reporter) {
        sim::setPeer(std::make_shared<BootLoaderWithHook>(nth, [&reporter] { reporter.stop = true; }));
    };
}

// Pumps are counted from 1, and number 1 comes before any frame. A page takes 257 pumps, so the
// one after page 1's 40th data byte is 1 + 257 + 40 = 298, with 259 + 40 = 299 frames out.
std::function<void(RecordingReporter&)> stopAtPump(int nth)
{
    return [nth](RecordingReporter& reporter) { reporter.stopAtPump = nth; };
}

// A boot loader that works, and stops the run the first time a read waits for
// input that is not on its way: in a run without pages, the flush before "R".
class StopsInTheFlush : public sim::Peer {
public:
    explicit StopsInTheFlush(RecordingReporter& reporter) : reporter(reporter) {}
    void received(std::string_view bytes, std::string& reply) override { bootLoader.received(bytes, reply); }
    // The stop is set before the wait is passed on, and later waits merely set it again. With 255
    // bytes there is no page acknowledgement to wait for, so the run ends with 2 frames out and no
    // "R".
    void idle(std::string& reply) override
    {
        reporter.stop = true;
        bootLoader.idle(reply);
    }

private:
    RecordingReporter& reporter;
    // Built without faults, so that nothing but the stop can end the run.
    sim::BootLoader bootLoader;
};

// Pumps: one at the start, one per data byte and one per page (257 per page), one per byte verified.
const Stop stops[] = {
    {"at the first pump, before the image is loaded", 1000, stopAtPump(1), 0, "Zelkoran PortLink"},
    {"during the header exchange", 1000, stopAtWrite(1), 1, "Status Ok"},
    {"during the page-count exchange", 1000, stopAtWrite(2), 2, "Status Ok"},
    {"at the pump after the 40th data byte of page 1", 1000, stopAtPump(1 + PageFrames + 40),
     FramesBeforePage(1) + 40, "Status Ok"},
    {"at the pump after page 0 is acknowledged", 1000, stopAtPump(1 + PageFrames), FramesBeforePage(1),
     "No Error Detected"},
    {"during the last page's checksum", 1000, stopAtWrite(FramesBeforePage(3)), FramesBeforePage(3),
     "No Error Detected"},
    {"during the flush of a run without pages", 255,
     [](RecordingReporter& r) { sim::setPeer(std::make_shared<StopsInTheFlush>(r)); }, 2, "verify.........."},
    {"at the pump after the first byte verified", 1000, stopAtPump(1 + 3 * PageFrames + 1), AllFrames,
     "verify.........."},
};

class StoppedRun : public UploadSession, public ::testing::WithParamInterface<Stop> {};

TEST_P(StoppedRun, SendsNoFrameAfterTheStopAndAddsNoStatusOfItsOwn)
{
    const Image image = patternImage(static_cast<std::size_t>(GetParam().imageSize));
    writeImage(image);
    connect();
    // Comes after connecting, so that the stop falls in the upload and not in the connection.
    GetParam().arrange(reporter);

    const UploadOutcome outcome = sendFile();

    // A stop has an outcome of its own, so that a front end can tell it from a failure.
    EXPECT_EQ(outcome, UploadOutcome::Stopped);
    std::vector<std::string> expected = conversationFor(image);
    if (GetParam().framesSent != AllFrames)
        expected.resize(static_cast<std::size_t>(GetParam().framesSent));
    EXPECT_TRUE(sameFrames(sim::writtenFrames(), expected));
    // The cursor is restored on this way out too, while the checks below demand that no box, no
    // red status and no disconnection follow from a stop.
    EXPECT_EQ(reporter.cursor, (std::vector<bool>{true, false}));
    EXPECT_TRUE(reporter.messageBoxes.empty());
    EXPECT_EQ(reporter.status.text, GetParam().shown);
    EXPECT_NE(reporter.status.colour, Red);
    EXPECT_EQ(session.Connected, 1);
}

// The texts in the rows hold blanks and commas, which GoogleTest refuses in test names, so the
// names have to come from RowName.
INSTANTIATE_TEST_SUITE_P(Rows, StoppedRun, ::testing::ValuesIn(stops), RowName{});

}  // namespace
