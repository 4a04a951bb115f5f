// The COM ports of the tool's adapters that Windows describes, through SetupAPI.
#pragma once

#include "platform/comport/ComPort.h"

#include <vector>

namespace comport {

// The ports of FTDI adapters (USB vendor 0403) whose product string is one of the
// accepted descriptions (link/Link.h), in port number order; none when the system
// cannot be asked.
std::vector<ComPort> describedAdapterPorts();

}  // namespace comport
