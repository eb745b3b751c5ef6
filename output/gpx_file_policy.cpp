/*
 * Turns log records, handed over in one or more batches, into GPX files written as part files and
 * named only once they are whole. writeGpxRecords feeds each record in turn; at a track start
 * beginTrack decides whether the open file goes on or is closed and a new one begun, and closing
 * leads to publishGpxFile, which settles the name against files already standing there. GpxTarget
 * carries all state between calls, so a track or file may span batches. After the last batch
 * finishGpxTarget must close the last file, or abandonGpxTarget drop it. gpxTrackIsNew then
 * answers from the recorded outcomes.
 */
#include "output/gpx_file_policy.h"

#include "output/gpx_file_compare.h"
#include "output/log_time_utc.h"
#include "output/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr char GPX_SUFFIX[] = ".gpx";

std::string systemReason(int error)
{
    return std::strerror(error);
}

// Creates the part file for name in the first location that takes it; a
// location whose final name is taken is the one, as with any output file.
bool openGpxPart(GpxTarget* target, const std::string& name)
{
    int error = 0;
    std::string refused;
    for (const std::string& location : outputLocations(target->folder)) {
        std::string finalPath = pathInFolder(location, name);
        // Asked before createPartFile, so that errno below is still the one the failed creation
        // left.
        bool taken = fileExists(finalPath);
        if (createPartFile(location, name, &target->part))
            return true;
        error = errno;
        refused = finalPath;
        if (taken)
            break;
    }
    // Only the last location tried is reported. writeFailed stays false: a file that cannot be
    // created is skipped, and the modes with several files go on to the next.
    target->failure = refused + ": cannot create a file in its folder: " + systemReason(error);
    target->failureError = error;
    target->skipped.push_back({ refused, "cannot create a file in its folder: " + systemReason(error) });
    return false;
}

void failWrite(GpxTarget* target, const char* what)
{
    // Saved first, since the calls below may change errno.
    int error = errno;
    target->failure = target->part.finalPath + ": " + what + ": " + systemReason(error);
    target->failureError = error;
    discardPartFile(&target->part);
    target->open = false;
    target->writeFailed = true;
}

// The written file takes its name, or, when that name holds a file that is
// not an earlier copy of it, the first free name beside it; it stays out only
// when every name tried holds another file.
GpxWriteResult publishGpxFile(GpxTarget* target)
{
    PartFile* part = &target->part;
    const std::string ownPath = part->finalPath;
    // files, fileSerials and standingPoints grow together, so one index serves all three. The
    // taken name is empty when the file got its own name.
    auto took = [target, part, &ownPath](GpxFileOutcome outcome, int standing) {
        std::string taken = part->finalPath == ownPath ? "" : ownPath;
        target->files.push_back({ part->finalPath, outcome, taken });
        target->fileSerials.push_back(target->filesBegun);
        target->standingPoints.push_back(standing);
    };
    // With log.gpx holding another log that shares this file's first 100 points, the file becomes
    // log-2.gpx with 100 recorded here, and gpxTrackIsNew does not call those points new.
    int heldElsewhere = 0;  // the first points of this file that a file under a name tried holds
    for (int n = 1; n <= GPX_FREE_NAME_TRIES; ++n) {
        if (n > 1)
            part->finalPath = gpxNameBeside(ownPath, n);
        switch (publishPartFile(part)) {
        case PART_PUBLISHED:
            took(GPX_FILE_NEW, heldElsewhere);
            return GPX_WRITTEN;
        case PART_NOT_PUBLISHED:
            failWrite(target, "cannot give the file its name");
            return GPX_WRITE_FAILED;
        case PART_NAME_TAKEN:
            break;
        }
        int standing = 0;
        switch (compareGpxFiles(part->finalPath, part->path, &standing)) {
        case GPX_SAME_POINTS:
            took(GPX_FILE_UNCHANGED, standing);
            discardPartFile(part);
            return GPX_WRITTEN;
        case GPX_EARLIER_COPY:
            if (!replaceWithPartFile(part)) {
                failWrite(target, "cannot replace the earlier copy");
                return GPX_WRITE_FAILED;
            }
            took(GPX_FILE_UPDATED, standing);
            return GPX_WRITTEN;
        case GPX_OTHER_FILE:
            heldElsewhere = std::max(heldElsewhere, standing);
            break;
        }
    }
    // The loop left the last name tried here; the report names the one first wanted. No system
    // call failed, hence the error 0.
    part->finalPath = ownPath;
    target->failure = ownPath + ": " + GPX_OTHER_FILE_REASON;
    target->failureError = 0;
    target->skipped.push_back({ ownPath, GPX_OTHER_FILE_REASON, GPX_SKIP_OTHER_FILE });
    discardPartFile(part);
    return GPX_NAME_TAKEN;
}

