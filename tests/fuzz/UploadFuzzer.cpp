// Runs the upload sequence of a session against a boot loader whose every
// answer, and the adapter's every fault, come from the fuzzer's input, with an
// image file of the fuzzer's choice. Aborts when the run does not end, sends
// anything but a prefix of the conversation, ends a failure in anything but
// red, or reports "Memory Flashed" for an image that was not read back equal.
//
// A longer run by hand, after scripts/test built build-fuzz (new inputs go to the first folder):
//   mkdir -p /tmp/upload-corpus
//   build-fuzz/tests/fuzz/upload_fuzzer -timeout=30 -max_total_time=3600 /tmp/upload-corpus tests/fuzz/corpus
// A failing input is written to ./crash-*; once its bug is fixed it joins tests/fuzz/corpus/,
// which every build replays as the test upload_fuzz_corpus.
#include "platform/driver/DriverLibrary.h"
#include "platform/sim/BootLoader.h"
#include "platform/sim/SimAdapter.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/ScratchFolder.h"
#include "upload/ImageFile.h"
#include "upload/Session.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using Image = std::vector<uint8_t>;

constexpr std::size_t Page = 256;
constexpr std::size_t ImageLimit = 200000;
constexpr std::size_t FramesPerPage = Page + 1;  // the data bytes and the checksum
constexpr int64_t LineTimeoutMs = 2000;
// Reads a flush may take while a device keeps talking: 16 KiB in 16-byte reads, and the empty one.
constexpr std::size_t FlushReadAllowance = 16 * 1024 / 16 + 1;
constexpr std::size_t LongestStrayAnswer = 600;  // beyond a read-back block
constexpr std::size_t LongestIdleBurst = 32;
constexpr int MostInjectedFaults = 3;
constexpr uint32_t LongestShortWrite = 5;

[[noreturn]] void violated(const std::string& what)
{
    std::fprintf(stderr, "upload_fuzzer: %s\n", what.c_str());
    std::abort();
}

std::string hexByte(uint8_t b)
{
    constexpr char digits[] = "0123456789abcdef";
    return {digits[b >> 4], digits[b & 0x0F]};
}

// The boot loader's read-back rule: either case, and any other character counts 20.
uint8_t readBackNibble(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    return 20;
}

// The frames a complete upload of `image` sends, one at a time: nothing past the "R".
class Conversation {
public:
    explicit Conversation(const Image& image) : image(image), pages(image.size() / Page) {}

    std::size_t length() const { return 2 + pages * FramesPerPage + 1; }

    std::optional<std::string> frame(std::size_t index) const
    {
        if (index == 0)
            return "MyBoot";
        if (index == 1) {
            const auto high = static_cast<uint8_t>(pages >> 8), low = static_cast<uint8_t>(pages);
            return hexByte(high) + hexByte(low) + hexByte(static_cast<uint8_t>(-(high + low)));
        }
        const std::size_t pageFrame = index - 2;
        if (pageFrame == pages * FramesPerPage)
            return "R";
        if (pageFrame > pages * FramesPerPage)
            return std::nullopt;
        const std::size_t page = pageFrame / FramesPerPage, byte = pageFrame % FramesPerPage;
        if (byte < Page)
            return hexByte(image[page * Page + byte]);
        uint8_t sum = 0;
        for (std::size_t i = 0; i < Page; ++i)
            sum = static_cast<uint8_t>(sum + image[page * Page + i]);
        return hexByte(static_cast<uint8_t>(-sum));
    }

private:
    const Image& image;
    std::size_t pages;
};

// Every frame sent equals the conversation's frame at its place; the last one may
// be cut short by a short write, after which nothing more may follow.
void checkPrefix(const std::vector<std::string>& sent, const Conversation& conversation)
{
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const std::optional<std::string> expected = conversation.frame(i);
        if (!expected)
            violated("frame " + std::to_string(i) + " \"" + sent[i] + "\" sent after the end of the conversation");
        const bool last = i + 1 == sent.size();
        if (sent[i] != *expected && !(last && expected->starts_with(sent[i])))
            violated("frame " + std::to_string(i) + " was \"" + sent[i] + "\", expected \"" + *expected + '"');
    }
}

// A working boot loader behind a mangler: each answer it would give goes out as
// the input says: as is, not at all, cut, followed by more, replaced, with one
// character changed, or in upper case. Everything put on the line is kept in order.
class HostileBootLoader : public sim::Peer {
public:
    HostileBootLoader(FuzzedDataProvider& input, std::size_t callBudget)
        : input(input), callBudget(callBudget), timeBudgetMs(static_cast<int64_t>(callBudget) * LineTimeoutMs)
    {
    }

