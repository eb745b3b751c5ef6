// checksumOk and parseSentence over arbitrary lines, one record for all of
// them, and the display texts of whatever they left in it. Every value a
// sentence delivers must be in the record with its bit.

#include "nmea/fix_display.h"
#include "nmea/sentence_framing.h"
#include "nmea/sentence_parsers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// A value that was not delivered passes. A delivered one is converted to the field's type before
// comparing, so that any rounding on storing does not count as a difference, and its bit must be
// set in sentenceFlags.
template <typename T, typename F>
bool storedWithBit(const std::optional<T>& value, F field, int flag, const FixRecord& record)
{
    return !value || (static_cast<F>(*value) == field && (record.sentenceFlags & flag) != 0);
}

// Date and time are compared by value alone, part by part, with no flag asked for.
bool recordHolds(const FixRecord& r, const FixValues& d)
{
    return storedWithBit(d.latitude, r.latitude, FIX_LATITUDE, r)
        && storedWithBit(d.longitude, r.longitude, FIX_LONGITUDE, r)
        && storedWithBit(d.altitude, r.altitude, FIX_ALTITUDE, r)
        && storedWithBit(d.geoidSeparation, r.geoidSeparation, FIX_GEOID_SEPARATION, r)
        && storedWithBit(d.course, r.course, FIX_COURSE, r) && storedWithBit(d.speed, r.speed, FIX_SPEED, r)
        && storedWithBit(d.hdop, r.hdop, FIX_HDOP, r) && storedWithBit(d.vdop, r.vdop, FIX_VDOP, r)
        && storedWithBit(d.pdop, r.pdop, FIX_PDOP, r) && storedWithBit(d.satellites, r.satellites, FIX_SATELLITES, r)
        && storedWithBit(d.fixValid, r.fixValid, FIX_VALIDITY, r) && storedWithBit(d.fix3d, r.fix3d, FIX_KIND, r)
        && (!d.date || (r.year == d.date->year && r.month == d.date->month && r.day == d.date->day))
        && (!d.time || (r.hour == d.time->hour && r.minute == d.time->minute && r.second == d.time->second));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FixRecord record;
    initFixRecord(&record);
    std::size_t start = 0;
    // The bound includes size, so an empty input still gives one empty line, and "a\n" gives "a"
    // and then an empty line.
    while (start <= size) {
        std::size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        char line[NMEA_LINE_MAX + 1];
        // A longer line is cut to NMEA_LINE_MAX bytes and its rest is dropped, which leaves room
        // for the terminating zero. The next line still starts after the newline.
        std::size_t length = end - start < static_cast<std::size_t>(NMEA_LINE_MAX) ? end - start : NMEA_LINE_MAX;
        std::memcpy(line, data + start, length);
        line[length] = '\0';

        // The record carries over from line to line, so a copy is needed to tell whether this line
        // changed it.
        FixRecord before = record;
        checksumOk(line);
        FixValues delivered;
        SentenceResult result = parseSentence(line, &record, &delivered);
        bool parsed = result == SENTENCE_RMC || result == SENTENCE_GGA || result == SENTENCE_GSA;
        if (!parsed && !(record == before && delivered == FixValues {}))
            std::abort();  // a line that is not parsed must leave the record alone and deliver nothing
        if (!recordHolds(record, delivered))
            std::abort();
        // Each bit of the current sentence must also be among the bits seen so far: sentence bits
        // 0110 with seen bits 0010 leave 0010 after the mask, which differs and aborts.
        if ((record.seenFlags & record.sentenceFlags) != record.sentenceFlags)
            std::abort();
        // The texts are not compared with anything; the call only has to get through whatever
        // values the record holds.
        fixDisplayTexts(record);
        start = end + 1;
    }
    return 0;
}
