// A reader that goes away (a `| head -n 1`, a fixture's script that crashed) must not
// end a program that is flashing: its writes to the pipe fail instead, and it goes on.
// ClosedPipesPosix.cpp, ClosedPipesWindows.cpp.
#pragma once

void surviveClosedPipes();
