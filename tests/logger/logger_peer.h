#pragma once
// A pseudo-terminal standing in for the logger's line. The code under test
// opens its slave side through openPort, as COM<n> of a temporary port folder;
// the test plays the logger on the master side: it writes the logger's bytes
// up front, or lets a thread answer each command line from a table.

#include "serial/serial_port.h"
#include "tests/support/pty_link.h"
#include "tests/support/test_support.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoggerPeer {
public:
    // Opens the port with the given read time-out; check ok() afterwards.
    explicit LoggerPeer(int readTimeoutMs);
    ~LoggerPeer();
    LoggerPeer(const LoggerPeer&) = delete;
    LoggerPeer& operator=(const LoggerPeer&) = delete;

    bool ok() const { return port_.isOpen(); }
    SerialPort& port() { return port_; }

    // Puts bytes on the line towards the port.
    void send(const std::string& bytes);
    // What the port side wrote: waits up to waitMs for it, then takes all
    // that follows without a pause of waitMs. Not while answering.
    std::string received(int waitMs);

    // From now on a thread reads command lines and answers each from replies
    // (the exact bytes to put on the line; a command missing from the table,
    // or mapped to "", is not answered). Every line is recorded.
    void answer(const std::map<std::string, std::string>& replies);
    // The same with the answers from a function of each command line, which
    // may keep state: "" answers nothing, HANG_UP hangs the line up instead.
    static inline const std::string HANG_UP = "\x01hang up";
    void answerWith(std::function<std::string(const std::string& command)> reply);
    // Has the answering thread hang the line up now; returns once it has.
    void hangUpNow();
    // Stops the answering thread; the command lines it received, in order.
    std::vector<std::string> stopAnswering();

private:
    TempDir dir_;
    PtyLink link_;
    SerialPort port_;
    std::thread answerer_;
    std::atomic<bool> stop_ { false };
    std::atomic<bool> hangUpAsked_ { false };
    std::atomic<bool> hungUp_ { false };
    std::mutex lock_;
    std::vector<std::string> commands_;
};
