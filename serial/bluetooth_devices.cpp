/*
 * Lists BlueZ's devices as plain values and finds one of them by text. The listing opens a bus
 * connection for its single read and copies the results out, so it stays usable after the
 * connection is gone. Resolving works on such a listing alone, without the bus: it gathers the
 * entries that match, and pick decides whether they are one radio.
 */
#include "serial/bluetooth_devices.h"
#include "serial/bluez_objects.h"

#include <algorithm>
#include <cctype>

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // the non-ASCII bytes of an alias can be as plain char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// The one device matching, or why there is not exactly one. One radio seen by
// two adapters is still one device: its paired entry is taken.
BluetoothResolution pick(const std::vector<const BluetoothDevice*>& matches)
{
    if (matches.empty())
        return { BluezStatus::UnknownDevice, {} };
    const std::string& address = matches.front()->address;
    // Entries for one address on hci0 and hci1 pass this test; two addresses that share an alias
    // do not.
    if (std::any_of(matches.begin(), matches.end(),
            [&](const BluetoothDevice* d) { return !sameIgnoringCase(d->address, address); }))
        return { BluezStatus::AmbiguousAlias, {} };
    auto paired = std::find_if(matches.begin(), matches.end(), [](const BluetoothDevice* d) { return d->paired; });
    // With no paired entry the first match is taken. The device is copied, so the result does not
    // depend on the listing's lifetime.
    return { BluezStatus::Ok, **(paired != matches.end() ? paired : matches.begin()) };
}

} // namespace

BluetoothListing listBluetoothDevices(int timeoutMs)
{
    BluetoothListing listing;
    BluezBus bus = openBluezBus();
    // A failed open leaves no connection, so this must return before the connection is
    // dereferenced below.
    if (bus.status != BluezStatus::Ok) {
        listing.status = bus.status;
        listing.detail = bus.detail;
        return listing;
    }
    BluezObjects objects = readBluezObjects(*bus.connection, timeoutMs);
    listing.status = objects.status;
    listing.detail = objects.detail;
    for (const BluezDeviceObject& entry : objects.devices)
        listing.devices.push_back(entry.device);
    // none_of is true for an empty range, so a machine without an adapter ends up here too, and
    // detail tells the two cases apart. A failed read keeps its own status.
    if (listing.status == BluezStatus::Ok
        && std::none_of(objects.adapters.begin(), objects.adapters.end(),
            [](const BluezAdapterObject& adapter) { return adapter.powered; })) {
        listing.status = BluezStatus::AdapterOff;
        listing.detail = objects.adapters.empty() ? "no Bluetooth adapter" : "no Bluetooth adapter is switched on";
    }
    return listing;
}

bool isBluetoothAddress(std::string_view text)
{
    // Six pairs and five colons make 17 characters; the colons sit at 2, 5, 8, 11 and 14, where i
    // % 3 is 2.
    if (text.size() != 17)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool colon = i % 3 == 2;
        if (colon ? text[i] != ':' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

BluetoothResolution resolveBluetoothDevice(const BluetoothListing& listing, std::string_view addressOrAlias)
{
    if (listing.status != BluezStatus::Ok && listing.status != BluezStatus::AdapterOff)
        return { listing.status, {} };
    // Without this, empty text would match a device whose alias is empty.
    if (addressOrAlias.empty())
        return { BluezStatus::UnknownDevice, {} };
    std::vector<const BluetoothDevice*> matches;
    // Text shaped like an address is never tried as an alias, even when no address matches.
    if (isBluetoothAddress(addressOrAlias)) {
        for (const BluetoothDevice& device : listing.devices)
            if (sameIgnoringCase(device.address, addressOrAlias))
                matches.push_back(&device);
        return pick(matches);
    }
    for (const BluetoothDevice& device : listing.devices)
        if (device.alias == addressOrAlias)
            matches.push_back(&device);
    // Exact matches win: with devices "GPS" and "gps" at different addresses, "GPS" finds the
    // first, but "Gps" matches both below and is ambiguous.
    if (!matches.empty())
        return pick(matches);
    for (const BluetoothDevice& device : listing.devices)
        if (sameIgnoringCase(device.alias, addressOrAlias))
            matches.push_back(&device);
    return pick(matches);
}
