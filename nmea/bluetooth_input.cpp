#include "nmea/bluetooth_input.h"

// Without the BlueZ listing there are none.
std::vector<BluetoothCandidateInput> bluetoothCandidateInputs()
{
    return {};
}
