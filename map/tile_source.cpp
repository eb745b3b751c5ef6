/*
 * Turns a configured value into a tile source, then fills that source's address pattern with the
 * numbers of one tile. The source is reset first, so a refused value leaves the same empty source
 * as "none"; the return value tells them apart.
 */
#include "map/tile_source.h"

namespace {

void replaceAll(std::string* text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contained the placeholder
    // could not loop forever.
    for (std::size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
        text->replace(at, from.size(), to);
}

} // namespace

bool tileSourceOf(const std::string& value, TileSource* source, std::string* problem)
{
    *source = TileSource {};
    if (value.empty()) {
        source->address = OPENSTREETMAP_TILES;
        source->openStreetMap = true;
        return true;
    }
    if (value == "none")
        return true;
    bool web = value.starts_with("https://") || value.starts_with("http://");
    if (!web || value.find("{z}") == std::string::npos || value.find("{x}") == std::string::npos
        || value.find("{y}") == std::string::npos) {
        *problem = "map-tiles=" + value
            + " is no tile server: give an http:// or https:// address with {z}, {x} and {y}, or none";
        return false;
    }
    // Without the cast, bytes above 0x7F would be negative where char is signed, and UTF-8 letters
    // would count as control characters.
    for (char c : value)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
            *problem = "map-tiles=" + value + " holds a blank or a control character: write it without";
            return false;
        }
    source->address = value;
    source->openStreetMap = value.find("://tile.openstreetmap.org/") != std::string::npos;
    return true;
}

std::string tileAddress(const TileSource& source, int z, int x, int y)
{
    std::string address = source.address;
    replaceAll(&address, "{z}", std::to_string(z));
    replaceAll(&address, "{x}", std::to_string(x));
    replaceAll(&address, "{y}", std::to_string(y));
    return address;
}