    void received(std::string_view frame, std::string& reply) override
    {
        checkBudget();
        std::string answer;
        honest.received(frame, answer);
        send(mangled(std::move(answer)), reply);
    }

    void idle(std::string& reply) override
    {
        checkBudget();
        if (input.ConsumeIntegralInRange(0, 7) == 7)
            send(input.ConsumeRandomLengthString(LongestIdleBurst), reply);
    }

    // Every character sent, in the order the line delivers them.
    const std::string& sent() const { return line; }

private:
    enum class Mangling { AsIs, Nothing, Cut, MoreAfter, Replaced, OneChanged, UpperCase, kMaxValue = UpperCase };

    std::string mangled(std::string answer)
    {
        switch (input.ConsumeEnum<Mangling>()) {
        case Mangling::AsIs: break;
        case Mangling::Nothing: return {};
        case Mangling::Cut: answer.resize(input.ConsumeIntegralInRange<std::size_t>(0, answer.size())); break;
        case Mangling::MoreAfter: answer += input.ConsumeRandomLengthString(LongestStrayAnswer); break;
        case Mangling::Replaced: return input.ConsumeRandomLengthString(LongestStrayAnswer);
        case Mangling::OneChanged:
            if (!answer.empty())
                answer[input.ConsumeIntegralInRange<std::size_t>(0, answer.size() - 1)] = input.ConsumeIntegral<char>();
            break;
        case Mangling::UpperCase:
            for (char& c : answer)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            break;
        }
        return answer;
    }

    void send(const std::string& bytes, std::string& reply)
    {
        reply += bytes;
        line += bytes;
    }

    // Every driver call takes one time-out at the most, and a run makes no more calls
    // than a complete conversation and a long flush.
    void checkBudget() const
    {
        if (sim::calls().size() > callBudget)
            violated("the run does not end: more than " + std::to_string(callBudget) + " driver calls");
        if (sim::nowMs() > timeBudgetMs)
            violated("the run does not end: " + std::to_string(sim::nowMs()) + " ms on the line");
    }

    FuzzedDataProvider& input;
    sim::BootLoader honest;
    std::string line;
    std::size_t callBudget;
    int64_t timeBudgetMs;
};

// The read-back blocks the tool took: the characters its 512-character reads after
// the "R" consumed from the line.
std::vector<std::string> readBackBlocks(const std::string& line)
{
    const std::vector<std::string> frames = sim::writtenFrames();
    std::vector<std::string> blocks;
    std::size_t consumed = 0, writes = 0;
    bool verifying = false;
    for (const sim::Call& call : sim::calls()) {
        if (call.op == sim::Op::Write && call.transferred > 0)
            verifying = frames[writes++] == "R";
        if (call.op != sim::Op::Read || call.status != FtOk)
            continue;
        if (verifying && call.args.at(0) == 2 * Page)
            blocks.push_back(line.substr(consumed, call.transferred));
        consumed += call.transferred;
    }
    return blocks;
}

void checkReadBackEqual(const Image& image, const std::vector<std::string>& blocks)
{
    const std::size_t pages = image.size() / Page;
    if (blocks.size() != pages)
        violated("\"Memory Flashed\" after " + std::to_string(blocks.size()) + " read-back blocks of " +
                 std::to_string(pages) + " pages");
    for (std::size_t page = 0; page < pages; ++page) {
        if (blocks[page].size() != 2 * Page)
            violated("\"Memory Flashed\" after a short read-back block " + std::to_string(page));
        for (std::size_t i = 0; i < Page; ++i) {
            const auto byte = static_cast<uint8_t>(16 * readBackNibble(blocks[page][2 * i]) +
                                                   readBackNibble(blocks[page][2 * i + 1]));
            if (byte != image[page * Page + i])
                violated("\"Memory Flashed\" though byte " + std::to_string(page * Page + i) + " read back as " +
                         hexByte(byte) + ", sent as " + hexByte(image[page * Page + i]));
        }
    }
}

