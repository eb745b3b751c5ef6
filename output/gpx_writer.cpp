/*
 * Writes the parts of a GPX document to a stream the caller supplies. Points and waypoints are
 * formatted into a stack buffer and go out in one fwrite each. The writers end by testing the
 * stream's error flag, which stays set after a failure, so a later call also reports an earlier
 * loss. No state is kept here: the order of calls alone makes the tags nest.
 */
#include "output/gpx_writer.h"

#include "output/gpx_point_text.h"
#include "output/log_time_utc.h"
#include "platform/build_info.h"
#include "platform/c_format.h"

std::string gpxFileName(const LogPoint& point, GpxFileMode mode, std::int64_t shiftSeconds)
{
    LogTime t = shiftedLogTime(point.time, shiftSeconds);
    // A point at 2024-03-05 07:08:09 in per-track mode gives 20240305_070809T.gpx.
    return formatC("%04d%02d%02d_%02d%02d%02d%c.gpx", t.year, t.month, t.day, t.hour, t.minute, t.second,
        mode == GPX_FILE_PER_TRACK ? 'T' : mode == GPX_FILE_PER_DAY ? 'D' : 'L');
}

bool writeGpxHeader(std::FILE* file)
{
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", file);
    fprintfC(file, "<gpx version=\"1.1\" creator=\"hovi compiled at %s %s\"\n", buildDate(), buildTime());
    std::fputs("  xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
               "  xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
               "  xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
               "http://www.topografix.com/GPX/1/1/gpx.xsd\">\n",
        file);
    return !std::ferror(file);
}

// GPX 1.1 wants wpt elements ahead of the first trk, so these calls belong between writeGpxHeader
// and beginGpxTrack.
bool writeGpxWaypoint(std::FILE* file, const LogPoint& point, int number, std::int64_t shiftSeconds)
{
    char text[GPX_POINT_TEXT_SIZE];
    int length = formatGpxWaypoint(point, number, text, shiftSeconds);
    std::fwrite(text, 1, static_cast<std::size_t>(length), file);
    return !std::ferror(file);
}

bool beginGpxTrack(std::FILE* file, int trackNumber)
{
    fprintfC(file, "<trk>\n<name>Track %03d</name>\n<trkseg>\n", trackNumber);
    return !std::ferror(file);
}

bool writeGpxPoint(std::FILE* file, const LogPoint& point, std::int64_t shiftSeconds)
{
    char text[GPX_POINT_TEXT_SIZE];
    int length = formatGpxPoint(point, text, shiftSeconds);
    // The text has no terminating zero, so the returned length must bound the write.
    std::fwrite(text, 1, static_cast<std::size_t>(length), file);
    return !std::ferror(file);
}

bool endGpxTrack(std::FILE* file)
{
    std::fputs("</trkseg>\n</trk>\n", file);
    return !std::ferror(file);
}

bool writeGpxFooter(std::FILE* file)
{
    std::fputs("</gpx>\n", file);
    return !std::ferror(file);
}
