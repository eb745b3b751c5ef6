/*
 * Puts a record into its state before the first sentence, with both masks empty and placeholder
 * readings.
 */
#include "nmea/fix_record.h"

void initFixRecord(FixRecord* record)
{
    record->seenFlags = 0;
    record->sentenceFlags = 0;
    // 4.0 is a possible coordinate, so only the flag masks tell that no position has come.
    record->latitude = 4.0;
    record->longitude = 4.0;
    record->altitude = -1000.0;
    record->geoidSeparation = -1000.0;
    record->year = -1;
    record->month = -1;
    record->day = -1;
    record->hour = -1;
    record->minute = -1;
    record->second = -1;
    record->course = -999.99;
    record->speed = -999.99;
    record->hdop = -999.99f;
    record->vdop = -999.99f;
    record->pdop = -999.99f;
    record->satellites = -99;
    record->fixValid = -1;
    record->fix3d = -1;
}
