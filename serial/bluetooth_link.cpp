#include "serial/bluetooth_link.h"

#include "platform/monotonic_clock.h"
#include "serial/bluez_objects.h"
#include "serial/stream_socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <utility>
#include <poll.h>

namespace {

const char PROFILE_PATH[] = "/org/hovi/bluetooth_serial";
const char PROFILE_INTERFACE[] = "org.bluez.Profile1";
const char PROFILE_MANAGER_INTERFACE[] = "org.bluez.ProfileManager1";
const char DEVICE_INTERFACE[] = "org.bluez.Device1";

// At most this many of BlueZ's calls are handled in one go, so that a
// flood of them cannot hold a wait on the line.
constexpr int SERVE_AT_MOST = 16;

// What BlueZ told our profile object. Written by its handlers, which run on
// the thread that serves the bus: the one that connects, then the port's.
struct ProfileCalls {
    std::string devicePath;  // the device we asked for
    int fd = -1;             // the socket NewConnection handed over, until taken
    bool ended = false;      // Release or RequestDisconnection came
    bool released = false;   // Release came: BlueZ holds our profile no more
};

std::string errorText(const sdbus::Error& error)
{
    return error.getName() + ": " + error.getMessage();
}

// A stop was asked for: the port waits are cut, or soon will be.
bool stopAsked()
{
    return portWaitsCutAt() != NO_PORT_CUT;
}

} // namespace

