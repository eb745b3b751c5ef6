#pragma once
// Making COM<n> in the port folder point at a device, so that port number n
// reaches it.

#include <optional>
#include <string>

enum LinkResult {
    LINK_CREATED,       // COM<n> did not exist and now points at the device
    LINK_REPLACED,      // COM<n> was a link and now points at the device
    LINK_NO_DEVICE,     // the device does not exist; nothing changed
    LINK_NOT_A_LINK,    // COM<n> exists but is not a link; left as it is
    LINK_FAILED,        // the folder or the link could not be made; errno tells why
};

// Creates folder (and its parents) if missing and makes folder/COM<n> a link
// to device. A relative device path is taken from the current folder and
// stored absolute; links in it (a by-id path) are kept, so the link survives
// the device getting another ttyUSB number. The link appears at once or not at
// all: it is made under a temporary name and renamed over COM<n>.
LinkResult linkComPort(const std::string& folder, int n, const std::string& device);

// The number n of an entry named exactly "COM<n>" as portDevicePath writes it
// ("COM6", "COM-1"); nothing for "COM", "COM06", "com6", "COM6.bak".
std::optional<int> comNumberOf(const std::string& name);
