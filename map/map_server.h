#pragma once
// The loopback server of hovi map: serves one page, its tiles (through the
// tile service) and the photos named in it, on 127.0.0.1 only, every path
// behind a random token, and refuses a Host that is not its own
// (map_request.h). cpp-httplib serves, on threads of its own.

#include "output/map_content.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TileService;
struct MapServerState;

struct MapServerSetup {
    std::string page;              // the page's whole text
    std::vector<MapPhoto> photos;  // the page's photos, in its order: their paths and previews
    TileService* tiles = nullptr;  // null: no tiles are served
    int port = 0;                  // 0: any free port
};

struct MapServer {
    std::unique_ptr<MapServerState> state;
    MapServer();
    ~MapServer();  // stops it
};

// Starts serving on 127.0.0.1; false with *error naming the port and what to do.
bool startMapServer(MapServerSetup setup, MapServer* server, std::string* error);

// "http://127.0.0.1:PORT/TOKEN/".
std::string mapServerAddress(const MapServer& server);
int mapServerPort(const MapServer& server);
std::string mapServerToken(const MapServer& server);

// Requests that passed the checks, and how many were refused.
int mapRequestsServed(const MapServer& server);
int mapRequestsRefused(const MapServer& server);

enum MapServerEnd {
    MAP_END_ASKED,  // stopAsked said so
    MAP_END_IDLE,   // idleMs went by since the page last asked for anything
};

// Serves until stopAsked (looked at every 50 ms) or idleMs without a request
// that passed the checks; then stops the server.
MapServerEnd serveMap(MapServer* server, std::int64_t idleMs, const std::function<bool()>& stopAsked);

// Stops the server and waits for its threads.
void stopMapServer(MapServer* server);
