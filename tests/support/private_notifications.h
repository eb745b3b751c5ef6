#pragma once
// A private session bus with a stand-in desktop notification service on it
// (python3-dbusmock's notification_daemon template, offering actions): the
// bubbles a program shows are read back from it. The bus's address is given
// to the children the test starts; the test's own environment is not changed.

#include "tests/support/test_support.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sdbus {
class IConnection;
}

struct ShownNotice {
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
};

class PrivateNotifications {
public:
    PrivateNotifications();
    ~PrivateNotifications();
    PrivateNotifications(const PrivateNotifications&) = delete;
    PrivateNotifications& operator=(const PrivateNotifications&) = delete;

    // Why the stand-in cannot run here, or "" when it can.
    static std::string missingTools();

    // Starts the bus and the service; false, with why(), when either does not come up.
    bool start();
    const std::string& why() const { return why_; }
    // "DBUS_SESSION_BUS_ADDRESS=..." for a child's environment.
    std::string addressEntry() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

    // What the stand-in printed.
    std::string log() const { return readFile(dir_.file("mock.log")); }
    // Every Notify call so far, in order.
    std::vector<ShownNotice> notices();
    // The service says that bubble id's action was chosen (a click).
    bool invokeAction(std::uint32_t id, const std::string& action);

private:
    TempDir dir_;
    std::string address_;
    std::string why_;
    pid_t daemon_ = -1;
    pid_t mock_ = -1;
    std::unique_ptr<sdbus::IConnection> control_;
};

// Starts notifications, skipping the calling test when the stand-in cannot
// run here and failing it when it does not come up. For a fixture's SetUp.
void startNotifications(PrivateNotifications* notifications);
