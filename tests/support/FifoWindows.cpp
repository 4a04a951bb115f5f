/*
 * Answers no both times, so the path given is left untouched.
 */
#include "tests/support/Fifo.h"

bool foldersHoldFifos()
{
    return false;
}

bool makeFifo(const std::filesystem::path&)
{
    return false;
}
