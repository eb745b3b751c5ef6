#include "serial/bluetooth_link.h"
#include "serial/bluez_objects.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char PROFILE_PATH[] = "/org/hovi/bluetooth_serial";
const char PROFILE_INTERFACE[] = "org.bluez.Profile1";
const char PROFILE_MANAGER_INTERFACE[] = "org.bluez.ProfileManager1";
const char DEVICE_INTERFACE[] = "org.bluez.Device1";

using Clock = std::chrono::steady_clock;

// What our profile object is handed while we wait for ConnectProfile.
struct Handover {
    std::string devicePath;
    int fd = -1;
};

void closeSocket(int* fd)
{
    if (*fd < 0)
        return;
    shutdown(*fd, SHUT_RDWR);
    close(*fd);
    *fd = -1;
}

std::string errorText(const sdbus::Error& error)
{
    return error.getName() + ": " + error.getMessage();
}

bool makeNonBlockingAndCloseOnExec(int fd)
{
    int flags = fcntl(fd, F_GETFL);
    int fdFlags = fcntl(fd, F_GETFD);
    return flags >= 0 && fdFlags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0
        && fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0;
}

} // namespace

struct BluetoothLink::Parts {
    std::unique_ptr<sdbus::IConnection> bus;
    std::unique_ptr<sdbus::IObject> profile;
    std::shared_ptr<Handover> handover = std::make_shared<Handover>();
    bool registered = false;
    int fd = -1;
};

BluetoothLink::BluetoothLink(std::unique_ptr<Parts> parts)
    : parts_(std::move(parts))
{
}

BluetoothLink::~BluetoothLink()
{
    closeBluetoothLink(*this);
}

BluetoothLink::BluetoothLink(BluetoothLink&& other) noexcept = default;

BluetoothLink& BluetoothLink::operator=(BluetoothLink&& other) noexcept
{
    if (this != &other) {
        closeBluetoothLink(*this);
        parts_ = std::move(other.parts_);
    }
    return *this;
}

int BluetoothLink::socket() const
{
    return parts_ ? parts_->fd : -1;
}

BluezStatus closeBluetoothLink(BluetoothLink& link)
{
    if (!link.parts_)
        return BluezStatus::Ok;
    BluetoothLink::Parts& parts = *link.parts_;
    closeSocket(&parts.fd);
    closeSocket(&parts.handover->fd);
    BluezStatus status = BluezStatus::Ok;
    if (parts.registered && parts.bus) {
        try {
            auto manager = sdbus::createProxy(*parts.bus, "org.bluez", "/org/bluez");
            auto call = manager->createMethodCall(PROFILE_MANAGER_INTERFACE, "UnregisterProfile");
            call << sdbus::ObjectPath(PROFILE_PATH);
            manager->callMethod(call, std::chrono::milliseconds(BLUEZ_CALL_TIMEOUT_MS));
        } catch (const sdbus::Error& error) {
            status = bluezErrorStatus(error.getName(), error.getMessage());
        } catch (const std::exception&) {
            status = BluezStatus::Failed;
        }
        parts.registered = false;
    }
    // Leaving the bus ends whatever registration is left, too.
    parts.profile.reset();
    parts.bus.reset();
    link.parts_.reset();
    return status;
}

