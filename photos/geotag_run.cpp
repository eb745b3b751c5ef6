/*
 * Geotags a list of photos: each is read, given a UTC offset, placed on the tracks by its time and
 * written, either to a sidecar or into the photo itself. A PhotoRead carries one photo through
 * these passes, and once it is marked failed the later ones leave its outcome alone. Zones must be
 * given before they are checked against the tracks, and checked before anything is written.
 * Rewrites of photos are collected and committed in batches, while results are still reported in
 * list order. The same reading and zone steps also serve to work out the camera's clock error from
 * one photo.
 */
#include "photos/geotag_run.h"

#include "photos/gps_tag_values.h"
#include "photos/photo_rewrite.h"

#include <climits>
#include <cstdlib>

namespace {

constexpr std::int64_t DAY_MILLIS = 86400000;

// A photo as read, before it is placed.
struct PhotoRead {
    // Holds the outcome so far; tagPhoto may set it to tagged and a failed commit may still change
    // that.
    PhotoResult result;
    PhotoFormat format = PHOTO_OTHER;
    // The position goes to a separate file and the photo itself is not rewritten.
    bool sidecar = false;
    bool failed = false;       // result's outcome is final
    bool ownZone = false;      // OffsetTimeOriginal was there
    // Filled only when result.hasTime is set.
    WallTime wall;
};

bool useSidecar(PhotoFormat format, const GeotagOptions& options)
{
    return options.xmp || format == PHOTO_RAW;
}

// The checks run in order and the first that fails decides the outcome. An already tagged photo
// therefore returns before its time is parsed, keeps hasTime false and is passed over by
// giveZones.
PhotoRead readPhoto(const std::string& path, const GeotagOptions& options)
{
    PhotoRead read;
    read.result.path = path;
    read.format = photoFormatOf(path);
    read.sidecar = useSidecar(read.format, options);
    auto fail = [&](GeotagOutcome outcome, const std::string& reason) {
        read.result.outcome = outcome;
        read.result.reason = reason;
        read.failed = true;
        return read;
    };
    if (read.format == PHOTO_OTHER && !options.xmp)
        return fail(GEOTAG_UNSUPPORTED, "hovi writes JPEG photos in place and raw files through a sidecar; "
                                        "--xmp writes a sidecar for this one");
    PhotoFacts facts;
    PhotoFileOutcome outcome = readPhotoFile(path, &facts);
    if (outcome.step == PHOTO_FILE_NOT_IMAGE)
        return fail(GEOTAG_READ_FAILED, "not an image");
    if (outcome.step == PHOTO_FILE_DAMAGED)
        return fail(GEOTAG_READ_FAILED, "its metadata cannot be read: " + outcome.reason);
    if (outcome.step != PHOTO_FILE_OK)
        return fail(GEOTAG_READ_FAILED, "cannot read: " + outcome.reason);
    read.result.written = read.sidecar ? sidecarPathOf(path) : path;
    bool positioned = facts.hasPosition;
    // A position in either place counts as tagged, so the sidecar is looked at only when the photo
    // has none.
    if (read.sidecar && !positioned) {
        PhotoFileOutcome side = sidecarHasPosition(read.result.written, &positioned);
        if (side.step != PHOTO_FILE_OK)
            return fail(GEOTAG_READ_FAILED, "its sidecar cannot be read: " + side.reason);
    }
    if (positioned && !options.overwrite)
        return fail(GEOTAG_ALREADY_TAGGED, "");
    read.result.hasTime = parseExifDateTime(facts.dateTimeOriginal, facts.subSecTimeOriginal, &read.wall);
    if (!read.result.hasTime)
        return fail(GEOTAG_NO_TIME, "");
    int offset = 0;
    // An offset that is missing or cannot be parsed is no failure: ownZone stays false and
    // giveZones fills the offset in.
    if (!facts.offsetTimeOriginal.empty() && parseUtcOffset(facts.offsetTimeOriginal, &offset)) {
        read.ownZone = true;
        read.result.zoneOffsetMinutes = offset;
        read.result.zoneSource = ZONE_FROM_PHOTO;
    }
    return read;
}

// Each photo without a zone of its own gets the zone option's offset on its date.
void giveZones(std::vector<PhotoRead>* photos, const GeotagOptions& options)
{
    // Both lists grow together, so offsets[i] belongs to guessed[i]. The pointers hold because
    // photos is not resized here.
    std::vector<WallTime> walls;
    std::vector<PhotoRead*> guessed;
    for (PhotoRead& photo : *photos)
        if (photo.result.hasTime && !photo.ownZone) {
            walls.push_back(photo.wall);
            guessed.push_back(&photo);
        }
    std::vector<int> offsets = zoneOffsetsAt(options.zone, walls);
    for (std::size_t i = 0; i < guessed.size(); ++i) {
        guessed[i]->result.zoneOffsetMinutes = offsets[i];
        guessed[i]->result.zoneSource = options.zone.kind == ZONE_COMPUTER ? ZONE_FROM_COMPUTER : ZONE_FROM_OPTION;
    }
}

// A wall time of 14:00 at +120 minutes is 12:00 UTC; a clockMillis of -5000, for a camera 5 s
// fast, makes it 11:59:55.
std::int64_t utcOf(const PhotoRead& photo, std::int64_t clockMillis)
{
    return photo.wall.asUtcMillis() - std::int64_t { photo.result.zoneOffsetMinutes } * 60000 + clockMillis;
}

// Rewrites are synced in batches of GeotagOptions::rewriteBatch photos, or
// fewer once their tagged copies, held for the read-back, fill this many
// bytes: camera JPEGs run to 25 MB each.
constexpr std::size_t REWRITE_BATCH_BYTES = 256u << 20;

// Replaces the tagged outcome that tagPhoto sets before it tries to write.
void writeFailed(PhotoResult* result, const PhotoFileOutcome& outcome)
{
    result->outcome = GEOTAG_WRITE_FAILED;
    result->reason = outcome.reason;
}

// Places a photo and writes its tags: a sidecar at once, a photo's own
// rewrite prepared into batch (its result set when the batch is committed).
void tagPhoto(PhotoRead* photo, const TrackIndex& tracks, const GeotagOptions& options, std::int64_t clockMillis,
    std::vector<PreparedRewrite>* batch, bool* prepared)
{
    *prepared = false;
    PhotoResult& result = photo->result;
    result.utcMillis = utcOf(*photo, clockMillis);
    if (!placeAt(tracks, result.utcMillis, options.maxGapMillis, &result.placement)) {
        result.outcome = GEOTAG_OUTSIDE;
        return;
    }
    // Set ahead of the writing; each failure below, or later in the commit, overwrites it.
    result.outcome = GEOTAG_TAGGED;
    // A dry run writes nothing, but still reports a photo that could not be rewritten.
    if (options.dryRun) {
        if (!photo->sidecar)
            if (PhotoFileOutcome rewritable = checkRewritable(result.path); rewritable.step != PHOTO_FILE_OK)
                writeFailed(&result, rewritable);
        return;
    }
    GpsFix fix { result.placement.latitude, result.placement.longitude, result.placement.elevation,
        result.placement.hasElevation, result.utcMillis };
    if (photo->sidecar) {
        if (PhotoFileOutcome written = writeSidecar(result.written, xmpGpsValues(fix)); written.step != PHOTO_FILE_OK)
            writeFailed(&result, written);
        return;
    }
    batch->emplace_back();
    PhotoFileOutcome outcome = prepareRewrite(result.path, exifGpsValues(fix), &batch->back());
    if (outcome.step != PHOTO_FILE_OK) {
        // A failed entry must leave the batch again, because tagAll pairs batch entries with photo
        // indexes by position.
        batch->pop_back();
        writeFailed(&result, outcome);
        return;
    }
    *prepared = true;
}

} // namespace

