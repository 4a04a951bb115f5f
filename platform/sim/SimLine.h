// One device's serial line in the simulated adapter: its clock and both directions
// of the line, for the adapter's own use.
#pragma once

#include "platform/sim/SimAdapter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace sim {

using Time = std::chrono::nanoseconds;  // since reset, on the device's clock

inline constexpr int64_t kBitsPerCharacter = 10;  // start bit, 8 data bits, stop bit

class LineClock {
public:
    // Read without the device's lock (nowMs, also from a peer), hence the atomic.
    Time now() const
    {
        if (kind == Clock::Virtual)
            return Time(virtualNs.load(std::memory_order_relaxed));
        return std::chrono::duration_cast<Time>(std::chrono::steady_clock::now() - origin);
    }

    // Waits against absolute instants, so sleep overshoot never accumulates.
    void waitUntil(Time instant)
    {
        if (kind == Clock::Virtual)
            virtualNs.store(std::max(now(), instant).count(), std::memory_order_relaxed);
        else
            // A sleep may end a little early where the system's timer is coarser than the clock (Windows).
            while (now() < instant)
                std::this_thread::sleep_until(origin + instant);
    }

    // Back to time 0.
    void restart(Clock clock)
    {
        kind = clock;
        virtualNs.store(0, std::memory_order_relaxed);
        origin = std::chrono::steady_clock::now();
    }

    // Reads `elapsed` now, as if restarted that long ago.
    void startedAgo(Time elapsed)
    {
        virtualNs.store(elapsed.count(), std::memory_order_relaxed);
        origin = std::chrono::steady_clock::now() - elapsed;
    }

    // Switching keeps the current time, so instants already computed stay valid.
    void set(Clock clock)
    {
        const Time current = now();
        kind = clock;
        virtualNs.store(current.count(), std::memory_order_relaxed);
        origin = std::chrono::steady_clock::now() - current;
    }

private:
    Clock kind = Clock::Virtual;
    std::atomic<int64_t> virtualNs{0};
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
};

