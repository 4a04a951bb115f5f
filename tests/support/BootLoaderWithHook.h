// A working emulated boot loader that runs a hook once, when the adapter takes
// the nth write (counted from 1): to look at the window in the middle of a run.
#pragma once

#include "platform/sim/BootLoader.h"
#include "platform/sim/SimAdapter.h"

#include <functional>
#include <string>
#include <string_view>

class BootLoaderWithHook : public sim::Peer {
public:
    BootLoaderWithHook(int atWrite, std::function<void()> hook) : atWrite(atWrite), hook(std::move(hook)) {}

    void received(std::string_view bytes, std::string& reply) override
    {
        if (++writes == atWrite)
            hook();
        bootLoader.received(bytes, reply);
    }
    void idle(std::string& reply) override { bootLoader.idle(reply); }

private:
    sim::BootLoader bootLoader;
    int writes = 0;
    int atWrite;
    std::function<void()> hook;
};
