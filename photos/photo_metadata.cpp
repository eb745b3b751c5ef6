#include "photos/photo_metadata.h"

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace {

// exiv2's warnings would land on our stderr among the report lines.
void quietLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

Exiv2::Image::AutoPtr openBytes(const std::vector<unsigned char>& bytes)
{
    return Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
}

bool isImage(const std::vector<unsigned char>& bytes)
{
    return Exiv2::ImageFactory::getType(bytes.data(), static_cast<long>(bytes.size())) != Exiv2::ImageType::none;
}

std::string textOf(const Exiv2::ExifData& exif, const char* key)
{
    auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? std::string() : found->toString();
}

MetadataOutcome failed(MetadataResult result, const char* what)
{
    return MetadataOutcome { result, what };
}

void setValues(Exiv2::ExifData* exif, const TagValues& values)
{
    for (auto it = exif->begin(); it != exif->end();)
        it = isExifGpsKey(it->key()) ? exif->erase(it) : std::next(it);
    for (const auto& [key, value] : values)
        (*exif)[key] = value;
}

void setValues(Exiv2::XmpData* xmp, const TagValues& values)
{
    for (auto it = xmp->begin(); it != xmp->end();)
        it = isExifGpsKey(it->key()) ? xmp->erase(it) : std::next(it);
    for (const auto& [key, value] : values)
        (*xmp)[key] = value;
}

// The values as exiv2 gives them back once set, to compare a read-back with.
bool holds(const Exiv2::ExifData& data, const TagValues& values)
{
    Exiv2::ExifData expected;
    setValues(&expected, values);
    for (const Exiv2::Exifdatum& datum : expected) {
        auto found = data.findKey(Exiv2::ExifKey(datum.key()));
        if (found == data.end() || found->toString() != datum.toString())
            return false;
    }
    return true;
}

bool holds(const Exiv2::XmpData& data, const TagValues& values)
{
    Exiv2::XmpData expected;
    setValues(&expected, values);
    for (const Exiv2::Xmpdatum& datum : expected) {
        auto found = data.findKey(Exiv2::XmpKey(datum.key()));
        if (found == data.end() || found->toString() != datum.toString())
            return false;
    }
    return true;
}

} // namespace

MetadataOutcome readPhotoFacts(const std::vector<unsigned char>& bytes, PhotoFacts* facts)
{
    quietLibrary();
    *facts = PhotoFacts {};
    try {
        if (!isImage(bytes))
            return failed(METADATA_NOT_IMAGE, "not an image exiv2 knows");
        Exiv2::Image::AutoPtr image = openBytes(bytes);
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        facts->dateTimeOriginal = textOf(exif, "Exif.Photo.DateTimeOriginal");
        facts->subSecTimeOriginal = textOf(exif, "Exif.Photo.SubSecTimeOriginal");
        facts->offsetTimeOriginal = textOf(exif, "Exif.Photo.OffsetTimeOriginal");
        facts->hasPosition = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")) != exif.end()
            && exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude")) != exif.end();
        return {};
    } catch (const Exiv2::AnyError& error) {
        return MetadataOutcome { METADATA_DAMAGED, error.what() };
    } catch (const std::exception& error) {
        return MetadataOutcome { METADATA_DAMAGED, error.what() };
    }
}

MetadataOutcome writeExifValues(const std::vector<unsigned char>& bytes, const TagValues& values,
    std::vector<unsigned char>* rewritten)
{
    quietLibrary();
    try {
        if (!isImage(bytes))
            return failed(METADATA_NOT_IMAGE, "not an image exiv2 knows");
        Exiv2::Image::AutoPtr image = openBytes(bytes);
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        setValues(&exif, values);
        image->setExifData(exif);
        // A position in the photo's own XMP would stand beside the new one,
        // and programs that read XMP first would show the old place.
        Exiv2::XmpData& xmp = image->xmpData();
        for (auto it = xmp.begin(); it != xmp.end();)
            it = isExifGpsKey(it->key()) ? xmp.erase(it) : std::next(it);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0)
            return failed(METADATA_DAMAGED, "cannot read the rewritten photo back");
        long size = io.size();
        Exiv2::DataBuf buffer = io.read(size);
        io.close();
        if (buffer.size_ != size)
            return failed(METADATA_DAMAGED, "cannot read the rewritten photo back");
        rewritten->assign(buffer.pData_, buffer.pData_ + buffer.size_);
        return {};
    } catch (const Exiv2::AnyError& error) {
        return MetadataOutcome { METADATA_DAMAGED, error.what() };
    } catch (const std::exception& error) {
        return MetadataOutcome { METADATA_DAMAGED, error.what() };
    }
}

bool holdsExifValues(const std::vector<unsigned char>& bytes, const TagValues& values)
{
    quietLibrary();
    try {
        if (!isImage(bytes))
            return false;
        Exiv2::Image::AutoPtr image = openBytes(bytes);
        image->readMetadata();
        return holds(image->exifData(), values);
    } catch (const std::exception&) {
        return false;
    }
}

MetadataOutcome xmpHasPosition(const std::string& text, bool* hasPosition)
{
    quietLibrary();
    *hasPosition = false;
    try {
        Exiv2::XmpData xmp;
        if (!text.empty() && Exiv2::XmpParser::decode(xmp, text) != 0)
            return failed(METADATA_DAMAGED, "the XMP cannot be read");
        *hasPosition = xmp.findKey(Exiv2::XmpKey("Xmp.exif.GPSLatitude")) != xmp.end()
            && xmp.findKey(Exiv2::XmpKey("Xmp.exif.GPSLongitude")) != xmp.end();
        return {};
    } catch (const std::exception& error) {
        return MetadataOutcome { METADATA_DAMAGED, error.what() };
    }
}

MetadataOutcome writeXmpValues(const std::string& text, const TagValues& values, std::string* packet)
{
    quietLibrary();
    try {
        Exiv2::XmpData xmp;
        if (!text.empty() && Exiv2::XmpParser::decode(xmp, text) != 0)
            return failed(METADATA_DAMAGED, "the XMP cannot be read");
        setValues(&xmp, values);
        if (Exiv2::XmpParser::encode(*packet, xmp) != 0)
            return failed(METADATA_DAMAGED, "the XMP cannot be written");
        return {};
    } catch (const std::exception& error) {
        return MetadataOutcome { METADATA_DAMAGED, error.what() };
    }
}

bool holdsXmpValues(const std::string& text, const TagValues& values)
{
    quietLibrary();
    try {
        Exiv2::XmpData xmp;
        return Exiv2::XmpParser::decode(xmp, text) == 0 && holds(xmp, values);
    } catch (const std::exception&) {
        return false;
    }
}