// Both directions of one serial line: the adapter's transmit queue, draining at the
// baud rate, and the input from the peer as bursts of characters sent back to back,
// which the chip hands to the host in USB packets: one when kPacketPayload characters
// have come, else when its latency timer expires (every latency period since the last
// packet, empty or not). The peer writes its answers straight into the input, and
// consumed input is dropped in bulk, so a conversation allocates nothing once the
// buffers have grown.
class Line {
public:
    void setBaud(uint32_t baud) { characterTime = Time(kBitsPerCharacter * 1'000'000'000 / baud); }

    // The timer runs anew from `now`, after the packets due by then have gone.
    void setLatencyTimer(Time period, Time now)
    {
        read(UINT32_MAX, now, now);
        latency = period;
        timerStart = now;
    }

    // Queues up to `count` characters while the transmit buffer has room, but not after
    // `deadline`. A writer that finds the buffer full waits until it has drained to half, as
    // a driver refills its buffer in batches: waking for every character would cost a
    // real-time line one sleep per two-character frame. Returns how many were taken and
    // when the last one was.
    std::pair<uint32_t, Time> transmit(uint32_t count, Time now, Time deadline)
    {
        const Time bufferSpan = characterTime * static_cast<int64_t>(kTransmitBufferSize - 1);
        const Time halfBufferSpan = characterTime * static_cast<int64_t>(kTransmitBufferSize / 2);
        Time takenAt = now;
        uint32_t taken = 0;
        for (; taken < count; ++taken) {
            Time roomAt = std::max(now, transmitIdleAt - bufferSpan);
            if (roomAt > now) {
                now = std::min(std::max(roomAt, transmitIdleAt - halfBufferSpan), deadline);
                roomAt = std::max(now, roomAt);
            }
            if (roomAt > deadline)
                break;
            takenAt = roomAt;
            transmitIdleAt = std::max(transmitIdleAt, roomAt) + characterTime;
        }
        return {taken, takenAt};
    }

    // The instant the last queued character has left the adapter.
    Time transmitDoneAt() const { return transmitIdleAt; }

    // What `produce` appends to the input, sent back to back by the peer, starting at
    // `from` or when it has finished what it sent before.
    template <typename Produce>
    void receive(Time from, Produce&& produce)
    {
        dropConsumed();
        const std::size_t before = input.size();
        produce(input);
        const auto sent = static_cast<int64_t>(input.size() - before);
        if (sent == 0)
            return;
        receiveIdleAt = std::max(receiveIdleAt, from);
        bursts.push_back({receiveIdleAt + characterTime, characterTime, input.size() - before});
        receiveIdleAt += characterTime * sent;
    }

    // Input that has arrived completely by `now` and waits for the host, past the chip.
    void inject(std::string_view bytes, Time now)
    {
        dropConsumed();
        receiveIdleAt = std::max(receiveIdleAt, now);
        input += bytes;
        bursts.push_back({receiveIdleAt, Time{0}, bytes.size()});
    }

    std::size_t pending() const { return input.size() - consumed; }

    // How many of the first `wanted` characters the host has by `deadline`, and the
    // instant a read for them returns: once the packet with the last of them has come.
    // The packets sent until then are the host's from now on; time only goes forward.
    std::pair<uint32_t, Time> read(uint32_t wanted, Time now, Time deadline)
    {
        while (ready < wanted) {
            const std::optional<Packet> packet = nextPacket();
            if (!packet || packet->sentAt > deadline)
                return {static_cast<uint32_t>(ready), std::max(now, deadline)};
            ready += packet->count;
            lastSentAt = packet->sentAt;
            if (packet->fromChip)
                timerStart = packet->sentAt;
        }
        return {wanted, std::max(now, lastSentAt)};
    }

    // `count` characters of those read() gave.
    void take(uint32_t count, char* buffer)
    {
        std::memcpy(buffer, input.data() + consumed, count);
        consumed += count;
        ready -= count;
        while (count > 0) {
            Burst& burst = bursts[firstBurst];
            const auto taken = std::min<std::size_t>(count, burst.count);
            burst.firstArrival += burst.spacing * static_cast<int64_t>(taken);
            burst.count -= taken;
            count -= static_cast<uint32_t>(taken);
            if (burst.count == 0)
                ++firstBurst;
        }
    }

    void discard(Time now)
    {
        input.clear();
        consumed = ready = 0;
        bursts.clear();
        firstBurst = 0;
        transmitIdleAt = receiveIdleAt = timerStart = lastSentAt = now;
    }

private:
    struct Packet {
        Time sentAt;
        std::size_t count;
        bool fromChip;  // starts the chip's timer anew; injected input passes it by
    };
    // Characters sent back to back: the first arrives completely at `firstArrival`,
    // each next one `spacing` later (0 for input injected past the chip, there at once).
    struct Burst {
        Time firstArrival;
        Time spacing;
        std::size_t count;

        bool pastChip() const { return spacing == Time{0}; }
        Time arrivalOf(std::size_t index) const { return firstArrival + spacing * static_cast<int64_t>(index); }
        // Through the chip: how many have arrived by `deadline`.
        std::size_t arrivedBy(Time deadline) const
        {
            if (firstArrival > deadline)
                return 0;
            return std::min<std::size_t>(count, (deadline - firstArrival) / spacing + 1);
        }
    };

    // The chip's next packet after those the host has: the characters that arrive until
    // its timer next expires, or the first kPacketPayload of them as soon as they have
    // come. Input injected past the chip follows the packets before it at once. Nothing
    // when no input is pending beyond the host's.
    std::optional<Packet> nextPacket() const
    {
        std::size_t b = firstBurst;
        std::size_t offset = ready;  // of the first character the host lacks, in bursts[b]
        for (; b < bursts.size() && offset >= bursts[b].count; ++b)
            offset -= bursts[b].count;
        if (b == bursts.size())
            return std::nullopt;
        const Time firstArrival = bursts[b].arrivalOf(offset);
        if (bursts[b].pastChip())
            return Packet{std::max(firstArrival, lastSentAt), bursts[b].count - offset, false};

        const auto periods = std::max<int64_t>(1, (firstArrival - timerStart + latency - Time{1}) / latency);
        const Time expiry = timerStart + latency * periods;
        std::size_t count = 0;
        Time lastArrival = firstArrival;
        for (; b < bursts.size() && !bursts[b].pastChip() && count < kPacketPayload; ++b, offset = 0) {
            const Burst& burst = bursts[b];
            const std::size_t arrived = std::min(burst.arrivedBy(expiry), kPacketPayload - count + offset);
            if (arrived <= offset)
                break;
            count += arrived - offset;
            lastArrival = burst.arrivalOf(arrived - 1);
            if (arrived < burst.count)
                break;
        }
        return Packet{count == kPacketPayload ? lastArrival : expiry, count, true};
    }

    // Once at least half of a buffer is consumed, moving the rest costs no more than
    // what was consumed: constant time per character.
    void dropConsumed()
    {
        if (consumed * 2 >= input.size()) {
            input.erase(0, consumed);
            consumed = 0;
        }
        if (firstBurst * 2 >= bursts.size()) {
            bursts.erase(bursts.begin(), bursts.begin() + static_cast<std::ptrdiff_t>(firstBurst));
            firstBurst = 0;
        }
    }

    Time characterTime{};
    Time transmitIdleAt{0};
    Time receiveIdleAt{0};
    Time latency = std::chrono::milliseconds(kShippedLatencyTimerMs);
    Time timerStart{0};         // the last packet, or the last reset or setting of the timer
    Time lastSentAt{0};         // of the last packet the host has
    std::string input;          // pending from `consumed` on
    std::size_t consumed = 0;
    std::size_t ready = 0;      // of the pending input, how much the host has
    std::vector<Burst> bursts;  // of the pending input, from `firstBurst` on
    std::size_t firstBurst = 0;
};

}  // namespace sim