// Completes the open file: footer, flush, sync, then its name.
GpxWriteResult closeGpxFile(GpxTarget* target)
{
    target->open = false;
    bool ended = endGpxTrack(target->part.file) && writeGpxFooter(target->part.file);
    // finishPartFile stands first in the condition so that it runs even when the footer could not
    // be written.
    if (!finishPartFile(&target->part) || !ended) {
        failWrite(target, "cannot write");
        return GPX_WRITE_FAILED;
    }
    GpxWriteResult published = publishGpxFile(target);
    // With one file the result itself tells the caller; with several, writing goes on and the loss
    // shows only in this count. Tracks whose file never opened are not counted here, as beginTrack
    // counts them one by one.
    if (published == GPX_NAME_TAKEN && target->mode != GPX_ONE_FILE)
        target->skippedTracks += target->fileTracks;
    return published;
}

// The records of one writeGpxRecords call, with their time shifts.
struct RecordSpan {
    const unsigned char* records;
    int count;
    const std::int64_t* shiftSeconds;  // one per record, or none

    LogPoint point(int index) const { return decodeLogPoint(records + index * LOG_RECORD_SIZE); }
    std::int64_t shift(int index) const { return shiftSeconds ? shiftSeconds[index] : 0; }
};

// The UTC moment a record stands for once its date is corrected.
std::int64_t recordMoment(const LogPoint& point, std::int64_t shiftSeconds)
{
    // The clamp bounds the sum however extreme the shift given.
    return logTimeUtcSeconds(point.time)
        + std::clamp(shiftSeconds, -LOG_TIME_MAX_SHIFT_SECONDS, LOG_TIME_MAX_SHIFT_SECONDS);
}

// The marked points of the file just begun at record first, as waypoints:
// up to the track that begins the next file.
bool writeFileWaypoints(GpxTarget* target, const RecordSpan& span, int first)
{
    int number = 0;
    for (int i = first; i < span.count; ++i) {
        LogPoint point = span.point(i);
        // The record at first is itself a track start, so it is exempt; with a file per track the
        // loop would otherwise end at once. fileDay must already be this file's day.
        if (i > first && (point.flags & LOG_FLAG_TRACK_START)
            && trackBeginsFile(target->mode, recordMoment(point, span.shift(i)), target->fileDay))
            break;
        if ((point.flags & LOG_FLAG_WAYPOINT) && !writeGpxWaypoint(target->part.file, point, ++number, span.shift(i)))
            return false;
    }
    return true;
}

// Closes the old file before fileTracks and filesBegun change, because closing still records them
// for the old file. A close that found its name taken does not stop the next file; only a write
// failure does.
void beginTrack(GpxTarget* target, const RecordSpan& span, int index)
{
    LogPoint point = span.point(index);
    std::int64_t shift = span.shift(index);
    std::int64_t moment = recordMoment(point, shift);
    bool newFile = trackBeginsFile(target->mode, moment, target->fileDay);
    if (target->open) {
        if (newFile) {
            if (closeGpxFile(target) == GPX_WRITE_FAILED)
                return;
        } else if (!endGpxTrack(target->part.file)) {
            failWrite(target, "cannot write");
            return;
        }
    }
    ++target->trackCount;
    if (newFile) {
        // Set even if the file then cannot be created, so later tracks of the same day are skipped
        // instead of trying again.
        target->fileDay = localDateTimeOf(moment);
        target->fileTracks = 0;
        target->filePoints = 0;
        ++target->filesBegun;
        target->open = openGpxPart(target, gpxFileName(point, target->mode, shift));
        if (!target->open)
            ++target->skippedTracks;
        else if (!writeGpxHeader(target->part.file)
            || (target->waypoints && !writeFileWaypoints(target, span, index)))
            failWrite(target, "cannot write");
    } else if (!target->open && !target->writeFailed) {
        ++target->skippedTracks;  // its day's file could not be made
    }
    ++target->fileTracks;
    GpxTrackPlace place;
    // The last point starts one before the first, which marks a track without points: begun at
    // point 50 it ends at 49, until writeGpxRecords moves it on. A track without a file still gets
    // an entry, keeping indexes in step with the track numbers.
    if (target->open && !target->writeFailed)
        place = GpxTrackPlace { target->filesBegun, target->filePoints, target->filePoints - 1 };
    target->tracks.push_back(place);
    if (target->open && !target->writeFailed && !beginGpxTrack(target->part.file, target->trackCount))
        failWrite(target, "cannot write");
}

} // namespace

