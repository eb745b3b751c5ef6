/*
 * Turns texts of times and offsets into milliseconds or minutes, and back again. The small readers
 * share one convention: each takes a position *at, moves it past what it accepts and returns false
 * on a mismatch, so a parser is a chain of them joined by ||. The parser then decides what may
 * follow and refuses leftover text. The parsed time or offset is stored just before returning
 * true, so a failed parse leaves the caller's value as it was; only *hasDate may be set earlier.
 */
#include "photos/photo_time.h"

#include "platform/c_format.h"
#include "platform/utc_calendar.h"

#include <cstdlib>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Exactly count digits at text[*at], moved past them.
bool readDigits(const std::string& text, std::size_t* at, int count, int* value)
{
    // Checked before any character is read, so a text that is too short fails with *at and *value
    // unchanged.
    if (*at + static_cast<std::size_t>(count) > text.size())
        return false;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        char c = text[*at + static_cast<std::size_t>(i)];
        if (!isDigit(c))
            return false;
        result = result * 10 + (c - '0');
    }
    *at += static_cast<std::size_t>(count);
    *value = result;
    return true;
}

bool readChar(const std::string& text, std::size_t* at, char c)
{
    if (*at >= text.size() || text[*at] != c)
        return false;
    ++*at;
    return true;
}

// Digits of a fraction as milliseconds (rounded down; at most 9 digits read).
bool readFraction(const std::string& text, std::size_t* at, int* millis)
{
    std::size_t start = *at;
    int value = 0, scale = 1000;
    while (*at < text.size() && isDigit(text[*at])) {
        // Only the first three digits count: scale goes 100, 10, 1, so "25" gives 200 + 50 = 250
        // and "1239" gives 123. Later digits are passed over, but a tenth fails the read.
        if (*at - start < 3) {
            scale /= 10;
            value += (text[*at] - '0') * scale;
        }
        if (*at - start >= 9)
            return false;
        ++*at;
    }
    *millis = value;
    return *at > start;
}

// "YYYY?MM?DD?HH:MM:SS" with the given separators.
bool readDateTime(const std::string& text, std::size_t* at, char dateSep, const char* dateTimeSeps, WallTime* time)
{
    // A failure may leave *at advanced and *time partly filled; a caller that then tries another
    // form must reset both.
    if (!readDigits(text, at, 4, &time->year) || !readChar(text, at, dateSep)
        || !readDigits(text, at, 2, &time->month) || !readChar(text, at, dateSep)
        || !readDigits(text, at, 2, &time->day))
        return false;
    bool sep = false;
    // Takes one separator at most: once sep is true, || skips the remaining reads, so "T 10" fails
    // at the hour.
    for (const char* s = dateTimeSeps; *s; ++s)
        sep = sep || readChar(text, at, *s);
    return sep && readDigits(text, at, 2, &time->hour) && readChar(text, at, ':')
        && readDigits(text, at, 2, &time->minute) && readChar(text, at, ':')
        && readDigits(text, at, 2, &time->second)
        && isCalendarDateTime(time->year, time->month, time->day, time->hour, time->minute, time->second);
}

} // namespace

std::int64_t WallTime::asUtcMillis() const
{
    return utcSecondsOf(year, month, day, hour, minute, second) * 1000 + millis;
}

bool parseExifDateTime(const std::string& text, const std::string& subSeconds, WallTime* time)
{
    WallTime parsed;
    std::size_t at = 0;
    if (!readDateTime(text, &at, ':', " ", &parsed))
        return false;
    for (; at < text.size(); ++at)
        if (text[at] != ' ' && text[at] != '\0')
            return false;
    std::string digits;
    for (char c : subSeconds)
        if (isDigit(c))
            digits += c;
        else if (c != ' ' && c != '\0')
            return false;
    // Cut to nine digits because readFraction refuses a tenth, and a long fraction must not cost
    // the photo its time. Without digits millis stays 0.
    std::size_t fractionAt = 0;
    if (!digits.empty() && !readFraction(digits.substr(0, 9), &fractionAt, &parsed.millis))
        return false;
    *time = parsed;
    return true;
}

