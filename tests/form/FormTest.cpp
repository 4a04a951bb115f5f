// The main window's handlers on the simulated adapter, rendered by a recorder:
// the Connect caption, and what clicks and close requests do during an upload.
#include "form/FrameworkError.h"
#include "form/Mainunit1.h"
#include "platform/sim/BootLoader.h"
#include "platform/sim/SimAdapter.h"
#include "tests/form/RecordingRenderer.h"
#include "tests/support/Conversation.h"
#include "tests/support/DriverCalls.h"
#include "tests/support/RowName.h"
#include "tests/support/ScratchFolder.h"
#include "upload/ImageFile.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace {

using sim::Op;

// The form on the simulated adapter, in a folder of its own that holds the image file.
class FormOnSimulatedAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::reset();
        std::filesystem::current_path(folder.path());
        renderer.closeRequest = [this] { return form.CloseQuery(nullptr); };
    }

    void TearDown() override { std::filesystem::current_path(std::filesystem::temp_directory_path()); }

    void writeImage(const Image& image)
    {
        std::ofstream file(ImageFileName, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        ASSERT_TRUE(file.good());
    }

    void connect()
    {
        form.StaticText2Click(nullptr);
        ASSERT_EQ(form.Connected, 1);
    }

    ScratchFolder folder;
    RecordingRenderer renderer;
    Tmainform form{renderer};
};

// The next toggle's failure to open: the open after those already made.
void failNextOpen()
{
    sim::failCall(Op::Open, static_cast<int>(callsOf(Op::Open).size()) + 1, FtDeviceNotOpened);
}

void failWriteWhileConnected(Tmainform& form)
{
    sim::failCall(Op::Write, static_cast<int>(callsOf(Op::Write).size()) + 1, FtIoError);
    form.TxCount = 1;
    form.WriteToUsb();
}

void toggle(Tmainform& form)
{
    form.StaticText2Click(nullptr);
}

// What the toggle offers after a click: the caption changes only when the link does.
struct Toggle {
    const char* given;
    std::function<void(Tmainform&)> before;
    std::function<void()> faults;
    std::string_view caption;
};

void PrintTo(const Toggle& row, std::ostream* out)
{
    *out << row.given;
}

const Toggle Toggles[] = {
    {"the listing fails", [](Tmainform&) {}, [] { sim::failCall(Op::ListDevices, 1, FtIoError); }, ConnectCaption},
    {"the open fails", [](Tmainform&) {}, failNextOpen, ConnectCaption},
    {"the connection succeeds", [](Tmainform&) {}, [] {}, DisconnectCaption},
    {"the link was connected", toggle, [] {}, ConnectCaption},
    {"a write error left the link open and the open fails",
     [](Tmainform& form) {
         toggle(form);
         failWriteWhileConnected(form);
     },
     failNextOpen, DisconnectCaption},
};

class ToggleCaption : public FormOnSimulatedAdapter, public ::testing::WithParamInterface<Toggle> {};

