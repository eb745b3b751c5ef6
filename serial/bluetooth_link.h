#pragma once
// A connected Bluetooth serial link to a paired device, got from BlueZ
// without root: we register as the client of the Serial Port Profile, ask
// BlueZ to connect the device, and BlueZ hands us the connected socket.

#include "serial/bluetooth_devices.h"
#include "serial/bluez_status.h"

#include <memory>
#include <string>

// Owns the bus connection, our profile object and its registration, and the
// socket; closing (or destroying) it drops the link and the registration.
class BluetoothLink {
public:
    struct Parts;
    explicit BluetoothLink(std::unique_ptr<Parts> parts);
    ~BluetoothLink();
    BluetoothLink(BluetoothLink&& other) noexcept;
    BluetoothLink& operator=(BluetoothLink&& other) noexcept;
    BluetoothLink(const BluetoothLink&) = delete;
    BluetoothLink& operator=(const BluetoothLink&) = delete;

    // The connected stream socket (non-blocking, close-on-exec); -1 when closed.
    // No termios and no baud rate: read() returning 0 means the link is gone,
    // and a write should use send(..., MSG_NOSIGNAL).
    int socket() const;

private:
    std::unique_ptr<Parts> parts_;
    friend BluezStatus closeBluetoothLink(BluetoothLink& link);
};

struct BluetoothConnectResult {
    BluezStatus status = BluezStatus::Failed;
    std::string detail;      // BlueZ's error name and message, or what else went wrong
    BluetoothDevice device;  // the device addressOrAlias named, once found
    std::unique_ptr<BluetoothLink> link;  // set when status is Ok
};

// Connects the serial port of the paired device named by addressOrAlias (an
// address or a unique alias). The device's state is checked first, so an
// unknown, unpaired or portless device or a switched-off adapter gets its own
// status without a connection attempt. timeoutMs bounds the wait for the
// device itself; each call to BlueZ before it takes at most a few seconds.
BluetoothConnectResult connectBluetoothSerial(const std::string& addressOrAlias, int timeoutMs);

// Shuts the socket down and closes it (BlueZ keeps a copy of its own, so a
// close alone would leave the link up), then gives the profile back. Ok, or
// the status of a failed UnregisterProfile; the link is closed either way.
BluezStatus closeBluetoothLink(BluetoothLink& link);
