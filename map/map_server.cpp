/*
 * Runs the HTTP server of the map and decides what each request gets. startMapServer binds the
 * port and starts a listening thread; cpp-httplib then calls answer, which lets mapRequestOf judge
 * the request before it sends the page, a tile, a preview or a photo file. The threads share one
 * MapServerState: its setup, token and port are fixed before listening begins, and what changes
 * afterwards is atomic. serveMap waits on the caller's thread for a stop or for idleness, and
 * stopMapServer ends the tile downloads before it joins the listening thread.
 */
#include "map/map_server.h"

#include "map/map_request.h"
#include "map/tile_service.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// Lives on the heap behind MapServer's unique_ptr, so its address stays the same when the pointer
// moves; the request handler and the listening thread both hold that address.
struct MapServerState {
    MapServerSetup setup;
    std::string token;
    int port = 0;
    httplib::Server http;
    std::thread thread;
    std::atomic<std::int64_t> lastRequestMs { 0 };
    std::atomic<int> served { 0 };
    std::atomic<int> refused { 0 };
};

namespace {

// Used for idle time only: a steady clock does not jump when the system time is set.
std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The type comes from the first bytes, since neither a tile nor a preview has a file name here.
std::string imageType(const std::string& bytes)
{
    if (bytes.starts_with("\x89PNG"))
        return "image/png";
    if (bytes.starts_with("\xFF\xD8"))
        return "image/jpeg";
    // A WebP file is a RIFF container: "RIFF", four bytes of size, then "WEBP" at offset 8.
    if (bytes.starts_with("RIFF") && bytes.size() > 12 && bytes.compare(8, 4, "WEBP") == 0)
        return "image/webp";
    return "application/octet-stream";
}

std::string photoType(const std::string& path)
{
    std::string lower;
    // A path with no dot gives an empty ending and so the general type at the end.
    for (char c : path.substr(path.find_last_of('.') == std::string::npos ? path.size() : path.find_last_of('.')))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == ".jpg" || lower == ".jpeg")
        return "image/jpeg";
    if (lower == ".png")
        return "image/png";
    if (lower == ".tif" || lower == ".tiff")
        return "image/tiff";
    if (lower == ".webp")
        return "image/webp";
    return "application/octet-stream";
}

bool readFile(const std::string& path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    *bytes = out.str();
    // Only a read error fails here; an empty file is a success with empty bytes.
    return !in.bad();
}

void answer(MapServerState* state, const httplib::Request& request, httplib::Response& response)
{
    // Set before the checks, so that refusals carry these headers too.
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    response.set_header("Cache-Control", "no-store");
    // The target as sent: cpp-httplib gives the decoded path in request.path.
    std::string target = request.target.empty() ? request.path : request.target;
    MapRequest asked = mapRequestOf(target, request.get_header_value("Host"), state->token, state->port,
        static_cast<int>(state->setup.photos.size()));
    // A refused request does not touch lastRequestMs, so it cannot keep an idle server running.
    if (asked.kind == MAP_REFUSED_HOST || asked.kind == MAP_NOT_FOUND || request.method != "GET") {
        state->refused++;
        // 405 is given only when Host, token and path were all right and just the method was
        // wrong; a wrong token gets 404 whatever the method.
        response.status = asked.kind == MAP_REFUSED_HOST ? 403 : (asked.kind == MAP_NOT_FOUND ? 404 : 405);
        response.set_content("", "text/plain");
        return;
    }
    // Counts requests that passed the checks, including those that end in the 404 below because
    // there is no tile or photo to send.
    state->served++;
    state->lastRequestMs = steadyMs();
    std::string bytes;
    switch (asked.kind) {
    case MAP_PAGE:
        response.set_header("Content-Security-Policy",
            "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src 'self' data:; "
            "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
        response.set_content(state->setup.page, "text/html; charset=utf-8");
        return;
    case MAP_TILE:
        // May hold this thread while tileFor waits for a download slot and the tile server. A
        // stale tile is sent like a fresh one; only TILE_NONE falls through to the 404.
        if (state->setup.tiles && tileFor(state->setup.tiles, asked.z, asked.x, asked.y, &bytes) != TILE_NONE) {
            response.set_content(bytes, imageType(bytes).c_str());
            return;
        }
        break;
    // Only the photos the page shows, those with a position, are served.
    case MAP_PREVIEW: {
        // The index is in range: mapRequestOf was given photos.size() and accepts at most one
        // less.
        const MapPhoto& photo = state->setup.photos[asked.photo];
        if (photo.hasPosition && !photo.thumbnail.empty()) {
            response.set_content(photo.thumbnail, imageType(photo.thumbnail).c_str());
            return;
        }
        break;
    }
    case MAP_PHOTO: {
        const MapPhoto& photo = state->setup.photos[asked.photo];
        // The file is read anew for each request, so one that has since been moved or deleted ends
        // in the 404.
        if (photo.hasPosition && readFile(photo.path, &bytes)) {
            response.set_content(bytes, photoType(photo.path).c_str());
            return;
        }
        break;
    }
    default:
        break;
    }
    response.status = 404;
    response.set_content("", "text/plain");
}

} // namespace

