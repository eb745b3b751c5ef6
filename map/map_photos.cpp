/*
 * Collects the photos of the given folders with the position and preview stored in their EXIF
 * data. File names are filtered by extension and sorted, then each file is opened with Exiv2. A
 * photo whose metadata cannot be read still appears in the list, with its path and name.
 */
#include "map/map_photos.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <mutex>

namespace {

// Compares in lower case, so "IMG_1.JPG" matches ".jpg". The cast to unsigned char is needed
// because tolower is undefined for negative values.
bool photoName(const std::string& name)
{
    static const char* const KINDS[] = { ".jpg", ".jpeg", ".tif", ".tiff", ".dng", ".cr2", ".nef", ".arw", ".orf",
        ".rw2", ".pef", ".raf", ".srw" };
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::any_of(std::begin(KINDS), std::end(KINDS), [&](const char* kind) { return lower.ends_with(kind); });
}

// Needs the three rationals for degrees, minutes and seconds plus the reference letter; a zero
// denominator is refused before the division.
bool readCoordinate(const Exiv2::ExifData& exif, const char* key, const char* referenceKey, double limit,
    std::int32_t* value)
{
    auto at = exif.findKey(Exiv2::ExifKey(key));
    auto reference = exif.findKey(Exiv2::ExifKey(referenceKey));
    if (at == exif.end() || reference == exif.end() || at->count() < 3)
        return false;
    double parts[3];
    for (long i = 0; i < 3; ++i) {
        Exiv2::Rational r = at->toRational(i);
        if (r.second == 0)
            return false;
        parts[i] = static_cast<double>(r.first) / r.second;
    }
    return gpsCoordinate(parts[0], parts[1], parts[2], reference->toString(), limit, value);
}

} // namespace

bool gpsCoordinate(double degrees, double minutes, double seconds, const std::string& reference, double limit,
    std::int32_t* value)
{
    double sign = reference == "S" || reference == "W" ? -1 : 1;
    if (reference != "N" && reference != "S" && reference != "E" && reference != "W")
        return false;
    // Seconds may reach 60 through rounding, so the bound lies slightly above it: 47, 59, 60 gives
    // 48 degrees. NaN fails these tests as well.
    if (!(degrees >= 0 && minutes >= 0 && minutes < 60 && seconds >= 0 && seconds < 60.0001))
        return false;
    // 47, 30, 36 with "N" gives 47 + 0.5 + 0.01 = 47.51, stored as 475100000; with "S" it is
    // negative.
    double total = degrees + minutes / 60 + seconds / 3600;
    if (!(total <= limit))
        return false;
    *value = static_cast<std::int32_t>(std::lround(sign * total * 1e7));
    return true;
}

bool readMapPhoto(const std::string& path, MapPhoto* photo)
{
    static std::once_flag quiet;
    // The log level is global to Exiv2, so setting it once is enough.
    std::call_once(quiet, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
    *photo = MapPhoto {};
    photo->path = path;
    std::size_t slash = path.find_last_of('/');
    photo->name = slash == std::string::npos ? path : path.substr(slash + 1);
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        // A reference into image, which must stay alive while exif is used.
        const Exiv2::ExifData& exif = image->exifData();
        std::int32_t latitude = 0, longitude = 0;
        // Both coordinates must be read before either is stored, so a photo never gets half a
        // position.
        if (readCoordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 90, &latitude)
            && readCoordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 180, &longitude)) {
            photo->hasPosition = true;
            photo->latitude = latitude;
            photo->longitude = longitude;
        }
        Exiv2::ExifThumbC thumbnail(exif);
        Exiv2::DataBuf preview = thumbnail.copy();
        if (preview.size_ > 0 && std::string(thumbnail.mimeType()) == "image/jpeg") {
            photo->thumbnailType = "image/jpeg";
            // Copies the bytes, since preview frees its buffer at the end of the block.
            photo->thumbnail.assign(reinterpret_cast<const char*>(preview.pData_), preview.size_);
        }
        return true;
    } catch (const Exiv2::AnyError&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<MapPhoto> readMapPhotos(const std::vector<std::string>& folders, std::vector<std::string>* problems)
{
    std::vector<MapPhoto> photos;
    for (const std::string& folder : folders) {
        DIR* dir = opendir(folder.c_str());
        if (!dir) {
            // An unreadable folder is reported and the remaining ones are still read.
            problems->push_back("cannot read the photo folder " + folder + ": " + std::strerror(errno));
            continue;
        }
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.' && photoName(entry->d_name))
                names.push_back(entry->d_name);
        closedir(dir);
        // readdir gives no particular order; sorting makes the result repeatable within each
        // folder, while folders keep the order given.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            MapPhoto photo;
            // The result is not checked: on failure the photo keeps what was filled in before the
            // exception.
            readMapPhoto(folder + "/" + name, &photo);
            photos.push_back(std::move(photo));
        }
    }
    return photos;
}
