#include "runs/LineSink.h"

#include <cerrno>
#include <unistd.h>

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
