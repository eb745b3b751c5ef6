/*
 * Thins a line by repeatedly splitting it at the point farthest from the straight piece between
 * two kept points, until no point lies farther off than the tolerance. Distances are taken on a
 * flat plane in metres with its origin at the start of the piece.
 */
#include "output/line_simplify.h"

#include <cmath>
#include <utility>

namespace {

constexpr double METRES_PER_UNIT = 6371000.0 * 3.14159265358979323846 / 180.0 / 1e7;  // at the equator

} // namespace

double offsetFromPieceMetres(const MapPoint& p, const MapPoint& a, const MapPoint& b)
{
    // East-west units shrink with the cosine of the latitude.
    double cosLat = std::cos(a.latitude / 1e7 * 3.14159265358979323846 / 180.0);
    double ax = 0, ay = 0;
    // Widened to double before subtracting: longitudes of 1800000000 and -1800000000 differ by
    // 3600000000, too much for 32 bits.
    double bx = (static_cast<double>(b.longitude) - a.longitude) * cosLat * METRES_PER_UNIT;
    double by = (static_cast<double>(b.latitude) - a.latitude) * METRES_PER_UNIT;
    double px = (static_cast<double>(p.longitude) - a.longitude) * cosLat * METRES_PER_UNIT;
    double py = (static_cast<double>(p.latitude) - a.latitude) * METRES_PER_UNIT;
    double dx = bx - ax, dy = by - ay;
    double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0;
    // Past an end, the distance is to that end: for a piece from (0,0) to (10,0) and p at (13,4),
    // t goes from 1.3 to 1 and the result is 5. When a and b coincide, t is 0.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

std::vector<int> simplifiedLine(std::span<const MapPoint> line, double toleranceMetres)
{
    int n = static_cast<int>(line.size());
    if (n <= 2) {
        std::vector<int> all;
        for (int i = 0; i < n; ++i)
            all.push_back(i);
        return all;
    }
    std::vector<char> keep(n, 0);
    keep[0] = keep[n - 1] = 1;
    // A stack of pieces rather than recursion: a full log is 131,072 points.
    std::vector<std::pair<int, int>> pieces { { 0, n - 1 } };
    while (!pieces.empty()) {
        auto [first, last] = pieces.back();
        pieces.pop_back();
        double farthest = -1;
        int at = -1;
        for (int i = first + 1; i < last; ++i) {
            double d = offsetFromPieceMetres(line[i], line[first], line[last]);
            if (d > farthest) {
                farthest = d;
                at = i;
            }
        }
        // Neighbouring indices have nothing between them and leave at = -1. A split point lies
        // strictly inside its piece, so both halves are shorter and the loop ends.
        if (at >= 0 && farthest > toleranceMetres) {
            keep[at] = 1;
            pieces.push_back({ first, at });
            pieces.push_back({ at, last });
        }
    }
    std::vector<int> kept;
    for (int i = 0; i < n; ++i)
        if (keep[i])
            kept.push_back(i);
    return kept;
}
