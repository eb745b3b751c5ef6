#include "output/track_figures.h"

#include "output/log_time_utc.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double EARTH_RADIUS_METRES = 6371008.8;  // mean radius
constexpr double DEGREE_UNITS = 1e7;

double radians(std::int32_t units)
{
    return units / DEGREE_UNITS * (M_PI / 180.0);
}

double hopDistance(const TrackPoint& a, const TrackPoint& b)
{
    return surfaceDistanceMetres(a.latitude, a.longitude, b.latitude, b.longitude);
}

// Metres per second from a to b; 0 without time between them.
double hopSpeed(const TrackPoint& a, const TrackPoint& b)
{
    std::int64_t seconds = b.utcSeconds - a.utcSeconds;
    return seconds > 0 ? hopDistance(a, b) / static_cast<double>(seconds) : 0.0;
}

bool tooFast(double speed, double straight)
{
    return speed > BAD_FIX_MIN_SPEED && speed > BAD_FIX_DETOUR * straight;
}

// Which points are lone bad fixes, judged against their own neighbours.
std::vector<bool> badFixes(std::span<const TrackPoint> p)
{
    std::size_t n = p.size();
    std::vector<bool> bad(n, false);
    if (n < 3)
        return bad;
    bad[0] = tooFast(hopSpeed(p[0], p[1]), hopSpeed(p[1], p[2]));
    bad[n - 1] = tooFast(hopSpeed(p[n - 2], p[n - 1]), hopSpeed(p[n - 3], p[n - 2]));
    for (std::size_t i = 1; i + 1 < n; ++i) {
        double straight = hopSpeed(p[i - 1], p[i + 1]);
        bad[i] = tooFast(hopSpeed(p[i - 1], p[i]), straight) && tooFast(hopSpeed(p[i], p[i + 1]), straight);
    }
    return bad;
}

} // namespace

double surfaceDistanceMetres(std::int32_t lat1, std::int32_t lon1, std::int32_t lat2, std::int32_t lon2)
{
    // Haversine: accurate to well under a metre for the hops of a track.
    double phi1 = radians(lat1), phi2 = radians(lat2);
    double dPhi = phi2 - phi1;
    double dLambda = radians(lon2) - radians(lon1);
    double h = std::sin(dPhi / 2) * std::sin(dPhi / 2)
        + std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
    return 2 * EARTH_RADIUS_METRES * std::asin(std::sqrt(std::min(1.0, h)));
}

TrackFigures figuresOfTrack(std::span<const TrackPoint> points)
{
    TrackFigures figures;
    if (points.empty())
        return figures;
    figures.points = static_cast<int>(points.size());
    figures.startUtc = points.front().utcSeconds;
    figures.endUtc = points.back().utcSeconds;
    std::vector<bool> bad = badFixes(points);
    const TrackPoint* previous = nullptr;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TrackPoint& point = points[i];
        figures.marked += point.marked ? 1 : 0;
        if (bad[i]) {
            ++figures.badFixes;
            continue;
        }
        if (!previous) {
            figures.south = figures.north = point.latitude;
            figures.west = figures.east = point.longitude;
        } else {
            figures.distanceMetres += hopDistance(*previous, point);
            figures.maxSpeedMetresPerSecond = std::max(figures.maxSpeedMetresPerSecond, hopSpeed(*previous, point));
            figures.south = std::min(figures.south, point.latitude);
            figures.north = std::max(figures.north, point.latitude);
            figures.west = std::min(figures.west, point.longitude);
            figures.east = std::max(figures.east, point.longitude);
        }
        previous = &point;
    }
    return figures;
}

std::vector<TrackFigures> trackFiguresOfRecords(const unsigned char* records, int length,
    const std::int64_t* shiftSeconds)
{
    std::vector<TrackFigures> tracks;
    std::vector<TrackPoint> points;
    int count = length > 0 ? length / LOG_RECORD_SIZE : 0;
    int first = 0;
    auto finish = [&] {
        if (points.empty())
            return;
        tracks.push_back(figuresOfTrack(points));
        tracks.back().firstRecord = first;
        points.clear();
    };
    for (int i = 0; i < count; ++i) {
        LogPoint point = decodeLogPoint(records + i * LOG_RECORD_SIZE);
        if (i > 0 && (point.flags & LOG_FLAG_TRACK_START)) {
            finish();
            first = i;
        }
        std::int64_t shift = shiftSeconds ? shiftSeconds[i] : 0;
        shift = std::clamp(shift, -LOG_TIME_MAX_SHIFT_SECONDS, LOG_TIME_MAX_SHIFT_SECONDS);
        points.push_back({ logTimeUtcSeconds(point.time) + shift, point.latitude, point.longitude,
            (point.flags & LOG_FLAG_WAYPOINT) != 0 });
    }
    finish();
    return tracks;
}
