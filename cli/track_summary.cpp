/*
 * Turns the figures of a track into a line of text or a JSON object, and lists of chosen tracks
 * into an array or printed lines. Both forms share the conversions of time, speed and degrees, so
 * they agree on units. Callers choose tracks by index from 0, while the numbers shown count from
 * 1.
 */
#include "cli/track_summary.h"

#include "cli/json_output.h"
#include "output/local_calendar.h"
#include "platform/c_format.h"
#include "platform/utc_text.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double KMH_PER_MS = 3.6;

// The date part ends in a space, so the time can follow it directly.
std::string localText(const LocalDateTime& t, bool withDate)
{
    std::string time = formatC("%02d:%02d:%02d", t.hour, t.minute, t.second);
    return withDate ? formatC("%04lld-%02d-%02d ", static_cast<long long>(t.year), t.month, t.day) + time : time;
}

std::string isoLocal(std::int64_t seconds)
{
    LocalDateTime t = localDateTimeOf(seconds);
    // The sign is printed apart from the size: -1800 seconds gives "-00:30", whereas dividing the
    // negative value would lose the minus in a zero hour.
    long offset = t.utcOffsetSeconds < 0 ? -t.utcOffsetSeconds : t.utcOffsetSeconds;
    return formatC("%04lld-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", static_cast<long long>(t.year), t.month, t.day,
        t.hour, t.minute, t.second, t.utcOffsetSeconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);
}

// Hours are not wrapped into days: 4652 seconds give "1:17:32" and 90000 give "25:00:00". A
// negative duration shows as "0:00:00".
std::string durationText(std::int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    return formatC("%lld:%02d:%02d", static_cast<long long>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
        static_cast<int>(seconds % 60));
}

double degrees(std::int32_t units)
{
    // The double divisor keeps the fraction: 481000000 units become 48.1 degrees.
    return units / 1e7;
}

} // namespace

std::string trackLineText(int number, const TrackFigures& track)
{
    LocalDateTime start = localDateTimeOf(track.startUtc);
    LocalDateTime end = localDateTimeOf(track.endUtc);
    // The end carries its date only when the track runs past local midnight into another day.
    std::string line = formatC("Track %03d  ", number) + localText(start, true) + " to "
        + localText(end, !sameLocalDay(start, end));
    line += formatC("  %s  %d point%s  %.2f km  max %.1f km/h  %d marked", durationText(track.durationSeconds()).c_str(),
        track.points, track.points == 1 ? "" : "s", track.distanceMetres / 1000.0,
        track.maxSpeedMetresPerSecond * KMH_PER_MS, track.marked);
    // The corners are south,west and then north,east, latitude first in each.
    line += formatC("  box %.7f,%.7f %.7f,%.7f", degrees(track.south), degrees(track.west), degrees(track.north),
        degrees(track.east));
    if (track.badFixes > 0)
        line += formatC("  (%d bad fix%s left out)", track.badFixes, track.badFixes == 1 ? "" : "es");
    return line;
}

nlohmann::ordered_json trackJson(int number, const TrackFigures& track)
{
    return {
        { "number", number },
        { "name", formatC("Track %03d", number) },
        { "start", utcMomentText(track.startUtc) },
        { "end", utcMomentText(track.endUtc) },
        { "start_local", isoLocal(track.startUtc) },
        { "end_local", isoLocal(track.endUtc) },
        { "points", track.points },
        { "duration_s", track.durationSeconds() },
        { "distance_m", jsonRounded(track.distanceMetres, 2) },
        { "max_speed_kmh", jsonRounded(track.maxSpeedMetresPerSecond * KMH_PER_MS, 1) },
        { "marked", track.marked },
        { "bad_fixes", track.badFixes },
        { "bbox",
            { { "south", degrees(track.south) }, { "west", degrees(track.west) }, { "north", degrees(track.north) },
                { "east", degrees(track.east) } } },
    };
}

nlohmann::ordered_json tracksJson(const std::vector<TrackFigures>& tracks, const std::vector<int>& which)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    // An index outside tracks is skipped without notice. Index 2 becomes track number 3.
    for (int index : which)
        if (index >= 0 && index < static_cast<int>(tracks.size()))
            out.push_back(trackJson(index + 1, tracks[static_cast<std::size_t>(index)]));
    return out;
}

bool printNewTracks(const std::vector<TrackFigures>& tracks, const std::vector<int>& which)
{
    // Having nothing to print counts as success, not as a failed write.
    if (which.empty())
        return true;
    bool printed = std::printf("New tracks:\n") > 0;
    // printf stands before printed in the condition, so the remaining lines are still tried after
    // one fails, and the failure is kept.
    for (int index : which)
        if (index >= 0 && index < static_cast<int>(tracks.size()))
            printed = std::printf("  %s\n", trackLineText(index + 1, tracks[static_cast<std::size_t>(index)]).c_str()) > 0
                && printed;
    return printed;
}
