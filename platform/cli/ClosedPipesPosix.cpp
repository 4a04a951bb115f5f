#include "platform/cli/ClosedPipes.h"

#include <csignal>

void surviveClosedPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}
