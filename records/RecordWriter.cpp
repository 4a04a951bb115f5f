#include "records/RecordWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Run records are the user's own: another user who reads a run's id before it is
// stored could store a row of their own under it.
constexpr mode_t PrivateToTheUser = 0600;

// Never through a symbolic link: another user of a shared folder could plant one
// that points to a file of this user's.
int openForAppending(const std::filesystem::path& path)
{
    return ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, PrivateToTheUser);
}

// Why the file at `path` could not be opened, from errno.
std::string cannotOpen(const std::filesystem::path& path)
{
    if (errno == ELOOP)
        return path.string() + " is a symbolic link: refused, give the run records a file of their own";
    return "cannot open " + path.string() + " for appending: " + std::strerror(errno);
}

std::optional<struct stat> statusOf(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return status;
}

FileIdentity identityOf(const struct stat& status)
{
    return {status.st_dev, status.st_ino};
}

// Whether the file's last byte is a line end (or it is empty): a line cut short by a
// power cut, or one that could not be undone, is left alone on its line. Read through
// the appending descriptor, which is opened for reading too.
bool endsInLineEnd(int fd, off_t size)
{
    char last = '\n';
    return size == 0 || ::pread(fd, &last, 1, size - 1) != 1 || last == '\n';
}

}  // namespace

std::variant<std::unique_ptr<RecordWriter>, std::string> RecordWriter::open(const std::filesystem::path& path)
{
    const int fd = openForAppending(path);
    if (fd < 0)
        return cannotOpen(path);
    return std::unique_ptr<RecordWriter>(new RecordWriter(path, fd));
}

RecordWriter::RecordWriter(std::filesystem::path path, int fd) : filePath(std::move(path)), fd(fd)
{
    if (const auto status = statusOf(fd)) {
        identity = identityOf(*status);
        end = static_cast<std::uint64_t>(status->st_size);
    }
}

RecordWriter::~RecordWriter()
{
    ::close(fd);
}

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

FileIdentity RecordWriter::following()
{
    const std::lock_guard lock(mutex);
    followPath();
    return identity;
}

Appended RecordWriter::writeWaiting()
{
    Appended appended;
    if (unwritten.empty())
        return appended;
    std::optional<std::string> problem = followPath();
    while (!problem && !unwritten.empty()) {
        problem = writeLine(unwritten.front(), appended);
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
    struct stat atPath {};
    if (::stat(filePath.c_str(), &atPath) == 0 && identityOf(atPath) == identity)
        return std::nullopt;
    const int fresh = openForAppending(filePath);
    if (fresh < 0)
        return cannotOpen(filePath);
    const auto status = statusOf(fresh);
    if (!status) {
        ::close(fresh);
        return "cannot open " + filePath.string() + " for appending: " + std::strerror(errno);
    }
    ::close(fd);
    fd = fresh;
    identity = identityOf(*status);
    end = static_cast<std::uint64_t>(status->st_size);
    return std::nullopt;
}

std::optional<std::string> RecordWriter::writeLine(const std::string& line, Appended& appended)
{
    const auto status = statusOf(fd);
    if (!status)
        return "cannot write to " + filePath.string() + ": " + std::strerror(errno);
    const off_t before = status->st_size;
    if (static_cast<std::uint64_t>(before) < end)
        appended.cutShort = true;
    const bool endsLine = endsInLineEnd(fd, before);
    const std::string text = endsLine ? line : '\n' + line;
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            // Undone, so that the next line does not continue this one; where even that
            // fails, the next line starts on a line of its own.
            const bool undone = done == 0 || ::ftruncate(fd, before) == 0;
            return "cannot write to " + filePath.string() + ": " + std::strerror(error) +
                   (undone ? "" : " (the part written stays in the file, on a line of its own)");
        }
        done += static_cast<std::size_t>(written);
    }
    end = static_cast<std::uint64_t>(before) + text.size();
    appended.lines += endsLine ? 1 : 2;
    return std::nullopt;
}
