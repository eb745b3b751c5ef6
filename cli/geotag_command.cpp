/*
 * Places photos on recorded tracks and reports what became of each. runGeotagCommand checks the
 * time options, lists the photos and loads the tracks, in that order, and gives up at the first of
 * these that leaves nothing to work with. runGeotag then does the work and calls back with
 * progress and with each photo's result, which is printed as it arrives. The summary follows on
 * standard output; progress, hints and problems go to stderr, so that --json output holds only
 * JSON lines.
 */
#include "cli/geotag_command.h"

#include "cli/desktop_notify.h"
#include "cli/export_command.h"
#include "cli/json_output.h"
#include "logger/log_archive.h"
#include "photos/geotag_run.h"
#include "photos/track_sources.h"
#include "platform/c_format.h"
#include "platform/monotonic_clock.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// These words are output: photoJson writes them as "result", and summaryJson makes its keys from
// them. Changing one changes the JSON in both places. The default stands for GEOTAG_WRITE_FAILED.
const char* outcomeWord(GeotagOutcome outcome)
{
    switch (outcome) {
    case GEOTAG_TAGGED: return "tagged";
    case GEOTAG_ALREADY_TAGGED: return "already tagged";
    case GEOTAG_NO_TIME: return "no time";
    case GEOTAG_ZONE_DOUBTFUL: return "zone doubtful";
    case GEOTAG_OUTSIDE: return "outside";
    case GEOTAG_UNSUPPORTED: return "unsupported";
    case GEOTAG_READ_FAILED: return "read failed";
    default: return "write failed";
    }
}

const char* zoneSourceWord(ZoneSource source)
{
    switch (source) {
    case ZONE_FROM_PHOTO: return "photo";
    case ZONE_FROM_OPTION: return "option";
    case ZONE_FROM_SEARCH: return "search";
    default: return "computer";
    }
}

// "3 s", "12 min", "2 h 5 min": how far a photo was from a track point.
std::string durationText(std::int64_t millis)
{
    // Rounded to whole seconds before the unit is chosen, so 119600 ms becomes 120 s and reads "2
    // min".
    long long seconds = std::llround(static_cast<double>(millis) / 1000.0);
    if (seconds < 120)
        return formatC("%lld s", seconds);
    // Minutes are cut, not rounded: 179 s gives "2 min" and 7199 s gives "119 min". From 7200 s on
    // hours are shown, so 7500 s gives "2 h 5 min".
    if (seconds < 7200)
        return formatC("%lld min", seconds / 60);
    return formatC("%lld h %lld min", seconds / 3600, seconds / 60 % 60);
}

std::string positionText(const Placement& p)
{
    std::string text = formatC("%.7f, %.7f", p.latitude, p.longitude);
    if (p.hasElevation)
        text += formatC(", %.0f m", p.elevation);
    return text;
}

// The photo's line of the report.
std::string photoLine(const PhotoResult& r, bool dryRun)
{
    switch (r.outcome) {
    case GEOTAG_TAGGED: {
        std::string text = r.path + (dryRun ? ": would be tagged " : ": tagged ") + positionText(r.placement) + " ("
            + durationText(r.placement.millisFromPoint) + " from a track point)";
        // The file is named only when the position goes into another one than the photo itself.
        if (r.written != r.path)
            text += " in " + r.written;
        return text;
    }
    case GEOTAG_ALREADY_TAGGED: return r.path + ": already has a position; --overwrite replaces it";
    case GEOTAG_NO_TIME: return r.path + ": not placed: the photo holds no time it was taken";
    case GEOTAG_ZONE_DOUBTFUL: return r.path + ": not placed: the camera's time zone looks wrong (see below)";
    case GEOTAG_OUTSIDE:
        return r.path + ": not placed: outside the tracks (taken " + isoUtcText(r.utcMillis) + ", camera on UTC"
            + offsetText(r.zoneOffsetMinutes) + ")";
    case GEOTAG_UNSUPPORTED: return r.path + ": skipped: " + r.reason;
    case GEOTAG_READ_FAILED: return r.path + ": failed: " + r.reason;
    default:
        // The start of the reason decides the ending: one that begins with "tagged" gets no claim
        // that the photo is unchanged. The wording of those reasons is therefore part of the logic
        // here.
        return r.path + ": failed: " + r.reason + (r.reason.starts_with("tagged") ? "" : "; the photo is as it was");
    }
}

