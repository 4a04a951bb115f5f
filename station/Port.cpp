#include "station/Port.h"

#include <algorithm>

bool Port::startable() const
{
    return present && (state == PortState::Waiting || state == PortState::Ended) && scanWait == ScanWait::None;
}

void Port::forgetModule()
{
    scan = {};
    scanWait = ScanWait::None;
    picked = false;
    earlier.clear();
}

void Port::ended(const RunResult& result)
{
    state = PortState::Ended;
    unplugged = result.unplugged;
    last = result;
    if (result.outcome == RunOutcome::Flashed)
        ++counts.flashed;
    else if (result.outcome == RunOutcome::Failed)
        ++counts.failed;
    else
        ++counts.cancelled;
}

bool Port::markWithdrawn(std::span<const LineWithdrawal> withdrawals)
{
    // Waiting or running, the port shows another module than its last run's.
    const bool showsLastRun = state == PortState::Ended || state == PortState::Empty;
    if (withdrawn || !showsLastRun || !last || last->outcome != RunOutcome::Flashed || !image->release.release)
        return false;
    withdrawn = std::ranges::any_of(withdrawals, [&](const LineWithdrawal& withdrawal) {
        return withdrawal.sha256 == *image->release.release && last->started < withdrawal.time;
    });
    return withdrawn;
}

PortView Port::view(const std::string& path) const
{
    PortView shown{path, listed.adapter, state, {}, unplugged, {}, {}, counts};
    if (run)
        shown.progress = run->progress();
    shown.unreleased = image && image->release.unreleased;
    shown.withdrawn = withdrawn;
    if (last) {
        shown.status = last->status;
        shown.message = last->message;
    }
    shown.module = scan.module;
    shown.scanWait = scanWait;
    shown.picked = picked;
    shown.earlier = earlier;
    return shown;
}

void followListing(Ports& ports, const std::vector<ListedPort>& listed)
{
    for (auto& [path, port] : ports) {
        const auto found = std::ranges::find(listed, path, &ListedPort::path);
        const bool present = found != listed.end();
        const bool newAdapter = present && (!port.present || found->adapter.serial != port.listed.adapter.serial);
        port.present = present;
        if (port.state == PortState::Running)
            continue;  // the run notices an unplug itself and ends
        if (newAdapter) {
            port.listed = *found;
            port.state = PortState::Waiting;
            port.unplugged = false;
            port.withdrawn = false;
            port.forgetModule();
            port.fresh = true;
            ++port.plugs;
        } else if (!present) {
            port.forgetModule();  // its module left with it
            port.fresh = false;
            // An unplugged run stays red on an empty port until the next adapter comes.
            if (!(port.state == PortState::Ended && port.unplugged))
                port.state = PortState::Empty;
        }
    }
    for (const ListedPort& adapter : listed) {
        if (!ports.contains(adapter.path)) {
            Port& port = ports[adapter.path];
            port.listed = adapter;
            port.present = true;
            port.state = PortState::Waiting;
            port.fresh = true;
            port.plugs = 1;
        }
    }
}
