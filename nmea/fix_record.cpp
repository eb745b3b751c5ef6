// Stub.
#include "nmea/fix_record.h"
void initFixRecord(FixRecord* record) { *record = FixRecord {}; }
int checksumOk(const char*) { return 1; }
