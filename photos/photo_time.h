#pragma once
// The texts of time a photo, a GPX file and the command line carry, read
// strictly: a wrong time must fail, never give a photo a wrong place.

#include <cstdint>
#include <string>

// A wall-clock time without a zone: what a camera's DateTimeOriginal holds.
struct WallTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int millis = 0;

    // The same fields read as if they were UTC, in milliseconds since 1970.
    std::int64_t asUtcMillis() const;
};

// Exif "YYYY:MM:DD HH:MM:SS" (trailing spaces and NULs allowed) with the
// digits of SubSecTimeOriginal ("" when absent) as the fraction. False for
// an empty, blank ("    :  :  ") or impossible date.
bool parseExifDateTime(const std::string& text, const std::string& subSeconds, WallTime* time);

// "+02:00", "-05:30", "Z"; also "+0200" and "+02". East of UTC positive.
bool parseUtcOffset(const std::string& text, int* offsetMinutes);

// ISO 8601 as in GPX: "2024-06-01T10:00:00Z", with an optional fraction and
// an optional offset (none is taken as UTC).
bool parseIsoUtcMillis(const std::string& text, std::int64_t* utcMillis);

// --offset: "±[[H:]M:]S" (seconds may carry a fraction), e.g. "-1:02:03", "+75", "90.5".
bool parseClockOffset(const std::string& text, std::int64_t* offsetMillis);

// --clock's TIME: "HH:MM:SS" or "YYYY-MM-DD HH:MM:SS" (or with 'T'), UTC.
// Without a date, *hasDate is false and *utcMillis holds the time of day.
bool parseClockTime(const std::string& text, std::int64_t* utcMillis, bool* hasDate);

// "+02:00", "-05:30", "+00:00": how offsets are shown.
std::string offsetText(int offsetMinutes);
// "2024-06-01T10:00:00Z" (fraction when not whole seconds: ".250").
std::string isoUtcText(std::int64_t utcMillis);
