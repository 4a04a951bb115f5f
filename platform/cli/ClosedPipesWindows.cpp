#include "platform/cli/ClosedPipes.h"

// A write to a pipe without a reader fails with an error on Windows; no signal ends the program.
void surviveClosedPipes() {}
