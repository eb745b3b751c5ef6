#pragma once
// The NMEA text log of the live view: created at "GPS Start" (dialog thread),
// written by the live view (worker), closed at "GPS Stop" (dialog thread).
// The lock makes a write and the closing exclude each other.

#include <cstdio>
#include <mutex>

struct NmeaLogSlot {
    std::mutex lock;
    std::FILE* file = nullptr;  // null: no log open
};

extern NmeaLogSlot g_nmeaLog;

// Creates "<yyyymmdd_hhmmss>.txt" from the local time through openOutputFile
// and writes the two header lines; leaves no log open when none was created.
void openNmeaLog();
// Closes the log if one is open (flushing it); does nothing otherwise.
void closeNmeaLog();
// Appends line and "\n" when a log is open; one step with the test of the log.
void writeNmeaLogLine(const char* line);
// True while a log is open.
bool nmeaLogOpen();
