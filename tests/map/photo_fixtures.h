#pragma once
// Photos for the map tests: a tiny JPEG, with a GPS position and an Exif
// preview written into it by exiv2 when asked.

#include <string>

struct TestPhoto {
    bool position = true;
    double latitude = 0;   // degrees, negative south
    double longitude = 0;  // degrees, negative west
    bool preview = true;
};

// Writes the photo to path; false when exiv2 refused.
bool writeTestPhoto(const std::string& path, const TestPhoto& photo);

// The tiny JPEG itself (also the preview).
std::string tinyJpeg();
