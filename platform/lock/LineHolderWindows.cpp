#include "platform/lock/LineHolder.h"

// A COM port opens for one handle at a time: the driver's open is the line's lock, with
// no lock file beside it, and Windows does not tell who holds a port.
std::optional<LineHolder> lineHolder(const std::string&)
{
    return std::nullopt;
}

std::optional<std::string> ignoredLockText(const std::string&, const std::string&)
{
    return std::nullopt;
}

std::string inUseText(const std::string& node, const std::string& serial, const LineHolder& holder)
{
    std::string text = node + " (" + serial + ") is in use by process " + std::to_string(holder.pid);
    if (!holder.command.empty())
        text += " (" + holder.command + ")";
    return text;
}
