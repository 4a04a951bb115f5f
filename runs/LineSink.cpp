/*
 * Builds the whole line before locking, so the mutex is held just for the write.
 */
#include "runs/LineSink.h"

void LineSink::write(std::string_view line)
{
    std::string whole(line);
    whole += '\n';
    const std::lock_guard lock(mutex);
    writeWhole(fd, whole);
}