namespace {

// Exports org.bluez.Profile1 at PROFILE_PATH: NewConnection hands the socket
// for our device over; any other is refused.
std::unique_ptr<sdbus::IObject> exportProfile(sdbus::IConnection& bus, std::shared_ptr<Handover> handover)
{
    auto object = sdbus::createObject(bus, PROFILE_PATH);
    object->registerMethod("Release").onInterface(PROFILE_INTERFACE).implementedAs([] {});
    object->registerMethod("NewConnection")
        .onInterface(PROFILE_INTERFACE)
        .implementedAs([handover](const sdbus::ObjectPath& device, sdbus::UnixFd fd,
                           const std::map<std::string, sdbus::Variant>&) {
            if (device != handover->devicePath || handover->fd >= 0)
                throw sdbus::Error("org.bluez.Error.Rejected", "not the device asked for");
            handover->fd = fd.release();
        });
    object->registerMethod("RequestDisconnection")
        .onInterface(PROFILE_INTERFACE)
        .implementedAs([handover](const sdbus::ObjectPath&) {
            if (handover->fd >= 0)
                shutdown(handover->fd, SHUT_RDWR);
        });
    object->finishRegistration();
    return object;
}

struct Reply {
    bool arrived = false;
    std::string errorName;
    std::string errorMessage;
};

// Sends ConnectProfile and serves the bus on this thread (BlueZ calls
// NewConnection before it answers) until the answer came or timeoutMs passed.
// False on the time-out.
bool connectProfile(sdbus::IConnection& bus, const std::string& devicePath, int timeoutMs, Reply* result)
{
    auto device = sdbus::createProxy(bus, "org.bluez", devicePath);
    auto call = device->createMethodCall(DEVICE_INTERFACE, "ConnectProfile");
    call << std::string(BLUETOOTH_SERIAL_PORT_UUID);
    auto reply = std::make_shared<Reply>();
    sdbus::PendingAsyncCall pending = device->callMethod(
        call,
        [reply](sdbus::MethodReply&, const sdbus::Error* error) {
            reply->arrived = true;
            if (error) {
                reply->errorName = error->getName();
                reply->errorMessage = error->getMessage();
            }
        },
        std::chrono::milliseconds(timeoutMs + 1000));

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!reply->arrived) {
        if (bus.processPendingRequest())
            continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            pending.cancel();
            return false;
        }
        sdbus::IConnection::PollData data = bus.getEventLoopPollData();
        long long wait = left;
        if (auto busTimeout = data.getRelativeTimeout())
            wait = std::min<long long>(wait, std::chrono::duration_cast<std::chrono::milliseconds>(*busTimeout).count() + 1);
        pollfd entry { data.fd, data.events, 0 };
        if (poll(&entry, 1, static_cast<int>(std::max<long long>(wait, 0))) < 0 && errno != EINTR)
            throw sdbus::Error("org.freedesktop.DBus.Error.IOError", "poll on the bus failed");
    }
    *result = *reply;
    return true;
}

BluetoothConnectResult failure(BluezStatus status, std::string detail, BluetoothDevice device = {})
{
    BluetoothConnectResult result;
    result.status = status;
    result.detail = std::move(detail);
    result.device = std::move(device);
    return result;
}

// The device named by address or alias, found among BlueZ's objects and
// ready for a serial link: its adapter powered, paired, offering the serial
// port. failed says why not (status Ok when it is).
struct SerialDevice {
    BluetoothDevice device;
    std::string path;
    BluetoothConnectResult failed;
};

SerialDevice findSerialDevice(sdbus::IConnection& bus, const std::string& addressOrAlias)
{
    SerialDevice found;
    found.failed.status = BluezStatus::Ok;
    BluezObjects objects = readBluezObjects(bus);
    if (objects.status != BluezStatus::Ok) {
        found.failed = failure(objects.status, objects.detail);
        return found;
    }
    BluetoothListing listing { BluezStatus::Ok, {}, {} };
    for (const BluezDeviceObject& entry : objects.devices)
        listing.devices.push_back(entry.device);
    BluetoothResolution resolved = resolveBluetoothDevice(listing, addressOrAlias);
    if (resolved.status != BluezStatus::Ok) {
        found.failed = failure(resolved.status, resolved.status == BluezStatus::AmbiguousAlias
                ? "several devices are called " + addressOrAlias
                : "BlueZ knows no device " + addressOrAlias);
        return found;
    }
    found.device = resolved.device;
    const BluetoothDevice& device = found.device;
    std::string adapterPath;
    for (const BluezDeviceObject& entry : objects.devices)
        if (entry.device == device) {
            found.path = entry.path;
            adapterPath = entry.adapterPath;
        }
    bool powered = false;
    for (const BluezAdapterObject& adapter : objects.adapters)
        powered = powered || (adapter.path == adapterPath && adapter.powered);
    if (!powered)
        found.failed = failure(BluezStatus::AdapterOff, "adapter " + device.adapter + " is switched off", device);
    else if (!device.paired)
        found.failed = failure(BluezStatus::NotPaired, device.address + " is not paired", device);
    else if (!device.serialPort)
        found.failed = failure(BluezStatus::NoSerialPort, device.address + " lists no serial port profile", device);
    return found;
}

