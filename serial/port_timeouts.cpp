#include "serial/port_timeouts.h"
#include "serial/serial_port.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

// Only a few ports are ever open at once; a short list beats a map.
std::mutex g_lock;
std::vector<std::pair<int, int>>& table()
{
    static std::vector<std::pair<int, int>> entries;
    return entries;
}

} // namespace

void rememberReadTimeout(int fd, int timeoutMs)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (auto& entry : table()) {
        if (entry.first == fd) {
            entry.second = timeoutMs;
            return;
        }
    }
    table().emplace_back(fd, timeoutMs);
}

void forgetReadTimeout(int fd)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto& entries = table();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].first == fd) {
            entries[i] = entries.back();
            entries.pop_back();
            return;
        }
    }
}

int portReadTimeoutMs(SerialPort port)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (const auto& entry : table())
        if (entry.first == port)
            return entry.second;
    return 0;
}
