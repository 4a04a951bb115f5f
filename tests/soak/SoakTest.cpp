// Two hundred uploads in a row through one session and one link, each with a
// fault drawn at random (fixed seed: a failure reproduces by its upload number).
// After each, the reporter and the link show what that fault implies, no handle
// is left behind, and an upload without a fault succeeds whatever came before.
#include "tests/support/SessionFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int Uploads = 200;
constexpr unsigned Seed = 728;
constexpr int Page = 256;
constexpr int MostPages = 3;
constexpr int FramesPerPage = Page + 1;  // the data bytes and the checksum

constexpr auto Red = StatusColour::Red;
constexpr auto Lime = StatusColour::Lime;
using Lines = std::vector<std::string>;

// What the reporter and the link show after an upload.
struct Outcome {
    Lines messageBoxes;
    std::string status;
    StatusColour colour = Red;
    int gauge = 0;
    bool connected = true;
};

Outcome flashed(int pages)
{
    return {{}, "Memory Flashed", Lime, pages * Page};
}

// The failure of the nth write of an upload of `pages` pages (counted from 1).
Outcome failedWrite(int nth, int pages, bool driverError)
{
    Outcome outcome;
    outcome.connected = !driverError;
    const int pageFrame = nth - 3;
    if (nth == 1) {
        outcome.messageBoxes = {" No write 1"};
        outcome.status = "Error No Header";
    } else if (nth == 2) {
        outcome.messageBoxes = {" No write NumPages"};
        outcome.status = "Error No Ack NP";
    } else if (pageFrame < pages * FramesPerPage) {
        outcome.messageBoxes = {" WriteToUsb Error "};
        outcome.status = "BootError3";
        outcome.gauge = pageFrame / FramesPerPage * Page + std::min(pageFrame % FramesPerPage, Page);
    } else {
        outcome.status = "Error On Verify";
    }
    return outcome;
}

// The failure of the nth read: identity, page-count acknowledgement, one per page,
// the flush's empty read, one block per page.
Outcome failedRead(int nth, int pages)
{
    Outcome outcome;
    const int flushRead = pages + 3;
    if (nth == 1) {
        outcome.messageBoxes = {" No Answer 1"};
        outcome.status = "Error No Header";
    } else if (nth == 2) {
        outcome.messageBoxes = {" No Read NumPages"};
        outcome.status = "Error No Ack NP";
    } else if (nth < flushRead) {
        outcome.messageBoxes = {" "};
        outcome.status = "BootError4";
        outcome.gauge = (nth - 2) * Page;
    } else if (nth == flushRead) {
        // The flush ends on a driver error like on an empty read.
        return flashed(pages);
    } else {
        outcome.status = " Status Not OK";
        outcome.gauge = (nth - flushRead - 1) * Page;
    }
    return outcome;
}

// A fault: arms itself for an upload of `pages` pages and says what that upload ends with.
struct Fault {
    const char* name;
    std::function<Outcome(int pages)> arm;
};

class Soak : public UploadSession {
protected:
    int anyOf(int first, int last) { return std::uniform_int_distribution(first, last)(random); }

    // A fresh image of one to three pages and a short tail, in the file; gives its pages.
    int writeRandomImage()
    {
        imageSize = anyOf(Page, MostPages * Page + Page - 1);
        Image image(static_cast<std::size_t>(imageSize));
        for (uint8_t& b : image)
            b = static_cast<uint8_t>(random());
        writeImage(image);
        return imageSize / Page;
    }

    static Outcome bootLoaderWith(const std::function<void(sim::BootLoaderFaults&)>& change, Outcome outcome)
    {
        sim::BootLoaderFaults faults;
        change(faults);
        sim::attachBootLoader(faults);
        return outcome;
    }

    // The nth call of `op` from now on (counted from 1).
    static int fromNow(sim::Op op, int nth) { return static_cast<int>(callsOf(op).size()) + nth; }

    std::vector<Fault> faults();

    std::mt19937 random{Seed};
    int imageSize = 0;
};

