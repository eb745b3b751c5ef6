#pragma once
// A private D-Bus bus standing in for the system bus, with the BlueZ stand-in
// (tests/support/bluez_logger_mock.py on python3-dbusmock) on it: adapters and
// devices are added through it, and a device's serial connection is bridged to
// a simulated logger's pseudo-terminal. DBUS_SYSTEM_BUS_ADDRESS points at the
// bus while the object lives; the destructor stops everything it started.

#include "tests/support/private_bus.h"

#include <functional>
#include <string>
#include <vector>

class PrivateBluez {
public:
    PrivateBluez() = default;
    PrivateBluez(const PrivateBluez&) = delete;
    PrivateBluez& operator=(const PrivateBluez&) = delete;

    // Why the stand-in cannot run here (dbus-daemon or python3-dbusmock
    // missing), or "" when it can.
    static std::string missingTools() { return PrivateBus::missingTools(); }

    // Starts the bus and points DBUS_SYSTEM_BUS_ADDRESS at it; with bluez,
    // also the stand-in, returning once org.bluez is on the bus. False, with
    // why(), when either does not come up.
    bool start(bool bluez = true);
    const std::string& why() const { return why_; }
    const std::string& address() const { return bus_.address(); }
    // What the stand-in logged (every call to it, and its errors).
    std::string log() const { return bus_.log(); }

    // The adapter's object path ("/org/bluez/hci0"), "" on failure. Powered.
    std::string addAdapter(const std::string& name);
    bool setAdapterPowered(const std::string& name, bool powered);
    // The device's object path, "" on failure. serialPort: it lists the
    // Serial Port Profile among its services.
    std::string addDevice(const std::string& adapter, const std::string& address, const std::string& alias,
        bool paired, bool serialPort);
    // Its Connected property becomes true.
    bool markConnected(const std::string& adapter, const std::string& address);
    // "ok", or "<D-Bus error name>:<message>" for ConnectProfile to fail with.
    bool setConnectBehaviour(const std::string& devicePath, const std::string& behaviour);
    // A connection of the device is bridged to the pseudo-terminal at
    // portPath (a logger-sim's DIR/COM<n>). With simulator (its full command
    // line) the stand-in starts it for each connection, waits for its
    // "ready", and stops it when the link ends; without, the test runs it.
    bool setLogger(const std::string& devicePath, const std::string& portPath,
        const std::vector<std::string>& simulator = {});
    // "none", "open", "closed-by-host" or "closed-by-logger" for the
    // device's latest link; "" when the stand-in does not answer.
    std::string linkState(const std::string& devicePath);
    bool waitForLinkState(const std::string& devicePath, const std::string& state, int timeoutMs);
    // The bus name that holds uuid's profile, "" for none.
    std::string profileOwner(const std::string& uuid);
    // UnregisterProfile is handled, and answered, only delayMs after it came.
    bool setUnregisterDelay(int delayMs);
    // How many ConnectProfile calls the stand-in keeps unanswered ("silent"); -1 on failure.
    int unansweredConnects();
    // Calls the profile holder's Profile1 method how ("RequestDisconnection"
    // for the device, as `bluetoothctl disconnect` makes BlueZ do, or
    // "Release", which also drops the registration). The link itself stays
    // up: only the holder's answer can end it.
    bool endLink(const std::string& devicePath, const std::string& how);
    // "none", "asked", "answered" or "error: <name>" for the latest endLink.
    std::string linkEndState(const std::string& devicePath);
    // The device's next link stops hearing hovi once the logger's reply to
    // hovi's nth command line equal to command is on its way: the stand-in
    // shuts the read side of its socket end before passing the reply on, so
    // hovi reads that reply whole and its next write fails at once (EPIPE).
    // The logger never sees that next command. Later links hear all.
    bool stopHearingAfter(const std::string& devicePath, const std::string& command, int nth = 1);

private:
    // Calls the stand-in's own control method; false, with why(), when it fails.
    bool callMock(const std::string& method, const std::function<void(sdbus::MethodCall&)>& fill,
        const std::function<void(sdbus::MethodReply&)>& read);

    PrivateBus bus_ { BusKind::System };
    std::string why_;
};

// Starts bluez with a powered adapter hci0 and one paired device at address,
// alias "WBT-201", that offers the serial port; *device gets its object path.
// Skips the calling test when the stand-in cannot run here and fails it when
// the stand-in does not come up. For a fixture's SetUp.
void startBluezWithLogger(PrivateBluez* bluez, const std::string& address, std::string* device);
