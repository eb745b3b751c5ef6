#pragma once
// A private session bus with a stand-in desktop notification service on it
// (python3-dbusmock's notification_daemon template, offering actions): the
// bubbles a program shows are read back from it. The bus's address is given
// to the children the test starts; the test's own environment is not changed.

#include "tests/support/private_bus.h"

#include <cstdint>
#include <string>
#include <vector>

struct ShownNotice {
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
};

class PrivateNotifications {
public:
    PrivateNotifications() = default;
    PrivateNotifications(const PrivateNotifications&) = delete;
    PrivateNotifications& operator=(const PrivateNotifications&) = delete;

    // Why the stand-in cannot run here, or "" when it can.
    static std::string missingTools() { return PrivateBus::missingTools(); }

    // Starts the bus and the service; false, with why(), when either does not come up.
    bool start();
    const std::string& why() const { return why_; }
    // "DBUS_SESSION_BUS_ADDRESS=..." for a child's environment.
    std::string addressEntry() const { return bus_.addressEntry(); }

    // What the stand-in printed and every call it logged.
    std::string log() const { return bus_.log(); }
    // Every Notify call so far, in order.
    std::vector<ShownNotice> notices();
    // The service says that bubble id's action was chosen (a click).
    bool invokeAction(std::uint32_t id, const std::string& action);

private:
    PrivateBus bus_ { BusKind::Session };
    std::string why_;
};

// Starts notifications, skipping the calling test when the stand-in cannot
// run here and failing it when it does not come up. For a fixture's SetUp.
void startNotifications(PrivateNotifications* notifications);
