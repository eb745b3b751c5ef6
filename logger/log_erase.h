#pragma once
// Erasing the logger's track log: on request, and after a download only while
// the log still holds exactly what was downloaded.

#include "logger/command_channel.h"
#include "logger/log_status.h"
#include "serial/serial_port.h"

#include <functional>

// Login, erase, logout. keepGoing, when given, is asked once logged in:
// false sends no erase (LOG_FAILED, the logout still sent); an erase once
// sent is always let finish before the logout.
LogResult eraseLog(SerialPort& port, const std::function<bool()>& keepGoing = {});

enum GuardedEraseResult {
    ERASE_DONE,         // the log held exactly what was downloaded, and was erased
    ERASE_REFUSED,      // the logger refused the login; nothing erased
    ERASE_LOG_CHANGED,  // the pointers moved since (new points) or were unusable; nothing erased
};

// The erase after a download: login, the pointers again, the erase only when
// they are still those of downloaded (a logger that went on recording holds
// points the download never saw), logout.
GuardedEraseResult eraseDownloadedLog(SerialPort& port, const LogInfo& downloaded);
