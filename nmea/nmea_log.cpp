// Stub.
#include "nmea/nmea_log.h"
NmeaLogSlot g_nmeaLog;
void openNmeaLog() {}
void closeNmeaLog() {}
void writeNmeaLogLine(const char*) {}
bool nmeaLogOpen() { return false; }
