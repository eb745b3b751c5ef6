// The whole download against a logger whose every byte comes from the fuzz
// input, in both file modes, over the real port. The first byte picks the
// mode; the rest is the logger's answers, one per command (fuzz_line.h).
// Every GPX file it leaves must be whole: the header, whole tracks of whole
// points, the footer; and every point must be the text of 16 bytes that came
// in on the line.

#include "fuzz/fuzz_line.h"
#include "fuzz/fuzz_support.h"
#include "logger/command_channel.h"
#include "logger/log_download.h"
#include "logger/logger_port.h"
#include "output/gpx_point_text.h"
#include "output/gpx_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

std::string g_header;  // what writeGpxHeader writes in this build

// Point texts by their hashes: a wrong point that hashes like a right one is
// too unlikely to matter, and no text is kept.
using PointTexts = std::unordered_set<std::size_t>;

std::size_t hashOf(std::string_view text)
{
    return std::hash<std::string_view> {}(text);
}

void addPointText(const std::uint8_t* record, PointTexts* points)
{
    char text[GPX_POINT_TEXT_SIZE];
    int length = formatGpxPoint(decodeLogPoint(record), text);
    points->insert(hashOf(std::string_view(text, static_cast<std::size_t>(length))));
}

// The texts of the records a block could hold: a block is the first bytes of
// an answer, so its records start there and every 16 bytes after.
PointTexts blockPointTexts(const std::uint8_t* line, std::size_t size)
{
    PointTexts points;
    for (const FuzzPart& part : fuzzParts(line, size, FuzzTurns::PER_COMMAND))
        for (std::size_t at = part.begin; at + LOG_RECORD_SIZE <= part.end; at += LOG_RECORD_SIZE)
            addPointText(line + at, &points);
    return points;
}

// The texts of every 16 bytes the line carried (a record may span two
// answers), at any offset: the slow, sure set, asked only when a point is not
// among the block texts.
PointTexts anyPointTexts(const std::uint8_t* line, std::size_t size)
{
    const std::string bytes = fuzzLineBytes(line, size, FuzzTurns::PER_COMMAND);
    const auto* carried = reinterpret_cast<const std::uint8_t*>(bytes.data());
    PointTexts points;
    for (std::size_t at = 0; at + LOG_RECORD_SIZE <= bytes.size(); ++at)
        addPointText(carried + at, &points);
    return points;
}

bool isGpx(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".gpx") == 0;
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
bool wholeGpx(const std::string& text, const PointTexts& points)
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
            if (points.count(hashOf(point)) == 0)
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
    // A zone of its own: without TZ every local time reads /etc/localtime
    // again, and file names do not hang on the machine's zone.
    if (setenv("TZ", "UTC0", 1) != 0)
        std::abort();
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
    const std::uint8_t* line = data + 1;
    const std::size_t lineSize = size - 1;
    bool complete = false;
    {
        FuzzLine logger(line, lineSize, FuzzTurns::PER_COMMAND, LOGGER_READ_TIMEOUT_MS);
        LogInfo info {};
        DownloadSetup setup;
        setup.mode = (data[0] & 1) ? GPX_FILE_PER_TRACK : GPX_ONE_FILE;
        complete = downloadComplete(downloadLog(logger.port(), &info, setup, nullptr));
    }

    std::vector<std::string> texts;
    for (ScratchFile& file : takeScratchFiles())
        if (isGpx(file.name))
            texts.push_back(std::move(file.contents));
    if (complete && texts.empty())
        std::abort();
    if (!texts.empty()) {
        PointTexts points = blockPointTexts(line, lineSize);
        for (const std::string& text : texts) {
            if (wholeGpx(text, points))
                continue;
            // A point that is no block record may still be 16 bytes of the line.
            if (points = anyPointTexts(line, lineSize); !wholeGpx(text, points))
                std::abort();
        }
    }
    return 0;
}
