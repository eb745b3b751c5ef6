#pragma once
// The command line's first contact: a run given no port whose COM<n> has no
// link uses the one logger present, for that run only.

#include <string>

// When neither -p (portOptionGiven) nor $HOVI_PORT chose the port and
// COM<portText> has no link in the port folder: searches the devices (and
// paired Bluetooth devices), and when exactly one candidate answers sets
// *device to it and says so on stderr. No link is written. Otherwise *device
// stays as it is, and its open fails as it would.
void useSingleCandidate(bool portOptionGiven, const std::string& portText, std::string* device);
