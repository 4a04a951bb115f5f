// A TCP proxy on a local port in front of a local server, for tests of a server that
// stops answering: it forwards both ways until stalled, then keeps every connection
// open and forwards nothing, the way a network gone quiet or a server stuck behind a
// lock looks to a client. Connections accepted while stalled get no answer either.
#pragma once

#include <atomic>
#include <thread>

class StallingProxy {
public:
    explicit StallingProxy(int serverPort);  // listening and forwarding
    ~StallingProxy();
    StallingProxy(const StallingProxy&) = delete;
    StallingProxy& operator=(const StallingProxy&) = delete;

    int port() const { return listening; }
    void stall();
    void resume();

private:
    void forward();
    void wake();

    const int serverPort;
    int listener = -1;
    int listening = 0;
    int wakeUp[2] = {-1, -1};  // a byte written here makes the forwarding thread look again
    std::atomic<bool> stalled{false};
    std::atomic<bool> stopping{false};
    std::thread forwarding;
};
