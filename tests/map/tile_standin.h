#pragma once
// A stand-in tile server on 127.0.0.1 for the tests: answers any
// /{z}/{x}/{y}.png with a small PNG, counts the requests, records their
// User-Agent and how many it served at once; on demand it refuses. Nothing leaves the machine.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TileStandInState;

class TileStandIn {
public:
    // delayMs: how long each answer takes, to see downloads at once.
    explicit TileStandIn(int delayMs = 0);
    ~TileStandIn();
    TileStandIn(const TileStandIn&) = delete;
    TileStandIn& operator=(const TileStandIn&) = delete;

    // "http://127.0.0.1:PORT/{z}/{x}/{y}.png"
    std::string address() const;
    int requests() const;
    int mostAtOnce() const;
    std::vector<std::string> userAgents() const;
    std::vector<std::string> paths() const;
    // From now on every request is answered with this status and no tile (0: tiles again).
    void refuseWith(int status);

private:
    std::unique_ptr<TileStandInState> state_;
};

// A tile server address on 127.0.0.1 where nothing listens.
std::string deadTileAddress();

// The stand-in's tile: a 1x1 PNG.
std::string standInTile();
