// What the serial driver's tests share: the listing they set up, timed reads
// and writes through the driver, and table rows named after their sentences.
#pragma once

#include "link/UsbDriver.h"
#include "platform/serial/NamedPorts.h"
#include "platform/serial/PortSource.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace serialtest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using serialdriver::Port;

// Time-outs here are real but short.
inline constexpr auto shortTimeout = 40ms;
inline constexpr auto longTimeout = 5000ms;
// Well under the long time-out: an answer this fast did not wait for the deadline.
inline constexpr auto promptBound = 1000ms;
inline constexpr auto deviceDelay = 20ms;

// Lists exactly these adapters, followed by the ports named in `namedPorts`
// (none when unset), until the end of the test.
class ListedPorts {
public:
    explicit ListedPorts(std::vector<Port> adapters, std::optional<std::string> namedPorts = std::nullopt)
    {
        serialdriver::setPortSource([adapters = std::move(adapters)] { return adapters; });
        if (namedPorts)
            ::setenv(serialdriver::namedPortsVariable, namedPorts->c_str(), 1);
        else
            ::unsetenv(serialdriver::namedPortsVariable);
    }
    ~ListedPorts()
    {
        serialdriver::setPortSource({});
        ::unsetenv(serialdriver::namedPortsVariable);
    }
    ListedPorts(const ListedPorts&) = delete;
    ListedPorts& operator=(const ListedPorts&) = delete;
};

struct Transfer {
    FT_STATUS status;
    std::string bytes;
    Clock::duration took;
};

inline Transfer readFrom(FT_HANDLE handle, uint32_t wanted)
{
    std::string buffer(wanted, '\0');
    uint32_t received = 0;
    const auto start = Clock::now();
    const FT_STATUS status = FT_Read(handle, buffer.data(), wanted, &received);
    const auto took = Clock::now() - start;
    buffer.resize(received);
    return {status, buffer, took};
}

inline Transfer writeTo(FT_HANDLE handle, std::string bytes)
{
    uint32_t sent = 0;
    const auto start = Clock::now();
    const FT_STATUS status = FT_Write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &sent);
    return {status, bytes.substr(0, sent), Clock::now() - start};
}

// Names each row of a table after its sentence.
struct BySentence {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        std::string name = info.param.sentence;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    }
};

// Shows a row by its sentence in failure reports.
template <typename Row>
    requires requires(const Row& row) { row.sentence; }
void PrintTo(const Row& row, std::ostream* out)
{
    *out << '"' << row.sentence << '"';
}

}  // namespace serialtest
