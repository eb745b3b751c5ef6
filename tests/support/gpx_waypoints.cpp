/*
 * Produces two lists for tests to compare: the waypoints a regex finds in GPX text, and those a
 * log's marked points call for. Fields stay strings on both sides, so a difference in a single
 * printed digit counts.
 */
#include "tests/support/gpx_waypoints.h"

#include <cstdio>
#include <regex>

std::ostream& operator<<(std::ostream& out, const GpxWaypoint& w)
{
    return out << w.name << " " << w.lat << "," << w.lon << " " << w.ele << " " << w.time;
}

std::vector<GpxWaypoint> waypointsIn(const std::string& gpxText)
{
    // Matches one exact layout, line breaks included; an element with other spacing or further
    // children is passed over, not reported.
    static const std::regex element("<wpt lat=\"([^\"]*)\" lon=\"([^\"]*)\">\n<ele>([^<]*)</ele>\n"
                                    "<time>([^<]*)</time>\n<name>([^<]*)</name>\n</wpt>\n");
    std::vector<GpxWaypoint> found;
    for (auto it = std::sregex_iterator(gpxText.begin(), gpxText.end(), element); it != std::sregex_iterator(); ++it)
        found.push_back({ (*it)[1], (*it)[2], (*it)[3], (*it)[4], (*it)[5] });
    return found;
}

std::vector<GpxWaypoint> markedPointsAsWaypoints(const std::vector<LogPoint>& points)
{
    std::vector<GpxWaypoint> marked;
    for (const LogPoint& p : points) {
        if (!(p.flags & LOG_FLAG_WAYPOINT))
            continue;
        LogTime t = unpackLogTime(p.time);
        char lat[32], lon[32], time[32];
        std::snprintf(lat, sizeof lat, "%.7f", p.latitude / 1e7);
        std::snprintf(lon, sizeof lon, "%.7f", p.longitude / 1e7);
        std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
            t.second);
        // The number counts marked points only: if the third point is the first marked one, it is
        // "WPT 1".
        marked.push_back({ lat, lon, std::to_string(p.altitude), time, "WPT " + std::to_string(marked.size() + 1) });
    }
    return marked;
}
