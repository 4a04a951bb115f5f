// The record file on a disk that fills and empties again: no half line, no record glued
// to another, and the lines the disk refused written once it has room.
#include "records/RecordWriter.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SmallFilesystem.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Gives an empty text also when the file cannot be opened, so "" alone does not prove that the
// file exists.
std::string contentsOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line of `length` bytes, its line end included, that tells itself apart.
std::string lineOf(char mark, std::size_t length)
{
    // The line end counts towards the length: lineOf('c', 301) is what appending 300 c's must
    // leave in the file.
    return std::string(length - 1, mark) + '\n';
}

class RecordFileOnAFullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test's body from running, so no test goes on without
        // its small disk.
        ASSERT_TRUE(disk.ready());
        // The file's last page almost full, then the rest of the disk taken: the next
        // line is written in part before the disk refuses the rest.
        std::ofstream(path, std::ios::binary) << lineOf('a', 2000) << lineOf('b', PageSize - 2000 - 40);
        // 2000 and 2056 bytes make 4056, which leaves 40 bytes free in the 4096-byte page. A line
        // of 301 bytes therefore fits only in part.
        before = contentsOf(path);
        auto opened = RecordWriter::open(path);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<RecordWriter>>(opened)) << std::get<std::string>(opened);
        writer = std::move(std::get<std::unique_ptr<RecordWriter>>(opened));
        // Comes last, because the setup above needs room to write and open the file.
        disk.fill();
    }

    // What the file holds past `earlier`, which it must still begin with.
    std::string addedTo(const std::string& earlier) const
    {
        const std::string now = contentsOf(path);
        // The text returned here equals no expected addition, so a changed beginning fails the
        // caller's comparison and says why.
        if (!now.starts_with(earlier))
            return "<the earlier lines changed>";
        return now.substr(earlier.size());
    }

    static constexpr std::size_t PageSize = 4096;
    ScratchFolder scratch;
    // Uses scratch's path, so it must be declared after it, as path below must come after disk.
    SmallFilesystem disk{scratch.path() / "disk"};
    const std::filesystem::path path = disk.file("runs.jsonl");
    std::string before;
    std::unique_ptr<RecordWriter> writer;
};

TEST_F(RecordFileOnAFullDisk, UndoesALineWrittenInPartAndSaysWhy)
{
    // With its line end the record takes 301 bytes: 40 fit in the started page and 261 find no
    // room, so the append has something to undo.
    const Appended appended = writer->append(std::string(300, 'c'));

    // Counts the lines that reached the file whole; the part that was written and taken back does
    // not count.
    EXPECT_EQ(appended.lines, 0u);
    ASSERT_TRUE(appended.problem);
    EXPECT_EQ(*appended.problem, "cannot write to " + path.string() +
                                     ": No space left on device; 1 run record waits in memory for the next try");
    EXPECT_EQ(addedTo(before), "") << "no half line left for the next record to be glued to";
    // The record is kept in memory, so the caller need not hand it over again.
    EXPECT_EQ(writer->waiting(), 1u);
}

TEST_F(RecordFileOnAFullDisk, WritesTheLinesThatWaitedInTheirOrderOnceThereIsRoom)
{
    EXPECT_TRUE(writer->append(std::string(300, 'c')).problem);
    // With one line already waiting and the disk still full, the new one queues behind it.
    EXPECT_TRUE(writer->append(std::string(300, 'd')).problem);
    EXPECT_EQ(writer->waiting(), 2u);
    disk.free();

    // Writes the two waiting lines before its own, which is why it reports three lines and the
    // file holds c, d and e in that order.
    const Appended appended = writer->append(std::string(300, 'e'));

    // The problem is read for the message only if the check fails, which is when there is one.
    EXPECT_FALSE(appended.problem) << *appended.problem;
    EXPECT_EQ(appended.lines, 3u);
    EXPECT_EQ(writer->waiting(), 0u);
    EXPECT_EQ(addedTo(before), lineOf('c', 301) + lineOf('d', 301) + lineOf('e', 301));
}

TEST_F(RecordFileOnAFullDisk, UndoesALineCopiedInPartAndKeepsNoneOfItWaiting)
{
    // Longer than a block of the copy: the disk takes part of the first and refuses the rest.
    const std::filesystem::path source = scratch.path() / "spool.jsonl";
    std::ofstream(source, std::ios::binary) << "first\n" << std::string(100000, 'c') << "\nlast\n";

    // The line to copy is named by its first byte: "first" and its line end fill bytes 0 to 5, so
    // the long line starts at 6.
    const Appended appended = writer->appendLineOf(*File::forReading(source), 6);

    ASSERT_TRUE(appended.problem);
    EXPECT_EQ(*appended.problem, "cannot write to " + path.string() + ": No space left on device");
    EXPECT_EQ(addedTo(before), "") << "no half line left for the next record to be glued to";
    EXPECT_EQ(writer->waiting(), 0u) << "a line of any length does not wait in memory";
}

TEST_F(RecordFileOnAFullDisk, TriesTheLinesThatWaitOnceMoreAtTheEnd)
{
    EXPECT_TRUE(writer->append(std::string(300, 'c')).problem);
    // A failed try must keep the line waiting, or the later one would have nothing to write.
    EXPECT_TRUE(writer->appendWaiting().problem) << "still full";
    disk.free();

    // Needs no new record to set off the writing, which serves a caller that has no more to add.
    const Appended appended = writer->appendWaiting();

    EXPECT_FALSE(appended.problem) << *appended.problem;
    EXPECT_EQ(addedTo(before), lineOf('c', 301));
}

