#pragma once
// Fewer points for drawing a line: the points kept are those a line of
// straight pieces needs to stay within a tolerance of every point left out
// (Douglas-Peucker, in metres on a local flat projection). The ends stay.

#include "output/map_content.h"

#include <span>
#include <vector>

// Indices (ascending) of the points of line to draw, within toleranceMetres.
std::vector<int> simplifiedLine(std::span<const MapPoint> line, double toleranceMetres);

// How far point p lies from the straight piece a-b, in metres.
double offsetFromPieceMetres(const MapPoint& p, const MapPoint& a, const MapPoint& b);
