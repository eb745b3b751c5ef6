// BlueZ's errors as statuses, finding a device by address or alias, and the
// advice a user gets.
#include "serial/bluetooth_advice.h"
#include "serial/bluetooth_devices.h"
#include "serial/bluez_status.h"

#include <gtest/gtest.h>

namespace {

bool contains(const std::string& text, const std::string& part)
{
    // The search minds case, so the fragments in the advice table must be spelled exactly as the
    // advice spells them.
    return text.find(part) != std::string::npos;
}

} // namespace

// The error's name is looked at first, and its message decides only where the name is too general.
// org.bluez.Error.Failed, for example, becomes OutOfRange, Refused or Failed depending on the text
// that came with it.
TEST(BluezErrorStatus, MapsBluezAndBusErrors)
{
    struct Case {
        const char* name;
        const char* message;
        // True when the error answers RegisterProfile. It changes the result for NotPermitted:
        // ProfileTaken when true, Failed when false.
        bool registering;
        BluezStatus status;
    };
    // The last row pairs an unknown error name with a message that means Refused under
    // org.bluez.Error.Failed. It must stay Failed, so a message counts only together with a name
    // that is known.
    const Case cases[] = {
        { "org.freedesktop.DBus.Error.ServiceUnknown", "The name org.bluez was not provided", false,
            BluezStatus::NotRunning },
        { "org.freedesktop.DBus.Error.NoServer", "", false, BluezStatus::NotRunning },
        { "org.freedesktop.DBus.Error.NoReply", "Method call timed out", false, BluezStatus::OutOfRange },
        { "org.bluez.Error.NotReady", "br-connection-adapter-not-powered", false, BluezStatus::AdapterOff },
        { "org.bluez.Error.NotAvailable", "br-connection-profile-unavailable", false, BluezStatus::NoSerialPort },
        { "org.bluez.Error.Failed", "br-connection-page-timeout", false, BluezStatus::OutOfRange },
        { "org.bluez.Error.Failed", "Host is down", false, BluezStatus::OutOfRange },
        { "org.bluez.Error.Failed", "Connection timed out", false, BluezStatus::OutOfRange },
        { "org.bluez.Error.Failed", "br-connection-refused", false, BluezStatus::Refused },
        { "org.bluez.Error.Failed", "br-connection-sdp-search", false, BluezStatus::Failed },
        { "org.bluez.Error.Failed", "br-connection-create-socket", false, BluezStatus::Failed },
        { "org.bluez.Error.InProgress", "br-connection-busy", false, BluezStatus::Failed },
        { "org.bluez.Error.AuthenticationFailed", "Authentication Failed", false, BluezStatus::NotPaired },
        { "org.bluez.Error.NotPermitted", "UUID already registered", true, BluezStatus::ProfileTaken },
        // Only RegisterProfile's refusal means another program holds the profile.
        { "org.bluez.Error.NotPermitted", "Not Permitted", false, BluezStatus::Failed },
        { "org.example.Error.Odd", "br-connection-refused", false, BluezStatus::Failed },
    };
    for (const Case& c : cases)
        EXPECT_EQ(bluezErrorStatus(c.name, c.message, c.registering), c.status)
            << c.name << " " << c.message << " gave " << bluezStatusName(bluezErrorStatus(c.name, c.message, c.registering));
}

TEST(BluetoothAddress, SixHexPairsJoinedByColons)
{
    for (const char* good : { "00:0D:B5:12:34:56", "aa:bb:cc:dd:ee:ff", "Aa:0f:F0:9a:00:00" })
        EXPECT_TRUE(isBluetoothAddress(good)) << good;
    // Several of these have the right length of 17 characters, so counting characters is not
    // enough: "000:D:B5:12:34:56" even has its five colons, but in the wrong places. The last one
    // shows that a leading space is not trimmed away.
    for (const char* bad : { "", "00:0D:B5:12:34", "00:0D:B5:12:34:56:", "00-0D-B5-12-34-56", "00:0D:B5:12:34:5G",
             "000:D:B5:12:34:56", "WBT-201", " 00:0D:B5:12:34:56" })
        EXPECT_FALSE(isBluetoothAddress(bad)) << bad;
}

