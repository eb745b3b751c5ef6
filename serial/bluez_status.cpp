/*
 * Turns the D-Bus error that ended a BlueZ call into one status, and a status into its name for
 * logs. The error name decides first, by exact and case-sensitive comparison. Only BlueZ's two
 * general failure names go on to a search of the message text, which is lower-cased beforehand.
 * Whatever matches nowhere ends as Failed, so a caller gets a status for any input.
 */
#include "serial/bluez_status.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lowered(std::string text)
{
    // Taking each char as unsigned matters: tolower is undefined for negative values other than
    // EOF, which bytes above 127 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool has(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

const char* bluezStatusName(BluezStatus status)
{
    switch (status) {
    case BluezStatus::Ok: return "Ok";
    case BluezStatus::NotRunning: return "NotRunning";
    case BluezStatus::AdapterOff: return "AdapterOff";
    case BluezStatus::UnknownDevice: return "UnknownDevice";
    case BluezStatus::AmbiguousAlias: return "AmbiguousAlias";
    case BluezStatus::NotPaired: return "NotPaired";
    case BluezStatus::OutOfRange: return "OutOfRange";
    case BluezStatus::NoSerialPort: return "NoSerialPort";
    case BluezStatus::ProfileTaken: return "ProfileTaken";
    case BluezStatus::Refused: return "Refused";
    case BluezStatus::Stopped: return "Stopped";
    case BluezStatus::Failed: return "Failed";
    }
    // Reached only for a value outside the enumerators, such as one cast from an int.
    return "Failed";
}

BluezStatus bluezErrorStatus(const std::string& name, const std::string& message, bool duringRegistration)
{
    const std::string text = lowered(message);
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NoServer"
        || name == "org.freedesktop.DBus.Error.NameHasNoOwner" || name == "org.freedesktop.DBus.Error.Disconnected"
        || name == "org.freedesktop.DBus.Error.FileNotFound")
        return BluezStatus::NotRunning;
    // sd-bus's own time-out, and the bus's: BlueZ gave no answer in time.
    if (name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Timeout"
        || name == "org.freedesktop.DBus.Error.TimedOut")
        return BluezStatus::OutOfRange;
    // The same error outside a registration passes all the tests below and ends as Failed.
    if (name == "org.bluez.Error.NotPermitted" && duringRegistration)
        return BluezStatus::ProfileTaken;
    if (name == "org.bluez.Error.NotReady")
        return BluezStatus::AdapterOff;
    if (name == "org.bluez.Error.NotAvailable")
        return BluezStatus::NoSerialPort;
    if (name == "org.bluez.Error.AuthenticationFailed" || name == "org.bluez.Error.AuthenticationRejected"
        || name == "org.bluez.Error.AuthenticationCanceled" || name == "org.bluez.Error.AuthenticationTimeout"
        || name == "org.bluez.Error.NotAuthorized")
        return BluezStatus::NotPaired;
    // These names cover many causes, so the message decides and the first match wins.
    // "Authentication timeout" gives OutOfRange, not NotPaired, because the time-out words are
    // tested before "authentication"; moving a test changes such results.
    if (name == "org.bluez.Error.Failed" || name == "org.bluez.Error.ConnectionAttemptFailed") {
        if (has(text, "page-timeout") || has(text, "host is down") || has(text, "host-down")
            || has(text, "timed out") || has(text, "timeout") || has(text, "time-out"))
            return BluezStatus::OutOfRange;
        if (has(text, "refused"))
            return BluezStatus::Refused;
        if (has(text, "authentication") || has(text, "key-missing") || has(text, "key missing"))
            return BluezStatus::NotPaired;
        if (has(text, "profile-unavailable"))
            return BluezStatus::NoSerialPort;
        if (has(text, "not-powered"))
            return BluezStatus::AdapterOff;
    }
    return BluezStatus::Failed;
}
