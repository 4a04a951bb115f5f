// The emulated boot loader of the target module, attached to the simulated
// adapter as its peer.
#pragma once

#include "platform/sim/Peer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
    bool silent = false;              // never answers anything
};

// The faults named in a comma-separated list, on top of a working boot loader:
//   "wrong-identity"           answers "t728k1"
//   "line-end-after-identity"  sends "\r\n" after the identity
//   "bad-count-ack"            acknowledges the page count with "o"
//   "bad-ack"                  acknowledges page 0 with "o"
//   "no-ack"                   does not acknowledge page 0
//   "corrupt-readback"         alters the read-back byte at offset 300
//   "upper-case-readback"      reads back in upper-case digits
//   "pending-before-flush"     sends "pending" after the last page's acknowledgement
//   "chatter"                  keeps sending after the identity
//   "silent"                   never answers
// Nothing when a name is unknown; an empty list gives no faults.
std::optional<BootLoaderFaults> faultsFromNames(std::string_view names);

// Alteration of the corrupted read-back byte.
inline constexpr uint8_t kCorruptionMask = 0xFF;
// The answer to a frame whose checksum does not match.
inline constexpr char kNegativeAck = 'E';
// What a chattering boot loader adds on every idle().
inline constexpr std::string_view kChatterBurst = "~~~~~~~~~~~~~~~~";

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
    // What the boot loader waits for next; Silent until it hears "MyBoot".
    enum class Stage { Silent, PageCount, PageData, PageChecksum, Verify };

    void takePageCount(std::string_view frame, std::string& reply);
    void takeDataByte(std::string_view frame);
    void takePageChecksum(std::string_view frame, std::string& reply);
    void takeVerify(std::string_view frame, std::string& reply);
    void appendReadBack(std::string& text) const;

    BootLoaderFaults faults;
    std::string stored;
    int pages = 0;
    Stage stage = Stage::Silent;
    std::string page;    // the data bytes of the page being received
    bool awake = false;  // has answered "MyBoot" at least once
};

}  // namespace sim
