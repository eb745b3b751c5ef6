#pragma once
// The Bluetooth devices BlueZ knows (paired or seen), and finding one by its
// address or alias.

#include "serial/bluez_status.h"

#include <string>
#include <string_view>
#include <vector>

// How long one call to BlueZ may take before we give up on it.
inline constexpr int BLUEZ_CALL_TIMEOUT_MS = 5000;

// The Serial Port Profile, which Bluetooth GPS loggers offer.
inline constexpr char BLUETOOTH_SERIAL_PORT_UUID[] = "00001101-0000-1000-8000-00805f9b34fb";

struct BluetoothDevice {
    std::string address;  // "00:0D:B5:12:34:56" as BlueZ spells it
    std::string alias;    // the user's name for it, else the device's own name
    std::string adapter;  // the adapter that knows it: "hci0"
    bool paired = false;
    bool connected = false;
    bool serialPort = false;  // offers the Serial Port Profile
    bool operator==(const BluetoothDevice&) const = default;
};

struct BluetoothListing {
    // Ok; NotRunning without BlueZ; AdapterOff (devices still listed) when no
    // adapter is powered or there is none; Failed otherwise, with BlueZ's words
    // in detail.
    BluezStatus status = BluezStatus::Failed;
    std::vector<BluetoothDevice> devices;  // sorted by address, then adapter
    std::string detail;
};

// Every device of every adapter on the system bus ($DBUS_SYSTEM_BUS_ADDRESS
// when set); a BlueZ that does not answer within timeoutMs gives Failed.
BluetoothListing listBluetoothDevices(int timeoutMs = BLUEZ_CALL_TIMEOUT_MS);

// Whether text is six pairs of hex digits joined by ':'.
bool isBluetoothAddress(std::string_view text);

struct BluetoothResolution {
    BluezStatus status = BluezStatus::UnknownDevice;  // Ok, UnknownDevice, AmbiguousAlias or the listing's failure
    BluetoothDevice device;
    bool operator==(const BluetoothResolution&) const = default;
};

// The device text names: an address (any case), else an alias, matched
// exactly or, failing that, without regard to case; matches with different
// addresses are ambiguous. When two adapters know the device, its paired entry
// is taken. A failed listing passes its status on (an AdapterOff listing is
// searched).
BluetoothResolution resolveBluetoothDevice(const BluetoothListing& listing, std::string_view addressOrAlias);
