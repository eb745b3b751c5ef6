#pragma once
// What each track was, as the command line tells it: a line per track for
// hovi logs --tracks and the new tracks of a download or a sync, and the
// same figures as JSON.

#include "output/track_figures.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// "Track 003  2026-12-16 14:45:01 to 16:02:33  1:17:32  842 points  12.35 km
// max 45.6 km/h  2 marked  box 48.1000000,11.5000000 48.2000000,11.6000000"
// in the computer's local time; number counts from 1, as the files' names.
std::string trackLineText(int number, const TrackFigures& track);

// One object: number, name, start and end (UTC), start_local, points,
// duration_s, distance_m, max_speed_kmh, marked, bad_fixes, bbox.
nlohmann::ordered_json trackJson(int number, const TrackFigures& track);

// The tracks of which (indices into tracks) as a JSON array.
nlohmann::ordered_json tracksJson(const std::vector<TrackFigures>& tracks, const std::vector<int>& which);

// "New tracks:" and a line for each of which (indices into tracks); nothing
// when which is empty. False when stdout took it not.
bool printNewTracks(const std::vector<TrackFigures>& tracks, const std::vector<int>& which);
