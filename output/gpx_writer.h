#pragma once
// GPX 1.1 output of decoded log points. Call order for one file:
// openGpxFile, writeGpxHeader, tracks (beginGpxTrack, writeGpxPoint...,
// endGpxTrack), writeGpxFooter, fclose.

#include "output/log_point.h"

#include <cstdio>

// One file for the whole download ("...L.gpx"), or one per track ("...T.gpx").
enum GpxFileMode {
    GPX_ONE_FILE = 0,
    GPX_FILE_PER_TRACK = 1,
};

// Creates the file named after point's time: "yyyymmdd_hhmmssT.gpx" in
// per-track mode, "...L.gpx" otherwise; null as openOutputFile.
std::FILE* openGpxFile(const LogPoint& point, GpxFileMode mode);
// The file name openGpxFile uses (20 characters) into name[50].
void gpxFileName(const LogPoint& point, GpxFileMode mode, char* name);

void writeGpxHeader(std::FILE* file);
void beginGpxTrack(std::FILE* file, int trackNumber);
void writeGpxPoint(std::FILE* file, const LogPoint& point);
void endGpxTrack(std::FILE* file);
void writeGpxFooter(std::FILE* file);
