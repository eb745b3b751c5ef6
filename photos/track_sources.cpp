/*
 * Gathers tracks for a geotagging run from log archives or GPX files. Both loaders work alike: a
 * source that fails is noted in problems and skipped, while one that is read goes through
 * addTracks, which merges its tracks into the shared result.
 */
#include "photos/track_sources.h"

#include "logger/log_archive.h"
#include "output/gpx_files.h"
#include "photos/gpx_track_reader.h"

namespace {

void addTracks(TrackSources* sources, std::vector<GeoTrack> tracks, const std::string& used)
{
    // Points are counted before the move empties the track. A source without tracks is still
    // listed as used.
    for (GeoTrack& track : tracks) {
        sources->points += static_cast<long long>(track.points.size());
        sources->tracks.push_back(std::move(track));
    }
    sources->used.push_back(used);
}

} // namespace

TrackSources archiveTracks(const std::string& folder, const std::vector<std::string>& names)
{
    TrackSources sources;
    std::vector<std::string> logs = names.empty() ? logArchiveNames(folder) : names;
    for (const std::string& name : logs) {
        LogArchive archive;
        ArchiveStatus opened = openLogArchive(folder, name, &archive);
        if (!archiveUsable(opened)) {
            sources.problems.push_back({ name, archiveStatusText(opened) });
            continue;
        }
        // The clocks of the log's last download, as hovi export takes them.
        const ArchiveLogState& state = archive.record.state;
        WeekFixPolicy policy { WeekFixMode {}, state.deviceClock, state.hostUtc };
        // A span owns no bytes, so archive has to stay alive until the tracks are built.
        std::span<const unsigned char> records = archivedLogBytes(archive);
        // Whole records only: the division drops an incomplete one at the end.
        int count = static_cast<int>(records.size() / LOG_RECORD_SIZE);
        // An empty shiftSeconds is passed on as a null pointer, meaning no shifts.
        WeekFix fix = weekFixForRecords(records.data(), count, policy);
        addTracks(&sources,
            tracksOfLogRecords(records.data(), count, fix.shiftSeconds.empty() ? nullptr : fix.shiftSeconds.data()),
            name);
    }
    return sources;
}

TrackSources gpxFileTracks(const std::vector<std::string>& paths)
{
    TrackSources sources;
    for (const std::string& path : paths) {
        GpxTracks read;
        if (readGpxTracks(path, &read) != GPX_READ_OK) {
            sources.problems.push_back({ path, read.error });
            continue;
        }
        addTracks(&sources, std::move(read.tracks), path);
    }
    return sources;
}
