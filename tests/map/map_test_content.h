#pragma once
// The log of the map tests: three tracks over two local days (Europe/Berlin),
// the second across midnight, with marked places; and a full memory.

#include <cstdint>
#include <vector>

// 2026-12-10 00:00:00 UTC (01:00 in Berlin).
constexpr std::int64_t MAP_TEST_DAY = 1796860800;

// The records: 60 points from 10:00 local, 180 from 22:00 local (to 00:59),
// 60 from 15:00 local the day after; a minute apart, three marked in all.
std::vector<unsigned char> twoDayLog();
constexpr int TWO_DAY_TRACKS = 3;
constexpr int TWO_DAY_LINES = 4;   // the second track in two pieces
constexpr int TWO_DAY_MARKED = 3;

// A full logger memory: 131,072 points in 16 tracks, a second apart, a walk
// that wanders.
std::vector<unsigned char> fullMemoryLog();
constexpr int FULL_MEMORY_POINTS = 131072;
