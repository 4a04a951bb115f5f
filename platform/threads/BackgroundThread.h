// A thread for work in the background, such as sending records.
#pragma once

#include <functional>
#include <thread>

// Runs `body` on a thread of its own that takes none of the signals that end a
// program (Ctrl+C, a hang-up, kill): the main thread takes them and decides.
std::thread backgroundThread(std::function<void()> body);
