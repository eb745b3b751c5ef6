/*
 * Runs device probes on threads of their own and collects their answers under a deadline. A map
 * from final device path to probe state, guarded by one mutex, is shared between the caller and
 * the threads; each thread reports there and wakes those who wait. A probe that misses its
 * deadline keeps running, and a later search or a job about to open the device finds it in the
 * map. Ended threads are joined at the start of the next search, after a successful wait, or on
 * destruction.
 */
#include "discovery/probe_workers.h"

#include "platform/monotonic_clock.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

// How often a wait asks whether it should go on.
constexpr int WAIT_SLICE_MS = 20;

// The map is keyed by final paths, so a COM link or by-id name must be resolved before it can be
// found there.
std::string finalPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

} // namespace

// Held by the ProbeWorkers and by each probe thread through a shared_ptr, so a detached thread can
// still report after its owner is gone. lock guards devices.
struct ProbeWorkers::Shared {
    struct Device {
        bool underWay = false;
        std::optional<PortProbe> answer;  // of the last probe that ended
    };
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, Device> devices;
};

ProbeWorkers::ProbeWorkers() : shared_(std::make_shared<Shared>()) {}

ProbeWorkers::~ProbeWorkers()
{
    joinEnded();
    // What joinEnded left is still running. Destroying a joinable std::thread would end the
    // program, hence the detach.
    for (auto& [device, thread] : threads_)
        thread.detach();
}

// Picks out the ended threads under the lock but joins them after releasing it, so other probes
// can report meanwhile. It takes the lock itself: call it without holding it.
void ProbeWorkers::joinEnded()
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        auto done = [&](const std::pair<std::string, std::thread>& entry) {
            return !shared_->devices[entry.first].underWay;
        };
        for (auto& entry : threads_)
            if (done(entry))
                ended.push_back(std::move(entry.second));
        // A thread that was moved out is no longer joinable, which marks its entry for removal.
        threads_.erase(std::remove_if(threads_.begin(), threads_.end(),
                           [](const std::pair<std::string, std::thread>& entry) { return !entry.second.joinable(); }),
            threads_.end());
    }
    // An ended probe has only its return left: the join is short.
    for (std::thread& thread : ended)
        thread.join();
}

std::vector<std::optional<PortProbe>> probeDevices(ProbeWorkers& workers, const std::vector<std::string>& devices,
    const std::function<PortProbe(const std::string&)>& probe, int64_t deadlineNs)
{
    // Has to come before the lock is taken below, as the mutex is not recursive.
    workers.joinEnded();
    const std::shared_ptr<ProbeWorkers::Shared> shared = workers.shared_;
    std::unique_lock<std::mutex> guard(shared->lock);
    for (const std::string& device : devices) {
        ProbeWorkers::Shared::Device& state = shared->devices[device];
        if (state.underWay)
            continue;
        // Marked before the thread starts, and the old answer dropped, so an earlier result cannot
        // pass for the new one. A quick probe cannot report until the wait below releases the
        // lock.
        state.underWay = true;
        state.answer.reset();
        // Captured by value, since the thread may outlive this call and its arguments.
        workers.threads_.emplace_back(device, std::thread([shared, device, probe] {
            PortProbe answer = probe(device);
            std::lock_guard<std::mutex> done(shared->lock);
            ProbeWorkers::Shared::Device& ended = shared->devices[device];
            ended.underWay = false;
            ended.answer = answer;
            shared->changed.notify_all();
        }));
    }
    auto allAnswered = [&] {
        return std::all_of(devices.begin(), devices.end(),
            [&](const std::string& device) { return !shared->devices[device].underWay; });
    };
    // A deadline already passed gives a wait of 0, not a negative one. The condition is checked
    // again on each wake-up, because one device's answer wakes the wait while others may still be
    // listening.
    shared->changed.wait_for(guard, std::chrono::nanoseconds(std::max<int64_t>(0, deadlineNs - monotonicNowNs())),
        allAnswered);
    std::vector<std::optional<PortProbe>> answers;
    // The lock is held again here, so no state changes while the answers are lined up with
    // devices.
    for (const std::string& device : devices) {
        const ProbeWorkers::Shared::Device& state = shared->devices[device];
        answers.push_back(state.underWay ? std::nullopt : state.answer);
    }
    return answers;
}

bool awaitDeviceProbe(ProbeWorkers& workers, const std::string& device, int64_t deadlineNs,
    const std::function<bool()>& keepWaiting)
{
    const std::string path = finalPath(device);
    const std::shared_ptr<ProbeWorkers::Shared> shared = workers.shared_;
    {
        std::unique_lock<std::mutex> guard(shared->lock);
        // Uses find, not [], so that asking about a device never probed adds no entry; such a
        // device is free.
        auto free = [&] {
            auto found = shared->devices.find(path);
            return found == shared->devices.end() || !found->second.underWay;
        };
        // The device is checked before the deadline: if it is free, the result is true even when
        // the deadline has passed.
        while (!free()) {
            if (deadlinePassed(deadlineNs) || (keepWaiting && !keepWaiting()))
                return false;
            // Short slices let keepWaiting be asked even when no probe reports: with 5 ms left the
            // wait is 5 ms, with 3000 ms left it is 20 ms.
            const int64_t slice = std::min<int64_t>(deadlineNs - monotonicNowNs(), WAIT_SLICE_MS * 1000000LL);
            shared->changed.wait_for(guard, std::chrono::nanoseconds(std::max<int64_t>(0, slice)));
        }
    }
    // The block above has released the lock, which joinEnded needs.
    workers.joinEnded();
    return true;
}

std::size_t probesUnderWay(ProbeWorkers& workers)
{
    // Counts devices, not threads: a thread that has ended but is not yet joined does not count.
    std::lock_guard<std::mutex> guard(workers.shared_->lock);
    return static_cast<std::size_t>(std::count_if(workers.shared_->devices.begin(), workers.shared_->devices.end(),
        [](const auto& entry) { return entry.second.underWay; }));
}
