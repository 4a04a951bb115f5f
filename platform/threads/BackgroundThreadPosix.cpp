#include "platform/threads/BackgroundThread.h"

#include <csignal>
#include <pthread.h>

std::thread backgroundThread(std::function<void()> body)
{
    // A new thread inherits the mask of the thread that makes it.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
        sigaddset(&ending, signal);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
}
