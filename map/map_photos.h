#pragma once
// The photos of the folders given to hovi map: their GPS position and the
// small preview a camera stores in the Exif data, read with exiv2. Only what
// the map needs; a photo without a position is listed, not drawn.

#include "output/map_content.h"

#include <string>
#include <vector>

// Reads one photo. False when exiv2 cannot read it as an image (*photo then
// has its name and path and no position).
bool readMapPhoto(const std::string& path, MapPhoto* photo);

// The photos in folders (not their subfolders), by name, of the kinds a
// camera writes: .jpg, .jpeg, .tif, .tiff, .dng, raw files. A folder that
// cannot be read is named in *problems.
std::vector<MapPhoto> readMapPhotos(const std::vector<std::string>& folders, std::vector<std::string>* problems);

// degrees, minutes, seconds and the reference ("N", "S", "E", "W") as
// 1e-7 degree; false when the values make no position.
bool gpsCoordinate(double degrees, double minutes, double seconds, const std::string& reference, double limit,
    std::int32_t* value);