// One photo as a JSON object. The keys depend on the outcome, so a reader must expect them to be
// absent: the time and zone appear only when a time was known and used, the position only for a
// tagged photo, and the reason only when there is one.
nlohmann::ordered_json photoJson(const PhotoResult& r)
{
    nlohmann::ordered_json out { { "photo", r.path }, { "result", outcomeWord(r.outcome) } };
    if (r.hasTime && r.outcome != GEOTAG_ALREADY_TAGGED && r.outcome != GEOTAG_NO_TIME) {
        out["time_utc"] = isoUtcText(r.utcMillis);
        out["zone"] = offsetText(r.zoneOffsetMinutes);
        out["zone_from"] = zoneSourceWord(r.zoneSource);
    }
    if (r.outcome == GEOTAG_TAGGED) {
        out["file"] = r.written;
        out["latitude"] = r.placement.latitude;
        out["longitude"] = r.placement.longitude;
        // The key stays for each tagged photo, with null when the track gave no elevation, so that
        // it differs from an elevation of 0.
        out["elevation"] = r.placement.hasElevation ? nlohmann::ordered_json(r.placement.elevation) : nullptr;
        out["seconds_from_point"] = static_cast<double>(r.placement.millisFromPoint) / 1000.0;
    }
    if (!r.reason.empty())
        out["reason"] = r.reason;
    return out;
}

// The zone search's word when it doubts the zone given: "41 of 42 photos fall
// outside the tracks; with the camera on UTC+02:00 all 42 fall inside: add --tz +02:00".
std::string zoneHint(const ZoneSearch& search)
{
    std::string zone = offsetText(search.bestOffsetMinutes);
    std::string inside = search.insideAtBest == search.photos ? formatC("all %d", search.photos)
                                                             : formatC("%d", search.insideAtBest);
    // With 42 photos, 1 inside as given and 42 at the best offset, this says "41 of 42" and "all
    // 42"; with 40 at the best offset it says just "40".
    return formatC("%d of %d photos fall outside the tracks; with the camera on UTC%s %s fall inside: add --tz %s",
        search.photos - search.insideAsGiven, search.photos, zone.c_str(), inside.c_str(), zone.c_str());
}

std::string summaryText(const GeotagSummary& s, bool dryRun, std::size_t tracks, long long points)
{
    std::string text = formatC("%s %d of %d photos", dryRun ? "Would tag" : "Tagged", s.counts[GEOTAG_TAGGED],
        s.photos);
    text += formatC(" from %s %s (%s points)", groupedCount(static_cast<long long>(tracks)).c_str(),
        tracks == 1 ? "track" : "tracks", groupedCount(points).c_str());
    // The order here is the order in the sentence. GEOTAG_TAGGED is left out because the sentence
    // opens with it, and outcomes with a count of zero are not mentioned.
    const std::pair<GeotagOutcome, const char*> parts[] = {
        { GEOTAG_ALREADY_TAGGED, "already tagged" },
        { GEOTAG_OUTSIDE, "outside the tracks" },
        { GEOTAG_ZONE_DOUBTFUL, "not placed for a doubtful zone" },
        { GEOTAG_NO_TIME, "without a time" },
        { GEOTAG_UNSUPPORTED, "skipped" },
        { GEOTAG_READ_FAILED, "unreadable" },
        { GEOTAG_WRITE_FAILED, "failed to write" },
    };
    std::string rest;
    for (const auto& [outcome, words] : parts)
        if (s.counts[outcome] > 0)
            rest += formatC("%s%d %s", rest.empty() ? "" : ", ", s.counts[outcome], words);
    if (!rest.empty())
        text += "; " + rest;
    return text + (dryRun ? " (dry run: nothing written)" : "");
}

