#pragma once
// The tiles a map page asks for: from the cache while they keep, else
// fetched from the tile server (at most two downloads at a time, as the
// public tile servers ask), kept, and handed on. Only tiles a page asked
// for are fetched: nothing around them, nothing ahead.

#include "map/tile_source.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

constexpr int TILE_MAX_DOWNLOADS = 2;

struct TileService {
    TileSource source;
    std::string serverFolder;     // tileServerFolder() of the source
    int timeoutMs = 20000;
    std::function<std::int64_t()> nowUtc;  // the clock; the system's when empty

    std::mutex lock;
    std::condition_variable slotFree;
    int downloads = 0;                 // under lock
    // Tiles the server refused are not asked for again while this service
    // lives: every pan of the page would ask once more. Under lock.
    std::set<std::tuple<int, int, int>> refused;
    std::atomic<bool> stopping { false };  // the server is ending: no wait, no fetch
    std::atomic<int> fetched { 0 };    // tiles fetched from the server
    std::atomic<int> mostAtOnce { 0 }; // the most downloads that ran at once
};

enum TileAnswer {
    TILE_FROM_CACHE,  // kept and still fresh
    TILE_NEW,         // fetched now (and kept when the cache took it)
    TILE_STALE,       // past its time, but the server gave no new one
    TILE_NONE,        // neither the cache nor the server had it
};

// Sets service up for source, its tiles under cacheFolder.
void setUpTileService(TileService* service, const TileSource& source, const std::string& cacheFolder);

// Ends the fetches under way and every wait for one, and fetches no more
// (until a map server starts on it again): a tile server that hangs must not
// hold up the end of hovi map.
void stopTileService(TileService* service);

// The tile z/x/y into *bytes.
TileAnswer tileFor(TileService* service, int z, int x, int y, std::string* bytes);