// Mostly no page or one and a tail; rarely a few pages, any size the buffer
// holds (slow: every page goes out and comes back), or one beyond it.
Image imageOf(FuzzedDataProvider& input)
{
    std::size_t size = 0;
    switch (input.ConsumeIntegralInRange(0, 127)) {
    case 127: size = ImageLimit + input.ConsumeIntegralInRange<std::size_t>(1, Page); break;
    case 126: size = input.ConsumeIntegralInRange<std::size_t>(0, ImageLimit); break;
    case 125:
    case 124: size = input.ConsumeIntegralInRange<std::size_t>(0, 4 * Page); break;
    default: size = input.ConsumeIntegralInRange<std::size_t>(0, 2 * Page - 1); break;
    }
    const auto step = input.ConsumeIntegral<uint8_t>(), start = input.ConsumeIntegral<uint8_t>();
    Image image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(start + i * step + i / Page);
    return image;
}

void writeImageFile(const std::string& path, const Image& image)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size())))
        violated("cannot write the image file");
}

// Driver calls that fail, and writes that take fewer bytes than offered, somewhere in the run.
void injectAdapterFaults(FuzzedDataProvider& input, std::size_t pages)
{
    const int writes = static_cast<int>(3 + pages * FramesPerPage);
    const int reads = static_cast<int>(3 + 2 * pages);
    for (int n = input.ConsumeIntegralInRange(0, MostInjectedFaults); n > 0; --n) {
        const auto status = input.ConsumeIntegralInRange<FT_STATUS>(FtInvalidHandle, FtNotSupported);
        switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0: sim::failCall(sim::Op::Write, input.ConsumeIntegralInRange(1, writes), status); break;
        case 1: sim::failCall(sim::Op::Read, input.ConsumeIntegralInRange(1, reads), status); break;
        default:
            sim::shortWrite(input.ConsumeIntegralInRange(1, writes), input.ConsumeIntegralInRange<uint32_t>(0, LongestShortWrite));
        }
    }
}

// The image file's folder and buffer for all runs; each run has a session and
// a reporter of its own, as a fresh process would.
struct Harness {
    ScratchFolder folder;
    std::string imagePath = (folder.path() / ImageFileName).string();
    std::array<uint8_t, ImageBufferSize> imageFile{};
};

Harness* harness;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!installDriver("upload_fuzzer"))
        std::exit(1);
    static Harness instance;
    harness = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    sim::reset();

    const Image image = imageOf(input);
    const bool fileThere = input.ConsumeIntegralInRange(0, 15) != 0;
    const bool connect = input.ConsumeIntegralInRange(0, 15) != 0;
    if (fileThere)
        writeImageFile(harness->imagePath, image);
    else
        std::filesystem::remove(harness->imagePath);
    const std::size_t pages = image.size() <= ImageLimit ? image.size() / Page : 0;

    RecordingReporter reporter;
    Session session(reporter);
    if (connect)
        session.ConnectDisconnect();
    const Conversation conversation(image);
    const auto bootLoader = std::make_shared<HostileBootLoader>(input, sim::calls().size() + conversation.length() +
                                                                           2 * pages + 2 + FlushReadAllowance);
    sim::setPeer(bootLoader);
    injectAdapterFaults(input, pages);

    const UploadOutcome outcome =
        session.UploadSequence([] { return loadImageFile(harness->imagePath, harness->imageFile); });

    const std::vector<std::string> sent = sim::writtenFrames();
    if (image.size() > ImageLimit || !fileThere) {
        if (!sent.empty())
            violated("frames sent without an image that fits");
    } else {
        checkPrefix(sent, conversation);
    }
    if (reporter.cursor != std::vector<bool>{true, false})
        violated("the run did not show the hourglass once and end with the default cursor");
    const bool flashed = reporter.status.text == "Memory Flashed";
    if (outcome != (flashed ? UploadOutcome::Flashed : UploadOutcome::Failed))
        violated("the outcome does not match the status \"" + reporter.status.text + '"');
    if (flashed) {
        if (reporter.status.colour != StatusColour::Lime)
            violated("\"Memory Flashed\" not in lime");
        if (!reporter.messageBoxes.empty())
            violated("\"Memory Flashed\" after the message box \"" + reporter.messageBoxes.front() + '"');
        if (sent.size() != conversation.length())
            violated("\"Memory Flashed\" after " + std::to_string(sent.size()) + " of " +
                     std::to_string(conversation.length()) + " frames");
        checkReadBackEqual(image, readBackBlocks(bootLoader->sent()));
    } else if (reporter.status.colour != StatusColour::Red) {
        violated("the failure \"" + reporter.status.text + "\" is not red");
    }

    session.CloseUsbOnExit();
    if (sim::openHandleCount() != 0)
        violated("the released session left " + std::to_string(sim::openHandleCount()) + " handles open");
    return 0;
}
