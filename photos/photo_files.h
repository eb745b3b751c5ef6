#pragma once
// The photos a run is given: files as named, folders for the photos in them.

#include <string>
#include <utility>
#include <vector>

enum PhotoFormat {
    PHOTO_JPEG,   // tags written into the file
    PHOTO_RAW,    // a camera's raw file: tags into an XMP sidecar
    PHOTO_OTHER,  // neither: only with --xmp
};

// By the name's extension, in any case.
PhotoFormat photoFormatOf(const std::string& path);

struct PhotoListing {
    std::vector<std::string> photos;                            // in the order given, folders' photos sorted
    std::vector<std::pair<std::string, std::string>> problems;  // a path that cannot be listed, and why
    std::vector<std::string> folders;                           // every folder a photo lies in, once
};

// Files named are taken as they are; a folder gives its JPEG and raw files
// (not hidden ones), and with recursive those of its sub-folders.
PhotoListing listPhotos(const std::vector<std::string>& paths, bool recursive);
