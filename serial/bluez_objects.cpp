/*
 * Reads BlueZ's adapters and devices from the system bus into plain structs. A caller first opens
 * the connection, then passes it to the read, which fetches the whole object tree in one call
 * instead of asking about each device. Bus errors come back as a status with a detail text, not as
 * exceptions. Properties that are missing or of an unexpected type turn into defaults, so one odd
 * device does not spoil the listing.
 */
#include "serial/bluez_objects.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>

namespace {

using Properties = std::map<std::string, sdbus::Variant>;
using Interfaces = std::map<std::string, Properties>;
using ManagedObjects = std::map<sdbus::ObjectPath, Interfaces>;

const char ADAPTER_INTERFACE[] = "org.bluez.Adapter1";
const char DEVICE_INTERFACE[] = "org.bluez.Device1";

bool sameTextIgnoringCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal gets only the start of b and would read past
    // the end of a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// BlueZ's properties are typed, but a wrong type must not throw.
template <typename T>
T propertyOr(const Properties& properties, const char* name, T fallback)
{
    auto found = properties.find(name);
    // get throws on a type mismatch, so the type is asked for first. A missing property takes the
    // same way out: a device without "Paired" reads as not paired.
    if (found == properties.end() || !found->second.containsValueOfType<T>())
        return fallback;
    return found->second.get<T>();
}

std::string lastElement(const std::string& path)
{
    // "/org/bluez/hci0" gives "hci0". An empty path stays empty, so a device without an "Adapter"
    // property gets an empty adapter name.
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool offersSerialPort(const std::vector<std::string>& uuids)
{
    // UUIDs are hex text, so the case of their letters carries no meaning. An empty list gives
    // false.
    return std::any_of(uuids.begin(), uuids.end(),
        [](const std::string& uuid) { return sameTextIgnoringCase(uuid, BLUETOOTH_SERIAL_PORT_UUID); });
}

BluezBus openBluezBus()
{
    BluezBus bus;
    try {
        bus.connection = sdbus::createSystemBusConnection();
        // This is the default for calls on this connection that give no timeout of their own.
        bus.connection->setMethodCallTimeout(std::chrono::milliseconds(BLUEZ_CALL_TIMEOUT_MS));
        bus.status = BluezStatus::Ok;
    } catch (const sdbus::Error& error) {
        // Setting the timeout can throw after the connection was made; dropping it here means that
        // a status other than Ok comes with no connection.
        bus.connection.reset();
        bus.status = BluezStatus::NotRunning;
        bus.detail = "no system bus: " + error.getMessage();
    } catch (const std::exception& error) {
        bus.connection.reset();
        bus.status = BluezStatus::NotRunning;
        bus.detail = std::string("no system bus: ") + error.what();
    }
    return bus;
}

BluezObjects readBluezObjects(sdbus::IConnection& bus, int timeoutMs)
{
    BluezObjects result;
    ManagedObjects objects;
    try {
        auto proxy = sdbus::createProxy(bus, "org.bluez", "/");
        auto call = proxy->createMethodCall("org.freedesktop.DBus.ObjectManager", "GetManagedObjects");
        auto reply = proxy->callMethod(call, std::chrono::milliseconds(timeoutMs));
        // Unpacking stays inside the try because a reply of another shape throws here, not in the
        // call.
        reply >> objects;
    } catch (const sdbus::Error& error) {
        result.status = bluezErrorStatus(error.getName(), error.getMessage());
        // The error mapping also serves connecting, where it can yield statuses about a single
        // device. Those make no sense for a whole read, so only NotRunning is kept apart.
        if (result.status != BluezStatus::NotRunning)
            result.status = BluezStatus::Failed;
        result.detail = error.getName() + ": " + error.getMessage();
        return result;
    } catch (const std::exception& error) {
        result.status = BluezStatus::Failed;
        result.detail = error.what();
        return result;
    }

    for (const auto& [path, interfaces] : objects) {
        // An adapter that does not report "Powered" counts as switched off. Objects with neither
        // interface add nothing to the result.
        if (auto adapter = interfaces.find(ADAPTER_INTERFACE); adapter != interfaces.end())
            result.adapters.push_back({ path, propertyOr<bool>(adapter->second, "Powered", false) });
        auto found = interfaces.find(DEVICE_INTERFACE);
        if (found == interfaces.end())
            continue;
        const Properties& properties = found->second;
        BluezDeviceObject entry;
        entry.path = path;
        // D-Bus gives object paths a type of their own, so asking for a std::string here would
        // yield the fallback.
        entry.adapterPath = propertyOr<sdbus::ObjectPath>(properties, "Adapter", sdbus::ObjectPath {});
        entry.device.address = propertyOr<std::string>(properties, "Address", "");
        entry.device.alias = propertyOr<std::string>(properties, "Alias", "");
        if (entry.device.alias.empty())
            entry.device.alias = propertyOr<std::string>(properties, "Name", "");
        entry.device.adapter = lastElement(entry.adapterPath);
        entry.device.paired = propertyOr<bool>(properties, "Paired", false);
        entry.device.connected = propertyOr<bool>(properties, "Connected", false);
        entry.device.serialPort = offersSerialPort(propertyOr<std::vector<std::string>>(properties, "UUIDs", {}));
        result.devices.push_back(std::move(entry));
    }
    // The map is ordered by object path, which begins with the adapter. Sorting by address puts
    // the entries of one radio seen by two adapters side by side. Adapter names compare as text,
    // so "hci10" comes before "hci2".
    std::sort(result.devices.begin(), result.devices.end(), [](const BluezDeviceObject& a, const BluezDeviceObject& b) {
        return a.device.address != b.device.address ? a.device.address < b.device.address
                                                    : a.device.adapter < b.device.adapter;
    });
    // An answer without devices or adapters is still Ok; what that means is left to the caller.
    result.status = BluezStatus::Ok;
    return result;
}
