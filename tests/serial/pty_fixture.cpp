/*
 * Gives a test a COM port it can drive and puts the environment back afterwards. PtyPort first
 * saves HOVI_PORT_DIR through its ScopedEnv member and then sets the variable itself, so that
 * member's destructor also undoes the later change.
 */
#include "tests/serial/pty_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name)
{
    // The old value is copied before setenv or unsetenv runs, since either may invalidate the
    // pointer from getenv.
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
    linked_ = link_.open(dir_.path(), com);
}

PtyPort::~PtyPort()
{
    hangUp();
}

bool PtyPort::send(const std::string& text)
{
    // The master blocks on write, so the line never stalls it.
    return link_.writeAll(text, PtyLink::WAIT_ON);
}

std::string PtyPort::receive(size_t count, int timeoutMs)
{
    std::string got;
    // A failed or timed-out read ends the loop, so the result may be shorter than count.
    while (got.size() < count) {
        if (!link_.readSome(&got, timeoutMs, std::min<size_t>(count - got.size(), 256)))
            break;
    }
    return got;
}

void PtyPort::hangUp()
{
    link_.hangUp();
}

long long monoMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}
