/*
 * Turns GPX text into map tracks and waypoints in a single expat pass. The start, end and
 * character handlers share one GpxReader: a point is opened by its start tag, filled in by its ele
 * and time children, and stored when its end tag arrives. Results gather in a local MapContent and
 * are handed to the caller's only after the whole text has parsed and a gpx element was seen, so a
 * rejected text adds nothing.
 */
#include "map/map_gpx.h"

#include "platform/utc_calendar.h"

#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// State carried from one expat callback to the next. The flags tell which elements are open, so
// that ele, time and character data outside a point are ignored.
struct GpxReader {
    MapContent* content = nullptr;
    bool sawRoot = false;
    // Set inside a route as well; a trkpt or rtept is stored only while this holds.
    bool inTrack = false;
    bool inPoint = false;
    bool pointIsWaypoint = false;
    bool pointGood = false;
    MapPoint point {};
    std::string text;      // of the element open now (ele, time)
    MapTrack track;
};

// The local name: "gpx:trkpt" -> "trkpt".
const char* localName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// Converts decimal degrees to units of 1e-7 degree: "47.5" gives 475000000. With the limits used
// here, 90 and 180, the largest result is 1800000000, which fits 32 bits.
bool coordinate(const char* text, double limit, std::int32_t* value)
{
    char* end = nullptr;
    double degrees = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // The limit test is negated so that NaN, which strtod accepts and which fails every
    // comparison, is refused too.
    if (end == text || !end || *end != '\0' || !(std::fabs(degrees) <= limit))
        return false;
    *value = static_cast<std::int32_t>(std::lround(degrees * 1e7));
    return true;
}

// Stores the track gathered so far and begins an empty one. A track without points is dropped, so
// a repeated call adds nothing.
void finishTrack(GpxReader* reader)
{
    if (!reader->track.points.empty()) {
        std::vector<TrackPoint> points;
        for (const MapPoint& p : reader->track.points)
            points.push_back({ p.utcSeconds, p.latitude, p.longitude, false });
        // The figures are computed while the points are still in place; the next line moves them
        // away.
        reader->track.figures = figuresOfTrack(points);
        reader->content->tracks.push_back(std::move(reader->track));
    }
    reader->track = MapTrack {};
}

void XMLCALL startElement(void* data, const char* fullName, const char** attributes)
{
    auto* reader = static_cast<GpxReader*>(data);
    std::string name = localName(fullName);
    reader->text.clear();
    if (name == "gpx") {
        reader->sawRoot = true;
    } else if (name == "trk" || name == "rte") {
        finishTrack(reader);
        reader->inTrack = true;
    } else if (name == "trkpt" || name == "rtept" || name == "wpt") {
        reader->inPoint = true;
        reader->pointIsWaypoint = name == "wpt";
        // Starting afresh keeps the previous point's elevation or time out of a point that lacks
        // its own.
        reader->point = MapPoint {};
        bool lat = false, lon = false;
        // Expat passes names and values alternately, ended by a null pointer, hence the step of
        // two.
        for (int i = 0; attributes[i]; i += 2) {
            if (std::strcmp(attributes[i], "lat") == 0)
                lat = coordinate(attributes[i + 1], 90, &reader->point.latitude);
            else if (std::strcmp(attributes[i], "lon") == 0)
                lon = coordinate(attributes[i + 1], 180, &reader->point.longitude);
        }
        reader->pointGood = lat && lon;
    }
}

