#pragma once
// One line for a user whose port did not open: what went wrong and what to do.

#include <string>

// The advice for a failed open of path (a device, a by-id link or a COM<n>
// entry) with error, the errno of the open: the group to join for EACCES and
// EPERM, the holder and the usual suspects for EBUSY, how to link a missing
// COM<n> for ENOENT, and so on. Plain text, no line end.
std::string openAdvice(const std::string& path, int error);

struct PortOpenFailure;

// The advice for a failed open of path as openPortAtPath reported it: for a
// Bluetooth port BlueZ's reason (not paired, out of range, ...), else as above.
std::string openAdvice(const std::string& path, const PortOpenFailure& failure);