// "log.gpx" with 2 gives "log-2.gpx"; a path without the suffix gets "-2" at its end.
std::string gpxNameBeside(const std::string& path, int n)
{
    std::size_t suffix = path.size() >= std::strlen(GPX_SUFFIX)
            && path.compare(path.size() - std::strlen(GPX_SUFFIX), std::string::npos, GPX_SUFFIX) == 0
        ? path.size() - std::strlen(GPX_SUFFIX)
        : path.size();
    return path.substr(0, suffix) + "-" + std::to_string(n) + path.substr(suffix);
}

// recordNumber counts from 1 across all batches. The first record begins a track even without its
// flag, so no point comes before a track.
bool beginsTrack(const LogPoint& point, int recordNumber)
{
    return (point.flags & LOG_FLAG_TRACK_START) || recordNumber == 1;
}

// Asked at track starts only, so a track that runs past local midnight stays whole in the file of
// the day it began.
bool trackBeginsFile(GpxFileMode mode, std::int64_t utcSeconds, const std::optional<LocalDateTime>& fileDay)
{
    if (!fileDay)
        return true;
    switch (mode) {
    case GPX_FILE_PER_TRACK: return true;
    case GPX_FILE_PER_DAY: return !sameLocalDay(localDateTimeOf(utcSeconds), *fileDay);
    case GPX_ONE_FILE: return false;
    }
    return false;
}

GpxTarget makeGpxTarget(const GpxLayout& layout, const std::string& folder)
{
    GpxTarget target;
    target.mode = layout.mode;
    target.waypoints = layout.waypoints;
    target.folder = folder;
    return target;
}

void removeAbandonedGpxParts(const std::string& folder)
{
    for (const std::string& location : outputLocations(folder))
        removeAbandonedPartFiles(location, GPX_SUFFIX);
}

// GPX_WRITTEN means only that no write failed: files and tracks left out are found in skipped and
// skippedTracks.
GpxWriteResult writeGpxRecords(GpxTarget* target, const unsigned char* records, int length,
    const std::int64_t* shiftSeconds)
{
    // An incomplete record at the end is left out, and a negative length counts as none.
    RecordSpan span { records, length > 0 ? length / LOG_RECORD_SIZE : 0, shiftSeconds };
    for (int index = 0; index < span.count; ++index) {
        ++target->recordCount;
        LogPoint point = span.point(index);
        if (beginsTrack(point, target->recordCount))
            beginTrack(target, span, index);
        if (target->open && !target->writeFailed) {
            if (!writeGpxPoint(target->part.file, point, span.shift(index)))
                failWrite(target, "cannot write");
            // filePoints is still the zero-based index of the point just written; it becomes the
            // count on the next step.
            if (!target->tracks.empty())
                target->tracks.back().lastPoint = target->filePoints;
            ++target->filePoints;
        }
        if (target->writeFailed)
            return GPX_WRITE_FAILED;
        // No later track can open another file in this mode, so reading on is pointless. The other
        // modes pass over points until a track opens a file.
        if (!target->open && target->mode == GPX_ONE_FILE)
            return GPX_NOT_CREATED;
    }
    return GPX_WRITTEN;
}

// Drops only the file being written; those already published stay.
void abandonGpxTarget(GpxTarget* target)
{
    if (!target->open)
        return;
    target->open = false;
    discardPartFile(&target->part);
}

// The result speaks for the last file alone: GPX_NOT_CREATED can follow earlier files that were
// published.
GpxWriteResult finishGpxTarget(GpxTarget* target)
{
    if (target->open)
        return closeGpxFile(target);
    if (target->writeFailed)
        return GPX_WRITE_FAILED;
    return GPX_NOT_CREATED;
}

// A track is new when its last point lies beyond those a standing file already held: with 100
// held, last index 99 is not new and 100 is. track counts from 0. A track whose file is not yet
// closed, was skipped or never opened (serial 0) finds no match and is not new.
bool gpxTrackIsNew(const GpxTarget& target, int track)
{
    if (track < 0 || track >= static_cast<int>(target.tracks.size()))
        return false;
    const GpxTrackPlace& place = target.tracks[static_cast<std::size_t>(track)];
    for (std::size_t i = 0; i < target.files.size(); ++i) {
        if (target.fileSerials[i] != place.fileSerial || place.fileSerial == 0)
            continue;
        switch (target.files[i].outcome) {
        case GPX_FILE_NEW:  // beside a taken name, the first points may stand in that file
        case GPX_FILE_UPDATED: return place.lastPoint >= target.standingPoints[i];
        case GPX_FILE_UNCHANGED: return false;
        }
    }
    return false;
}

const char* gpxFileOutcomeWord(GpxFileOutcome outcome)
{
    switch (outcome) {
    case GPX_FILE_NEW: return "new";
    case GPX_FILE_UPDATED: return "updated";
    case GPX_FILE_UNCHANGED: return "unchanged";
    }
    return "new";
}
