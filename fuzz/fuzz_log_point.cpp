// decodeLogPoint and the GPX writer over arbitrary records: every point's
// text must carry the values that were decoded.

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
    std::FILE* file = open_memstream(&text, &textSize);
    if (file == nullptr)
        return 0;
    writeGpxHeader(file);
    beginGpxTrack(file, static_cast<int>(size));
    for (std::size_t offset = 0; offset + LOG_RECORD_SIZE <= size; offset += LOG_RECORD_SIZE) {
        LogPoint point = decodeLogPoint(data + offset);
        if (point.flags != (data[offset] | data[offset + 1] << 8))
            std::abort();
        char name[50];
        gpxFileName(point, data[offset] & 1, name);
        if (std::strlen(name) < 20)
            std::abort();
        std::fflush(file);
        std::size_t before = textSize;
        writeGpxPoint(file, point);
        std::fflush(file);
        std::string written(text + before, textSize - before);
        char expected[64];
        std::snprintf(expected, sizeof expected, "<ele>%d</ele>\n", point.altitude);
        if (written.find(expected) == std::string::npos)
            std::abort();
        bool waypoint = (point.flags & LOG_FLAG_WAYPOINT) != 0;
        if (waypoint != (written.find("<name>WPT</name>") != std::string::npos))
            std::abort();
    }
    endGpxTrack(file);
    writeGpxFooter(file);
    std::fclose(file);
    std::free(text);
    return 0;
}
