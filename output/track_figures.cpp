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

// Hops within a track are short: on a plane through the hop's middle
// latitude their length is the great circle's to far below a millimetre,
// at a cosine and a square root instead of haversine's five calls.
double hopDistance(const TrackPoint& a, const TrackPoint& b)
{
    double dLatitude = radians(b.latitude) - radians(a.latitude);
    double dLongitude = radians(b.longitude) - radians(a.longitude);
    if (dLongitude > M_PI)
        dLongitude -= 2 * M_PI;
    else if (dLongitude < -M_PI)
        dLongitude += 2 * M_PI;
    double x = dLongitude * std::cos((radians(a.latitude) + radians(b.latitude)) / 2);
    return EARTH_RADIUS_METRES * std::sqrt(x * x + dLatitude * dLatitude);
}

// Metres per second over a hop of metres from a to b; 0 without time between them.
double speedOf(double metres, const TrackPoint& a, const TrackPoint& b)
{
    std::int64_t seconds = b.utcSeconds - a.utcSeconds;
    return seconds > 0 ? metres / static_cast<double>(seconds) : 0.0;
}

double hopSpeed(const TrackPoint& a, const TrackPoint& b)
{
    return speedOf(hopDistance(a, b), a, b);
}

bool tooFast(double speed, double straight)
{
    return speed > BAD_FIX_MIN_SPEED && speed > BAD_FIX_DETOUR * straight;
}

// Which points are lone bad fixes, judged against their own neighbours.
// speeds[i] is the speed of the hop from point i to point i + 1.
std::vector<bool> badFixes(std::span<const TrackPoint> p, const std::vector<double>& speeds)
{
    std::size_t n = p.size();
    std::vector<bool> bad(n, false);
    if (n < 3)
        return bad;
    bad[0] = tooFast(speeds[0], speeds[1]);
    bad[n - 1] = tooFast(speeds[n - 2], speeds[n - 3]);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Most points are slow: the straight hop is measured only for a fast one.
        if (speeds[i - 1] <= BAD_FIX_MIN_SPEED || speeds[i] <= BAD_FIX_MIN_SPEED)
            continue;
        double straight = hopSpeed(p[i - 1], p[i + 1]);
        bad[i] = tooFast(speeds[i - 1], straight) && tooFast(speeds[i], straight);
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
    std::vector<double> hops(points.size() > 1 ? points.size() - 1 : 0);
    std::vector<double> speeds(hops.size());
    for (std::size_t i = 0; i < hops.size(); ++i) {
        hops[i] = hopDistance(points[i], points[i + 1]);
        speeds[i] = speedOf(hops[i], points[i], points[i + 1]);
    }
    std::vector<bool> bad = badFixes(points, speeds);
    std::size_t previous = points.size();  // none yet
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TrackPoint& point = points[i];
        figures.marked += point.marked ? 1 : 0;
        if (bad[i]) {
            ++figures.badFixes;
            continue;
        }
        if (previous == points.size()) {
            figures.south = figures.north = point.latitude;
            figures.west = figures.east = point.longitude;
        } else {
            // The hop from the point before, or past a bad fix the straight one.
            double metres = previous + 1 == i ? hops[previous] : hopDistance(points[previous], point);
            figures.distanceMetres += metres;
            figures.maxSpeedMetresPerSecond
                = std::max(figures.maxSpeedMetresPerSecond, speedOf(metres, points[previous], point));
            figures.south = std::min(figures.south, point.latitude);
            figures.north = std::max(figures.north, point.latitude);
            figures.west = std::min(figures.west, point.longitude);
            figures.east = std::max(figures.east, point.longitude);
        }
        previous = i;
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
