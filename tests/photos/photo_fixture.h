#pragma once
// Photos for the geotagging tests and benchmark: a tiny JPEG (8 x 8 grey)
// with Exif times written through exiv2, and GPS tags read back through
// exiftool, a reader independent of the one hovi writes with.

#include <optional>
#include <string>
#include <vector>

// The bytes of an 8 x 8 grey baseline JPEG without metadata.
std::vector<unsigned char> tinyJpeg();

struct PhotoTimes {
    std::string dateTimeOriginal;    // "2024:06:01 12:30:05"; "" leaves it out
    std::string subSecTimeOriginal;  // "25"
    std::string offsetTimeOriginal;  // "+02:00"
    std::string userComment;         // padding, to make photos of other sizes
};

// Writes a tiny JPEG with times at path.
void writeTestPhoto(const std::string& path, const PhotoTimes& times);

// Writes a GPS position into the photo at path (an already tagged photo).
void writeTestPosition(const std::string& path, double latitude, double longitude);

// Writes a GPS position into the photo's own XMP (as some programs keep it).
void writeTestXmpPosition(const std::string& path, double latitude, double longitude);

// The value of one tag of the photo at path as exiftool prints it ("" when
// it has none), say "XMP:GPSLatitude".
std::string exiftoolText(const std::string& path, const std::string& tag);

// Whether exiftool can be run.
bool exiftoolAvailable();

// Skips the test with its reason when exiftool is missing; in CI (CI=true) fails it instead.
#define REQUIRE_EXIFTOOL()                                                                    \
    do {                                                                                      \
        if (!exiftoolAvailable()) {                                                           \
            if (exiftoolRequired())                                                           \
                FAIL() << "exiftool is missing (Debian: libimage-exiftool-perl)";             \
            GTEST_SKIP() << "exiftool is missing (Debian: libimage-exiftool-perl): not run";  \
        }                                                                                     \
    } while (false)
bool exiftoolRequired();

struct ReadPosition {
    std::string file;
    bool tagged = false;
    double latitude = 0;   // signed, as exiftool's composite tags give them
    double longitude = 0;
    std::optional<double> altitude;
    std::string dateTime;  // GPSDateTime "2024:06:01 10:30:05Z" (seconds as written)
};

// The positions exiftool reads from files (photos or XMP sidecars), in order.
std::vector<ReadPosition> exiftoolPositions(const std::vector<std::string>& paths);
