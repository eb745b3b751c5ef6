#include "tests/logger/logger_peer.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int PEER_COM = 7;

// Gives up when the line takes nothing for this long, so that a test whose
// reader stopped early fails instead of hanging.
constexpr int STALLED_WRITE_MS = 5000;

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p { fd, POLLOUT, 0 };
            if (poll(&p, 1, STALLED_WRITE_MS) <= 0)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Appends what arrives on fd within waitMs; false when nothing came.
bool readSome(int fd, std::string* into, int waitMs)
{
    pollfd p { fd, POLLIN, 0 };
    if (poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN))
        return false;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    into->append(buffer, static_cast<std::size_t>(n));
    return true;
}

} // namespace

LoggerPeer::LoggerPeer(int readTimeoutMs)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        return;
    const char* slave = ptsname(master_);
    if (!slave || symlink(slave, dir_.file("COM" + std::to_string(PEER_COM)).c_str()) != 0)
        return;
    setenv("HOVI_PORT_DIR", dir_.path().c_str(), 1);
    port_ = openPort(PEER_COM, 57600, readTimeoutMs);
    // The master is only ever read after poll, and never blocks a test on write.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

LoggerPeer::~LoggerPeer()
{
    stopAnswering();
    closePort(port_);
    if (master_ >= 0)
        close(master_);
}

void LoggerPeer::send(const std::string& bytes)
{
    writeAll(master_, bytes.data(), bytes.size());
}

std::string LoggerPeer::received(int waitMs)
{
    std::string bytes;
    while (readSome(master_, &bytes, waitMs)) {
    }
    return bytes;
}

void LoggerPeer::answer(const std::map<std::string, std::string>& replies)
{
    stop_ = false;
    answerer_ = std::thread([this, replies] {
        std::string pending;
        while (!stop_) {
            if (!readSome(master_, &pending, 20))
                continue;
            std::size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::string command = pending.substr(0, end);
                pending.erase(0, end + 1);
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    commands_.push_back(command);
                }
                auto reply = replies.find(command);
                if (reply != replies.end())
                    writeAll(master_, reply->second.data(), reply->second.size());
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