// Constructor and destructor are defined here because unique_ptr needs the complete MapServerState
// to delete it, and the header only declares that type.
MapServer::MapServer() = default;
MapServer::~MapServer()
{
    stopMapServer(this);
}

bool startMapServer(MapServerSetup setup, MapServer* server, std::string* error)
{
    auto state = std::make_unique<MapServerState>();
    state->setup = std::move(setup);
    if (!newMapToken(&state->token)) {
        *error = "the system gave no random numbers for the map's address";
        return false;
    }
    // A connection kept open without a request holds a worker thread, and stopping waits for those
    // threads; short limits keep that wait short.
    state->http.set_keep_alive_timeout(1);
    state->http.set_read_timeout(5, 0);
    MapServerState* raw = state.get();
    // Handled ends cpp-httplib's own routing, so answer sees each request first and no other route
    // can reply.
    state->http.set_pre_routing_handler([raw](const httplib::Request& request, httplib::Response& response) {
        answer(raw, request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    int port = state->setup.port;
    // Both ways of binding report failure as a port that is not positive, so one test below covers
    // them.
    if (port == 0)
        port = state->http.bind_to_any_port("127.0.0.1");
    else if (!state->http.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0) {
        *error = state->setup.port == 0 ? "no free port on 127.0.0.1 for the map"
                                        : "port " + std::to_string(state->setup.port)
                + " on 127.0.0.1 is taken: give another with --port, or none";
        return false;
    }
    // The port must be known before the thread starts, because answer compares the Host with it.
    state->port = port;
    // Idle time counts from the start. Left at 0, the difference could already exceed idleMs and
    // serveMap would end at once.
    state->lastRequestMs = steadyMs();
    state->thread = std::thread([raw] { raw->http.listen_after_bind(); });
    // The old server is stopped only after the new one has its port, so a failed start leaves the
    // old one running. It has to be joined before the assignment below destroys its state.
    stopMapServer(server);
    // The old server may have shared the tile service; no one knows the new token yet.
    if (raw->setup.tiles)
        raw->setup.tiles->stopping = false;
    server->state = std::move(state);
    return true;
}

// Needs a server that was started: state is null before that. It remains after a stop, so the
// address and the counts can still be read.
std::string mapServerAddress(const MapServer& server)
{
    return "http://127.0.0.1:" + std::to_string(server.state->port) + "/" + server.state->token + "/";
}

int mapServerPort(const MapServer& server)
{
    return server.state->port;
}

std::string mapServerToken(const MapServer& server)
{
    return server.state->token;
}

int mapRequestsServed(const MapServer& server)
{
    return server.state->served;
}

int mapRequestsRefused(const MapServer& server)
{
    return server.state->refused;
}

MapServerEnd serveMap(MapServer* server, std::int64_t idleMs, const std::function<bool()>& stopAsked)
{
    MapServerEnd end = MAP_END_ASKED;
    while (!stopAsked()) {
        // With idleMs = 60000, a request at 5000 ms keeps the server up until 65000 ms, plus up to
        // one 50 ms sleep.
        if (steadyMs() - server->state->lastRequestMs >= idleMs) {
            end = MAP_END_IDLE;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stopMapServer(server);
    return end;
}

// Can be called again, as the destructor does after serveMap: the state is kept, and a joined
// thread is no longer joinable.
void stopMapServer(MapServer* server)
{
    if (!server->state)
        return;
    // The server's stop waits for the requests under way, tile fetches too.
    if (server->state->setup.tiles)
        stopTileService(server->state->setup.tiles);
    server->state->http.stop();
    if (server->state->thread.joinable())
        server->state->thread.join();
}
