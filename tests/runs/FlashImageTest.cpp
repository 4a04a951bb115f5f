// The one image every run sends: its whole pages and its digest.
#include "runs/FlashImage.h"
#include "tests/support/ScratchFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string_view>

namespace {

std::span<const uint8_t> bytesOf(std::string_view text)
{
    // The span points into the text itself and copies nothing, so the text must outlive it; the
    // literals used here do.
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(ImageDigest, IsTheSha256InLowerCaseHexadecimal)
{
    EXPECT_EQ(sha256Hex(bytesOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(LoadedImage, CountsWholePagesAndDigestsTheWholeFile)
{
    const ScratchFolder scratch;
    const std::string path = (scratch.path() / "fw.ccy").string();
    // The unnamed stream is closed at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(path, std::ios::binary) << std::string(1000, 'a');
    // Static, so that the buffer does not take its room from the stack.
    static uint8_t buffer[ImageBufferSize];

    const auto loaded = loadFlashImage(path, buffer);

    // The variant holds either the image or the problem's text; the text is printed when the load
    // fails.
    ASSERT_TRUE(std::holds_alternative<FlashImage>(loaded)) << std::get<std::string>(loaded);
    const FlashImage& image = std::get<FlashImage>(loaded);
    EXPECT_EQ(image.path, path);
    EXPECT_EQ(image.bytes.size(), 1000u);
    EXPECT_EQ(image.pages, 3) << "the short last part is no page";
    EXPECT_EQ(image.sha256, "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

TEST(LoadedImage, NamesTheFileInTheWindowsWordsWhenItCannotBeUsed)
{
    const ScratchFolder scratch;
    static uint8_t buffer[ImageBufferSize];
    // The scratch folder holds no such file. The message begins with the path exactly as it was
    // given.
    const auto loaded = loadFlashImage((scratch.path() / "none.ccy").string(), buffer);
    ASSERT_TRUE(std::holds_alternative<std::string>(loaded));
    EXPECT_EQ(std::get<std::string>(loaded), (scratch.path() / "none.ccy").string() + " not found");
}

}  // namespace
