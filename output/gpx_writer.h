#pragma once
// GPX 1.1 output of decoded log points. Call order for one file:
// openGpxFile, writeGpxHeader, tracks (beginGpxTrack, writeGpxPoint...,
// endGpxTrack), writeGpxFooter, finishOrRemoveOutputFile (output_file.h).

#include "output/log_point.h"

#include <cstdio>

// Creates the file named after point's time: "yyyymmdd_hhmmssT.gpx" when
// filePerTrack is 1, "...L.gpx" otherwise; null, and path, as openOutputFile.
std::FILE* openGpxFile(const LogPoint& point, int filePerTrack, char* path = nullptr);
// The file name openGpxFile uses (20 characters) into name[50].
void gpxFileName(const LogPoint& point, int filePerTrack, char* name);

// Each writes its lines and returns false when the stream is in error: this
// write failed, or an earlier one did. Writes are buffered, so a full card
// shows here only once the buffer goes out, and at the latest in
// finishOutputFile.
bool writeGpxHeader(std::FILE* file);
bool beginGpxTrack(std::FILE* file, int trackNumber);
bool writeGpxPoint(std::FILE* file, const LogPoint& point);
bool endGpxTrack(std::FILE* file);
bool writeGpxFooter(std::FILE* file);