// ---- A file rotated or cut under the writer ---------------------------------------

class RecordFileMovedAway : public ::testing::Test {
protected:
    // Leaves the writer with an open file holding one line, "first", which each test then moves,
    // removes or cuts behind its back.
    void SetUp() override
    {
        auto opened = RecordWriter::open(path);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<RecordWriter>>(opened)) << std::get<std::string>(opened);
        writer = std::move(std::get<std::unique_ptr<RecordWriter>>(opened));
        writer->append("first");
    }

    ScratchFolder scratch;
    const std::filesystem::path path = scratch.path() / "runs.jsonl";
    const std::filesystem::path rotated = scratch.path() / "runs.jsonl.1";
    std::unique_ptr<RecordWriter> writer;
};

TEST_F(RecordFileMovedAway, WritesTheNextLineToTheFileAtThePathOnceTheOldIsRenamed)
{
    // An open file follows the rename, so a writer that just kept writing would add its next line
    // to runs.jsonl.1.
    std::filesystem::rename(path, rotated);
    std::ofstream(path).close();

    EXPECT_FALSE(writer->append("second").problem);

    EXPECT_EQ(contentsOf(rotated), "first\n");
    EXPECT_EQ(contentsOf(path), "second\n");
}

TEST_F(RecordFileMovedAway, MakesTheFileAnewOnceTheOldIsDeleted)
{
    // Writing on into the deleted file would raise no error, yet the line would be in no file that
    // has a name.
    std::filesystem::remove(path);

    EXPECT_FALSE(writer->append("second").problem);

    EXPECT_EQ(contentsOf(path), "second\n");
}

TEST_F(RecordFileMovedAway, TellsAFileCutShortUnderIt)
{
    // Drops the file from 6 bytes to 0 while it stays the same file, so its identity gives no
    // hint; only its size does.
    std::filesystem::resize_file(path, 0);

    const Appended appended = writer->append("second");

    EXPECT_TRUE(appended.cutShort);
    // The line stands at the very start: writing on at the old offset of 6 would have left six
    // zero bytes before it.
    EXPECT_EQ(contentsOf(path), "second\n");
    EXPECT_FALSE(writer->append("third").cutShort) << "told once";
}

// ---- Files another local user of the folder could reach ---------------------------

constexpr auto OwnerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
// Read and write for the owner, read for the others: wider than what the writer gives a file it
// makes itself.
constexpr auto ReadableByAll = OwnerOnly | std::filesystem::perms::group_read | std::filesystem::perms::others_read;

TEST_F(RecordFileMovedAway, IsMadePrivateToItsUserAlsoWhenMadeAnew)
{
    EXPECT_EQ(std::filesystem::status(path).permissions(), OwnerOnly);
    // Makes the next append create the file a second time, a path on which the permissions could
    // be forgotten.
    std::filesystem::remove(path);

    EXPECT_FALSE(writer->append("second").problem);

    EXPECT_EQ(std::filesystem::status(path).permissions(), OwnerOnly);
}

TEST(RecordFileOfTheUser, KeepsTheModeItWasGiven)
{
    ScratchFolder scratch;
    const std::filesystem::path path = scratch.path() / "runs.jsonl";
    std::ofstream(path).close();
    // Set outright, since the mode of a freshly made file depends on the umask of whoever runs the
    // test.
    std::filesystem::permissions(path, ReadableByAll);

    auto opened = RecordWriter::open(path);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<RecordWriter>>(opened)) << std::get<std::string>(opened);
    // Opening and writing are both done before the mode is checked, so neither step may narrow it.
    EXPECT_FALSE(std::get<std::unique_ptr<RecordWriter>>(opened)->append("first").problem);

    EXPECT_EQ(std::filesystem::status(path).permissions(), ReadableByAll);
}

TEST(RecordFileAtASymlink, IsRefusedAndNothingIsWrittenThroughIt)
{
    ScratchFolder scratch;
    const std::filesystem::path path = scratch.path() / "runs.jsonl";
    const std::filesystem::path victim = scratch.path() / "victim";
    std::ofstream(victim) << "precious\n";
    std::filesystem::create_symlink(victim, path);

    // The link is there before the first opening, so the refusal comes from open itself and there
    // is no writer to go on with.
    const auto opened = RecordWriter::open(path);

    ASSERT_TRUE(std::holds_alternative<std::string>(opened));
    EXPECT_EQ(std::get<std::string>(opened), path.string() + " is a symbolic link: refused, give the run records a file "
                                                             "of their own");
    EXPECT_EQ(contentsOf(victim), "precious\n");
}

TEST_F(RecordFileMovedAway, WritesNothingThroughASymlinkPlantedWhereTheFileWasDeleted)
{
    const std::filesystem::path victim = scratch.path() / "victim";
    std::ofstream(victim) << "precious\n";
    std::filesystem::remove(path);
    // The link takes the place of a file the writer had already opened, so the check made at
    // opening is not enough; it must be made again when the path is opened anew.
    std::filesystem::create_symlink(victim, path);

    const Appended appended = writer->append("second");

    ASSERT_TRUE(appended.problem);
    EXPECT_TRUE(appended.problem->starts_with(path.string() + " is a symbolic link")) << *appended.problem;
    EXPECT_EQ(contentsOf(victim), "precious\n");
    // The refused line is held like one that a full disk turned away, so it can still be written
    // once the path is usable again.
    EXPECT_EQ(writer->waiting(), 1u);
}

}  // namespace
