/*
 * Narrows the attached adapters by the first rule that applies: every accepted one on the chosen
 * ports, else the given serial numbers, else a single index. A failed choice carries no adapters,
 * and its problem text ends with the attached list.
 */
#include "flash/AdapterChoice.h"

#include "link/Link.h"

#include <algorithm>

Choice chooseAdapters(std::span<const Adapter> attached, const Options& options)
{
    if (attached.empty())
        return {{}, attachedText(attached)};

    if (options.all) {
        Choice choice;
        std::ranges::copy_if(attached, std::back_inserter(choice.adapters), isAcceptedDescription, &Adapter::description);
        if (choice.adapters.empty()) {
            choice.problem = "no attached adapter is a Zelkoran PortLink or a Zelkoran WireBridge\n" + attachedText(attached);
            return choice;
        }
        // Ports are filtered after descriptions, so an empty list here means the port pattern
        // excluded every accepted adapter.
        std::erase_if(choice.adapters, [&](const Adapter& adapter) { return !options.ports.owns(adapter); });
        if (choice.adapters.empty())
            choice.problem = "no adapter is attached on the ports " + options.ports.text() + "\n" +
                             (std::ranges::none_of(attached, [](const Adapter& adapter) { return adapter.location.has_value(); })
                                  ? "the driver library lists no USB ports, so no adapter matches a port pattern\n"
                                  : "") +
                             attachedText(attached);
        return choice;
    }

    if (!options.serials.empty()) {
        Choice choice;
        // Looping over the attached adapters keeps their order and takes one only once, even if
        // its serial number was given twice.
        for (const Adapter& adapter : attached)
            if (std::ranges::find(options.serials, adapter.serial) != options.serials.end()) {
                choice.adapters.push_back(adapter);
                choice.adapters.back().openedBy = Adapter::OpenedBy::SerialNumber;
            }
        // One unmatched serial number rejects the whole choice, even when others were found.
        for (const std::string& serial : options.serials)
            if (std::ranges::find(choice.adapters, serial, &Adapter::serial) == choice.adapters.end())
                return {{}, "no adapter has the serial number " + serial + "\n" + attachedText(attached)};
        return choice;
    }

    // With no index given, the first adapter is taken, whatever its description.
    const int device = options.device.value_or(0);
    if (device >= static_cast<int>(attached.size()))
        return {{}, "no adapter at index " + std::to_string(device) + "\n" + attachedText(attached)};
    return {{attached[static_cast<std::size_t>(device)]}, {}};
}
