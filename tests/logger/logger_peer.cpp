#include "serial/port_open.h"
#include "tests/logger/logger_peer.h"

#include <cstdlib>

namespace {

constexpr int PEER_COM = 7;

// Gives up when the line takes nothing for this long, so that a test whose
// reader stopped early fails instead of hanging.
constexpr int STALLED_WRITE_MS = 5000;

} // namespace

LoggerPeer::LoggerPeer(int readTimeoutMs)
{
    if (!link_.open(dir_.path(), PEER_COM))
        return;
    setenv("HOVI_PORT_DIR", dir_.path().c_str(), 1);
    port_ = openPort(PEER_COM, 57600, readTimeoutMs);
    // The master is only ever read after poll, and never blocks a test on write.
    link_.setNonBlocking();
}

LoggerPeer::~LoggerPeer()
{
    stopAnswering();
    closePort(port_);
    link_.hangUp();
}

void LoggerPeer::send(const std::string& bytes)
{
    link_.writeAll(bytes, STALLED_WRITE_MS);
}

std::string LoggerPeer::received(int waitMs)
{
    std::string bytes;
    while (link_.readSome(&bytes, waitMs)) {
    }
    return bytes;
}

void LoggerPeer::answer(const std::map<std::string, std::string>& replies)
{
    stop_ = false;
    answerer_ = std::thread([this, replies] {
        std::string pending;
        while (!stop_) {
            if (!link_.readSome(&pending, 20))
                continue;
            std::string command;
            while (takeLine(&pending, &command)) {
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    commands_.push_back(command);
                }
                auto reply = replies.find(command);
                if (reply != replies.end())
                    link_.writeAll(reply->second, STALLED_WRITE_MS);
            }
        }
    });
}

std::vector<std::string> LoggerPeer::stopAnswering()
{
    stop_ = true;
    if (answerer_.joinable())
        answerer_.join();
    std::lock_guard<std::mutex> guard(lock_);
    return commands_;
}
