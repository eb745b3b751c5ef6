/*
 * Finds the processes that have a given file open by walking the numbered folders of a proc tree
 * and comparing each open descriptor with the file. Files are compared by device and inode, not by
 * path, so a port opened through a link still matches. Folders that cannot be read are passed over
 * silently, so the result may be incomplete.
 */
#include "serial/port_holders.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>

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

} // namespace

std::vector<PortHolder> findPortHolders(const std::string& devicePath, const std::string& procRoot)
{
    std::vector<PortHolder> holders;
    struct stat device;
    // A path that cannot be examined gives the same empty list as one without holders.
    if (stat(devicePath.c_str(), &device) != 0)
        return holders;
    DIR* dir = opendir(procRoot.c_str());
    if (!dir)
        return holders;
    while (const struct dirent* entry = readdir(dir)) {
        if (!isNumber(entry->d_name))
            continue;
        const std::string processDir = procRoot + "/" + entry->d_name;
        // A process that ends after the match stays in the list with an empty name.
        if (holds(processDir, device))
            holders.push_back({ static_cast<pid_t>(std::atol(entry->d_name)), commandName(processDir) });
    }
    closedir(dir);
    // readdir promises no order, so sorting by pid makes the result repeatable.
    std::sort(holders.begin(), holders.end(),
        [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return holders;
}
