#include "tests/serial/pty_fixture.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name)
{
    if (const char* old = std::getenv(name)) {
        old_ = old;
        hadOld_ = true;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (hadOld_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

PtyPort::PtyPort(int com) : portDir_("HOVI_PORT_DIR", nullptr)
{
    setenv("HOVI_PORT_DIR", dir_.path().c_str(), 1);
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        return;
    const char* slave = ptsname(master_);
    linked_ = slave && symlink(slave, dir_.file("COM" + std::to_string(com)).c_str()) == 0;
}

PtyPort::~PtyPort()
{
    hangUp();
}

bool PtyPort::send(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(master_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string PtyPort::receive(size_t count, int timeoutMs)
{
    std::string got;
    while (got.size() < count) {
        struct pollfd entry = {master_, POLLIN, 0};
        if (poll(&entry, 1, timeoutMs) <= 0)
            break;
        char buf[256];
        size_t want = count - got.size() < sizeof buf ? count - got.size() : sizeof buf;
        ssize_t n = read(master_, buf, want);
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

void PtyPort::hangUp()
{
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

long long monoMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}
