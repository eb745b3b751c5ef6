/*
 * Photos are written through Exiv2 and read back by running exiftool as a separate process, so the
 * files on disk are all that the two sides share. writeTestPhoto creates a file from the bytes of
 * tinyJpeg; the two position writers open a file that must already exist, so they come after it.
 * The writers read the metadata first, change it in memory and write it back, which keeps the tags
 * that were there before. The readers build a shell command, collect its output through outputOf
 * and return it as text or as parsed positions. They send exiftool's messages to /dev/null, so a
 * problem shows up as missing output.
 */
#include "tests/photos/photo_fixture.h"

#include <exiv2/exiv2.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

std::vector<unsigned char> tinyJpeg()
{
    // SOI; quantisation table of ones; 8 x 8, one component; DC and AC tables
    // of one code each; a scan whose one block is "DC 0, end of block".
    std::vector<unsigned char> bytes { 0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00 };
    bytes.insert(bytes.end(), 64, 0x01);
    const unsigned char frame[] = { 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00 };
    bytes.insert(bytes.end(), std::begin(frame), std::end(frame));
    // The two passes differ in the class byte alone, so the DC and AC tables have the same single
    // code.
    for (unsigned char tableClass : { 0x00, 0x10 }) {
        const unsigned char head[] = { 0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01 };
        bytes.insert(bytes.end(), std::begin(head), std::end(head));
        bytes.insert(bytes.end(), 15, 0x00);
        bytes.push_back(0x00);
    }
    const unsigned char scan[] = { 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x3F, 0xFF, 0xD9 };
    bytes.insert(bytes.end(), std::begin(scan), std::end(scan));
    return bytes;
}

void writeTestPhoto(const std::string& path, const PhotoTimes& times)
{
    std::vector<unsigned char> jpeg = tinyJpeg();
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before Exiv2 opens it. A named stream could still hold the bytes in its
    // buffer at that point.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
        static_cast<std::streamsize>(jpeg.size()));
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    // An empty text leaves its tag out altogether instead of writing an empty one, so a test can
    // make a photo without an offset or without any time.
    if (!times.dateTimeOriginal.empty())
        exif["Exif.Photo.DateTimeOriginal"] = times.dateTimeOriginal;
    if (!times.subSecTimeOriginal.empty())
        exif["Exif.Photo.SubSecTimeOriginal"] = times.subSecTimeOriginal;
    if (!times.offsetTimeOriginal.empty())
        exif["Exif.Photo.OffsetTimeOriginal"] = times.offsetTimeOriginal;
    // The padding goes into the image description, not into a comment tag, whatever the field's
    // name says.
    if (!times.userComment.empty())
        exif["Exif.Image.ImageDescription"] = times.userComment;
    // Written in every case, so the photo has Exif data even when all the times are empty.
    exif["Exif.Image.Make"] = "hovi tests";
    image->writeMetadata();
}

void writeTestPosition(const std::string& path, double latitude, double longitude)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    auto rationals = [](double degrees) {
        // The unit is a ten-thousandth of a second of arc: 36000000 to a degree, 600000 to a
        // minute. Rounding once, before the split, keeps the seconds below 60. 11.2625 gives
        // 405450000, so 11 degrees, 675 % 60 = 15 minutes and 450000/10000 = 45 seconds. The sign
        // is dropped here and lives in the ref tags.
        long long micro = static_cast<long long>(std::abs(degrees) * 3600e4 + 0.5);
        return std::to_string(micro / 36000000) + "/1 " + std::to_string(micro / 600000 % 60) + "/1 "
            + std::to_string(micro % 600000) + "/10000";
    };
    exif["Exif.GPSInfo.GPSLatitudeRef"] = latitude < 0 ? "S" : "N";
    exif["Exif.GPSInfo.GPSLatitude"] = rationals(latitude);
    exif["Exif.GPSInfo.GPSLongitudeRef"] = longitude < 0 ? "W" : "E";
    exif["Exif.GPSInfo.GPSLongitude"] = rationals(longitude);
    image->writeMetadata();
}