// Gives what has to be added to the camera's time to get the true one, in the sense of utcOf's
// clockMillis. offsetMillis is written only with CLOCK_OK.
ClockResult clockOffsetOf(const ClockPhoto& clock, const GeotagOptions& options, std::int64_t* offsetMillis)
{
    GeotagOptions reading = options;
    reading.overwrite = true;  // a tagged clock photo still has its time
    reading.xmp = true;        // whatever its format
    PhotoRead read = readPhoto(clock.photo, reading);
    // A missing time also marks the photo failed, so it is let through here to get its own result
    // below.
    if (read.failed && read.result.outcome != GEOTAG_NO_TIME)
        return CLOCK_PHOTO_UNREADABLE;
    if (!read.result.hasTime)
        return CLOCK_PHOTO_NO_TIME;
    std::vector<PhotoRead> one { read };
    if (!read.ownZone)
        giveZones(&one, options);
    std::int64_t photoUtc = utcOf(one.front(), 0);
    if (clock.hasDate) {
        *offsetMillis = clock.utcMillis - photoUtc;
        return CLOCK_OK;
    }
    // Without a date only the time of day counts, so the smallest difference is taken, from -12 h
    // up to but not including +12 h. A photo at 00:10 against a clock at 23:50 gives 23 h 40 min,
    // which becomes -20 min.
    std::int64_t difference = (clock.utcMillis - photoUtc) % DAY_MILLIS;
    // The remainder of a negative number is negative in C++, so it is first brought into 0 to 24
    // h.
    if (difference < 0)
        difference += DAY_MILLIS;
    if (difference >= DAY_MILLIS / 2)
        difference -= DAY_MILLIS;
    *offsetMillis = difference;
    return CLOCK_OK;
}

