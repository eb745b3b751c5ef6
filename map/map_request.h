#pragma once
// What a request to the map server may have: the checks that keep another
// site or another local user from reading the map. Every path begins with
// the server's token; the Host must be the loopback address and port it
// listens on (a page of another site that rebinds its name to 127.0.0.1
// sends its own name); and only the page, its tiles and the photos named in
// its data are there: no other file, whatever the path says.

#include <string>
#include <string_view>

enum MapRequestKind {
    MAP_REFUSED_HOST,  // the Host is not 127.0.0.1:PORT (403)
    MAP_NOT_FOUND,     // no token, a wrong token, or nothing of the map (404)
    MAP_PAGE,
    MAP_TILE,
    MAP_PHOTO,
    MAP_PREVIEW,
};

struct MapRequest {
    MapRequestKind kind = MAP_NOT_FOUND;
    int z = 0, x = 0, y = 0;  // MAP_TILE
    int photo = 0;            // MAP_PHOTO, MAP_PREVIEW: its index in the page's photos
};

// The deepest zoom a tile is asked for.
constexpr int MAP_MAX_ZOOM = 19;

// Reads target (the request's path as sent, with any query) and host (the
// Host header) for a server on 127.0.0.1:port with token and photoCount photos.
MapRequest mapRequestOf(std::string_view target, std::string_view host, std::string_view token, int port,
    int photoCount);

// A new token: 160 random bits as 40 lowercase hex digits. False when the
// system gave no randomness.
bool newMapToken(std::string* token);
