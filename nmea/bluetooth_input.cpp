#include "nmea/bluetooth_input.h"

#include "serial/bluetooth_devices.h"

std::vector<BluetoothCandidateInput> bluetoothCandidateInputs()
{
    // Without BlueZ on the bus there are none; the listing's status is not a failure here.
    std::vector<BluetoothCandidateInput> inputs;
    for (const BluetoothDevice& device : listBluetoothDevices().devices)
        inputs.push_back({ device.address, device.alias, device.paired, device.serialPort });
    return inputs;
}