void XMLCALL endElement(void* data, const char* fullName)
{
    auto* reader = static_cast<GpxReader*>(data);
    std::string name = localName(fullName);
    if (reader->inPoint && name == "ele") {
        // Rounded to whole metres and clamped before narrowing: "431.6" becomes 432, and 40000
        // becomes 32767 instead of wrapping.
        double metres = std::strtod(reader->text.c_str(), nullptr);
        if (std::isfinite(metres))
            reader->point.altitude = static_cast<std::int16_t>(std::clamp(std::lround(metres), -32768L, 32767L));
    } else if (reader->inPoint && name == "time") {
        std::int64_t utc = 0;
        if (gpxTimeUtc(reader->text, &utc))
            reader->point.utcSeconds = utc;
    } else if (name == "trkpt" || name == "rtept" || name == "wpt") {
        // A point with a bad position is dropped alone; the rest of its track is kept. Waypoints
        // need no open track and carry no elevation.
        if (reader->pointGood && reader->pointIsWaypoint)
            reader->content->waypoints.push_back(
                { reader->point.utcSeconds, reader->point.latitude, reader->point.longitude });
        else if (reader->pointGood && reader->inTrack)
            reader->track.points.push_back(reader->point);
        reader->inPoint = false;
    } else if (name == "trk" || name == "rte") {
        finishTrack(reader);
        reader->inTrack = false;
    }
    reader->text.clear();
}

void XMLCALL characters(void* data, const char* text, int length)
{
    auto* reader = static_cast<GpxReader*>(data);
    // Expat may deliver one text in several pieces, so they are appended. Both limits together
    // keep the buffer to at most 63 + 64 = 127 characters.
    if (reader->inPoint && reader->text.size() < 64)
        reader->text.append(text, static_cast<std::size_t>(std::min(length, 64)));
}

} // namespace

bool gpxTimeUtc(const std::string& text, std::int64_t* utc)
{
    int year, month, day, hour, minute, second, used = 0;
    std::string trimmed = text;
    trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
    trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
    // The %n count is not part of sscanf's result. Requiring 19 characters enforces the full width
    // of "2026-12-10T09:00:00", so shortened fields such as "2026-1-2" fail.
    if (std::sscanf(trimmed.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
            &used)
            != 6
        || used != 19 || !isCalendarDateTime(year, month, day, hour, minute, second))
        return false;
    std::string rest = trimmed.substr(19);
    // The fraction is cut off, not rounded: ".75Z" leaves "Z".
    if (!rest.empty() && rest[0] == '.') {
        std::size_t digits = rest.find_first_not_of("0123456789", 1);
        rest = digits == std::string::npos ? "" : rest.substr(digits);
    }
    long offset = 0;
    if (rest == "Z" || rest.empty()) {
        offset = 0;  // GPX times are UTC; a time without a zone is taken as such
    } else {
        int hours, minutes;
        if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':'
            || std::sscanf(rest.c_str() + 1, "%2d:%2d", &hours, &minutes) != 2 || hours > 14 || minutes > 59)
            return false;
        // Local time is ahead of UTC for a positive offset, so the offset is subtracted below:
        // 09:00:00+01:00 has offset 3600 and gives 08:00:00 UTC.
        offset = (rest[0] == '-' ? -1 : 1) * (hours * 3600L + minutes * 60L);
    }
    *utc = utcSecondsOf(year, month, day, hour, minute, second) - offset;
    return true;
}

MapGpxResult addGpxTextToMap(const std::string& text, MapContent* content, std::string* problem)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        *problem = "no memory for the XML reader";
        return MAP_GPX_UNREADABLE;
    }
    MapContent found;
    GpxReader reader;
    reader.content = &found;
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, startElement, endElement);
    XML_SetCharacterDataHandler(parser, characters);
    bool parsed = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    // The message and line number come from the parser, so they must be fetched before it is
    // freed.
    if (!parsed)
        *problem = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line "
            + std::to_string(XML_GetCurrentLineNumber(parser));
    XML_ParserFree(parser);
    if (!parsed)
        return MAP_GPX_NOT_GPX;
    if (!reader.sawRoot) {
        *problem = "no <gpx> element";
        return MAP_GPX_NOT_GPX;
    }
    finishTrack(&reader);
    for (MapTrack& track : found.tracks)
        content->tracks.push_back(std::move(track));
    for (const MapWaypoint& place : found.waypoints)
        content->waypoints.push_back(place);
    return MAP_GPX_OK;
}

MapGpxResult addGpxFileToMap(const std::string& path, MapContent* content, std::string* problem)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf()) || in.bad()) {
        *problem = std::strerror(errno);
        return MAP_GPX_UNREADABLE;
    }
    return addGpxTextToMap(text.str(), content, problem);
}
