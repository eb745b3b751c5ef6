#pragma once
// The NMEA text log of the live view. Its owner (the dialog's session, the
// command line's live run) passes it along: in the dialog it is created at
// "GPS Start" (dialog thread), written by the live view (worker) and closed at
// "GPS Stop" (dialog thread). The lock makes a write and the closing exclude
// each other.

#include <cstdio>
#include <mutex>
#include <string>

struct NmeaLog {
    NmeaLog() = default;
    NmeaLog(const NmeaLog&) = delete;
    NmeaLog& operator=(const NmeaLog&) = delete;
    // A log still open when its owner ends is closed, unflushed onto the device.
    ~NmeaLog();

    std::mutex lock;
    std::FILE* file = nullptr;  // null: no log open
};

// What the user is told when the log could not be written (card full, I/O error).
constexpr char16_t NMEA_LOG_WRITE_FAILED_TEXT[] = u"ERROR: Logfile write failed";

// Creates "<yyyymmdd_hhmmss>.txt" from the local time through openOutputFile
// in folder ("" for the folder hovi runs in) as *log
// and writes the two header lines; leaves no log open when none was created.
// False when a log was created but its header could not be written: the log
// is then closed again (no log open). True otherwise.
bool openNmeaLog(NmeaLog* log, const std::string& folder);
// Closes the log if one is open, flushing it onto the device (fsync); does
// nothing otherwise. False when a write into it, the flush or the close failed.
bool closeNmeaLog(NmeaLog* log);
// Appends line and "\n" when a log is open; one step with the test of the log.
// False when this write failed: the log is then closed, so the failure is
// told once and later lines go nowhere. True otherwise, also without a log.
bool writeNmeaLogLine(NmeaLog* log, const char* line);
// True while a log is open.
bool nmeaLogOpen(NmeaLog* log);
