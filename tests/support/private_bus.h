#pragma once
// A private D-Bus bus (its own dbus-daemon) standing in for the system or the
// session bus, with one python3-dbusmock stand-in service on it. The bus and
// the stand-in run in process groups of their own; the destructor stops both,
// and whatever they started.

#include "tests/support/test_support.h"

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace sdbus {
class IConnection;
class MethodCall;
class MethodReply;
}

// Which bus a private bus stands in for: it names the environment variable
// that points at it.
enum class BusKind { System, Session };

// What python3-dbusmock runs: a template (one it ships, by name, or a file's
// path), the template's parameters as JSON ("" for none), and the bus name
// the stand-in holds once it is up.
struct MockTemplate {
    std::string name;
    std::string parameters {};
    std::string busName;
};

class PrivateBus {
public:
    explicit PrivateBus(BusKind kind);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Why a private bus cannot run here (dbus-daemon or python3-dbusmock
    // missing), or "" when it can.
    static std::string missingTools();

    // Starts the bus and connects to it. False, with *why, when it does not come up.
    bool start(std::string* why);
    // Starts the stand-in on the bus and returns once it holds its bus name
    // and, with ready, once ready() says it serves. False, with *why, when it
    // stops or does not come up.
    bool startMock(const MockTemplate& mock, const std::function<bool()>& ready, std::string* why);
    // Points this process's own DBUS_SYSTEM_BUS_ADDRESS or
    // DBUS_SESSION_BUS_ADDRESS at the bus until the object goes.
    void exportAddress();

    const std::string& address() const { return address_; }
    // "DBUS_SYSTEM_BUS_ADDRESS=..." or "DBUS_SESSION_BUS_ADDRESS=..." for a child's environment.
    std::string addressEntry() const;
    // What the stand-in printed and every call it logged.
    std::string log() const;

    // Calls method on destination's object; fill adds the arguments (may be
    // empty), read takes the answer (may be empty). False, with the error in
    // *why, when the call fails.
    bool call(const std::string& destination, const std::string& object, const std::string& interface,
        const std::string& method, const std::function<void(sdbus::MethodCall&)>& fill,
        const std::function<void(sdbus::MethodReply&)>& read, std::string* why);

private:
    BusKind kind_;
    TempDir dir_;
    std::string address_;
    pid_t daemon_ = -1;
    pid_t mock_ = -1;
    std::unique_ptr<sdbus::IConnection> control_;
    bool exported_ = false;
    bool hadAddress_ = false;
    std::string oldAddress_;
};
