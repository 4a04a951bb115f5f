/*
 * Makes the pipe with mkfifo for its owner alone; an existing path makes it fail.
 */
#include "tests/support/Fifo.h"

#include <sys/stat.h>

bool foldersHoldFifos()
{
    return true;
}

bool makeFifo(const std::filesystem::path& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}
