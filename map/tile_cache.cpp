/*
 * Keeps map tiles as files, each with a text line giving its expiry followed by the image bytes.
 * storeCachedTile and readCachedTile share that layout and the path made by tilePath, so a change
 * to one needs the same change in the other. cacheControlMaxAge and tileExpiry turn a server's
 * cache headers into the expiry that is stored.
 */
#include "map/tile_cache.h"

#include "platform/config_dir.h"
#include "platform/durable_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

// The file starts with this line; the tile's bytes follow.
constexpr const char* TILE_HEADER = "hovi-tile expires ";

std::string tilePath(const std::string& serverFolder, int z, int x, int y)
{
    return serverFolder + "/" + std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y) + ".tile";
}

} // namespace

std::string tileCacheFolder()
{
    return hoviCacheDir() + "/tiles";
}

std::string tileServerFolder(const std::string& cacheFolder, const std::string& serverAddress)
{
    // FNV-1a: a short, stable name per address; no secret to keep.
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : serverAddress) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    std::string name;
    // Sixteen steps of four bits, highest first, so the name has 16 digits with its leading zeros
    // kept.
    for (int shift = 60; shift >= 0; shift -= 4)
        name += "0123456789abcdef"[(hash >> shift) & 15];
    return cacheFolder + "/" + name;
}

CachedTile readCachedTile(const std::string& serverFolder, int z, int x, int y, std::int64_t nowUtc)
{
    CachedTile tile;
    std::ifstream in(tilePath(serverFolder, z, x, y), std::ios::binary);
    std::string header;
    if (!in || !std::getline(in, header) || !header.starts_with(TILE_HEADER))
        return tile;
    std::string number = header.substr(std::string(TILE_HEADER).size());
    // At most 18 digits fit in 64 bits, so stoll below cannot throw. A damaged header counts as no
    // tile.
    if (number.empty() || number.size() > 18 || !std::all_of(number.begin(), number.end(), ::isdigit))
        return tile;
    std::ostringstream bytes;
    // getline has taken the header with its newline, so what is left in the stream is exactly the
    // tile.
    bytes << in.rdbuf();
    if (in.bad())
        return tile;
    tile.bytes = bytes.str();
    if (tile.bytes.empty())
        return tile;
    tile.found = true;
    tile.expiresUtc = std::stoll(number);
    // A tile is stale from the very second of its expiry, but is still returned with found set, so
    // that a caller can fall back on it.
    tile.fresh = nowUtc < tile.expiresUtc;
    return tile;
}

bool storeCachedTile(const std::string& serverFolder, int z, int x, int y, const std::string& bytes,
    std::int64_t expiresUtc)
{
    std::string path = tilePath(serverFolder, z, x, y);
    if (makeFolders(folderOfPath(path), 0700).step != DURABLE_OK)
        return false;
    // A negative expiry would write a minus sign, which the digit check in readCachedTile turns
    // down.
    std::string text = TILE_HEADER + std::to_string(std::max<std::int64_t>(expiresUtc, 0)) + "\n" + bytes;
    return writeFileWhole(path, text, 0600).step == DURABLE_OK;
}

std::int64_t tileExpiry(std::int64_t nowUtc, std::int64_t maxAgeSeconds, std::int64_t expiresUtc)
{
    std::int64_t until = nowUtc + TILE_KEEP_SECONDS;
    // max-age goes before Expires, even when it is 0. A max-age of 3600 still gives seven days,
    // 2592000 gives thirty; the cap of ten years also keeps the sum from overflowing.
    if (maxAgeSeconds >= 0)
        until = std::max(until, nowUtc + std::min<std::int64_t>(maxAgeSeconds, 10LL * 365 * 24 * 3600));
    else if (expiresUtc >= 0)
        until = std::max(until, std::min<std::int64_t>(expiresUtc, nowUtc + 10LL * 365 * 24 * 3600));
    return until;
}

std::int64_t cacheControlMaxAge(const std::string& value)
{
    std::string lower;
    for (char c : value)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t at = lower.find("max-age=");
    // The name must start the value or follow a space or comma, so "x-max-age=5" gives -1.
    if (at == std::string::npos || (at > 0 && lower[at - 1] != ' ' && lower[at - 1] != ','))
        return -1;
    std::int64_t seconds = 0;
    std::size_t i = at + 8;
    if (i >= lower.size() || !std::isdigit(static_cast<unsigned char>(lower[i])))
        return -1;
    // Capped at 2^40 after each digit, so a very long number cannot overflow. In "public,
    // max-age=604800" the digits start at 16 and give 604800.
    for (; i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i])); ++i)
        seconds = std::min<std::int64_t>(seconds * 10 + (lower[i] - '0'), 1LL << 40);
    return seconds;
}