struct BluetoothLink::Parts {
    std::unique_ptr<sdbus::IConnection> bus;
    bool busBroken = false;  // serving it failed: the bus is gone
    std::unique_ptr<sdbus::IObject> profile;
    std::shared_ptr<ProfileCalls> calls = std::make_shared<ProfileCalls>();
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

int BluetoothLink::takeSocket()
{
    if (!parts_)
        return -1;
    return std::exchange(parts_->fd, -1);
}

namespace {

enum class CallEnd { Answered, TimedOut, Stopped };

struct Answer {
    bool arrived = false;
    std::string errorName;     // empty when the call succeeded
    std::string errorMessage;
};

// Sends call and serves the bus on this thread until its answer came (BlueZ
// may call us before it answers: ConnectProfile waits for NewConnection),
// timeoutMs passed, or a stop was asked for: the port waits cut, or
// keepGoing (when given) false. The waits are sliced so that a stop asked by
// another thread is seen soon; a signal cuts them at once. Throws
// sdbus::Error when the bus fails.
CallEnd callAndServe(sdbus::IConnection& bus, sdbus::IProxy& proxy, const sdbus::MethodCall& call, int timeoutMs,
    const std::function<bool()>& keepGoing, Answer* result)
{
    auto answer = std::make_shared<Answer>();
    sdbus::PendingAsyncCall pending = proxy.callMethod(
        call,
        [answer](sdbus::MethodReply&, const sdbus::Error* error) {
            answer->arrived = true;
            if (error) {
                answer->errorName = error->getName();
                answer->errorMessage = error->getMessage();
            }
        },
        std::chrono::milliseconds(timeoutMs + 1000));

    const int64_t deadline = deadlineAfterMs(timeoutMs);
    while (!answer->arrived) {
        const bool stopped = stopAsked() || (keepGoing && !keepGoing());
        if (stopped || deadlinePassed(deadline)) {
            pending.cancel();
            return stopped ? CallEnd::Stopped : CallEnd::TimedOut;
        }
        if (bus.processPendingRequest())
            continue;
        const sdbus::IConnection::PollData data = bus.getEventLoopPollData();
        int waitMs = std::min(pollTimeoutUntil(deadline), PORT_WAIT_SLICE_MS);
        if (data.timeout_usec != UINT64_MAX)
            waitMs = std::min(waitMs, pollTimeoutUntil(static_cast<int64_t>(std::min<uint64_t>(data.timeout_usec,
                                          INT64_MAX / 1000)) * 1000));
        pollfd entry { data.fd, data.events, 0 };
        if (poll(&entry, 1, waitMs) < 0 && errno != EINTR)
            throw sdbus::Error("org.freedesktop.DBus.Error.IOError", "poll on the bus failed");
    }
    *result = *answer;
    return CallEnd::Answered;
}

// Gives the profile back, waiting at most BLUETOOTH_CLOSE_ANSWER_MS (none
// after a stop was asked for) for BlueZ to answer; the registration ends with
// our leaving the bus in any case.
BluezStatus unregisterProfile(sdbus::IConnection& bus)
{
    try {
        auto manager = sdbus::createProxy(bus, "org.bluez", "/org/bluez");
        auto call = manager->createMethodCall(PROFILE_MANAGER_INTERFACE, "UnregisterProfile");
        call << sdbus::ObjectPath(PROFILE_PATH);
        Answer answer;
        if (callAndServe(bus, *manager, call, BLUETOOTH_CLOSE_ANSWER_MS, {}, &answer) != CallEnd::Answered
            || answer.errorName.empty())
            return BluezStatus::Ok;
        return bluezErrorStatus(answer.errorName, answer.errorMessage);
    } catch (const sdbus::Error& error) {
        return bluezErrorStatus(error.getName(), error.getMessage());
    } catch (const std::exception&) {
        return BluezStatus::Failed;
    }
}

} // namespace

BluezStatus closeBluetoothLink(BluetoothLink& link)
{
    if (!link.parts_)
        return BluezStatus::Ok;
    BluetoothLink::Parts& parts = *link.parts_;
    if (parts.fd >= 0)
        closeSocket(std::exchange(parts.fd, -1));
    if (parts.calls->fd >= 0)
        closeSocket(std::exchange(parts.calls->fd, -1));
    BluezStatus status = BluezStatus::Ok;
    if (parts.registered && !parts.calls->released && parts.bus && !parts.busBroken)
        status = unregisterProfile(*parts.bus);
    parts.registered = false;
    parts.profile.reset();
    parts.bus.reset();
    link.parts_.reset();
    return status;
}

KeeperWatch bluetoothLinkWatch(BluetoothLink& link)
{
    if (!link.parts_ || !link.parts_->bus || link.parts_->busBroken)
        return {};
    BluetoothLink::Parts& parts = *link.parts_;
    try {
        const sdbus::IConnection::PollData data = parts.bus->getEventLoopPollData();
        KeeperWatch watch;
        watch.fd = data.fd;
        watch.events = data.events;
        if (data.timeout_usec != UINT64_MAX)
            watch.dueNs = static_cast<int64_t>(std::min<uint64_t>(data.timeout_usec, INT64_MAX / 1000)) * 1000;
        return watch;
    } catch (const std::exception&) {
        parts.busBroken = true;
        return {};
    }
}

bool serveBluetoothLink(BluetoothLink& link)
{
    if (!link.parts_)
        return false;
    BluetoothLink::Parts& parts = *link.parts_;
    if (parts.bus && !parts.busBroken) {
        try {
            for (int served = 0; served < SERVE_AT_MOST && parts.bus->processPendingRequest(); ++served) {
            }
        } catch (const std::exception&) {
            // The bus is gone, and BlueZ with it: the socket tells whether the link is.
            parts.busBroken = true;
        }
    }
    return !parts.calls->ended;
}

namespace {

// Exports org.bluez.Profile1 at PROFILE_PATH: NewConnection hands the socket
// for our device over, any other is refused; Release and RequestDisconnection
// mark the link ended and touch no descriptor, as the socket may be in a
// port's hands already.
std::unique_ptr<sdbus::IObject> exportProfile(sdbus::IConnection& bus, std::shared_ptr<ProfileCalls> calls)
{
    auto object = sdbus::createObject(bus, PROFILE_PATH);
    object->registerMethod("Release").onInterface(PROFILE_INTERFACE).implementedAs([calls] {
        calls->ended = true;
        calls->released = true;
    });
    object->registerMethod("NewConnection")
        .onInterface(PROFILE_INTERFACE)
        .implementedAs([calls](const sdbus::ObjectPath& device, sdbus::UnixFd fd,
                           const std::map<std::string, sdbus::Variant>&) {
            if (device != calls->devicePath || calls->fd >= 0 || calls->ended)
                throw sdbus::Error("org.bluez.Error.Rejected", "not the device asked for");
            calls->fd = fd.release();
            if (!makeSocketNonBlocking(calls->fd)) {
                closeSocket(std::exchange(calls->fd, -1));
                throw sdbus::Error("org.bluez.Error.Rejected", "cannot set up the socket");
            }
        });
    object->registerMethod("RequestDisconnection")
        .onInterface(PROFILE_INTERFACE)
        .implementedAs([calls](const sdbus::ObjectPath& device) {
            if (device == calls->devicePath)
                calls->ended = true;
        });
    object->finishRegistration();
    return object;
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

// The outcome of a call to BlueZ that did not succeed; nothing when it did.
std::optional<BluetoothConnectResult> callFailure(CallEnd end, const Answer& answer, bool registering,
    const std::string& waitedFor, const BluetoothDevice& device)
{
    if (end == CallEnd::Stopped)
        return failure(BluezStatus::Stopped, "stopped while waiting for " + waitedFor, device);
    if (end == CallEnd::TimedOut)
        return failure(BluezStatus::OutOfRange, "no answer to " + waitedFor + " in time", device);
    if (!answer.errorName.empty())
        return failure(bluezErrorStatus(answer.errorName, answer.errorMessage, registering),
            answer.errorName + ": " + answer.errorMessage, device);
    return std::nullopt;
}

// Registers our exported profile object with BlueZ as a serial port client.
std::optional<BluetoothConnectResult> registerClientProfile(BluetoothLink::Parts& parts, const BluetoothDevice& device,
    const std::function<bool()>& keepGoing)
{
    auto manager = sdbus::createProxy(*parts.bus, "org.bluez", "/org/bluez");
    auto call = manager->createMethodCall(PROFILE_MANAGER_INTERFACE, "RegisterProfile");
    std::map<std::string, sdbus::Variant> options {
        { "Role", sdbus::Variant(std::string("client")) },
        { "Name", sdbus::Variant(std::string("hovi")) },
    };
    call << sdbus::ObjectPath(PROFILE_PATH) << std::string(BLUETOOTH_SERIAL_PORT_UUID) << options;
    Answer answer;
    CallEnd end = callAndServe(*parts.bus, *manager, call, BLUEZ_CALL_TIMEOUT_MS, keepGoing, &answer);
    // An answer that came too late may still register us: closing gives it back.
    parts.registered = end != CallEnd::Answered || answer.errorName.empty();
    return callFailure(end, answer, true, "the profile's registration", device);
}

// Asks BlueZ to connect the device's serial port; BlueZ hands the socket to
// our profile object before it answers.
std::optional<BluetoothConnectResult> connectProfile(BluetoothLink::Parts& parts, const std::string& devicePath,
    int timeoutMs, const BluetoothDevice& device, const std::function<bool()>& keepGoing)
{
    auto proxy = sdbus::createProxy(*parts.bus, "org.bluez", devicePath);
    auto call = proxy->createMethodCall(DEVICE_INTERFACE, "ConnectProfile");
    call << std::string(BLUETOOTH_SERIAL_PORT_UUID);
    Answer answer;
    CallEnd end = callAndServe(*parts.bus, *proxy, call, timeoutMs, keepGoing, &answer);
    if (end == CallEnd::TimedOut)
        return failure(BluezStatus::OutOfRange, "no connection within " + std::to_string(timeoutMs) + " ms", device);
    return callFailure(end, answer, false, "the connection", device);
}

} // namespace

BluetoothConnectResult connectBluetoothSerial(const std::string& addressOrAlias, int timeoutMs,
    const std::function<bool()>& keepGoing)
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
    parts->calls->devicePath = found.path;
    BluetoothLink::Parts& held = *parts;
    auto link = std::make_unique<BluetoothLink>(std::move(parts));
    try {
        held.profile = exportProfile(*held.bus, held.calls);
    } catch (const sdbus::Error& error) {
        return failure(BluezStatus::Failed, "cannot offer the serial port profile: " + errorText(error), device);
    }
    try {
        if (auto failed = registerClientProfile(held, device, keepGoing))
            return std::move(*failed);
        if (auto failed = connectProfile(held, found.path, timeoutMs, device, keepGoing))
            return std::move(*failed);
    } catch (const sdbus::Error& error) {
        return failure(bluezErrorStatus(error.getName(), error.getMessage()), errorText(error), device);
    }
    if (held.calls->ended)
        return failure(BluezStatus::Failed, "BlueZ ended the link as it was made", device);
    if (held.calls->fd < 0)
        return failure(BluezStatus::Failed, "BlueZ connected the device but handed over no socket", device);
    held.fd = std::exchange(held.calls->fd, -1);

    BluetoothConnectResult result;
    result.status = BluezStatus::Ok;
    result.device = device;
    result.link = std::move(link);
    return result;
}
