/*
 * Turns a log's records into GPX files in one go: it clears leftovers, cuts a stopped download
 * back to its whole tracks, works out the date shifts, then drives one GpxTarget through writing
 * and finishing. The report is copied from that target at the end, after failures too. Writing and
 * track figures both get their shifts from weekFixForRecords, which looks at all the given records
 * together.
 */
#include "output/gpx_files.h"

#include <cstdint>
#include <vector>

namespace {

// Bytes of the records before the last track start: the whole tracks of a
// download that was stopped in the middle of one.
int wholeTracksLength(const unsigned char* records, int length)
{
    // Track starts at records 0, 5 and 9 give 9 * 16 = 144 bytes; a lone track gives 0, as nothing
    // shows that it was complete.
    int whole = 0;
    int number = 0;
    for (int offset = 0; offset + LOG_RECORD_SIZE <= length; offset += LOG_RECORD_SIZE)
        if (beginsTrack(decodeLogPoint(records + offset), ++number))
            whole = offset;
    return whole;
}

} // namespace

WeekFix weekFixForRecords(const unsigned char* records, int count, const WeekFixPolicy& policy)
{
    if (policy.mode.kind == WEEK_FIX_OFF || count <= 0)
        return WeekFix {};
    std::vector<std::uint32_t> times;
    times.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        times.push_back(decodeLogPoint(records + i * LOG_RECORD_SIZE).time);
    return weekFixForLogTimes(policy, times);
}

std::vector<TrackFigures> gpxTrackFigures(const unsigned char* records, int count, const WeekFixPolicy& policy)
{
    WeekFix fix = weekFixForRecords(records, count, policy);
    // An empty shift list means that no record moves, passed on as a null pointer.
    return trackFiguresOfRecords(records, count * LOG_RECORD_SIZE,
        fix.shiftSeconds.empty() ? nullptr : fix.shiftSeconds.data());
}

GpxWriteResult writeGpxFiles(const unsigned char* records, int length, const GpxLayout& layout,
    const std::string& folder, const WeekFixPolicy& policy, GpxRecordsTaken taken, GpxFilesReport* report)
{
    removeAbandonedGpxParts(folder);
    if (taken == GPX_WHOLE_TRACKS)
        length = layout.mode != GPX_ONE_FILE ? wholeTracksLength(records, length) : 0;
    int count = length > 0 ? length / LOG_RECORD_SIZE : 0;

    // Computed after the cut, so that shiftSeconds matches the records written one for one.
    WeekFix fix = weekFixForRecords(records, count, policy);
    GpxTarget target = makeGpxTarget(layout, folder);
    GpxWriteResult result = GPX_WRITTEN;
    if (count > 0)
        result = writeGpxRecords(&target, records, count * LOG_RECORD_SIZE,
            fix.shiftSeconds.empty() ? nullptr : fix.shiftSeconds.data());
    if (result == GPX_WRITE_FAILED)
        abandonGpxTarget(&target);
    // Finishing gives the last file its name, so it must not follow a failed write.
    GpxWriteResult finished = result == GPX_WRITTEN ? finishGpxTarget(&target) : result;
    // Without records no file was ever begun, so this result replaces the one from finishing.
    if (count == 0)
        finished = GPX_NO_RECORDS;
    if (report) {
        report->files = target.files;
        report->skipped = target.skipped;
        report->failure = target.failure;
        report->failureError = target.failureError;
        report->recordsWritten = target.recordCount;
        report->trackCount = target.trackCount;
        report->skippedTracks = target.skippedTracks;
        report->weekFix = fix.summary;
        report->newTracks.clear();
        for (int track = 0; track < target.trackCount; ++track)
            if (gpxTrackIsNew(target, track))
                report->newTracks.push_back(track);
    }
    return finished;
}
