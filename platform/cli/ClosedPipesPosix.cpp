#include "platform/cli/ClosedPipes.h"

#include <csignal>

void surviveClosedPipes()
{
    // Fails only for a signal number that does not exist.
    (void)std::signal(SIGPIPE, SIG_IGN);
}
