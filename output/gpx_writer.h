#pragma once
// GPX 1.1 output of decoded log points. Call order for one file:
// openGpxFile, writeGpxHeader, tracks (beginGpxTrack, writeGpxPoint...,
// endGpxTrack), writeGpxFooter, fclose.

#include "output/log_point.h"

#include <cstdint>
#include <cstdio>

// Creates the file named after point's time: "yyyymmdd_hhmmssT.gpx" when
// filePerTrack is 1, "...L.gpx" otherwise; null as openOutputFile. A time
// shift names it after shiftedLogTime(point.time, shiftSeconds).
std::FILE* openGpxFile(const LogPoint& point, int filePerTrack, std::int64_t shiftSeconds = 0);
// The file name openGpxFile uses (20 characters, more for a year past 9999) into name[50].
void gpxFileName(const LogPoint& point, int filePerTrack, char* name, std::int64_t shiftSeconds = 0);

void writeGpxHeader(std::FILE* file);
void beginGpxTrack(std::FILE* file, int trackNumber);
void writeGpxPoint(std::FILE* file, const LogPoint& point);
void endGpxTrack(std::FILE* file);
void writeGpxFooter(std::FILE* file);

// writeGpxPoint with the point's time moved by shiftSeconds (a date
// correction); false when not all of the text was written.
bool writeGpxPoint(std::FILE* file, const LogPoint& point, std::int64_t shiftSeconds);