namespace {

// The camera zone search over the photos whose zone was guessed: --tz auto
// takes the zone it finds; otherwise a zone it doubts leaves them untagged.
void checkGuessedZones(std::vector<PhotoRead>* photos, const TrackIndex& tracks, const GeotagOptions& options,
    GeotagSummary* summary)
{
    std::vector<ZoneGuess> guesses;
    std::vector<PhotoRead*> guessed;
    for (PhotoRead& photo : *photos)
        if (!photo.failed && !photo.ownZone) {
            guesses.push_back({ photo.wall.asUtcMillis(), photo.result.zoneOffsetMinutes });
            guessed.push_back(&photo);
        }
    // With no guessed zone there is nothing to search, and zoneSearched stays false.
    if (guesses.empty())
        return;
    summary->search = searchCameraZone(tracks, guesses, options.offsetMillis, options.maxGapMillis);
    summary->zoneSearched = true;
    // Only a strictly larger number of photos inside the tracks changes the zone; on a tie the
    // given offsets stay.
    if (options.zoneAuto && summary->search.insideAtBest > summary->search.insideAsGiven) {
        summary->zoneChosen = true;
        for (PhotoRead* photo : guessed) {
            photo->result.zoneOffsetMinutes = summary->search.bestOffsetMinutes;
            photo->result.zoneSource = ZONE_FROM_SEARCH;
        }
    } else if (!options.zoneAuto && summary->search.shiftFound) {
        for (PhotoRead* photo : guessed) {
            photo->result.outcome = GEOTAG_ZONE_DOUBTFUL;
            // Set here because tagAll skips failed photos, and with them the line in tagPhoto that
            // would fill in this time.
            photo->result.utcMillis = utcOf(*photo, options.offsetMillis);
            photo->failed = true;
        }
    }
}

// Places and tags every photo, rewrites committed in batches; photos are
// told in order, each once its write is committed.
void tagAll(std::vector<PhotoRead>* photos, const TrackIndex& tracks, const GeotagOptions& options,
    const GeotagCallbacks& callbacks, GeotagSummary* summary)
{
    const int total = summary->photos;
    // Number of photos already reported, which is also the index of the next one.
    std::size_t told = 0;
    std::vector<PreparedRewrite> batch;
    std::vector<std::size_t> batchPhotos;
    // Counts are taken here, after any commit, so that a failed write is counted as such. Progress
    // runs on from the reading pass: with 10 photos, reading reports 1 to 10 of 20 and this 11 to
    // 20.
    auto tellUpTo = [&](std::size_t end) {
        for (; told < end; ++told) {
            ++summary->counts[(*photos)[told].result.outcome];
            if (callbacks.photoDone)
                callbacks.photoDone((*photos)[told].result);
            if (callbacks.progress)
                callbacks.progress(total + static_cast<int>(told) + 1, 2 * total);
        }
    };
    // outcomes[i] belongs to the photo at batchPhotos[i], so the two lists must be filled and
    // cleared together.
    auto commit = [&] {
        std::vector<PhotoFileOutcome> outcomes = commitRewrites(&batch);
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            if (outcomes[i].step != PHOTO_FILE_OK)
                writeFailed(&(*photos)[batchPhotos[i]].result, outcomes[i]);
        batch.clear();
        batchPhotos.clear();
    };
    std::size_t batchBytes = 0;
    for (std::size_t i = 0; i < photos->size(); ++i) {
        PhotoRead& photo = (*photos)[i];
        bool prepared = false;
        if (!photo.failed)
            tagPhoto(&photo, tracks, options, options.offsetMillis, &batch, &prepared);
        if (prepared) {
            batchPhotos.push_back(i);
            batchBytes += batch.back().tagged.size();
        }
        // The lower limit of 1 keeps a rewriteBatch of 0 from committing when nothing is prepared.
        // Bytes are tested after adding, so the last photo may take a batch past
        // REWRITE_BATCH_BYTES.
        if (batch.size() >= std::max<std::size_t>(options.rewriteBatch, 1) || batchBytes >= REWRITE_BATCH_BYTES) {
            batchBytes = 0;
            commit();
            tellUpTo(i + 1);
        } else if (batch.empty()) {
            // While a rewrite is pending, later photos wait too, even finished ones. With batches
            // of two, if photos 0 and 2 are prepared and 1 has failed, all three are told after
            // the commit at 2.
            tellUpTo(i + 1);
        }
    }
    // Writes the last batch, which may have reached neither limit, and then reports the photos
    // that waited for it.
    commit();
    tellUpTo(photos->size());
}

} // namespace

