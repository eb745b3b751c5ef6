#pragma once
// A photo's Exif and XMP through exiv2, which reports its failures by
// throwing: every exiv2 call of the project is made in photo_metadata.cpp,
// where they are caught and turned into these results.

#include "photos/gps_tag_values.h"

#include <string>
#include <vector>

enum MetadataResult {
    METADATA_OK,
    METADATA_NOT_IMAGE,  // not a format exiv2 knows
    METADATA_DAMAGED,    // a format it knows, but its metadata cannot be read or written
};

// What geotagging needs of a photo.
struct PhotoFacts {
    std::string dateTimeOriginal;    // "" when absent
    std::string subSecTimeOriginal;
    std::string offsetTimeOriginal;
    bool hasPosition = false;        // GPS latitude and longitude are there
};

struct MetadataOutcome {
    MetadataResult result = METADATA_OK;
    std::string reason;  // what exiv2 said, when not OK
};

// Reads the facts from a photo's bytes.
MetadataOutcome readPhotoFacts(const std::vector<unsigned char>& bytes, PhotoFacts* facts);

// The photo's bytes with values set (on overwrite, the position keys that
// values do not set removed), into *rewritten.
MetadataOutcome writeExifValues(const std::vector<unsigned char>& bytes, const TagValues& values,
    std::vector<unsigned char>* rewritten);

// Whether bytes (a photo) hold exactly values: the read-back of a rewrite.
bool holdsExifValues(const std::vector<unsigned char>& bytes, const TagValues& values);

// An XMP packet: whether it holds a position, and the packet with values
// set (the other position keys removed). text may be empty (a new sidecar).
MetadataOutcome xmpHasPosition(const std::string& text, bool* hasPosition);
MetadataOutcome writeXmpValues(const std::string& text, const TagValues& values, std::string* packet);
bool holdsXmpValues(const std::string& text, const TagValues& values);
