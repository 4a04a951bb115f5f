// The records' files through the system's own calls: the same behaviour on every
// system, paths with characters beyond ASCII included.
#include "platform/files/File.h"
#include "tests/support/ScratchFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Binary mode keeps Windows from turning "\r\n" into "\n", so the tests compare the bytes really
// on disk. A file that cannot be opened gives an empty string.
std::string contentsOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts files and folders directly inside, not those further down. The {} is the end iterator.
std::size_t entriesIn(const std::filesystem::path& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// A folder and a file name such as a station in Zürich would give.
class FilesBeyondAscii : public ::testing::Test {
protected:
    // Must stay declared before `folder` and `path`: members are initialised in this order, and
    // both paths are built from the scratch folder's.
    ScratchFolder scratch;
    const std::filesystem::path folder = scratch.path() / std::filesystem::path(u8"Prüfplatz Zürich");
    const std::filesystem::path path = folder / std::filesystem::path(u8"läufe.jsonl");
};

// Opens or throws, so that a refusal fails the test with the path and the reason instead of a bare
// std::bad_variant_access.
File appendingTo(const std::filesystem::path& path)
{
    auto opened = File::forAppending(path);
    if (const auto* refused = std::get_if<FileRefused>(&opened))
        throw std::runtime_error("cannot open " + path.string() + ": " + refused->reason);
    return std::move(std::get<File>(opened));
}

TEST_F(FilesBeyondAscii, AreMadeWithTheirFoldersAppendedToAndReadAtAnyPlace)
{
    makePrivateFolders(folder);
    File file = appendingTo(path);
    EXPECT_EQ(file.append("first\n"), std::nullopt);
    EXPECT_EQ(file.append("second\n"), std::nullopt);
    EXPECT_EQ(contentsOf(path), "first\nsecond\n");
    // "first\n" is 6 bytes and "second\n" is 7.
    EXPECT_EQ(std::get<std::uint64_t>(file.size()), 13u);

    std::array<char, 6> read{};
    // Offset 6 is the first byte after "first\n". Reading from 10 leaves 13 - 10 = 3 bytes, fewer
    // than the buffer holds, and that is a short read, not an error.
    EXPECT_EQ(file.readAt(6, read), 6u);
    EXPECT_EQ(std::string(read.data(), read.size()), "second");
    EXPECT_EQ(file.readAt(10, read), 3u) << "as much as there is";
    EXPECT_EQ(file.readAt(13, read), 0u) << "at the end";
}

TEST_F(FilesBeyondAscii, AppendGoesToTheEndAfterAnotherWriterAndTruncateCutsBack)
{
    makePrivateFolders(folder);
    File file = appendingTo(path);
    // A second handle on the same file. After "theirs\n" the first handle's own last position, 5,
    // is no longer the end, so its next append must find the real end or it would overwrite the
    // other writer's line.
    File other = appendingTo(path);
    ASSERT_EQ(file.append("mine\n"), std::nullopt);
    ASSERT_EQ(other.append("theirs\n"), std::nullopt);
    ASSERT_EQ(file.append("mine again\n"), std::nullopt);
    EXPECT_EQ(contentsOf(path), "mine\ntheirs\nmine again\n");

    // 5 is the length of "mine\n", so the cut falls exactly between two lines.
    EXPECT_TRUE(file.truncate(5));
    EXPECT_EQ(contentsOf(path), "mine\n");
}

// An identity belongs to the file and not to its name. That lets a holder of an open file notice
// that the path now leads elsewhere.
TEST_F(FilesBeyondAscii, KeepTheirIdentityWhenRenamedAndANewFileAtThePathHasAnother)
{
    makePrivateFolders(folder);
    const File file = appendingTo(path);
    EXPECT_EQ(identityAt(path), file.identity());

    const std::filesystem::path rotated = folder / std::filesystem::path(u8"läufe.jsonl.1");
    std::filesystem::rename(path, rotated);
    EXPECT_EQ(identityAt(rotated), file.identity());
    EXPECT_EQ(identityAt(path), std::nullopt);

    const File fresh = appendingTo(path);
    // The rotated file still exists at this point, so the system cannot have given its identity to
    // the new one.
    EXPECT_NE(fresh.identity(), file.identity());
    const auto reading = File::forReading(rotated);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->identity(), file.identity());
}

TEST_F(FilesBeyondAscii, AreReplacedWholeThroughAFileBesideThatDoesNotStay)
{
    makePrivateFolders(folder);
    // The first call makes the file and the second replaces it; the longer second text must stand
    // alone, with nothing of the first left.
    ASSERT_TRUE(replaceFileText(path, "12 3\n"));
    ASSERT_TRUE(replaceFileText(path, "40 7 1 2\n"));
    EXPECT_EQ(contentsOf(path), "40 7 1 2\n");
    EXPECT_EQ(entriesIn(folder), 1u) << "no file written aside is left";
    // The second argument is a limit: the first 4 of the 9 bytes come back. A missing file gives
    // an empty text, just as an empty file would.
    EXPECT_EQ(smallFileText(path, 4), "40 7");
    EXPECT_EQ(smallFileText(folder / "missing", 4), "");
}

TEST_F(FilesBeyondAscii, AreNotOpenedForAppendingThroughASymbolicLink)
{
    makePrivateFolders(folder);
    const std::filesystem::path target = folder / "target";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // link is made.
    std::ofstream(target) << "the user's own\n";
    std::error_code error;
    // The error_code overload does not throw where links are not permitted, as for many Windows
    // accounts; the test is then skipped.
    std::filesystem::create_symlink(target, path, error);
    if (error)
        GTEST_SKIP() << "this system makes no symbolic link here: " << error.message();

    const auto opened = File::forAppending(path);
    ASSERT_TRUE(std::holds_alternative<FileRefused>(opened));
    EXPECT_TRUE(std::get<FileRefused>(opened).symbolicLink);
    EXPECT_EQ(smallFileText(path, 64), "") << "not read through it either";
    EXPECT_EQ(contentsOf(target), "the user's own\n");
}

// File::forAppending makes the file but not its folder, so makePrivateFolders has to run first.
// The refusal carries a reason and leaves symbolicLink false, which tells it from the refusal of a
// link.
TEST(FileOpening, SaysWhyAFileCannotBeMade)
{
    ScratchFolder scratch;
    const auto opened = File::forAppending(scratch.path() / "no such folder" / "runs.jsonl");
    ASSERT_TRUE(std::holds_alternative<FileRefused>(opened));
    EXPECT_FALSE(std::get<FileRefused>(opened).symbolicLink);
    EXPECT_FALSE(std::get<FileRefused>(opened).reason.empty());
    EXPECT_FALSE(File::forReading(scratch.path() / "missing"));
}

}  // namespace
