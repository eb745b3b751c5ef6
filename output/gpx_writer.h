#pragma once
// GPX 1.1 output of decoded log points. Call order for one file:
// openGpxFile, writeGpxHeader, tracks (beginGpxTrack, writeGpxPoint...,
// endGpxTrack), writeGpxFooter, fclose.

#include "output/log_point.h"

#include <cstdio>

// Creates the file named after point's time: "yyyymmdd_hhmmssT.gpx" when
// filePerTrack is 1, "...L.gpx" otherwise; null as openOutputFile.
std::FILE* openGpxFile(const LogPoint& point, int filePerTrack);
// The file name openGpxFile uses (20 characters) into name[50].
void gpxFileName(const LogPoint& point, int filePerTrack, char* name);

void writeGpxHeader(std::FILE* file);
void beginGpxTrack(std::FILE* file, int trackNumber);
void writeGpxPoint(std::FILE* file, const LogPoint& point);
void endGpxTrack(std::FILE* file);
void writeGpxFooter(std::FILE* file);
