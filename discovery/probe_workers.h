#pragma once
// The threads that probe devices for the device searches of one front end.
// Each device has at most one probe under way: a search that meets a device
// whose probe still runs (an open that hangs, a Bluetooth TTY out of range)
// waits for that probe's answer instead of starting a second, so pressing a
// button again and again adds no threads. Threads are owned and joined.

#include "discovery/port_probe.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ProbeWorkers {
public:
    ProbeWorkers();
    // Joins every probe that ended. One still under way is let go to end on
    // its own (it keeps what it shares alive): the process is ending, and its
    // open cannot be taken back.
    ~ProbeWorkers();
    ProbeWorkers(const ProbeWorkers&) = delete;
    ProbeWorkers& operator=(const ProbeWorkers&) = delete;

    struct Shared;

private:
    friend std::vector<std::optional<PortProbe>> probeDevices(ProbeWorkers& workers,
        const std::vector<std::string>& devices, const std::function<PortProbe(const std::string&)>& probe,
        int64_t deadlineNs);
    friend bool awaitDeviceProbe(ProbeWorkers& workers, const std::string& device, int64_t deadlineNs,
        const std::function<bool()>& keepWaiting);
    friend std::size_t probesUnderWay(ProbeWorkers& workers);

    void joinEnded();

    std::shared_ptr<Shared> shared_;
    std::vector<std::pair<std::string, std::thread>> threads_;  // by device; only the caller's thread touches it
};

// Probes each of devices (final device paths, each once) on a thread of its
// own, all at once; a device whose earlier probe is still under way is not
// probed again, and that probe's answer counts. Waits until every device has
// its answer or until the monotonic deadlineNs; a device without one by then
// has nothing in its place. One caller at a time.
std::vector<std::optional<PortProbe>> probeDevices(ProbeWorkers& workers, const std::vector<std::string>& devices,
    const std::function<PortProbe(const std::string&)>& probe, int64_t deadlineNs);

// How long a job waits for a probe of its device to let go: one past its open
// ends soon after its listening time; one whose open hangs is not waited for longer.
constexpr int PROBE_RELEASE_WAIT_MS = 3000;

// Before a job opens device (a path; links are followed): waits until no
// probe is under way there, up to deadlineNs or until keepWaiting (asked
// every few milliseconds; may be empty) says false. True when none is.
bool awaitDeviceProbe(ProbeWorkers& workers, const std::string& device, int64_t deadlineNs,
    const std::function<bool()>& keepWaiting = {});

// How many probes are still under way.
std::size_t probesUnderWay(ProbeWorkers& workers);
