#pragma once
// The tiles fetched for the map, kept in $XDG_CACHE_HOME/hovi/tiles so that a
// second view of an area fetches nothing: a tile is kept at least seven days,
// longer when the server's cache headers allow it. One file per tile, written
// whole or not at all, in a folder per tile server.

#include <cstdint>
#include <string>

constexpr std::int64_t TILE_KEEP_SECONDS = 7 * 24 * 3600;

// hoviCacheDir() + "/tiles".
std::string tileCacheFolder();

// The folder of one tile server's tiles under cacheFolder.
std::string tileServerFolder(const std::string& cacheFolder, const std::string& serverAddress);

struct CachedTile {
    bool found = false;
    bool fresh = false;         // not yet past its expiry
    std::int64_t expiresUtc = 0;
    std::string bytes;
};

// The tile z/x/y from serverFolder, as of nowUtc.
CachedTile readCachedTile(const std::string& serverFolder, int z, int x, int y, std::int64_t nowUtc);

// Keeps the tile until expiresUtc; folders private (0700), the file 0600.
// False when it could not be written (the map still gets the tile).
bool storeCachedTile(const std::string& serverFolder, int z, int x, int y, const std::string& bytes,
    std::int64_t expiresUtc);

// Until when a tile fetched at nowUtc is kept: what its headers allow
// (maxAgeSeconds from Cache-Control, expiresUtc from Expires; -1 when not
// given), but at least TILE_KEEP_SECONDS.
std::int64_t tileExpiry(std::int64_t nowUtc, std::int64_t maxAgeSeconds, std::int64_t expiresUtc);

// The max-age of a Cache-Control value ("public, max-age=604800"), or -1.
std::int64_t cacheControlMaxAge(const std::string& value);
