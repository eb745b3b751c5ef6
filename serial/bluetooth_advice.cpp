/*
 * Turns a connection status into one sentence for the user. It only builds text: it makes no bus
 * call and keeps no state, so it can be called at any point. The messages show the device as the
 * caller gave it, while the suggested pairing command uses the text with a leading "bt:" removed.
 */
#include "serial/bluetooth_advice.h"
#include "serial/bluetooth_devices.h"
#include "serial/bluetooth_port.h"

std::string bluetoothAdvice(BluezStatus status, const std::string& device)
{
    // A port text ("bt:ADDRESS") still names the address bluetoothctl takes.
    const std::string name = bluetoothPortName(device).value_or(device);
    // Only an address goes into the command. "bt:00:0D:B5:12:34:56" gives "bluetoothctl pair
    // 00:0D:B5:12:34:56", while "bt:Logger" is cut to "Logger", fails the address test and leaves
    // the word ADDRESS for the user to fill in.
    const std::string pairHint = isBluetoothAddress(name) ? "bluetoothctl pair " + name : "bluetoothctl pair ADDRESS";
    switch (status) {
    case BluezStatus::Ok:
        return "";
    case BluezStatus::NotRunning:
        return "Cannot reach " + device + ": the Bluetooth service (BlueZ) is not running; start it with"
               " `sudo systemctl start bluetooth` and try again";
    case BluezStatus::AdapterOff:
        return "Cannot reach " + device + ": Bluetooth is switched off; switch it on in the desktop's Bluetooth"
               " settings or with `bluetoothctl power on`";
    case BluezStatus::UnknownDevice:
        return "No Bluetooth device " + device + " is known: pair it once in the desktop's Bluetooth settings or"
               " with `" + pairHint + "` (old loggers take the PIN 0000)";
    case BluezStatus::AmbiguousAlias:
        return "Several Bluetooth devices are called " + device + ": give the logger's address (XX:XX:XX:XX:XX:XX)"
               " instead";
    case BluezStatus::NotPaired:
        return device + " is not paired: pair it once in the desktop's Bluetooth settings or with `" + pairHint
               + "` (old loggers take the PIN 0000)";
    case BluezStatus::OutOfRange:
        return device + " does not answer: switch the logger on and bring it near, then try again";
    case BluezStatus::NoSerialPort:
        return device + " offers no serial port: choose the logger, not another Bluetooth device";
    case BluezStatus::ProfileTaken:
        return "Cannot connect " + device + ": another program holds the Bluetooth serial port profile; close it"
               " (another hovi, or an `rfcomm` binding) and try again";
    case BluezStatus::Refused:
        return device + " refused the connection: switch the logger off and on, then try again";
    case BluezStatus::Stopped:
        return "Connecting " + device + " was stopped before the logger answered";
    case BluezStatus::Failed:
        return "Cannot connect " + device + " over Bluetooth: try again, or check it with `bluetoothctl info "
               + device + "`";
    }
    // Reached only when status holds a value that no case above names. The switch has no default,
    // so a compiler that warns about unhandled enumerators can point here when a status is added.
    return "";
}
