// The station's runs: each port's run on its own thread, its end counted and recorded.
#include "station/StationState.h"

#include "platform/nodes/DeviceNodes.h"
#include "runs/JsonLine.h"

#include <exception>
#include <map>

void Station::State::claim(Port& port)
{
    if (port.thread.joinable())
        port.thread.join();  // the last run has ended: only its thread's exit is left
    port.state = PortState::Running;
    port.unplugged = false;
    port.withdrawn = false;
    port.image = image;  // claimed only while there is one; a later release waits for the next module
    port.run.reset();  // connecting, until its run starts
}

std::vector<Port*> Station::State::claimWaiting()
{
    std::vector<Port*> claimed;
    for (auto& [path, port] : ports)
        if (port.ready()) {
            claim(port);
            claimed.push_back(&port);
        }
    return claimed;
}

void Station::State::startRuns(const std::vector<Port*>& claimed)
{
    if (claimed.empty())
        return;
    // The listing names no tty node: asked once a start, so that a refused open can name the
    // line's holder, and the record names the node as t728k-flash's do. Outside the lock,
    // since it walks udev while view() waits for none of that.
    const std::map<std::string, std::string> nodes = ttyNodesBySerial();
    const std::lock_guard lock(mutex);
    for (Port* port : claimed) {
        const auto node = nodes.find(port->listed.adapter.serial);
        port->listed.adapter.node = node != nodes.end() ? std::optional(node->second) : std::nullopt;
        port->run = std::make_unique<AdapterRun>(port->listed.adapter, port->image->image, shared);
        port->thread = std::jthread([this, port] { runEnded(*port, port->run->run()); });
    }
}

void Station::State::runEnded(Port& port, RunResult result)
{
    // A run that failed because its adapter went is told apart by the adapter's absence.
    // Where its line is held by another process, the serial library can name that process.
    result.unplugged = result.outcome == RunOutcome::Failed && !isListed(port.listed);
    nameModule(port, result);
    std::optional<std::string> recordProblem;
    try {
        recordProblem = records->keep(jsonLine(resultJson(result, port.image->image, station, port.image->release)));
    } catch (const std::exception& error) {
        // The run is over whatever keeping its record costs; the other ports go on.
        recordProblem = port.listed.path + ": the run's record could not be kept: " + error.what();
    }
    const std::lock_guard lock(mutex);
    port.ended(result);
    rememberFlash(port, result);
    results.push_back({port.listed.path, result, port.image});
    markWithdrawn(port, withdrawals);
    if (result.inUse)
        notices.add(port.listed.path + ": " + *result.inUse);
    if (result.lockIgnored)
        notices.add(port.listed.path + ": " + *result.lockIgnored);
    if (recordProblem)
        notices.add(*recordProblem);
}

void Station::State::withdrawn(const std::vector<LineWithdrawal>& told)
{
    const std::lock_guard lock(mutex);
    withdrawals.insert(withdrawals.end(), told.begin(), told.end());
    for (auto& [path, port] : ports)
        markWithdrawn(port, told);
}

void Station::State::markWithdrawn(Port& port, std::span<const LineWithdrawal> among)
{
    if (!port.markWithdrawn(among))
        return;
    const RunImage& image = *port.image;
    // The module may have left its port: its serial number tells it among those set aside.
    notices.add(port.listed.path + "  " + port.last->adapter.serial + "  withdrawn release: " +
                lineText(image.release.line.value_or("")) + " withdrew " + image.image.path + " " +
                shortSha256(image.image.sha256) + " after the module was flashed with it");
}
