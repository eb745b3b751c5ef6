// decodeLogPoint and the GPX writer over arbitrary records: the file name and
// every point's text must carry the values of the record's bytes, taken apart
// here on their own.

#include "output/gpx_writer.h"
#include "output/log_point.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    char* text = nullptr;
    std::size_t textSize = 0;
    // The stream brings text and textSize up to date only on a flush or close, and may move the
    // buffer as it grows, so both are read afresh after each fflush.
    std::FILE* file = open_memstream(&text, &textSize);
    if (file == nullptr)
        return 0;
    writeGpxHeader(file);
    beginGpxTrack(file, static_cast<int>(size));
    // Bytes at the end that do not fill a whole record are left out.
    for (std::size_t offset = 0; offset + LOG_RECORD_SIZE <= size; offset += LOG_RECORD_SIZE) {
        LogPoint point = decodeLogPoint(data + offset);
        if (point.flags != (data[offset] | data[offset + 1] << 8))
            std::abort();
        const std::uint8_t* r = data + offset;
        // The lowest byte comes first. The top byte is widened to unsigned before the shift, as
        // 128 or more shifted by 24 would not fit an int.
        std::uint32_t time = r[2] | r[3] << 8 | r[4] << 16 | static_cast<std::uint32_t>(r[5]) << 24;
        // The top six bits count years from 2000, so 24 means 2024. The fields are not checked
        // against a calendar: month 15, hour 31 or second 63 can occur and must be printed as they
        // stand.
        int year = static_cast<int>(time >> 26) + 2000, month = (time >> 22) & 15, day = (time >> 17) & 31;
        int hour = (time >> 12) & 31, minute = (time >> 6) & 63, second = time & 63;
        char expectedName[64];
        std::snprintf(expectedName, sizeof expectedName, "%04d%02d%02d_%02d%02d%02d%c.gpx", year, month, day, hour,
            minute, second, (r[0] & 1) ? 'T' : 'L');
        // Bit 0 of the record also picks the file mode, so the input reaches both name endings.
        if (gpxFileName(point, (r[0] & 1) ? GPX_FILE_PER_TRACK : GPX_ONE_FILE) != expectedName)
            std::abort();
        std::fflush(file);
        // Everything written earlier is flushed by now, so the text from this offset on belongs to
        // this point alone.
        std::size_t before = textSize;
        writeGpxPoint(file, point);
        std::fflush(file);
        std::string written(text + before, textSize - before);
        char expected[64];
        // The height is signed: bytes FF FF must print as -1, not 65535.
        std::snprintf(expected, sizeof expected, "<ele>%d</ele>\n", static_cast<std::int16_t>(r[14] | r[15] << 8));
        if (written.find(expected) == std::string::npos)
            std::abort();
        std::snprintf(expected, sizeof expected, "<time>%04d-%02d-%02dT%02d:%02d:%02dZ</time>\n", year, month, day,
            hour, minute, second);
        if (written.find(expected) == std::string::npos)
            std::abort();
        bool waypoint = (point.flags & LOG_FLAG_WAYPOINT) != 0;
        // Tested both ways: a flagged point must have the name, and an unflagged one must not.
        if (waypoint != (written.find("<name>WPT</name>") != std::string::npos))
            std::abort();
    }
    endGpxTrack(file);
    writeGpxFooter(file);
    std::fclose(file);
    std::free(text);
    return 0;
}
