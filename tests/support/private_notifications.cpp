#include "tests/support/private_notifications.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <tuple>

namespace {

const char SERVICE[] = "org.freedesktop.Notifications";
const char OBJECT[] = "/org/freedesktop/Notifications";
const char MOCK_INTERFACE[] = "org.freedesktop.DBus.Mock";

} // namespace

bool PrivateNotifications::start()
{
    if (!bus_.start(&why_))
        return false;
    // The template's methods come a moment after the name.
    auto serving = [this] {
        std::vector<std::string> capabilities;
        std::string ignored;
        // The error is dropped on purpose: a failed call leaves capabilities empty, which reads as
        // "not serving yet".
        bus_.call(SERVICE, OBJECT, SERVICE, "GetCapabilities", nullptr,
            [&](sdbus::MethodReply& reply) { reply >> capabilities; }, &ignored);
        return !capabilities.empty();
    };
    return bus_.startMock(
        { .name = "notification_daemon", .parameters = "{\"capabilities\": \"body actions\"}", .busName = SERVICE },
        serving, &why_);
}

std::vector<ShownNotice> PrivateNotifications::notices()
{
    std::vector<ShownNotice> shown;
    using Call = sdbus::Struct<std::uint64_t, std::string, std::vector<sdbus::Variant>>;
    std::vector<Call> calls;
    std::string why;
    if (!bus_.call(SERVICE, OBJECT, MOCK_INTERFACE, "GetCalls", nullptr,
            [&](sdbus::MethodReply& reply) { reply >> calls; }, &why)) {
        // A failed query fails the test here, so that the empty list is not taken for "no bubbles
        // shown".
        ADD_FAILURE() << why << "; the stand-in said: " << log();
        return shown;
    }
    for (const Call& call : calls) {
        const std::vector<sdbus::Variant>& args = std::get<2>(call);
        // Summary, body and actions are Notify's arguments 3, 4 and 5, so fewer than six cannot be
        // read.
        if (std::get<1>(call) != "Notify" || args.size() < 6)
            continue;
        shown.push_back({ args[3].get<std::string>(), args[4].get<std::string>(),
            args[5].get<std::vector<std::string>>() });
    }
    return shown;
}

bool PrivateNotifications::invokeAction(std::uint32_t id, const std::string& action)
{
    const std::vector<sdbus::Variant> args { sdbus::Variant(id), sdbus::Variant(action) };
    return bus_.call(SERVICE, OBJECT, MOCK_INTERFACE, "EmitSignal",
        [&](sdbus::MethodCall& call) {
            // "us" is the signal's D-Bus signature, an unsigned 32-bit number and a string, so
            // args must hold id first, then action.
            call << std::string(SERVICE) << std::string("ActionInvoked") << std::string("us") << args;
        },
        nullptr, &why_);
}

void startNotifications(PrivateNotifications* notifications)
{
    if (!PrivateNotifications::missingTools().empty())
        GTEST_SKIP() << PrivateNotifications::missingTools();
    ASSERT_TRUE(notifications->start()) << notifications->why();
}
