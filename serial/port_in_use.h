#pragma once
// Whether another program holds a serial device, asked without disturbing it:
// the device is opened without touching its settings, its exclusive mode or
// its lock, and closed again at once.

#include <string>

enum PortUse {
    PORT_FREE,        // nobody holds it exclusively or under a lock
    PORT_HELD,        // another opener holds it exclusively (TIOCEXCL) or under a lock (flock)
    PORT_UNREACHABLE, // the plain open failed for another reason; errno tells why
};

// A program that holds the device without either (a bare open) is not seen.
PortUse portUse(const std::string& path);