void writeTestXmpPosition(const std::string& path, double latitude, double longitude)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::XmpData& xmp = image->xmpData();
    auto text = [](double degrees, char positive, char negative) {
        // The absolute value comes before floor, because floor(-11.25) would be -12. This way
        // -11.25 gives 11 and 0.25 * 60, written "11,15.0000W".
        double whole = std::floor(std::abs(degrees));
        char value[40];
        std::snprintf(value, sizeof value, "%d,%.4f%c", static_cast<int>(whole), (std::abs(degrees) - whole) * 60,
            degrees < 0 ? negative : positive);
        return std::string(value);
    };
    xmp["Xmp.exif.GPSLatitude"] = text(latitude, 'N', 'S');
    xmp["Xmp.exif.GPSLongitude"] = text(longitude, 'E', 'W');
    image->writeMetadata();
}

bool exiftoolAvailable()
{
    // The shell returns a non-zero status when it can't find the program, so a missing exiftool
    // gives false and not an error.
    return std::system("exiftool -ver >/dev/null 2>&1") == 0;
}

bool exiftoolRequired()
{
    const char* ci = std::getenv("CI");
    // The null check must come first, as a string can't be made from a null pointer. Just the
    // exact text "true" counts; "1" does not.
    return ci && std::string(ci) == "true";
}

namespace {

std::string outputOf(const std::string& command)
{
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run exiftool");
    std::string text;
    char buffer[4096];
    // fread returns 0 at the end of the output, which ends the loop; a shorter read before that is
    // appended with its own length.
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, got);
    pclose(pipe);
    return text;
}

} // namespace

std::string exiftoolText(const std::string& path, const std::string& tag)
{
    return outputOf("exiftool -s3 '-" + tag + "' '" + path + "' 2>/dev/null");
}

std::vector<ReadPosition> exiftoolPositions(const std::vector<std::string>& paths)
{
    // Photos give their signed position in composite tags, sidecars in XMP ones.
    std::string command = "exiftool -j -n -G -Composite:GPSLatitude -Composite:GPSLongitude -Composite:GPSAltitude "
                          "-Composite:GPSDateTime -XMP:GPSLatitude -XMP:GPSLongitude -XMP:GPSDateTime";
    for (const std::string& path : paths)
        command += " '" + path + "'";
    command += " 2>/dev/null";
    // One run covers all the paths, which spares starting a process for each file. Output that is
    // not JSON, such as none at all, makes the parse below throw.
    std::string text = outputOf(command);
    std::vector<ReadPosition> positions;
    for (const nlohmann::json& entry : nlohmann::json::parse(text)) {
        // Composite is tried before XMP, so it wins when a file has both. The pointer leads into
        // entry and holds for this pass of the loop.
        auto tag = [&](const char* name) -> const nlohmann::json* {
            for (const char* group : { "Composite:", "XMP:" })
                if (auto found = entry.find(std::string(group) + name); found != entry.end())
                    return &*found;
            return nullptr;
        };
        ReadPosition position;
        position.file = entry.value("SourceFile", "");
        const nlohmann::json* latitude = tag("GPSLatitude");
        const nlohmann::json* longitude = tag("GPSLongitude");
        // Both coordinates must be there as numbers. With one missing, tagged stays false and the
        // latitude and longitude stay 0, so check tagged before using them.
        position.tagged = latitude && longitude && latitude->is_number() && longitude->is_number();
        if (position.tagged) {
            position.latitude = latitude->get<double>();
            position.longitude = longitude->get<double>();
        }
        if (const nlohmann::json* altitude = tag("GPSAltitude"); altitude && altitude->is_number())
            position.altitude = altitude->get<double>();
        if (const nlohmann::json* dateTime = tag("GPSDateTime"); dateTime && dateTime->is_string())
            position.dateTime = dateTime->get<std::string>();
        positions.push_back(position);
    }
    return positions;
}
