#pragma once
// Reading back the GPX files that a download wrote, for the download tests.

#include "output/log_point.h"

#include <string>
#include <vector>

struct GpxTrackText {
    std::string name;                 // the text of <name> right after <trk>
    std::vector<std::string> points;  // each "<trkpt ...>...</trkpt>\n" as written

    bool operator==(const GpxTrackText&) const = default;
};

struct GpxFileText {
    bool complete = false;  // header first, "</gpx>\n" last, every track closed
    std::vector<GpxTrackText> tracks;
};

GpxFileText parseGpxFile(const std::string& text);
// The text the writer gives point, to compare with GpxTrackText::points.
std::string gpxPointText(const LogPoint& point);
// The names of the .gpx files in folder, sorted.
std::vector<std::string> gpxFilesIn(const std::string& folder);
// The file name a download gives a file opened by point.
std::string gpxNameFor(const LogPoint& point, int filePerTrack);
