#include "records/RecordWriter.h"
#include "platform/files/PathText.h"

#include <algorithm>

namespace {

// Why the file at `path` could not be opened.
std::string cannotOpen(const std::filesystem::path& path, const FileRefused& refused)
{
    if (refused.symbolicLink)
        return textOf(path) + " is a symbolic link: refused, give the run records a file of their own";
    return "cannot open " + textOf(path) + " for appending: " + refused.reason;
}

// Whether the file's last byte is a line end (or it is empty): a line cut short by a
// power cut, or one that could not be undone, is left alone on its line. Read through
// the appending file, which is opened for reading too.
bool endsInLineEnd(const File& file, std::uint64_t size)
{
    char last = '\n';
    return size == 0 || file.readAt(size - 1, std::span(&last, 1)) != 1 || last == '\n';
}

// Run records are the user's own, for the user alone: another user who reads a run's id
// before it is stored could store a row of their own under it.
std::variant<File, std::string> openForAppending(const std::filesystem::path& path)
{
    auto opened = File::forAppending(path);
    if (const auto* refused = std::get_if<FileRefused>(&opened))
        return cannotOpen(path, *refused);
    return std::move(std::get<File>(opened));
}

// Appends `text` in one write: how much of it went in, or where it stopped.
std::variant<std::uint64_t, AppendCut> appendWhole(File& file, std::string_view text)
{
    if (auto cut = file.append(text))
        return std::move(*cut);
    return text.size();
}

}  // namespace

std::variant<std::unique_ptr<RecordWriter>, std::string> RecordWriter::open(const std::filesystem::path& path)
{
    auto opened = openForAppending(path);
    if (auto* problem = std::get_if<std::string>(&opened))
        return std::move(*problem);
    return std::unique_ptr<RecordWriter>(new RecordWriter(path, std::move(std::get<File>(opened))));
}

RecordWriter::RecordWriter(std::filesystem::path path, File opened) : filePath(std::move(path)), file(std::move(opened))
{
    end = sizeNow(file);
}

RecordWriter::~RecordWriter() = default;

Appended RecordWriter::append(std::string_view line)
{
    const std::lock_guard lock(mutex);
    unwritten.push_back(std::string(line) + '\n');
    return writeWaiting();
}

Appended RecordWriter::appendWaiting()
{
    const std::lock_guard lock(mutex);
    return writeWaiting();
}

std::size_t RecordWriter::waiting() const
{
    const std::lock_guard lock(mutex);
    return unwritten.size();
}

Appended RecordWriter::appendLineOf(const File& source, std::uint64_t offset)
{
    return appendCopy([&](const PartWrite& write) { return eachPartOfLine(source, offset, write) && write("\n"); });
}

std::variant<std::uint64_t, std::string> RecordWriter::appendLinesOf(const File& source, std::uint64_t from,
                                                                   std::uint64_t to)
{
    std::uint64_t lines = 0;
    const Appended appended = appendCopy([&](const PartWrite& write) {
        char last = '\n';
        const bool copied = eachBlock(source, from, to, [&](std::string_view block) {
            lines += static_cast<std::uint64_t>(std::ranges::count(block, '\n'));
            last = block.back();
            return write(block);
        });
        if (!copied || last == '\n')
            return copied;
        ++lines;
        return write("\n");
    });
    if (appended.problem)
        return *appended.problem;
    return lines;
}

Appended RecordWriter::appendCopy(const std::function<bool(const PartWrite& write)>& copy)
{
    const std::lock_guard lock(mutex);
    Appended appended = writeWaiting();
    if (!appended.problem)
        appended.problem = followPath();
    if (appended.problem)
        return appended;
    // Every byte counted, so that a copy cut short is undone whole.
    const auto write = [&](std::string_view lead) -> std::variant<std::uint64_t, AppendCut> {
        AppendCut copied{0, "the lines to copy could not be read"};
        const PartWrite part = [&](std::string_view text) {
            const auto cut = file.append(text);
            copied.written += cut ? cut->written : text.size();
            if (cut)
                copied.reason = cut->reason;
            return !cut;
        };
        if (part(lead) && copy(part))
            return std::uint64_t{copied.written};
        return copied;
    };
    appended.problem = writeLine(write, appended);
    return appended;
}

FileIdentity RecordWriter::following()
{
    const std::lock_guard lock(mutex);
    followPath();
    return file.identity();
}

Appended RecordWriter::writeWaiting()
{
    Appended appended;
    if (unwritten.empty())
        return appended;
    std::optional<std::string> problem = followPath();
    while (!problem && !unwritten.empty()) {
        const std::string& line = unwritten.front();
        problem = writeLine(
            [&](std::string_view lead) { return appendWhole(file, lead.empty() ? line : std::string(lead) + line); },
            appended);
        if (!problem)
            unwritten.pop_front();
    }
    if (problem)
        appended.problem = *problem + "; " + std::to_string(unwritten.size()) +
                           (unwritten.size() == 1 ? " run record waits" : " run records wait") +
                           " in memory for the next try";
    return appended;
}

std::optional<std::string> RecordWriter::followPath()
{
    if (identityAt(filePath) == file.identity())
        return std::nullopt;
    auto fresh = openForAppending(filePath);
    if (auto* problem = std::get_if<std::string>(&fresh))
        return std::move(*problem);
    file = std::move(std::get<File>(fresh));
    end = sizeNow(file);
    return std::nullopt;
}

std::optional<std::string> RecordWriter::writeLine(const LineWrite& write, Appended& appended)
{
    const auto size = file.size();
    if (const auto* reason = std::get_if<std::string>(&size))
        return "cannot write to " + textOf(filePath) + ": " + *reason;
    const std::uint64_t before = std::get<std::uint64_t>(size);
    if (before < end)
        appended.cutShort = true;
    const bool endsLine = endsInLineEnd(file, before);
    const auto written = write(endsLine ? "" : "\n");
    if (const auto* cut = std::get_if<AppendCut>(&written)) {
        // Undone, so that the next line does not continue this one; where even that
        // fails, the next line starts on a line of its own.
        const bool undone = cut->written == 0 || file.truncate(before);
        return "cannot write to " + textOf(filePath) + ": " + cut->reason +
               (undone ? "" : " (the part written stays in the file, on a line of its own)");
    }
    end = before + std::get<std::uint64_t>(written);
    appended.lines += endsLine ? 1 : 2;
    return std::nullopt;
}