// The closing object of --json.
nlohmann::ordered_json summaryJson(const GeotagSummary& summary, bool dryRun, std::size_t tracks, long long points,
    bool doubted)
{
    nlohmann::ordered_json out { { "summary", true }, { "photos", summary.photos } };
    // Walks the outcomes by number, so GEOTAG_TAGGED must stay the first and GEOTAG_WRITE_FAILED
    // the last; one outside that range would get no key. Zero counts are written too, unlike in
    // the text summary.
    for (int outcome = GEOTAG_TAGGED; outcome <= GEOTAG_WRITE_FAILED; ++outcome) {
        std::string key = outcomeWord(static_cast<GeotagOutcome>(outcome));
        // Makes keys without spaces: "already tagged" becomes "already_tagged".
        for (char& c : key)
            if (c == ' ')
                c = '_';
        out[key] = summary.counts[outcome];
    }
    out["tracks"] = tracks;
    out["points"] = points;
    out["dry_run"] = dryRun;
    std::string best = offsetText(summary.search.bestOffsetMinutes);
    // Both zone fields carry the same best offset; which of them is not null tells whether it is
    // only advice or was used for this run.
    out["zone_hint"] = doubted ? nlohmann::ordered_json(best) : nlohmann::ordered_json(nullptr);
    out["zone_chosen"] = summary.zoneChosen ? nlohmann::ordered_json(best) : nlohmann::ordered_json(nullptr);
    return out;
}

// A progress line on a terminal, redrawn at most ten times a second and
// cleared before a report line is printed.
struct Progress {
    bool terminal = isatty(STDERR_FILENO) == 1;
    bool drawn = false;
    std::int64_t lastNs = 0;

    void show(int done, int total)
    {
        // total counts each photo twice, once for reading and once for tagging, so less than 2
        // means no photo.
        if (!terminal || total < 2)
            return;
        std::int64_t now = monotonicNowNs();
        // With 10 photos total is 20: done 10 shows "Reading 10 of 10" and done 11 shows "Tagging
        // 1 of 10".
        int photos = total / 2;
        // 100000000 ns is a tenth of a second. The last step of each half is drawn regardless, so
        // that the line does not stop short of its full count.
        if (drawn && now - lastNs < 100000000 && done != photos && done != total)
            return;
        lastNs = now;
        // The carriage return and the erase code clear the old line first; a shorter text would
        // otherwise leave the end of a longer one behind.
        std::fprintf(stderr, "\r\033[K%s %d of %d photos", done <= photos ? "Reading" : "Tagging",
            done <= photos ? done : done - photos, photos);
        std::fflush(stderr);
        drawn = true;
    }
    void clear()
    {
        if (drawn)
            std::fprintf(stderr, "\r\033[K");
        drawn = false;
    }
};

// Fills *sources from the first choice given: the GPX files, else the one log, else the whole
// archive, for which names stays empty. False means that the reason is already on stderr, so the
// caller only has to exit.
bool readTrackOptions(const GeotagCommandOptions& options, TrackSources* sources)
{
    if (!options.gpx.empty()) {
        *sources = gpxFileTracks(options.gpx);
    } else {
        std::vector<std::string> names;
        if (!options.log.empty()) {
            std::string name;
            if (!chooseArchivedLog(options.archiveFolder, options.log, &name))
                return false;
            names.push_back(name);
        } else if (logArchiveNames(options.archiveFolder).empty()) {
            std::fprintf(stderr, "hovi: no archived log in %s; hovi download keeps one of every log it downloads, "
                                 "or give GPX files with --gpx\n",
                options.archiveFolder.c_str());
            return false;
        }
        *sources = archiveTracks(options.archiveFolder, names);
    }
    // A source that cannot be used does not end the run; only having no track at all does, below.
    for (const auto& [source, reason] : sources->problems)
        std::fprintf(stderr, "hovi: %s: %s; its tracks are left out\n", source.c_str(), reason.c_str());
    if (sources->tracks.empty()) {
        std::fprintf(stderr, "hovi: no timed track point in %s\n",
            options.gpx.empty() ? "the archive" : "the GPX files");
        return false;
    }
    return true;
}