std::vector<Fault> Soak::faults()
{
    const Outcome noHeader{{" No Answer 1"}, "Error No Header"};
    const Outcome noCountAck{{" No Read NumPages"}, "Error No Ack NP"};
    return {
        {"wrong identity", [=](int) { return bootLoaderWith([](auto& f) { f.identity = "T728K2"; }, noHeader); }},
        {"silent boot loader", [=](int) { return bootLoaderWith([](auto& f) { f.silent = true; }, noHeader); }},
        {"line end after the identity",
         [=](int) { return bootLoaderWith([](auto& f) { f.afterIdentity = "\r\n"; }, noCountAck); }},
        {"page count acknowledged with o",
         [=](int) { return bootLoaderWith([](auto& f) { f.pageCountAck = 'o'; }, noCountAck); }},
        {"a page not acknowledged",
         [this](int pages) {
             const int page = anyOf(0, pages - 1);
             const char answer = anyOf(0, 1) ? 'o' : 0;
             return bootLoaderWith([&](auto& f) { f.badAckPage = page; f.badAck = answer; },
                                   {{" "}, "BootError4", Red, (page + 1) * Page});
         }},
        {"a read-back byte altered",
         [this](int pages) {
             const int offset = anyOf(0, pages * Page - 1);
             return bootLoaderWith([&](auto& f) { f.corruptReadbackAt = offset; },
                                   {{}, "Error On Verify Comp", Red, offset});
         }},
        {"read-back in upper case",
         [](int pages) { return bootLoaderWith([](auto& f) { f.upperCaseReadback = true; }, flashed(pages)); }},
        {"stray input before the flush",
         [](int pages) { return bootLoaderWith([](auto& f) { f.pendingBeforeFlush = "pending"; }, flashed(pages)); }},
        {"a write fails",
         [this](int pages) {
             const int nth = anyOf(1, 3 + pages * FramesPerPage);
             sim::failCall(sim::Op::Write, fromNow(sim::Op::Write, nth), FtIoError);
             return failedWrite(nth, pages, true);
         }},
        {"a write takes nothing",
         [this](int pages) {
             const int nth = anyOf(1, 3 + pages * FramesPerPage);
             sim::shortWrite(fromNow(sim::Op::Write, nth), 0);
             return failedWrite(nth, pages, false);
         }},
        {"a read fails",
         [this](int pages) {
             const int nth = anyOf(1, 3 + 2 * pages);
             sim::failCall(sim::Op::Read, fromNow(sim::Op::Read, nth), FtIoError);
             return failedRead(nth, pages);
         }},
    };
}

TEST_F(Soak, EveryUploadEndsAsItsFaultImplies)
{
    const std::vector<Fault> table = faults();
    const Fault noFault{"none", [](int pages) { return flashed(pages); }};
    std::set<std::string> tried;
    for (int upload = 1; upload <= Uploads; ++upload) {
        // One upload in three runs without a fault: it must succeed whatever came before.
        const Fault& fault = anyOf(0, 2) == 0 ? noFault : table[static_cast<std::size_t>(anyOf(0, static_cast<int>(table.size()) - 1))];
        SCOPED_TRACE("upload " + std::to_string(upload) + ", fault \"" + fault.name + '"');
        tried.insert(fault.name);
        // After a failure the operator disconnects and connects again: the rest of a reply the
        // failed run did not read stays on the line until the adapter is reset.
        if (reporter.status.text != "Memory Flashed") {
            if (session.Connected)
                session.ConnectDisconnect();
            session.ConnectDisconnect();
        }
        ASSERT_EQ(session.Connected, 1);
        sim::attachBootLoader();
        reporter.messageBoxes.clear();
        reporter.cursor.clear();
        const int pages = writeRandomImage();
        const Outcome expected = fault.arm(pages);

        const UploadOutcome outcome = sendFile();

        ASSERT_EQ(outcome, expected.status == "Memory Flashed" ? UploadOutcome::Flashed : UploadOutcome::Failed);
        ASSERT_EQ(reporter.messageBoxes, expected.messageBoxes);
        ASSERT_EQ(reporter.status, (RecordingReporter::Status{expected.status, expected.colour}));
        ASSERT_EQ(reporter.cursor, (std::vector<bool>{true, false}));
        ASSERT_EQ(reporter.gaugePos, expected.gauge);
        ASSERT_EQ(reporter.gaugeMax, imageSize);
        ASSERT_EQ(session.Connected, expected.connected ? 1 : 0);
        // The sequence never closes the link, whatever failed.
        ASSERT_EQ(sim::openHandleCount(), 1u);
    }
    EXPECT_EQ(tried.size(), table.size() + 1) << "the seed leaves a fault untried";
    session.CloseUsbOnExit();
    EXPECT_EQ(sim::openHandleCount(), 0u);
}

}  // namespace
