#include "serial/port_holders.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

bool isNumber(const char* text)
{
    // Without this test an empty string would pass as a number.
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

std::string commandName(const std::string& processDir)
{
    std::string name;
    // The "e" sets close-on-exec, so a child process does not inherit the file.
    if (FILE* file = std::fopen((processDir + "/comm").c_str(), "re")) {
        char text[64] = {};
        if (std::fgets(text, sizeof text, file))
            name = text;
        std::fclose(file);
    }
    // The kernel ends comm with a newline, which would break the one-line advice and comparisons
    // by name.
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

// True when one of the descriptors in processDir/fd is the file (device, inode).
bool holds(const std::string& processDir, const struct stat& device)
{
    const std::string fdDir = processDir + "/fd";
    DIR* dir = opendir(fdDir.c_str());
    // The process may have ended since it was listed, or its descriptors may be closed to us; it
    // then counts as no holder.
    if (!dir)
        return false;
    bool found = false;
    while (const struct dirent* entry = readdir(dir)) {
        if (!isNumber(entry->d_name))
            continue;
        struct stat info;
        // stat follows the descriptor's link to the open file itself.
        if (stat((fdDir + "/" + entry->d_name).c_str(), &info) == 0
            && info.st_dev == device.st_dev && info.st_ino == device.st_ino) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The processes that hold a lock on the file (device, inode), from
// procRoot/locks: "1: FLOCK  ADVISORY  WRITE 1234 00:19:5 0 EOF". A process
// waiting for a lock has "->" before its line's kind, and holds none.
std::vector<pid_t> lockHolders(const std::string& procRoot, const struct stat& file)
{
    std::vector<pid_t> pids;
    FILE* locks = std::fopen((procRoot + "/locks").c_str(), "re");
    if (!locks)
        return pids;
    char line[256];
    while (std::fgets(line, sizeof line, locks)) {
        char kind[16], mode[16], access[16];
        long pid = 0;
        unsigned deviceMajor = 0, deviceMinor = 0;
        unsigned long long inode = 0;
        if (std::strstr(line, "->") == nullptr
            && std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%llu", kind, mode, access, &pid, &deviceMajor,
                   &deviceMinor, &inode) == 7
            && deviceMajor == major(file.st_dev) && deviceMinor == minor(file.st_dev) && inode == file.st_ino)
            pids.push_back(static_cast<pid_t>(pid));
    }
    std::fclose(locks);
    return pids;
}

} // namespace

std::vector<PortHolder> findPortHolders(const std::string& devicePath, const std::string& procRoot)
{
    std::vector<PortHolder> holders;
    struct stat device;
    if (stat(devicePath.c_str(), &device) != 0)
        return holders;
    DIR* dir = opendir(procRoot.c_str());
    if (!dir)
        return holders;
    while (const struct dirent* entry = readdir(dir)) {
        if (!isNumber(entry->d_name))
            continue;
        const std::string processDir = procRoot + "/" + entry->d_name;
        if (holds(processDir, device))
            holders.push_back({ static_cast<pid_t>(std::atol(entry->d_name)), commandName(processDir) });
    }
    closedir(dir);
    // The one whose lock keeps us out comes first: the others may hold the
    // device without standing in the way (a simulator's own end, say).
    const std::vector<pid_t> locking = lockHolders(procRoot, device);
    auto locks = [&locking](const PortHolder& h) {
        return std::find(locking.begin(), locking.end(), h.pid) != locking.end();
    };
    std::sort(holders.begin(), holders.end(), [&locks](const PortHolder& a, const PortHolder& b) {
        return locks(a) != locks(b) ? locks(a) : a.pid < b.pid;
    });
    return holders;
}
