/*
 * Plays the logger's end of a serial line: the constructor opens a pseudo-terminal and then the
 * port under test on it. A test either exchanges bytes itself or starts a thread that cuts the
 * input into command lines, records them under lock_ and writes the replies. The atomic flags
 * carry stop and hang-up requests to that thread and its hung-up state back.
 */
#include "serial/port_open.h"
#include "tests/logger/logger_peer.h"

#include <chrono>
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
    // openPort looks for the COM port in this folder, so the variable has to be set first.
    setenv("HOVI_PORT_DIR", dir_.path().c_str(), 1);
    port_ = openPort(PEER_COM, 57600, readTimeoutMs);
    // The master is only ever read after poll, and never blocks a test on write.
    link_.setNonBlocking();
}

LoggerPeer::~LoggerPeer()
{
    // The thread works on link_, so it must be joined before the line is taken down.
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
    answerWith([replies](const std::string& command) {
        auto reply = replies.find(command);
        return reply == replies.end() ? std::string() : reply->second;
    });
}

void LoggerPeer::answerWith(std::function<std::string(const std::string& command)> reply)
{
    stop_ = false;
    answerer_ = std::thread([this, reply] {
        std::string pending;
        while (!stop_ && !hungUp_) {
            if (hangUpAsked_) {
                link_.hangUp();
                hungUp_ = true;
                break;
            }
            // The short wait bounds how long a stop or hang-up request goes unnoticed on a silent
            // line.
            if (!link_.readSome(&pending, 20))
                continue;
            std::string command;
            // One read may bring several lines; after a hang-up the rest stay unrecorded and
            // unanswered.
            while (!hungUp_ && takeLine(&pending, &command)) {
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    commands_.push_back(command);
                }
                std::string answer = reply(command);
                if (answer == HANG_UP) {
                    link_.hangUp();
                    hungUp_ = true;
                } else if (!answer.empty()) {
                    link_.writeAll(answer, STALLED_WRITE_MS);
                }
            }
        }
    });
}

void LoggerPeer::hangUpNow()
{
    hangUpAsked_ = true;
    // Without a started thread joinable() is false and the loop ends at once.
    while (!hungUp_ && answerer_.joinable())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::vector<std::string> LoggerPeer::stopAnswering()
{
    stop_ = true;
    if (answerer_.joinable())
        answerer_.join();
    std::lock_guard<std::mutex> guard(lock_);
    return commands_;
}