TEST_P(ToggleCaption, OffersWhatTheNextClickDoes)
{
    GetParam().before(form);
    GetParam().faults();

    toggle(form);

    EXPECT_EQ(renderer.caption, GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(When, ToggleCaption, ::testing::ValuesIn(Toggles), RowName());

constexpr int AllFrames = -1;

// The pumps of a 1000-byte image's run: one at the start, one after each data
// byte written and each acknowledged page, one after each byte verified.
constexpr int PumpAfterDataByte(int page, int byte)
{
    return 1 + page * (static_cast<int>(PageSize) + 1) + byte;
}
constexpr int FirstVerifyPump = PumpAfterDataByte(3, 1);

constexpr int PageStreamPump = PumpAfterDataByte(1, 40);   // after the 40th data byte of page 1
constexpr int PageStreamWrite = FramesBeforePage(1) + 40;  // that byte's frame
constexpr int PageStreamByte = 256 + 40;

// An event the run's pump delivers, as a window hands it to the form.
struct MidRunEvent {
    const char* given;
    int atPump;
    std::function<void(Tmainform&)> event;
    bool windowCloses;
    int framesSent;     // of the complete conversation of a 1000-byte image
    int gaugePosition;  // bytes sent, or verified, when the run ended
};

void PrintTo(const MidRunEvent& row, std::ostream* os)
{
    *os << row.given;
}

// The window's close box asks the form; the window stays open when it says no.
void closeRequest(Tmainform& form)
{
    form.CloseQuery(nullptr);
}

const MidRunEvent MidRunEvents[] = {
    {"a Send File click is ignored", PageStreamPump, [](Tmainform& f) { f.StaticText1Click(nullptr); }, false, AllFrames,
     768},
    {"a Connect click is ignored", PageStreamPump, [](Tmainform& f) { f.StaticText2Click(nullptr); }, false, AllFrames,
     768},
    // No frame follows the pump that delivered the request.
    {"an Exit click stops the run then closes", PageStreamPump, [](Tmainform& f) { f.StaticText5Click(nullptr); }, true,
     PageStreamWrite, PageStreamByte},
    {"a close request stops the run then closes", PageStreamPump, closeRequest, true, PageStreamWrite, PageStreamByte},
    {"a close request at the first pump sends nothing", 1, closeRequest, true, 0, 0},
    {"a close request after the first byte verified", FirstVerifyPump, closeRequest, true, AllFrames, 1},
};

class EventsDuringARun : public FormOnSimulatedAdapter, public ::testing::WithParamInterface<MidRunEvent> {};

TEST_P(EventsDuringARun, NeverInterleaveWithTheRunNorReleaseTheLinkUnderIt)
{
    const MidRunEvent& row = GetParam();
    const Image image = patternImage(1000);
    writeImage(image);
    connect();
    sim::attachBootLoader();
    renderer.eventAtPump = row.atPump;
    renderer.event = [&] { row.event(form); };

    form.StaticText1Click(nullptr);

    std::vector<std::string> expected = conversationFor(image);
    if (row.framesSent != AllFrames)
        expected.resize(static_cast<std::size_t>(row.framesSent));
    EXPECT_TRUE(sameFrames(sim::writtenFrames(), expected));
    EXPECT_EQ(form.CGauge1.Progress(), row.gaugePosition);
    EXPECT_EQ(renderer.gaugePos, row.gaugePosition);
    EXPECT_FALSE(renderer.cursor.back()) << "the hourglass is left";
    EXPECT_EQ(renderer.windowClosed, row.windowCloses);
    if (row.windowCloses) {
        EXPECT_EQ(form.Connected, 0);
        EXPECT_EQ(callsOf(Op::Close).size(), 1u);
        EXPECT_EQ(sim::openHandleCount(), 0u);
    } else {
        EXPECT_EQ(renderer.status.text, "Memory Flashed");
        EXPECT_EQ(callsOf(Op::Close).size(), 0u);
        EXPECT_EQ(form.Connected, 1);
        EXPECT_EQ(renderer.caption, DisconnectCaption);
    }
}

INSTANTIATE_TEST_SUITE_P(When, EventsDuringARun, ::testing::ValuesIn(MidRunEvents), RowName());

TEST_F(FormOnSimulatedAdapter, ShowsTheGaugeAsItsRulesLeaveIt)
{
    writeImage({});
    connect();
    sim::attachBootLoader();

    form.StaticText1Click(nullptr);

    // An empty image's maximum of 0 is ignored: the start maximum stays.
    EXPECT_EQ(renderer.status.text, "Memory Flashed");
    EXPECT_EQ(form.CGauge1.MaxValue(), 227);
    EXPECT_EQ(renderer.gaugeMax, 227);
}

TEST_F(FormOnSimulatedAdapter, ShowsAnExceptionThatEscapesAHandlerAndTakesTheNextClick)
{
    writeImage(patternImage(1000));
    connect();
    sim::attachBootLoader();
    int raises = 1;
    renderer.atHourglass = [&raises] {
        if (raises-- > 0)
            throw RangeError("Value must be between 1 and 2147483647");
    };

    form.Dispatch(&Tmainform::StaticText1Click, nullptr);

    EXPECT_EQ(renderer.exceptionBoxes, std::vector<std::string>{"Value must be between 1 and 2147483647."});
    EXPECT_TRUE(sim::writtenFrames().empty());

    // The abandoned run is over: the next click starts one.
    form.Dispatch(&Tmainform::StaticText1Click, nullptr);

    EXPECT_EQ(renderer.status.text, "Memory Flashed");
    EXPECT_EQ(renderer.exceptionBoxes.size(), 1u);
}

}  // namespace
