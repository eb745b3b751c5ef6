#pragma once
// Writing tags into the user's photos without ever leaving a damaged one: the
// tagged photo is written whole into a temporary file beside it, read back
// and checked, given the original's permissions and times, then renamed over
// it. A kill at any moment leaves the photo as it was or fully tagged; the
// temporary file it may leave is removed by the next run in that folder.

#include "photos/photo_metadata.h"
#include "platform/durable_file.h"

#include <ctime>

#include <string>
#include <vector>

enum PhotoFileStep {
    PHOTO_FILE_OK,
    PHOTO_FILE_READ_FAILED,    // cannot be opened or read (reason: the system's word)
    PHOTO_FILE_NOT_IMAGE,
    PHOTO_FILE_DAMAGED,        // its metadata cannot be read or written
    PHOTO_FILE_READ_ONLY,      // the photo (or sidecar) may not be written
    PHOTO_FILE_WRITE_FAILED,   // the temporary file or the rename failed
    PHOTO_FILE_VERIFY_FAILED,  // the rewritten copy did not hold the tags; the photo is untouched
};

struct PhotoFileOutcome {
    PhotoFileStep step = PHOTO_FILE_OK;
    std::string reason;  // a few words for the report line, when not OK
};

// The temporary file's suffix, for the clean-up.
constexpr const char* REWRITE_SUFFIX = ".hovi-geotag";

// A file's bytes, whole.
PhotoFileOutcome readPhotoBytes(const std::string& path, std::vector<unsigned char>* bytes);

// Reads a photo's facts (time, position) from its file.
PhotoFileOutcome readPhotoFile(const std::string& path, PhotoFacts* facts);

// Whether a sidecar (absent: none) holds a position.
PhotoFileOutcome sidecarHasPosition(const std::string& sidecarPath, bool* hasPosition);

// A tagged copy written beside its photo, not yet synced nor renamed.
struct PreparedRewrite {
    std::string path;  // the photo (symbolic links followed)
    TemporaryFile temporary;
    std::vector<unsigned char> tagged;
    TagValues values;
    struct timespec times[2] = {};  // the photo's access and modification times
};

// Whether the photo at path may be rewritten: there, and not read-only.
// A dry run asks this, so that it reports what the run would.
PhotoFileOutcome checkRewritable(const std::string& path);

// Writes values into a copy of the photo at path beside it, with the
// photo's permissions. On PHOTO_FILE_OK *prepared holds it for commitRewrites.
PhotoFileOutcome prepareRewrite(const std::string& path, const TagValues& values, PreparedRewrite* prepared);

// Syncs the copies (one sync of each file system for all of them), reads
// each back, gives it its photo's times and renames it over its photo; then
// syncs each folder once. One outcome per copy, in order; a copy that failed
// is removed and its photo is as it was.
std::vector<PhotoFileOutcome> commitRewrites(std::vector<PreparedRewrite>* batch);

// Writes values into the photo at path in place, safely as above, alone.
PhotoFileOutcome rewritePhoto(const std::string& path, const TagValues& values);

// Writes values into the XMP sidecar (made when absent, other tags kept when present).
PhotoFileOutcome writeSidecar(const std::string& sidecarPath, const TagValues& values);

// "IMG_1234.CR2" -> "IMG_1234.CR2.xmp", as darktable and digiKam read it.
std::string sidecarPathOf(const std::string& photoPath);

// Removes temporary files that an earlier run, killed, left in folder.
int removeRewriteLeftovers(const std::string& folder);
