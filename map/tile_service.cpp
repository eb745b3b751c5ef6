/*
 * Answers a tile request from the cache when it can and from the tile server when it must. tileFor
 * tries a fresh kept tile, then waits for a download slot, looks in the cache again and fetches;
 * when that gives nothing, an expired tile is better than none. Requests run on several threads,
 * so the slot count and the refused set are guarded by the service's lock, and stopTileService
 * wakes the waiting ones and cancels transfers.
 */
#include "map/tile_service.h"

#include "map/tile_cache.h"
#include "map/tile_fetch.h"

#include <algorithm>
#include <ctime>

namespace {

std::int64_t nowOf(const TileService& service)
{
    return service.nowUtc ? service.nowUtc() : static_cast<std::int64_t>(std::time(nullptr));
}

// Holds one of the download slots for as long as it lives.
struct DownloadSlot {
    TileService* service;

    explicit DownloadSlot(TileService* s) : service(s)
    {
        std::unique_lock<std::mutex> held(service->lock);
        // A stop also ends the wait, even with no slot free, so the caller must look at stopping
        // before it downloads.
        service->slotFree.wait(held,
            [&] { return service->downloads < TILE_MAX_DOWNLOADS || service->stopping.load(); });
        // Counted also when woken by a stop, because the destructor takes one off in either case.
        ++service->downloads;
        int most = service->mostAtOnce.load();
        // On failure compare_exchange_weak loads the current value into most, so the loop ends
        // once the stored maximum is at least downloads.
        while (service->downloads > most && !service->mostAtOnce.compare_exchange_weak(most, service->downloads)) {
        }
    }
    ~DownloadSlot()
    {
        {
            // The lock is let go before the notify, so the woken thread need not wait for it.
            std::lock_guard<std::mutex> held(service->lock);
            --service->downloads;
        }
        service->slotFree.notify_one();
    }
    // A copy would give the same slot back twice.
    DownloadSlot(const DownloadSlot&) = delete;
    DownloadSlot& operator=(const DownloadSlot&) = delete;
};

bool wasRefused(TileService* service, const std::tuple<int, int, int>& tile)
{
    std::lock_guard<std::mutex> held(service->lock);
    return service->refused.contains(tile);
}

// The kept tile past its time, when there is one.
TileAnswer answerStale(CachedTile* cached, std::string* bytes)
{
    if (!cached->found)
        return TILE_NONE;
    *bytes = std::move(cached->bytes);
    return TILE_STALE;
}

} // namespace

// Has to run before tileFor: with an empty source address no tile is served.
void setUpTileService(TileService* service, const TileSource& source, const std::string& cacheFolder)
{
    service->source = source;
    service->serverFolder = tileServerFolder(cacheFolder, source.address);
}

void stopTileService(TileService* service)
{
    {
        // stopping is atomic, yet it is set under the lock: otherwise a thread that had just
        // tested it and was about to sleep would miss the notify.
        std::lock_guard<std::mutex> held(service->lock);
        service->stopping = true;
    }
    service->slotFree.notify_all();
}

TileAnswer tileFor(TileService* service, int z, int x, int y, std::string* bytes)
{
    if (service->source.address.empty())
        return TILE_NONE;
    CachedTile cached = readCachedTile(service->serverFolder, z, x, y, nowOf(*service));
    if (cached.fresh) {
        *bytes = std::move(cached.bytes);
        return TILE_FROM_CACHE;
    }
    std::tuple<int, int, int> tile { z, x, y };
    // A tile the server refused is not asked for again while it is in this set.
    if (wasRefused(service, tile))
        return answerStale(&cached, bytes);
    // Held until tileFor returns, so it covers the second look in the cache, the fetch and the
    // storing.
    DownloadSlot slot(service);
    if (service->stopping)
        return answerStale(&cached, bytes);
    // Another request for the same tile may have fetched it meanwhile.
    CachedTile again = readCachedTile(service->serverFolder, z, x, y, nowOf(*service));
    if (again.fresh) {
        *bytes = std::move(again.bytes);
        return TILE_FROM_CACHE;
    }
    // stopping doubles as the cancel flag, so a stop ends a transfer under way. That gives
    // TILE_UNREACHED, which is not remembered as a refusal, and a later request tries again.
    TileFetch fetch = fetchTile(tileAddress(service->source, z, x, y), service->timeoutMs, &service->stopping);
    if (fetch.status == TILE_REFUSED) {
        std::lock_guard<std::mutex> held(service->lock);
        service->refused.insert(tile);
    }
    if (fetch.status == TILE_FETCHED) {
        service->fetched++;
        // Stored before the move below, which leaves fetch.bytes without the tile.
        storeCachedTile(service->serverFolder, z, x, y, fetch.bytes,
            tileExpiry(nowOf(*service), fetch.maxAgeSeconds, fetch.expiresUtc));
        *bytes = std::move(fetch.bytes);
        return TILE_NEW;
    }
    return answerStale(&cached, bytes);
}