// Registers our exported profile object with BlueZ as a serial port client.
// Throws sdbus::Error when BlueZ refuses (another program holds the profile).
void registerClientProfile(sdbus::IConnection& bus)
{
    auto manager = sdbus::createProxy(bus, "org.bluez", "/org/bluez");
    auto call = manager->createMethodCall(PROFILE_MANAGER_INTERFACE, "RegisterProfile");
    std::map<std::string, sdbus::Variant> options {
        { "Role", sdbus::Variant(std::string("client")) },
        { "Name", sdbus::Variant(std::string("hovi")) },
    };
    call << sdbus::ObjectPath(PROFILE_PATH) << std::string(BLUETOOTH_SERIAL_PORT_UUID) << options;
    manager->callMethod(call, std::chrono::milliseconds(BLUEZ_CALL_TIMEOUT_MS));
}

} // namespace

BluetoothConnectResult connectBluetoothSerial(const std::string& addressOrAlias, int timeoutMs)
{
    auto parts = std::make_unique<BluetoothLink::Parts>();
    BluezBus bus = openBluezBus();
    if (bus.status != BluezStatus::Ok)
        return failure(bus.status, bus.detail);
    parts->bus = std::move(bus.connection);

    SerialDevice found = findSerialDevice(*parts->bus, addressOrAlias);
    if (found.failed.status != BluezStatus::Ok)
        return std::move(found.failed);
    const BluetoothDevice& device = found.device;

    // From here on the link's destructor undoes whatever was set up.
    parts->handover->devicePath = found.path;
    BluetoothLink::Parts& held = *parts;
    auto link = std::make_unique<BluetoothLink>(std::move(parts));
    try {
        held.profile = exportProfile(*held.bus, held.handover);
    } catch (const sdbus::Error& error) {
        return failure(BluezStatus::Failed, "cannot offer the serial port profile: " + errorText(error), device);
    }
    try {
        registerClientProfile(*held.bus);
        held.registered = true;
    } catch (const sdbus::Error& error) {
        return failure(bluezErrorStatus(error.getName(), error.getMessage(), true), errorText(error), device);
    }

    Reply reply;
    try {
        if (!connectProfile(*held.bus, found.path, timeoutMs, &reply))
            return failure(BluezStatus::OutOfRange,
                "no connection within " + std::to_string(timeoutMs) + " ms", device);
    } catch (const sdbus::Error& error) {
        return failure(bluezErrorStatus(error.getName(), error.getMessage()), errorText(error), device);
    }
    if (!reply.errorName.empty())
        return failure(bluezErrorStatus(reply.errorName, reply.errorMessage),
            reply.errorName + ": " + reply.errorMessage, device);
    if (held.handover->fd < 0)
        return failure(BluezStatus::Failed, "BlueZ connected the device but handed over no socket", device);
    held.fd = held.handover->fd;
    held.handover->fd = -1;
    if (!makeNonBlockingAndCloseOnExec(held.fd))
        return failure(BluezStatus::Failed, "cannot set up the Bluetooth socket", device);

    BluetoothConnectResult result;
    result.status = BluezStatus::Ok;
    result.device = device;
    result.link = std::move(link);
    return result;
}
