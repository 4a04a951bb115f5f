#include "platform/comport/ComPortListing.h"

#include "platform/comport/SetupApiPorts.h"
#include "platform/namedports/NamedPorts.h"
#include "platform/widetext/WideText.h"

#include <windows.h>

#include <string>
#include <vector>

namespace comport {
namespace {

// Read from the process's own environment block at every listing, which a front
// end may set before it starts its threads (the C runtime's copy could be stale).
std::vector<ComPort> portsNamedInEnvironment()
{
    const std::wstring variable = widened(namedports::variable);
    const DWORD size = ::GetEnvironmentVariableW(variable.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring list(size, L'\0');
    list.resize(::GetEnvironmentVariableW(variable.c_str(), list.data(), size));
    return comPortsNamedIn(narrowed(list));
}

}  // namespace

Listing& listing()
{
    static Listing ports{describedAdapterPorts, portsNamedInEnvironment};
    return ports;
}

}  // namespace comport