GeotagSummary runGeotag(const PhotoListing& listing, const TrackIndex& tracks, const GeotagOptions& options,
    const GeotagCallbacks& callbacks)
{
    GeotagSummary summary;
    summary.photos = static_cast<int>(listing.photos.size());
    // Runs before any photo is read; a dry run leaves it out.
    if (!options.dryRun)
        for (const std::string& folder : listing.folders)
            removeRewriteLeftovers(folder);

    std::vector<PhotoRead> photos;
    photos.reserve(listing.photos.size());
    for (const std::string& path : listing.photos) {
        photos.push_back(readPhoto(path, options));
        if (callbacks.progress)
            callbacks.progress(static_cast<int>(photos.size()), 2 * summary.photos);
    }
    giveZones(&photos, options);
    checkGuessedZones(&photos, tracks, options, &summary);
    tagAll(&photos, tracks, options, callbacks, &summary);
    return summary;
}

// A failed write outranks the rest: one of those beside five photos without a time gives 4, not 1.
// Photos already tagged do not affect the code.
int geotagExitCode(const GeotagSummary& summary)
{
    if (summary.counts[GEOTAG_WRITE_FAILED] > 0)
        return 4;
    for (GeotagOutcome outcome : { GEOTAG_NO_TIME, GEOTAG_ZONE_DOUBTFUL, GEOTAG_OUTSIDE, GEOTAG_UNSUPPORTED,
             GEOTAG_READ_FAILED })
        if (summary.counts[outcome] > 0)
            return 1;
    return 0;
}
