#pragma once
// One line for a user whose Bluetooth logger could not be listed or reached:
// what went wrong and what to do.

#include "serial/bluez_status.h"

#include <string>

// The advice for status met while reaching device (an address or alias, as
// the user gave it). Plain text, no line end; empty for Ok.
std::string bluetoothAdvice(BluezStatus status, const std::string& device);
