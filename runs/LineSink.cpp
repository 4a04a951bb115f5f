#include "runs/LineSink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::variant<LineSink, std::string> LineSink::appendingTo(const std::string& path)
{
    constexpr mode_t ReadableByAll = 0644;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, ReadableByAll);
    if (fd < 0)
        return "cannot open " + path + " for appending: " + std::strerror(errno);
    return LineSink(fd, true);
}

LineSink::LineSink(LineSink&& other) noexcept : fd(other.fd), owned(other.owned)
{
    other.owned = false;
}

LineSink::~LineSink()
{
    if (owned)
        ::close(fd);
}

void LineSink::write(std::string_view line)
{
    std::string whole(line);
    whole += '\n';
    const std::lock_guard lock(mutex);
    writeWhole(fd, whole);
}

void writeWhole(int fd, std::string_view text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}
