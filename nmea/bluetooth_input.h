#pragma once
// The Bluetooth devices that the candidate search and the device list are
// given: the one place where the BlueZ listing meets them.

#include "nmea/port_candidates.h"

#include <vector>

std::vector<BluetoothCandidateInput> bluetoothCandidateInputs();
