#pragma once
// Which processes hold a device open: the name to put in "busy" advice.

#include <string>
#include <sys/types.h>
#include <vector>

struct PortHolder {
    pid_t pid = 0;
    std::string name;   // the process's command name (/proc/<pid>/comm)

    bool operator==(const PortHolder&) const = default;
};

// The processes under procRoot (normally "/proc") with a descriptor open on
// the file at devicePath (links followed): those holding a lock on it first
// (procRoot/locks), then by pid. Processes of other users are seen only with
// the rights to look at their descriptors.
std::vector<PortHolder> findPortHolders(const std::string& devicePath, const std::string& procRoot = "/proc");
