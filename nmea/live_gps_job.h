#pragma once
// The live GPS view: runs while g_jobState is JOB_LIVE_GPS.

#include "nmea/fix_record.h"
#include "serial/serial_port.h"

#include <string>

// The display text of control for the record's values, as the live view shows it.
std::u16string fixDisplayText(int controlId, const FixRecord& record);

// Reads one line as the live view does: waits for '$' (discarding), collects up
// to NMEA_LINE_MAX characters until '\r' or a read time-out. line must hold
// NMEA_LINE_MAX + 1 bytes; an empty line means the wait for '$' timed out
// (or, once g_jobState has left JOB_LIVE_GPS, ran NMEA_LINE_MAX bytes long).
void readNmeaLine(SerialPort port, char* line);

// One line cycle: read, log, show in IDC_STATUS, parse, redraw.
void liveGpsCycle(SerialPort port, FixRecord* record);

// The job, inside the common job frame.
void liveGpsJob();