// The zone, offset and clock options into *run; false, with the reason said, on a bad one.
bool readTimeOptions(const GeotagCommandOptions& options, GeotagOptions* run)
{
    // The zone is settled before --clock is read, because clockOffsetOf is given *run and with it
    // the zone options.
    if (options.tz == "auto") {
        run->zoneAuto = true;
    } else if (!options.tz.empty() && !parseCameraZone(options.tz, &run->zone)) {
        std::fprintf(stderr, "hovi: --tz takes auto, a zone name such as Europe/Berlin or an offset such as "
                             "+02:00, not '%s'\n", options.tz.c_str());
        return false;
    }
    if (!options.offset.empty() && !options.clock.empty()) {
        std::fprintf(stderr, "hovi: give --offset or --clock, not both\n");
        return false;
    }
    if (!options.offset.empty() && !parseClockOffset(options.offset, &run->offsetMillis)) {
        std::fprintf(stderr, "hovi: --offset takes [-][[H:]M:]S, GPS time minus camera time (e.g. -1:30 or 95), "
                             "not '%s'\n", options.offset.c_str());
        return false;
    }
    if (!options.clock.empty()) {
        // The last equals sign splits the option, since a photo's name may contain one and a time
        // does not: "a=b.jpg=12:00:00" gives the photo "a=b.jpg". An equals sign in front leaves
        // no photo name and is refused.
        std::size_t equals = options.clock.rfind('=');
        ClockPhoto clock;
        if (equals == std::string::npos || equals == 0
            || !parseClockTime(options.clock.substr(equals + 1), &clock.utcMillis, &clock.hasDate)) {
            std::fprintf(stderr, "hovi: --clock takes PHOTO=TIME, the time (UTC) the photographed clock showed, "
                                 "as HH:MM:SS or YYYY-MM-DDTHH:MM:SS\n");
            return false;
        }
        clock.photo = options.clock.substr(0, equals);
        ClockResult result = clockOffsetOf(clock, *run, &run->offsetMillis);
        if (result != CLOCK_OK) {
            std::fprintf(stderr, "hovi: %s: %s; --clock needs a photo with the time it was taken\n",
                clock.photo.c_str(), result == CLOCK_PHOTO_NO_TIME ? "holds no time" : "cannot be read");
            return false;
        }
    }
    // Written as a negated range so that NaN is refused too: its comparisons are all false, and a
    // plain "below 0 or above the limit" test would let it through. The limit of 604800 is seven
    // days.
    if (!(options.maxGapSeconds >= 0 && options.maxGapSeconds <= 7 * 86400)) {
        std::fprintf(stderr, "hovi: --max-gap takes seconds from 0 to 604800\n");
        return false;
    }
    // Fractions of a second count: 1.5 becomes 1500 ms.
    run->maxGapMillis = std::llround(options.maxGapSeconds * 1000);
    return true;
}

// The zone hint takes the place of the summary in the body, as it tells the user what to do next.
// The notice is marked as a failure only when nothing was tagged; a run that tagged some photos is
// shown as a success even if its exit code is not 0.
void notifyDesktop(const GeotagSummary& summary, const std::string& summaryLine, const std::string& hint)
{
    DesktopNotifier notifier;
    int tagged = summary.counts[GEOTAG_TAGGED];
    bool failed = geotagExitCode(summary) != 0;
    DesktopNotice notice;
    notice.summary = tagged == 1 ? "1 photo geotagged" : groupedCount(tagged) + " photos geotagged";
    notice.body = hint.empty() ? summaryLine : hint;
    notice.failure = failed && tagged == 0;
    notifier.show(notice);
}

} // namespace

