#pragma once
// Erasing the logger's track log, on request or after a download, and
// confirming it: an erase counts as done only once the logger, asked again,
// shows an empty memory.

#include "logger/command_channel.h"
#include "logger/log_status.h"
#include "serial/serial_port.h"

#include <functional>
#include <optional>

// How an erase ended. Only CONFIRMED means the log is gone.
enum class EraseOutcome {
    CONFIRMED,        // asked again, the logger showed an empty memory
    LOGIN_REFUSED,    // the logger refused the login; nothing erased
    LOGIN_TIMEOUT,    // the logger did not answer the login; nothing erased
    LOGIN_LOST,       // the line went during the login; nothing erased
    POINTERS_LOST,    // the line went while the pointers were asked, before the erase; nothing erased
    POINTERS_UNREAD,  // after a download: the pointers could not be read; nothing erased
    LOG_CHANGED,      // after a download: the pointers moved since (new points); nothing erased
    STOPPED,          // a stop came before the erase was sent; nothing erased
    NOT_SENT,         // the erase command did not go out whole
    LINE_LOST,        // the line went during the erase or its confirmation
    NOT_EMPTY,        // asked again until the bound, the logger still held points
    UNCONFIRMED,      // the erase went out but the logger could not be asked again in time (or a stop came)
};

struct EraseReport {
    EraseOutcome outcome = EraseOutcome::UNCONFIRMED;
    // The points the logger held when last asked after the erase; none when
    // it was never asked or never answered.
    std::optional<std::int32_t> pointsAfter;
};

// The bound of the confirmation and the pause between its tries.
constexpr int ERASE_CONFIRM_MS = 30000;
constexpr int ERASE_RETRY_MS = 500;

struct EraseChecks {
    int confirmMs = ERASE_CONFIRM_MS;  // how long the logger is asked again
    int retryMs = ERASE_RETRY_MS;      // the pause between two tries
    // Asked before the erase is sent and between tries: false sends no erase
    // (STOPPED) or ends the confirmation (UNCONFIRMED). Empty: always go on.
    std::function<bool()> keepGoing;
};

// Whether after (as queryLogInfo read it) shows an empty memory: readStart
// at memEnd and writePos at memStart, or equal pointers over erased flash.
// Equal pointers over data are a full ring, whatever was read before.
bool erasedPointers(const LogInfo& after);

// Login, pointers, erase, logout, then the confirmation.
EraseReport eraseLog(SerialPort& port, const EraseChecks& checks = {});

// The erase after a download: as eraseLog, but the erase is sent only when
// the pointers are still those of downloaded (a logger that went on recording
// holds points the download never saw).
EraseReport eraseDownloadedLog(SerialPort& port, const LogInfo& downloaded, const EraseChecks& checks = {});
