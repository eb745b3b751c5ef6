#pragma once
// One tile fetched from a tile server with libcurl (which also honours the
// user's http_proxy, https_proxy and no_proxy): its bytes and the cache
// headers that say how long it may be kept.

#include <atomic>
#include <cstdint>
#include <string>

enum TileFetchStatus {
    TILE_FETCHED,     // 200 with an image
    TILE_REFUSED,     // the server answered, but with no tile (status in httpStatus)
    TILE_UNREACHED,   // no answer: no network, no server, a time-out
};

struct TileFetch {
    TileFetchStatus status = TILE_UNREACHED;
    long httpStatus = 0;
    std::string bytes;
    std::int64_t maxAgeSeconds = -1;  // Cache-Control max-age, -1 when not given
    std::int64_t expiresUtc = -1;     // Expires, -1 when not given or not a date
    std::string error;                // what went wrong, for TILE_UNREACHED
};

// The User-Agent of every tile request: hovi and its version.
std::string tileUserAgent();

// Fetches address (http or https only, at most three redirects), giving up
// after timeoutMs, or as soon as *cancel (when given) turns true.
TileFetch fetchTile(const std::string& address, int timeoutMs, const std::atomic<bool>* cancel = nullptr);