ExitCode runGeotagCommand(const GeotagCommandOptions& options)
{
    GeotagOptions run;
    run.overwrite = options.overwrite;
    run.dryRun = options.dryRun;
    run.xmp = options.xmp;
    // Tests set a small batch to kill a run between two of them.
    if (const char* batch = std::getenv("HOVI_GEOTAG_BATCH"); batch && std::atoi(batch) > 0)
        run.rewriteBatch = static_cast<std::size_t>(std::atoi(batch));
    // Checked before any folder is searched, so that a mistyped option is told at once.
    if (!readTimeOptions(options, &run))
        return EXIT_USAGE;
    PhotoListing listing = listPhotos(options.paths, options.recursive);
    for (const auto& [path, reason] : listing.problems)
        std::fprintf(stderr, "hovi: %s: %s\n", path.c_str(), reason.c_str());
    if (listing.photos.empty()) {
        std::fprintf(stderr, "hovi: no JPEG or raw photo to tag%s\n",
            options.recursive ? "" : "; -r takes the photos of sub-folders too");
        return EXIT_LOGGER_FAILED;
    }
    TrackSources sources;
    if (!readTrackOptions(options, &sources))
        return EXIT_USAGE;
    // Moves the tracks out of sources. From here on the number of tracks must come from the index,
    // while sources.points can still be read.
    TrackIndex tracks = makeTrackIndex(std::move(sources.tracks));

    Progress progress;
    bool printed = true;
    GeotagCallbacks callbacks;
    callbacks.progress = [&](int done, int total) { progress.show(done, total); };
    // The progress line is cleared first, or on a terminal the report line would be written into
    // it. The callbacks hold references to the locals here, which outlive the runGeotag call.
    callbacks.photoDone = [&](const PhotoResult& result) {
        progress.clear();
        if (options.json)
            printed = printJsonLine(photoJson(result)) && printed;
        else
            printed = std::printf("%s\n", photoLine(result, options.dryRun).c_str()) >= 0 && printed;
    };
    GeotagSummary summary = runGeotag(listing, tracks, run, callbacks);
    progress.clear();

    const ZoneSearch& search = summary.search;
    // An empty hint also means "no doubt" further down, for the zone_hint field and for the
    // notification.
    std::string hint = summary.counts[GEOTAG_ZONE_DOUBTFUL] > 0 ? zoneHint(search) : "";
    std::string chosen = summary.zoneChosen
        ? formatC("--tz auto: the camera on UTC%s puts %d of %d photos inside the tracks",
            offsetText(search.bestOffsetMinutes).c_str(), search.insideAtBest, search.photos)
        : "";
    // Tells the user that auto did search but kept the computer's zone. If no search took place
    // nothing is said.
    if (run.zoneAuto && !summary.zoneChosen && summary.zoneSearched)
        chosen = "--tz auto: no other camera zone puts more photos inside the tracks; the computer's zone is kept";
    std::string line = summaryText(summary, options.dryRun, tracks.tracks.size(), sources.points);
    if (options.json)
        printed = printJsonLine(summaryJson(summary, options.dryRun, tracks.tracks.size(), sources.points,
                      !hint.empty()))
            && printed;
    else
        printed = std::printf("%s\n", line.c_str()) >= 0 && printed;
    // Output is buffered, so an error such as a full disk may show only at this flush; it has to
    // come before printed is tested.
    printed = std::fflush(stdout) == 0 && printed;
    if (!hint.empty())
        std::fprintf(stderr, "hovi: %s\n", hint.c_str());
    if (!chosen.empty())
        std::fprintf(stderr, "hovi: %s\n", chosen.c_str());
    if (options.notify)
        notifyDesktop(summary, line, hint);
    // A lost report outranks the result of the tagging: EXIT_FILE is returned even if each photo
    // was tagged.
    if (!printed)
        return EXIT_FILE;
    int exit = geotagExitCode(summary);
    // A path that could not be listed is a photo that was not placed.
    if (exit == 0 && !listing.problems.empty())
        exit = 1;
    return static_cast<ExitCode>(exit);
}
