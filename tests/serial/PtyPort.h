// A pseudo-terminal standing in for an adapter: the driver opens the slave side
// by its node, the test plays the device on the master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <gtest/gtest.h>

class PtyPort {
public:
    PtyPort()
    {
        std::array<char, 128> name{};
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ::ptsname_r(master, name.data(), name.size()) != 0)
            ADD_FAILURE() << "no pseudo-terminal";
        nodeName = name.data();
    }
    ~PtyPort()
    {
        hangUp();
        ::close(slave);
    }
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    const std::string& node() const { return nodeName; }

    // The device sends `bytes`.
    void send(std::string_view bytes)
    {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The device sends `bytes`; returns once they wait on the driver's side to be read.
    void sendPending(std::string_view bytes)
    {
        send(bytes);
        pollfd arrived{slave, POLLIN, 0};
        ASSERT_EQ(::poll(&arrived, 1, arrivalBoundMs), 1) << "sent bytes never reached the line";
    }

    // What the driver wrote: up to `count` bytes, waiting at most `within` for them.
    std::string received(std::size_t count, std::chrono::milliseconds within = std::chrono::milliseconds(arrivalBoundMs))
    {
        std::string bytes;
        const auto deadline = std::chrono::steady_clock::now() + within;
        pollfd ready{master, POLLIN, 0};
        while (bytes.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1)
                break;
            std::array<char, 256> chunk;
            const ssize_t got = ::read(master, chunk.data(), std::min(chunk.size(), count - bytes.size()));
            if (got <= 0)
                break;
            bytes.append(chunk.data(), got);
        }
        return bytes;
    }

    // The line settings as the driver left them.
    termios settings() const
    {
        termios line{};
        EXPECT_EQ(::tcgetattr(slave, &line), 0);
        return line;
    }

    // The adapter is unplugged: the driver's side hangs up.
    void hangUp()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

private:
    // Bytes cross a pty within microseconds; the bound only stops a broken test from hanging.
    static constexpr int arrivalBoundMs = 2000;

    int master = -1;
    int slave = -1;  // kept open so the test can watch the line and read its settings
    std::string nodeName;
};
