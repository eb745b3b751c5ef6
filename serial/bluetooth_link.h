#pragma once
// A connected Bluetooth serial link to a paired device, got from BlueZ
// without root: we register as the client of the Serial Port Profile, ask
// BlueZ to connect the device, and BlueZ hands us the connected socket.

#include "serial/bluetooth_devices.h"
#include "serial/bluez_status.h"
#include "serial/serial_port.h"

#include <functional>
#include <memory>
#include <string>

// Owns the bus connection, our profile object and its registration, and the
// socket until the port takes it; closing (or destroying) it drops the link
// and the registration. While the link is up, BlueZ may call our profile
// object: serveBluetoothLink answers it, and tells when BlueZ ended the link.
class BluetoothLink {
public:
    struct Parts;
    explicit BluetoothLink(std::unique_ptr<Parts> parts);
    ~BluetoothLink();
    BluetoothLink(BluetoothLink&& other) noexcept;
    BluetoothLink& operator=(BluetoothLink&& other) noexcept;
    BluetoothLink(const BluetoothLink&) = delete;
    BluetoothLink& operator=(const BluetoothLink&) = delete;

    // The connected stream socket (non-blocking, close-on-exec); -1 when closed
    // or taken. No termios and no baud rate: read() returning 0 means the link
    // is gone, and a write should use send(..., MSG_NOSIGNAL).
    int socket() const;
    // Hands the socket over: the caller shuts it down and closes it (closeSocket).
    int takeSocket();

private:
    std::unique_ptr<Parts> parts_;
    friend BluezStatus closeBluetoothLink(BluetoothLink& link);
    friend KeeperWatch bluetoothLinkWatch(BluetoothLink& link);
    friend bool serveBluetoothLink(BluetoothLink& link);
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
// A stop asked for meanwhile (a cut of the port waits, see cutPortWaitsAt,
// or keepGoing, when given, turning false) ends the waits for BlueZ at once,
// with status Stopped: a connect has nothing in flight worth finishing.
BluetoothConnectResult connectBluetoothSerial(const std::string& addressOrAlias, int timeoutMs,
    const std::function<bool()>& keepGoing = {});

// What a wait must watch to serve BlueZ's calls while the link is up: the
// bus's descriptor, and when the bus must be served anyway.
KeeperWatch bluetoothLinkWatch(BluetoothLink& link);

// Answers BlueZ's calls that came: Release and RequestDisconnection end the
// link (false from here on); the socket is left to its holder. True while
// the link is up as far as BlueZ is concerned.
bool serveBluetoothLink(BluetoothLink& link);

// How long closing waits for BlueZ to answer the profile's unregistration:
// leaving the bus ends the registration as well, so a slow BlueZ costs no more.
constexpr int BLUETOOTH_CLOSE_ANSWER_MS = 500;

// Shuts the socket down and closes it if the link still holds it (BlueZ keeps
// a copy of its own, so a close alone would leave the link up), then gives
// the profile back and leaves the bus. Ok, or the status of a refused
// UnregisterProfile; the link is closed either way, within about
// BLUETOOTH_CLOSE_ANSWER_MS whatever BlueZ does.
BluezStatus closeBluetoothLink(BluetoothLink& link);
