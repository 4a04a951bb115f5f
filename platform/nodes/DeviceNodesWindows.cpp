#include "platform/nodes/DeviceNodes.h"

// A COM port is opened by its name through the driver; there is no device node to name.
std::map<std::string, std::string> ttyNodesBySerial()
{
    return {};
}
