#pragma once
// Log memory contents for the download tests, and what a download must make
// of them.

#include "output/log_point.h"
#include "tests/logger/download_gpx_check.h"

#include <cstdint>
#include <string>
#include <vector>

// One 16-byte log record, little-endian.
std::string logRecord(unsigned flags, unsigned time, int latitude, int longitude, int altitude);
// The packed time of a record.
unsigned packLogTime(int year, int month, int day, int hour, int minute, int second);
// A log of tracks × pointsPerTrack records with distinct times and places;
// every seventh point is a waypoint. The first record's flags are firstFlags.
std::string makeLog(int tracks, int pointsPerTrack, unsigned firstFlags = LOG_FLAG_TRACK_START, int firstTrack = 0);
// The whole records of log, from record `from` on, at most count of them.
std::vector<LogPoint> wholeRecords(const std::string& log, std::size_t from = 0, std::size_t count = SIZE_MAX);
// The points split into tracks as a download must split them: a track begins
// at the first point and at every point with the track bit.
std::vector<std::vector<LogPoint>> splitTracks(const std::vector<LogPoint>& points);
// The track as the download must write it, numbered number.
GpxTrackText trackText(int number, const std::vector<LogPoint>& points);
