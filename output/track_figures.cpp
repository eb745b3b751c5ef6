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

// Whether no receiver could have logged the hop of metres from a to b:
// records are a second apart at least.
bool impossibleHop(double metres, const TrackPoint& a, const TrackPoint& b)
{
    std::int64_t seconds = std::max<std::int64_t>(b.utcSeconds - a.utcSeconds, 1);
    return metres > BAD_FIX_IMPOSSIBLE_SPEED * static_cast<double>(seconds);
}

// The points that impossible hops cut off from the largest piece of the
// track: of the others, each one that cannot be reached from the last point
// kept (walking away from that piece). hops[i] is the hop from point i to i + 1.
std::vector<bool> cutOffPoints(std::span<const TrackPoint> p, const std::vector<double>& hops)
{
    std::size_t n = p.size();
    std::vector<bool> cut(n, false);
    std::size_t first = 0, bestFirst = 0, bestLast = 0, bestSize = 0;
    bool split = false;
    for (std::size_t i = 0; i < n; ++i) {
        bool ends = i + 1 == n || impossibleHop(hops[i], p[i], p[i + 1]);
        if (!ends)
            continue;
        split = split || i + 1 < n;
        // Equal pieces: the later one, as bad fixes come before the first good one.
        if (i - first + 1 >= bestSize) {
            bestFirst = first;
            bestLast = i;
            bestSize = i - first + 1;
        }
        first = i + 1;
    }
    if (!split)
        return cut;
    for (std::size_t i = bestLast + 1, last = bestLast; i < n; ++i) {
        if (impossibleHop(hopDistance(p[last], p[i]), p[last], p[i]))
            cut[i] = true;
        else
            last = i;
    }
    for (std::size_t i = bestFirst, next = bestFirst; i-- > 0;) {
        if (impossibleHop(hopDistance(p[i], p[next]), p[i], p[next]))
            cut[i] = true;
        else
            next = i;
    }
    return cut;
}

constexpr std::int64_t FULL_CIRCLE = 3600000000;  // 360 degrees in 1e-7 degree
constexpr std::int64_t HALF_CIRCLE = FULL_CIRCLE / 2;

// The west and east edges of a track's longitudes: the narrower of the plain
// span and the span counted from the 180th meridian's far side (0 to 360
// degrees), which wraps when it is the narrower.
struct LongitudeSpan {
    std::int64_t west = 0, east = 0;                // -180 to 180 degrees
    std::int64_t shiftedWest = 0, shiftedEast = 0;  // 0 to 360 degrees

    void start(std::int32_t longitude)
    {
        west = east = longitude;
        shiftedWest = shiftedEast = longitude < 0 ? longitude + FULL_CIRCLE : longitude;
    }
    void take(std::int32_t longitude)
    {
        west = std::min<std::int64_t>(west, longitude);
        east = std::max<std::int64_t>(east, longitude);
        std::int64_t shifted = longitude < 0 ? longitude + FULL_CIRCLE : longitude;
        shiftedWest = std::min(shiftedWest, shifted);
        shiftedEast = std::max(shiftedEast, shifted);
    }
    void into(TrackFigures* figures) const
    {
        auto plain = [](std::int64_t units) {
            return static_cast<std::int32_t>(units > HALF_CIRCLE ? units - FULL_CIRCLE : units);
        };
        bool wraps = shiftedEast - shiftedWest < east - west;
        figures->west = plain(wraps ? shiftedWest : west);
        figures->east = plain(wraps ? shiftedEast : east);
    }
};

// Distance, top speed, box and lone bad fixes over the points that count.
void figuresOfKeptPoints(std::span<const TrackPoint> points, const std::vector<double>& hops, TrackFigures* figures)
{
    std::vector<double> speeds(hops.size());
    for (std::size_t i = 0; i < hops.size(); ++i)
        speeds[i] = speedOf(hops[i], points[i], points[i + 1]);
    std::vector<bool> bad = badFixes(points, speeds);
    LongitudeSpan longitudes;
    std::size_t previous = points.size();  // none yet
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TrackPoint& point = points[i];
        if (bad[i]) {
            ++figures->badFixes;
            continue;
        }
        if (previous == points.size()) {
            figures->south = figures->north = point.latitude;
            longitudes.start(point.longitude);
        } else {
            // The hop from the point before, or past a bad fix the straight one.
            double metres = previous + 1 == i ? hops[previous] : hopDistance(points[previous], point);
            figures->distanceMetres += metres;
            figures->maxSpeedMetresPerSecond
                = std::max(figures->maxSpeedMetresPerSecond, speedOf(metres, points[previous], point));
            figures->south = std::min(figures->south, point.latitude);
            figures->north = std::max(figures->north, point.latitude);
            longitudes.take(point.longitude);
        }
        previous = i;
    }
    if (previous != points.size())
        longitudes.into(figures);
}

std::vector<double> hopsOf(std::span<const TrackPoint> points)
{
    std::vector<double> hops(points.size() > 1 ? points.size() - 1 : 0);
    for (std::size_t i = 0; i < hops.size(); ++i)
        hops[i] = hopDistance(points[i], points[i + 1]);
    return hops;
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
    for (const TrackPoint& point : points)
        figures.marked += point.marked ? 1 : 0;
    std::vector<double> hops = hopsOf(points);
    std::vector<bool> cut = cutOffPoints(points, hops);
    int cutCount = static_cast<int>(std::count(cut.begin(), cut.end(), true));
    if (cutCount == 0) {
        figuresOfKeptPoints(points, hops, &figures);
        return figures;
    }
    std::vector<TrackPoint> kept;
    kept.reserve(points.size() - static_cast<std::size_t>(cutCount));
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!cut[i])
            kept.push_back(points[i]);
    figuresOfKeptPoints(kept, hopsOf(kept), &figures);
    figures.badFixes += cutCount;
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
