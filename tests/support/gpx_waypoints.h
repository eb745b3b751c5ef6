#pragma once
// Waypoints as a reader finds them in a GPX file's text, and as the marked
// points of a log must give them.

#include "output/log_point.h"

#include <ostream>
#include <string>
#include <vector>

// A waypoint with every field as the file's text has it.
struct GpxWaypoint {
    std::string lat, lon, ele, time, name;
    bool operator==(const GpxWaypoint&) const = default;
};

std::ostream& operator<<(std::ostream& out, const GpxWaypoint& w);

// The <wpt> elements of a GPX text, in order.
std::vector<GpxWaypoint> waypointsIn(const std::string& gpxText);

// What the marked points among points must give, in order, named from "WPT 1".
std::vector<GpxWaypoint> markedPointsAsWaypoints(const std::vector<LogPoint>& points);
