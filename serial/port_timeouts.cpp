/*
 * Keeps the read time-out and baud rate of descriptors in one process-wide list, with a mutex held
 * around every lookup and change. Descriptor numbers get reused, so an entry has to be forgotten
 * or overwritten before its number serves another port.
 */
#include "serial/port_timeouts.h"
#include "serial/serial_port.h"

#include <mutex>
#include <vector>

namespace {

// Only a few ports are ever open at once; a short list beats a map.
struct PortTiming {
    int fd;
    int readTimeoutMs;
    int baudRate;
};

std::mutex g_lock;
// Callers hold g_lock while they use the returned reference.
std::vector<PortTiming>& table()
{
    static std::vector<PortTiming> entries;
    return entries;
}

// Returns a copy, so the result stays valid after the lock is released; an unknown descriptor
// gives zeros.
PortTiming timingOf(int fd)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (const PortTiming& entry : table())
        if (entry.fd == fd)
            return entry;
    return PortTiming { fd, 0, 0 };
}

} // namespace

void rememberReadTimeout(int fd, int timeoutMs, int baudRate)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (PortTiming& entry : table()) {
        if (entry.fd == fd) {
            entry = PortTiming { fd, timeoutMs, baudRate };
            return;
        }
    }
    table().push_back(PortTiming { fd, timeoutMs, baudRate });
}

void forgetReadTimeout(int fd)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto& entries = table();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].fd == fd) {
            // Order carries no meaning, so the last entry fills the gap.
            entries[i] = entries.back();
            entries.pop_back();
            return;
        }
    }
}

int portReadTimeoutMs(SerialPort port)
{
    return timingOf(port).readTimeoutMs;
}

int portBaudRate(int fd)
{
    return timingOf(fd).baudRate;
}
