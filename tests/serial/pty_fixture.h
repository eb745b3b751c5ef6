#pragma once
// A pseudo-terminal standing in for the logger's port: the slave is linked as
// COM<n> into a temporary port folder, the test speaks through the master.

#include "tests/support/pty_link.h"
#include "tests/support/test_support.h"

#include <string>

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

class PtyPort {
public:
    // Links the slave as COM<com> and points HOVI_PORT_DIR at the folder.
    explicit PtyPort(int com = 6);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    bool ok() const { return link_.master() >= 0 && linked_; }
    int master() const { return link_.master(); }
    const std::string& dir() const { return dir_.path(); }
    // Writes all of text into the line, as the logger would send it.
    bool send(const std::string& text);
    // Up to count bytes that the port wrote, waiting at most timeoutMs for each.
    std::string receive(size_t count, int timeoutMs);
    // Hangs the line up: the master goes away.
    void hangUp();

private:
    TempDir dir_;
    ScopedEnv portDir_;
    PtyLink link_;
    bool linked_ = false;
};

// Milliseconds on the monotonic clock.
long long monoMs();