bool parseUtcOffset(const std::string& text, int* offsetMinutes)
{
    if (text == "Z") {
        *offsetMinutes = 0;
        return true;
    }
    std::size_t at = 1;
    int hours = 0, minutes = 0;
    if (text.empty() || (text[0] != '+' && text[0] != '-') || !readDigits(text, &at, 2, &hours))
        return false;
    if (at < text.size()) {
        readChar(text, &at, ':');
        if (!readDigits(text, &at, 2, &minutes) || at != text.size())
            return false;
    }
    // The sign applies to the whole sum below, so "-05:30" gives -(5 * 60 + 30) = -330 rather than
    // -270.
    if (hours > 14 || minutes > 59)
        return false;
    *offsetMinutes = (text[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
    return true;
}

bool parseIsoUtcMillis(const std::string& text, std::int64_t* utcMillis)
{
    WallTime time;
    std::size_t at = 0;
    if (!readDateTime(text, &at, '-', "T ", &time))
        return false;
    if (readChar(text, &at, '.') && !readFraction(text, &at, &time.millis))
        return false;
    // An offset east of UTC is subtracted: 10:00:00+02:00 becomes 08:00:00 UTC.
    int offset = 0;
    if (at < text.size() && !parseUtcOffset(text.substr(at), &offset))
        return false;
    *utcMillis = time.asUtcMillis() - std::int64_t { offset } * 60000;
    return true;
}

bool parseClockOffset(const std::string& text, std::int64_t* offsetMillis)
{
    std::size_t at = 0;
    int sign = 1;
    if (readChar(text, &at, '-'))
        sign = -1;
    else
        readChar(text, &at, '+');
    // Up to three fields separated by ':'; the last may carry a fraction.
    std::int64_t fields[3] = {};
    int count = 0;
    int millis = 0;
    // Each turn reads one field. A ':' demands another, so "1:" fails on the empty field and a
    // fourth field is refused. A fraction ends the loop, so it can only follow the last field.
    // Nine digits per field keep the sums below well within 64 bits; a tenth is left over and
    // fails the end check.
    while (true) {
        std::size_t start = at;
        std::int64_t value = 0;
        while (at < text.size() && isDigit(text[at]) && at - start < 9)
            value = value * 10 + (text[at++] - '0');
        if (at == start || count == 3)
            return false;
        fields[count++] = value;
        if (readChar(text, &at, ':'))
            continue;
        if (readChar(text, &at, '.') && !readFraction(text, &at, &millis))
            return false;
        break;
    }
    if (at != text.size())
        return false;
    // Folds from the left, so the last field is seconds however many there are: "-1:02:03" gives
    // (1 * 60 + 2) * 60 + 3 = 3723, then -3723000. Fields may exceed 59.
    std::int64_t seconds = 0;
    for (int i = 0; i < count; ++i)
        seconds = seconds * 60 + fields[i];
    *offsetMillis = sign * (seconds * 1000 + millis);
    return true;
}

bool parseClockTime(const std::string& text, std::int64_t* utcMillis, bool* hasDate)
{
    WallTime time;
    std::size_t at = 0;
    if (readDateTime(text, &at, '-', "T ", &time)) {
        *hasDate = true;
    } else {
        // Starts afresh after the failed date reading. With the date at 1970-01-01, asUtcMillis
        // yields just the time of day: "00:01:00" gives 60000.
        at = 0;
        time = WallTime { 1970, 1, 1, 0, 0, 0, 0 };
        if (!readDigits(text, &at, 2, &time.hour) || !readChar(text, &at, ':')
            || !readDigits(text, &at, 2, &time.minute) || !readChar(text, &at, ':')
            || !readDigits(text, &at, 2, &time.second) || time.hour > 23 || time.minute > 59 || time.second > 59)
            return false;
        *hasDate = false;
    }
    if (readChar(text, &at, '.') && !readFraction(text, &at, &time.millis))
        return false;
    readChar(text, &at, 'Z');
    if (at != text.size())
        return false;
    *utcMillis = time.asUtcMillis();
    return true;
}

std::string offsetText(int offsetMinutes)
{
    // The sign is printed apart from the number, since -30 / 60 is 0 and would lose it: -30 gives
    // "-00:30".
    int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return formatC("%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

std::string isoUtcText(std::int64_t utcMillis)
{
    std::int64_t seconds = utcMillis / 1000;
    int millis = static_cast<int>(utcMillis % 1000);
    // Division rounds toward zero, so a moment before 1970 borrows a second: -250 becomes second
    // -1 and 750 ms, shown as 1969-12-31T23:59:59.750Z.
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    UtcDateTime t = utcDateTimeOf(seconds);
    std::string text = formatC("%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(t.year), t.month, t.day,
        t.hour, t.minute, t.second);
    if (millis != 0)
        text += formatC(".%03d", millis);
    return text + "Z";
}
