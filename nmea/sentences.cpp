/*
 * Splits a sentence at its commas and turns the fields into one value per sentence kind, keeping
 * nothing between calls. Each reader checks the identifier, then hands the fields by position to
 * small converters. These leave a value empty when its field is empty or too short, so a missing
 * value stays apart from a zero. The fields are views into the caller's text, and numeric ones are
 * copied into a terminated buffer before they are read.
 */
#include "nmea/sentences.h"

#include "nmea/nmea_numbers.h"
#include "platform/c_numbers.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string_view>

namespace {

// The first N fields of sentence: each up to the next ',' or '*' or the end.
// A '*' or the end ends the sentence; the fields behind it stay empty.
template <std::size_t N>
std::array<std::string_view, N> splitFields(const char* sentence)
{
    std::array<std::string_view, N> fields {};
    const char* at = sentence;
    for (std::string_view& field : fields) {
        const char* end = at;
        while (*end != '\0' && *end != ',' && *end != '*')
            ++end;
        field = std::string_view(at, static_cast<std::size_t>(end - at));
        // "$GPRMC,112911.000,A*" fills three fields; the loop stops at the star, so the checksum
        // never lands in a field.
        if (*end != ',')
            break;
        at = end + 1;
    }
    return fields;
}

// A field as terminated text for the number readers, cut to the field buffer
// (a field that long cannot come from a line of NMEA_LINE_MAX characters).
struct FieldText {
    // A view ends without a terminator, so a reader given its bare pointer could run on past the
    // field.
    explicit FieldText(std::string_view field)
        : length(static_cast<int>(std::min<std::size_t>(field.size(), FIELD_BUFFER_SIZE - 1)))
    {
        std::memcpy(text, field.data(), static_cast<std::size_t>(length));
        text[length] = '\0';
    }
    int length;
    char text[FIELD_BUFFER_SIZE];
};

bool identifierMatches(std::string_view field, std::string_view identifier)
{
    return field.substr(0, identifier.size()) == identifier;
}

std::optional<char> letterOf(std::string_view field)
{
    return field.empty() ? std::nullopt : std::optional<char>(field[0]);
}

std::optional<double> realOf(std::string_view field)
{
    return field.empty() ? std::nullopt : std::optional<double>(nmeaRealValue(FieldText(field).text));
}

std::optional<float> floatOf(std::string_view field)
{
    return field.empty() ? std::nullopt : std::optional<float>(nmeaFloatValue(nmeaRealValue(FieldText(field).text)));
}

std::optional<int> integerOf(std::string_view field)
{
    return field.empty() ? std::nullopt : std::optional<int>(decimalPrefixValue(FieldText(field).text));
}

// 112911.000 -> 11:29:11.
std::optional<FixTime> timeOf(std::string_view field)
{
    if (field.size() < 6)
        return std::nullopt;
    FieldText f(field);
    // The seconds are read up to the first character that is no digit: "11.000" gives 11.
    return FixTime { decimalPrefixValueN(f.text, 2), decimalPrefixValueN(f.text + 2, 2), decimalPrefixValue(f.text + 4) };
}

// 050807 -> 5 August 2007. A year field of many digits saturates instead of
// overflowing when 2000 is added.
std::optional<FixDate> dateOf(std::string_view field)
{
    if (field.size() < 6)
        return std::nullopt;
    FieldText f(field);
    int year = decimalPrefixValue(f.text + 4);
    return FixDate { year > INT_MAX - 2000 ? INT_MAX : year + 2000, decimalPrefixValueN(f.text + 2, 2),
        decimalPrefixValueN(f.text, 2) };
}

// 4856.3328 -> 48 + 56.3328 / 60 (two degree digits), 01146.8259 -> 11 +
// 46.8259 / 60 (three); needs at least the degree digits.
Coordinate coordinateOf(std::string_view field, std::string_view hemisphere, int degreeDigits, char negativeLetter)
{
    Coordinate coordinate;
    // A missing letter equals neither 'S' nor 'W', so the coordinate then counts as positive.
    coordinate.negative = letterOf(hemisphere) == negativeLetter;
    if (field.size() >= static_cast<std::size_t>(degreeDigits)) {
        FieldText f(field);
        // With only the degree digits present there are no minutes to read. "4856.3328" gives 48 +
        // 0.93888 = 48.93888.
        double minutes = f.length == degreeDigits ? 0.0 : nmeaRealValue(f.text + degreeDigits) / 60.0;
        coordinate.degrees = decimalPrefixValueN(f.text, degreeDigits) + minutes;
    }
    return coordinate;
}

} // namespace

std::optional<double> Coordinate::value() const
{
    if (!degrees)
        return std::nullopt;
    // The sign is applied only here: 48.93888 with 'S' becomes -48.93888, while degrees stays
    // unsigned.
    return negative ? -*degrees : *degrees;
}

std::optional<RmcSentence> readRmc(const char* sentence)
{
    // Ten fields are the identifier and fields 1 to 9, so each index is the field's number in the
    // sentence.
    auto field = splitFields<10>(sentence);
    if (!identifierMatches(field[0], "$GPRMC"))
        return std::nullopt;
    RmcSentence rmc;
    rmc.time = timeOf(field[1]);
    rmc.status = letterOf(field[2]);
    rmc.latitude = coordinateOf(field[3], field[4], 2, 'S');
    rmc.longitude = coordinateOf(field[5], field[6], 3, 'W');
    rmc.speedKnots = realOf(field[7]);
    rmc.course = realOf(field[8]);
    rmc.date = dateOf(field[9]);
    return rmc;
}

std::optional<GgaSentence> readGga(const char* sentence)
{
    auto field = splitFields<13>(sentence);
    if (!identifierMatches(field[0], "$GPGGA"))
        return std::nullopt;
    GgaSentence gga;
    gga.time = timeOf(field[1]);
    gga.latitude = coordinateOf(field[2], field[3], 2, 'S');
    // Longitude has three degree digits where latitude has two. Read with two, "01146.8259" would
    // become 1 degree and 146.8259 minutes instead of 11 degrees and 46.8259 minutes.
    gga.longitude = coordinateOf(field[4], field[5], 3, 'W');
    gga.quality = letterOf(field[6]);
    gga.satellites = integerOf(field[7]);
    gga.hdop = floatOf(field[8]);
    gga.altitude = realOf(field[9]);
    gga.altitudeUnit = letterOf(field[10]);
    gga.separation = realOf(field[11]);
    gga.separationUnit = letterOf(field[12]);
    return gga;
}

std::optional<GsaSentence> readGsa(const char* sentence)
{
    auto field = splitFields<18>(sentence);
    if (!identifierMatches(field[0], "$GPGSA"))
        return std::nullopt;
    GsaSentence gsa;
    gsa.fixKind = letterOf(field[2]);
    // Fields 3 to 14 are the twelve satellite places; 27,28,10,29,08,26 followed by six empty
    // fields gives 6.
    gsa.satellitesListed = static_cast<int>(
        std::count_if(field.begin() + 3, field.begin() + 15, [](std::string_view number) { return !number.empty(); }));
    // PDOP is sent first, then HDOP and VDOP: a sentence ending in 3.2,2.0,2.5 has an HDOP of 2.0.
    gsa.pdop = floatOf(field[15]);
    gsa.hdop = floatOf(field[16]);
    gsa.vdop = floatOf(field[17]);
    return gsa;
}