TEST(ResolveBluetoothDevice, ByAddressOrUniqueAlias)
{
    // The flags are paired, connected and serial port, in that order.
    const BluetoothDevice logger { "00:0D:B5:12:34:56", "WBT-201", "hci0", true, false, true };
    // The same radio seen through a second adapter, where it is not paired. Two entries with one
    // address are one device, so they must not make its alias ambiguous.
    const BluetoothDevice loggerOnSecondAdapter { "00:0D:B5:12:34:56", "WBT-201", "hci1", false, false, true };
    const BluetoothDevice phone { "11:22:33:44:55:66", "Phone", "hci0", true, true, false };
    // Unlike the logger's two entries, the twins share an alias but not an address, so nothing in
    // the name can choose between them.
    const BluetoothDevice twinA { "22:00:00:00:00:01", "Twin", "hci0", true, false, true };
    const BluetoothDevice twinB { "22:00:00:00:00:02", "Twin", "hci0", true, false, true };
    const BluetoothDevice upper { "33:00:00:00:00:01", "GPS", "hci0", true, false, true };
    const BluetoothDevice lower { "33:00:00:00:00:02", "gps", "hci0", true, false, true };
    // The unpaired logger entry stands first on purpose: a search that took the first match would
    // return hci1, and the cases expecting the paired one on hci0 would fail.
    const BluetoothListing listing { BluezStatus::Ok,
        { loggerOnSecondAdapter, logger, phone, twinA, twinB, upper, lower }, "" };

    struct Case {
        const char* text;
        BluetoothResolution expected;
    };
    // Alias matching goes in two steps. "GPS" and "gps" each have one exact match and stop there.
    // "Gps" has none, so case is ignored, and then two addresses fit and the result is
    // AmbiguousAlias. "phone" takes the same second step but finds a single device.
    const Case cases[] = {
        { "00:0D:B5:12:34:56", { BluezStatus::Ok, logger } },  // the paired of the two entries
        { "00:0d:b5:12:34:56", { BluezStatus::Ok, logger } },
        { "11:22:33:44:55:66", { BluezStatus::Ok, phone } },
        { "WBT-201", { BluezStatus::Ok, logger } },  // one radio, two adapters
        { "Phone", { BluezStatus::Ok, phone } },
        { "phone", { BluezStatus::Ok, phone } },
        { "Twin", { BluezStatus::AmbiguousAlias, {} } },
        { "GPS", { BluezStatus::Ok, upper } },  // an exact match beats one that ignores case
        { "gps", { BluezStatus::Ok, lower } },
        { "Gps", { BluezStatus::AmbiguousAlias, {} } },
        { "99:99:99:99:99:99", { BluezStatus::UnknownDevice, {} } },
        { "Nobody", { BluezStatus::UnknownDevice, {} } },
        { "", { BluezStatus::UnknownDevice, {} } },
    };
    for (const Case& c : cases) {
        // The whole result is compared, not just the status, so the rows that fail also check that
        // the device is left empty.
        const BluetoothResolution got = resolveBluetoothDevice(listing, c.text);
        EXPECT_EQ(got, c.expected) << "'" << c.text << "' gave " << bluezStatusName(got.status) << " "
                                   << got.device.address << " " << got.device.adapter;
    }

    // A listing that failed passes its status on; a switched-off adapter's devices are still found.
    EXPECT_EQ(resolveBluetoothDevice({ BluezStatus::NotRunning, {}, "" }, "Phone").status, BluezStatus::NotRunning);
    // Success turns the listing's AdapterOff into Ok, so the resolution alone does not tell a
    // caller that the adapter is off. The parentheses around the expected value keep the macro
    // from splitting it at the comma inside the braces.
    EXPECT_EQ(resolveBluetoothDevice({ BluezStatus::AdapterOff, { phone }, "" }, "Phone"),
        (BluetoothResolution { BluezStatus::Ok, phone }));
}

TEST(BluetoothAdvice, NamesTheDeviceAndWhatToDo)
{
    struct Case {
        BluezStatus status;
        // Every fragment has to appear, in any order, so the wording around them may change
        // freely.
        std::vector<std::string> words;
    };
    const Case cases[] = {
        { BluezStatus::NotRunning, { "not running", "systemctl start bluetooth" } },
        { BluezStatus::AdapterOff, { "switched off", "Bluetooth settings", "bluetoothctl power on" } },
        { BluezStatus::UnknownDevice, { "pair it", "bluetoothctl pair 00:0D:B5:12:34:56", "PIN 0000" } },
        { BluezStatus::AmbiguousAlias, { "address" } },
        { BluezStatus::NotPaired, { "not paired", "bluetoothctl pair 00:0D:B5:12:34:56", "PIN 0000" } },
        { BluezStatus::OutOfRange, { "switch the logger on", "bring it near" } },
        { BluezStatus::NoSerialPort, { "no serial port", "choose the logger" } },
        { BluezStatus::ProfileTaken, { "another program", "serial port profile", "rfcomm", "another hovi" } },
        { BluezStatus::Refused, { "refused", "try again" } },
        { BluezStatus::Failed, { "try again", "bluetoothctl info 00:0D:B5:12:34:56" } },
    };
    for (const Case& c : cases) {
        // An address is passed here, so the pairing commands in the table can be expected to
        // contain it in full.
        const std::string advice = bluetoothAdvice(c.status, "00:0D:B5:12:34:56");
        EXPECT_TRUE(contains(advice, "00:0D:B5:12:34:56")) << advice;
        for (const std::string& word : c.words)
            EXPECT_TRUE(contains(advice, word)) << bluezStatusName(c.status) << ": " << advice;
        // The advice has to stay a single line for each of these statuses.
        EXPECT_FALSE(contains(advice, "\n")) << advice;
    }
    // An alias cannot be paired by name: the command shows where the address goes.
    EXPECT_TRUE(contains(bluetoothAdvice(BluezStatus::NotPaired, "WBT-201"), "bluetoothctl pair ADDRESS"));
    // The placeholder replaces the alias only in the command; the advice still names the device
    // the way the user did.
    EXPECT_TRUE(contains(bluetoothAdvice(BluezStatus::NotPaired, "WBT-201"), "WBT-201"));
    // Ok has nothing to advise, so the text is empty even though a device was given.
    EXPECT_EQ(bluetoothAdvice(BluezStatus::Ok, "WBT-201"), "");
    // A port text names the device as given, and the address bluetoothctl takes.
    const std::string portAdvice = bluetoothAdvice(BluezStatus::UnknownDevice, "bt:00:0D:B5:12:34:56");
    EXPECT_TRUE(contains(portAdvice, "No Bluetooth device bt:00:0D:B5:12:34:56 is known")) << portAdvice;
    // Here the bt: prefix has to be gone, though the sentence checked above keeps it. The
    // backticks are part of the search, so the command must end right after the address.
    EXPECT_TRUE(contains(portAdvice, "`bluetoothctl pair 00:0D:B5:12:34:56`")) << portAdvice;
}
