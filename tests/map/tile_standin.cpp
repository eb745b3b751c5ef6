/*
 * Runs a small HTTP server on its own thread that plays the tile server and notes what it was
 * asked. Its handler runs on the server's threads while the test reads the results, so the
 * counters are atomic and the two lists are used under the lock. Delay and refusal status let a
 * test make it slow or unwilling.
 */
#include "tests/map/tile_standin.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <regex>
#include <thread>

// Handler and thread hold a bare pointer to this, so it must outlive both; the destructor joins
// the thread before the state is freed.
struct TileStandInState {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    int delayMs = 0;
    std::atomic<int> requests { 0 };
    std::atomic<int> active { 0 };
    std::atomic<int> mostAtOnce { 0 };
    std::atomic<int> refuseStatus { 0 };
    std::atomic<bool> closing { false };
    mutable std::mutex lock;
    std::vector<std::string> userAgents;
    std::vector<std::string> paths;
};

std::string standInTile()
{
    static const unsigned char PNG[] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D,
        0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F,
        0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
        0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44,
        0xAE, 0x42, 0x60, 0x82 };
    return std::string(reinterpret_cast<const char*>(PNG), sizeof PNG);
}

TileStandIn::TileStandIn(int delayMs) : state_(std::make_unique<TileStandInState>())
{
    TileStandInState* s = state_.get();
    s->delayMs = delayMs;
    // Only paths of three numbers and .png get here; others are answered by httplib and not
    // counted.
    s->server.Get(R"(/(\d+)/(\d+)/(\d+)\.png)", [s](const httplib::Request& request, httplib::Response& response) {
        s->requests++;
        int now = ++s->active;
        int most = s->mostAtOnce.load();
        // Raises the maximum without a lock. When the exchange fails, most is reloaded: with now 2
        // and most 1, if another thread has just stored 3, most becomes 3 and the loop ends
        // without lowering it.
        while (now > most && !s->mostAtOnce.compare_exchange_weak(most, now)) {
        }
        {
            std::lock_guard<std::mutex> held(s->lock);
            s->userAgents.push_back(request.get_header_value("User-Agent"));
            s->paths.push_back(request.path);
        }
        // The delay ends early when the stand-in closes, so that a test need not wait it out.
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(s->delayMs);
        // Looks at closing every 5 ms, so even a delay of a minute ends soon after the destructor
        // sets it.
        while (std::chrono::steady_clock::now() < until && !s->closing)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Read after the delay, so a change made while a request waits still applies to it. 0
        // means no refusal.
        if (int refusal = s->refuseStatus.load(); refusal != 0) {
            response.status = refusal;
            response.set_content("refused", "text/plain");
        } else {
            // Far shorter than the seven days hovi keeps a tile, so a test can see that the longer
            // time wins.
            response.set_header("Cache-Control", "max-age=60");
            response.set_content(standInTile(), "image/png");
        }
        --s->active;
    });
    // Bound before the thread starts, so the port is known and address() is right once the
    // constructor is done.
    s->port = s->server.bind_to_any_port("127.0.0.1");
    s->thread = std::thread([s] { s->server.listen_after_bind(); });
}

TileStandIn::~TileStandIn()
{
    // Must come first: handlers still in their delay would otherwise hold up the join until it ran
    // out.
    state_->closing = true;
    state_->server.stop();
    state_->thread.join();
}

std::string TileStandIn::address() const
{
    return "http://127.0.0.1:" + std::to_string(state_->port) + "/{z}/{x}/{y}.png";
}

int TileStandIn::requests() const
{
    return state_->requests;
}

int TileStandIn::mostAtOnce() const
{
    return state_->mostAtOnce;
}

std::vector<std::string> TileStandIn::userAgents() const
{
    // The copy is made under the lock, so the caller can read it while requests still come in.
    std::lock_guard<std::mutex> held(state_->lock);
    return state_->userAgents;
}

std::vector<std::string> TileStandIn::paths() const
{
    std::lock_guard<std::mutex> held(state_->lock);
    return state_->paths;
}

std::string deadTileAddress()
{
    // A port just bound and let go: nothing listens there now.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    // The port stays 0, which lets the system choose a free one; getsockname then tells which.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/{z}/{x}/{y}.png";
}

void TileStandIn::refuseWith(int status)
{
    state_->refuseStatus = status;
}
