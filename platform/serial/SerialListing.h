// The serial driver's listing: the FTDI adapters of a walk over udev's ttys (or
// over the tests' source, PortSource.h), then the ports named in the environment.
// A walk takes milliseconds.
#pragma once

#include "platform/portdriver/Listing.h"
#include "platform/serial/PortSource.h"

namespace serialdriver {

using Listing = portdriver::Listing<Port>;

// The library's one listing; a new port source drops its walk.
Listing& listing();

// Whether the adapter port `listed` is still on its device node, as a walk now would list it.
bool stillThere(const Port& listed);

}  // namespace serialdriver
