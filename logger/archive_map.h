#pragma once
// The tracks and marked places of archived logs for a map, with their dates
// corrected as an export does by default (the clocks kept with the log).

#include "logger/log_archive.h"
#include "output/map_content.h"

#include <cstdint>

// Adds the tracks of archive that begin at or after sinceUtc and the marked
// places from sinceUtc on; a track or place content already holds (the same
// log downloaded into two archives) is not added twice. Tracks stay sorted
// by their start.
void addArchiveToMap(const LogArchive& archive, std::int64_t sinceUtc, MapContent* content);
