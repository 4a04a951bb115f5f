// The emulated boot loader of the target module, attached to the simulated
// adapter as its peer.
#pragma once

#include "platform/sim/SimAdapter.h"

#include <cstdint>
#include <string>

namespace sim {

// Misbehaviours to switch on; the defaults give a boot loader that works.
struct BootLoaderFaults {
    std::string identity = "T728K1";  // the answer to "MyBoot"
    std::string afterIdentity;        // sent right after the identity (e.g. "\r\n")
    char pageCountAck = 'O';          // the answer to a correct page-count frame
    int badAckPage = -1;              // this page's acknowledgement is replaced ...
    char badAck = 0;                  // ... by this character, or by nothing when 0
    long corruptReadbackAt = -1;      // the read-back byte at this image offset is altered
    bool upperCaseReadback = false;   // read-back digits in upper case
    std::string pendingBeforeFlush;   // stray input sent after the last page's acknowledgement
    bool chatter = false;             // never stops sending once woken
};

class BootLoader : public Peer {
public:
    explicit BootLoader(BootLoaderFaults faults = {});

    void received(std::string_view bytes, std::string& reply) override;
    void idle(std::string& reply) override;

    // The pages stored so far, in order.
    const std::string& storedImage() const { return stored; }
    // The page count the last page-count frame announced.
    int announcedPages() const { return pages; }

private:
    // ... as the implementation needs
    BootLoaderFaults faults;
    std::string stored;
    int pages = 0;
};

// Attaches a fresh boot loader with these faults as the peer and returns it.
std::shared_ptr<BootLoader> attachBootLoader(BootLoaderFaults faults = {});

}  // namespace sim
