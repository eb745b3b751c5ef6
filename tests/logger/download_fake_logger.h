#pragma once
// A scripted logger for the download tests: a pseudo-terminal whose slave side
// the code under test opens as a COM port, and a thread on the master side
// that answers the login, the pointer queries, the block commands (with their
// checksum and address echo) and the logout, with faults on chosen attempts.

#include "serial/serial_port.h"
#include "tests/support/pty_link.h"
#include "tests/support/test_support.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class BlockFault {
    None,
    Short,        // half the block, then nothing
    LateRemains,  // half the block, a pause longer than the read time-out, the rest and the lines
    Corrupt,      // one byte changed, the checksum of the original
    BadChecksum,  // the right bytes, a wrong checksum
    NoCsPrefix,   // the checksum line without its "@AL,CS" prefix
    WrongEcho,    // the right block and checksum, another address echoed
    Silent,       // nothing at all
    HangUp,       // half the block, then the line is gone for good
};

struct FakeLoggerSetup {
    int readStart = 0;
    int writePos = 0;
    int memStart = 0;
    int memEnd = 0;
    // The bytes the logger sends for a block at this address.
    std::function<std::string(int address)> blockAt;
    std::string lineEnd = "\r\n";
    int lineFeedDelayMs = 0;                // a pause between '\r' and '\n' of every reply
    std::map<int, BlockFault> faults;       // by block attempt, counted from 1
    int lateRemainsGapMs = 0;               // the pause of LateRemains
    bool loginAccepted = true;
    std::map<std::string, std::string> replyOverrides;  // command -> whole reply text
};

class DownloadFakeLogger {
public:
    // Opens the port with readTimeoutMs and starts answering; check ok().
    DownloadFakeLogger(const FakeLoggerSetup& setup, int readTimeoutMs);
    ~DownloadFakeLogger();
    DownloadFakeLogger(const DownloadFakeLogger&) = delete;
    DownloadFakeLogger& operator=(const DownloadFakeLogger&) = delete;

    bool ok() const { return port_.isOpen(); }
    SerialPort& port() { return port_; }
    // Stops answering; the command lines received, in order.
    std::vector<std::string> stop();
    // The addresses of the block commands received so far.
    std::vector<int> blockAddresses();

private:
    void serve();
    void answer(const std::string& command);
    void answerBlock(int address);
    void sendLine(const std::string& text);
    void sendRaw(const std::string& bytes);

    FakeLoggerSetup setup_;
    TempDir dir_;
    PtyLink link_;
    SerialPort port_;
    std::thread thread_;
    std::mutex lock_;
    bool stopping_ = false;
    bool hungUp_ = false;
    int attempts_ = 0;
    std::vector<std::string> commands_;
};

// Blocks cut from log, which the logger holds from address start on.
std::function<std::string(int)> linearBlocks(int start, const std::string& log);
