/*
 * Reads GPX text back into tracks and points so that tests can compare it, byte for byte, with
 * what the writer's own formatting gives for a LogPoint. The parser is a line scanner fitted to
 * the writer's layout, not an XML reader: a tag is recognised by how its line begins or by the
 * whole line. The point and name helpers call the output code itself, so a comparison shows which
 * points and files were written, not whether their format is right.
 */
#include "tests/logger/download_gpx_check.h"

#include "output/gpx_point_text.h"
#include "output/gpx_writer.h"
#include "tests/support/test_support.h"

#include <cstdio>
#include <sys/wait.h>

GpxFileText parseGpxFile(const std::string& text)
{
    GpxFileText file;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed is kept as it is, so a file cut just before its final
        // line feed does not count as complete.
        if (end == std::string::npos)
            end = text.size() - 1;
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    bool inTrack = false;
    bool closedAll = true;
    std::string point;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == "<trk>\n") {
            if (inTrack)
                closedAll = false;
            inTrack = true;
            file.tracks.push_back({});
            if (i + 1 < lines.size() && lines[i + 1].rfind("<name>", 0) == 0) {
                const std::string& name = lines[i + 1];
                file.tracks.back().name = name.substr(6, name.find("</name>") - 6);
            }
        } else if (line == "</trk>\n") {
            inTrack = false;
        } else if (line.rfind("<trkpt ", 0) == 0) {
            point = line;
        } else if (!point.empty()) {
            // A point grows from its <trkpt line up to </trkpt>; one still open at the end makes
            // the file incomplete.
            point += line;
            if (line == "</trkpt>\n") {
                if (!file.tracks.empty())
                    file.tracks.back().points.push_back(point);
                point.clear();
            }
        }
    }
    file.complete = !lines.empty() && lines.front().rfind("<?xml ", 0) == 0 && lines.back() == "</gpx>\n"
        && !inTrack && closedAll && point.empty();
    return file;
}

std::string gpxPointText(const LogPoint& point)
{
    char text[GPX_POINT_TEXT_SIZE];
    int length = formatGpxPoint(point, text);
    return std::string(text, static_cast<std::size_t>(length));
}

std::vector<std::string> gpxFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const std::string& name : listDir(folder))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gpx") == 0)
            names.push_back(name);
    return names;
}

std::string gpxNameFor(const LogPoint& point, int filePerTrack)
{
    return gpxFileName(point, filePerTrack == 1 ? GPX_FILE_PER_TRACK : GPX_ONE_FILE);
}
