// Listing the devices BlueZ knows, against the BlueZ stand-in on a private bus.
#include "serial/bluetooth_devices.h"
#include "tests/support/private_bluez.h"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>

// A macro rather than a function, because GTEST_SKIP and ASSERT_TRUE return from the function they
// expand in: inside a helper they would leave only the helper, and the test would run on without a
// bus.
#define START_BLUEZ(bluez, withBluez)                                  \
    do {                                                               \
        if (!PrivateBluez::missingTools().empty())                     \
            GTEST_SKIP() << PrivateBluez::missingTools();              \
        ASSERT_TRUE((bluez).start(withBluez)) << (bluez).why();        \
    } while (false)

TEST(BluetoothListing, EveryDeviceWithItsState)
{
    PrivateBluez bluez;
    START_BLUEZ(bluez, true);
    ASSERT_EQ(bluez.addAdapter("hci0"), "/org/bluez/hci0") << bluez.why();
    ASSERT_NE(bluez.addDevice("hci0", "00:0D:B5:12:34:56", "WBT-201", true, true), "") << bluez.why();
    ASSERT_TRUE(bluez.markConnected("hci0", "00:0D:B5:12:34:56")) << bluez.why();
    ASSERT_NE(bluez.addDevice("hci0", "00:0D:B5:00:00:01", "New logger", false, true), "") << bluez.why();
    ASSERT_NE(bluez.addDevice("hci0", "11:22:33:44:55:66", "Phone", true, false), "") << bluez.why();

    const BluetoothListing listing = listBluetoothDevices();
    EXPECT_EQ(listing.status, BluezStatus::Ok) << listing.detail;
    // The order differs from the order of adding: the listing comes sorted by address, so
    // 00:0D:B5:00:00:01 precedes 00:0D:B5:12:34:56 although it was added second. Of the three
    // flags, the first and last repeat addDevice's two, and the middle one is true only for the
    // device passed to markConnected.
    const std::vector<BluetoothDevice> expected {
        { "00:0D:B5:00:00:01", "New logger", "hci0", false, false, true },
        { "00:0D:B5:12:34:56", "WBT-201", "hci0", true, true, true },
        { "11:22:33:44:55:66", "Phone", "hci0", true, false, false },
    };
    EXPECT_EQ(listing.devices, expected);
}

TEST(BluetoothListing, SwitchedOffAdapterStillListsItsDevices)
{
    PrivateBluez bluez;
    START_BLUEZ(bluez, true);
    ASSERT_NE(bluez.addAdapter("hci0"), "") << bluez.why();
    ASSERT_NE(bluez.addDevice("hci0", "00:0D:B5:12:34:56", "WBT-201", true, true), "") << bluez.why();
    ASSERT_TRUE(bluez.setAdapterPowered("hci0", false)) << bluez.why();

    const BluetoothListing listing = listBluetoothDevices();
    EXPECT_EQ(listing.status, BluezStatus::AdapterOff) << listing.detail;
    // ASSERT, because the next line indexes the list and an empty one must end the test here.
    ASSERT_EQ(listing.devices.size(), 1u);
    EXPECT_EQ(listing.devices[0].address, "00:0D:B5:12:34:56");
}

TEST(BluetoothListing, NoAdapterAtAll)
{
    PrivateBluez bluez;
    START_BLUEZ(bluez, true);
    const BluetoothListing listing = listBluetoothDevices();
    // The same status as for an adapter that is switched off; only the empty device list tells the
    // two apart.
    EXPECT_EQ(listing.status, BluezStatus::AdapterOff) << listing.detail;
    EXPECT_TRUE(listing.devices.empty());
}

TEST(BluetoothListing, WithoutBluezOrWithoutBus)
{
    {
        // The inner block ends this bus before the second half reads and replaces
        // DBUS_SYSTEM_BUS_ADDRESS.
        PrivateBluez bus;
        START_BLUEZ(bus, false);
        const BluetoothListing listing = listBluetoothDevices();
        EXPECT_EQ(listing.status, BluezStatus::NotRunning) << listing.detail;
        EXPECT_NE(listing.detail.find("ServiceUnknown"), std::string::npos) << listing.detail;
    }
    TempDir dir;
    const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // Copied, as setenv may invalidate the pointer getenv gave. After that, old serves only to
    // tell an unset variable from an empty one.
    const std::string kept = old ? old : "";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir.file("no-bus")).c_str(), 1);
    const BluetoothListing listing = listBluetoothDevices();
    if (old)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", kept.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    EXPECT_EQ(listing.status, BluezStatus::NotRunning) << listing.detail;
    EXPECT_TRUE(listing.devices.empty());
}

TEST(BluetoothListing, BluezThatDoesNotAnswerIsGivenUpOn)
{
    PrivateBluez bus;
    START_BLUEZ(bus, false);
    // This connection holds BlueZ's name but never serves a call.
    std::unique_ptr<sdbus::IConnection> hung = sdbus::createSessionBusConnectionWithAddress(bus.address());
    // With the name owned, the bus delivers calls here instead of refusing them with
    // ServiceUnknown, so the listing has to end by its own time limit and reports Failed, not
    // NotRunning.
    hung->requestName("org.bluez");

    const auto start = std::chrono::steady_clock::now();
    const BluetoothListing listing = listBluetoothDevices(200);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(listing.status, BluezStatus::Failed) << listing.detail;
    EXPECT_LT(took, std::chrono::seconds(3));
}
