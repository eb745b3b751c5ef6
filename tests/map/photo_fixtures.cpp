/*
 * Makes photos on disk: the plain JPEG is written first, then exiv2 opens that file, gets the
 * wanted tags and writes them back. Position and preview are independent, so a test can have
 * either, both or none. Errors from exiv2 come back as false, not as exceptions.
 */
#include "tests/map/photo_fixtures.h"

#include "tests/support/test_support.h"

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstdio>

namespace {

// Degrees as the three rationals of an Exif GPS coordinate.
std::string gpsRationals(double degrees)
{
    // The sign is dropped here; writeTestPhoto puts it into the N/S and E/W letters.
    degrees = std::fabs(degrees);
    int whole = static_cast<int>(degrees);
    double minutes = (degrees - whole) * 60;
    int wholeMinutes = static_cast<int>(minutes);
    // Rounded to 1/10000 of a second: 48.1234567 leaves 7.407402 minutes, so 24.44412 seconds, and
    // the text is "48/1 7/1 244441/10000".
    long seconds = std::lround((minutes - wholeMinutes) * 60 * 10000);
    char text[64];
    std::snprintf(text, sizeof text, "%d/1 %d/1 %ld/10000", whole, wholeMinutes, seconds);
    return text;
}

} // namespace

std::string tinyJpeg()
{
    // A valid 1x1 JPEG of 125 bytes.
    static const unsigned char JPEG[] = { 0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x02, 0x02,
        0x02, 0x03, 0x02, 0x02, 0x02, 0x03, 0x03, 0x03, 0x03, 0x04, 0x06, 0x04, 0x04, 0x04, 0x04, 0x04, 0x08, 0x06,
        0x06, 0x05, 0x06, 0x09, 0x08, 0x0A, 0x0A, 0x09, 0x08, 0x09, 0x09, 0x0A, 0x0C, 0x0F, 0x0C, 0x0A, 0x0B, 0x0E,
        0x0B, 0x09, 0x09, 0x0D, 0x11, 0x0D, 0x0E, 0x0F, 0x10, 0x10, 0x11, 0x10, 0x0A, 0x0C, 0x12, 0x13, 0x12, 0x10,
        0x13, 0x0F, 0x10, 0x10, 0x10, 0xFF, 0xC9, 0x00, 0x0B, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00,
        0xFF, 0xCC, 0x00, 0x06, 0x00, 0x10, 0x10, 0x05, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00,
        0xD2, 0xCF, 0x20, 0xFF, 0xD9 };
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    return std::string(reinterpret_cast<const char*>(JPEG), sizeof JPEG);
}

bool writeTestPhoto(const std::string& path, const TestPhoto& photo)
{
    writeFile(path, tinyJpeg());
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        // Set in every case, so even a photo without position and preview carries some Exif data.
        exif["Exif.Image.Make"] = "hovi test";
        if (photo.position) {
            exif["Exif.GPSInfo.GPSVersionID"] = "2 3 0 0";
            exif["Exif.GPSInfo.GPSLatitudeRef"] = photo.latitude < 0 ? "S" : "N";
            exif["Exif.GPSInfo.GPSLatitude"] = gpsRationals(photo.latitude);
            exif["Exif.GPSInfo.GPSLongitudeRef"] = photo.longitude < 0 ? "W" : "E";
            exif["Exif.GPSInfo.GPSLongitude"] = gpsRationals(photo.longitude);
        }
        if (photo.preview) {
            std::string preview = tinyJpeg();
            Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(preview.data()),
                static_cast<long>(preview.size()));
        }
        // Until this call the tags exist only in memory; without it the file stays the bare JPEG.
        image->writeMetadata();
        return true;
    } catch (const Exiv2::AnyError&) {
        return false;
    }
}
