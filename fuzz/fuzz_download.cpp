// The whole download against a logger whose every byte comes from the fuzz
// input, in both file modes. Every GPX file it leaves must be whole: the
// header, whole tracks of whole points, the footer; and every point must be
// the text of 16 bytes that came in on the line.

#include "fuzz/fake_serial_port.h"
#include "fuzz/fuzz_support.h"
#include "logger/command_channel.h"
#include "logger/log_download.h"
#include "output/gpx_point_text.h"
#include "output/gpx_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string g_header;  // what writeGpxHeader writes in this build

std::string readWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> gpxFilesHere()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(".")) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gpx") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// Takes literal at *at; false when the text there is another.
bool take(const std::string& text, std::size_t* at, const std::string& literal)
{
    if (text.compare(*at, literal.size(), literal) != 0)
        return false;
    *at += literal.size();
    return true;
}

// Takes one point ("<trkpt " up to "</trkpt>\n") at *at into *point.
bool takePoint(const std::string& text, std::size_t* at, std::string* point)
{
    if (text.compare(*at, 7, "<trkpt ") != 0)
        return false;
    std::size_t end = text.find("</trkpt>\n", *at);
    if (end == std::string::npos)
        return false;
    end += 9;
    *point = text.substr(*at, end - *at);
    *at = end;
    return true;
}

// Header, then tracks ("<trk>", name, "<trkseg>", points, "</trkseg>",
// "</trk>"), then "</gpx>\n" and nothing after it. Every point must be one
// of points.
bool wholeGpx(const std::string& text, const std::set<std::string>& points)
{
    std::size_t at = 0;
    if (!take(text, &at, g_header))
        return false;
    int tracks = 0;
    while (take(text, &at, "<trk>\n<name>Track ")) {
        std::size_t nameEnd = text.find("</name>\n<trkseg>\n", at);
        if (nameEnd == std::string::npos || nameEnd - at < 3 || nameEnd - at > 10)
            return false;
        at = nameEnd + 17;
        std::string point;
        while (takePoint(text, &at, &point))
            if (points.count(point) == 0)
                return false;
        if (!take(text, &at, "</trkseg>\n</trk>\n"))
            return false;
        ++tracks;
    }
    return tracks > 0 && take(text, &at, "</gpx>\n") && at == text.size();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enterScratchFolder();
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&text, &size);
    if (!stream)
        std::abort();
    writeGpxHeader(stream);
    std::fclose(stream);
    g_header.assign(text, size);
    std::free(text);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    SerialPort port = openPort(6, 57600, 3000);
    fakeLineReset(data + 1, size - 1);
    LogInfo info {};
    DownloadSetup setup;
    setup.mode = (data[0] & 1) ? GPX_FILE_PER_TRACK : GPX_ONE_FILE;
    bool complete = downloadComplete(downloadLog(port, &info, setup, nullptr));

    std::vector<std::string> files = gpxFilesHere();
    if (complete && files.empty())
        std::abort();
    if (!files.empty()) {
        // The text of every 16 bytes of the input, at any offset: a block's
        // bytes come in one piece, its records at any offset of the input.
        std::set<std::string> points;
        for (std::size_t offset = 1; offset + LOG_RECORD_SIZE <= size; ++offset) {
            char text[GPX_POINT_TEXT_SIZE];
            int length = formatGpxPoint(decodeLogPoint(data + offset), text);
            points.emplace(text, static_cast<std::size_t>(length));
        }
        for (const std::string& name : files)
            if (!wholeGpx(readWhole(name.c_str()), points))
                std::abort();
    }
    clearScratchFolder();
    return 0;
}
