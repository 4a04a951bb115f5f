// The Windows serial driver's listing: the tool's adapters SetupAPI describes,
// then the ports named in the environment.
#pragma once

#include "platform/comport/ComPort.h"
#include "platform/portdriver/Listing.h"

namespace comport {

using Listing = portdriver::Listing<ComPort>;

// The library's one listing.
Listing& listing();

}  // namespace comport
