#pragma once
// The test's end of the simulated serial line: opens the link like the host
// does (plain POSIX calls, raw mode) and reads with deadlines.

#include <string>
#include <vector>

// What a reader of the port saw up to a hang-up.
struct HangUpSeen {
    std::string arrived;     // the bytes read before it
    bool pollHup = false;    // poll reported POLLHUP
    bool writeFails = false; // a write then failed with EIO
};

class SimLine {
public:
    SimLine() = default;
    ~SimLine();
    SimLine(const SimLine&) = delete;
    SimLine& operator=(const SimLine&) = delete;

    bool open(const std::string& path);
    void close();
    bool send(const std::string& text);
    // Everything that arrives within ms.
    std::string readFor(int ms);
    // Up to count bytes, waiting at most ms for each next one.
    std::string readCount(std::size_t count, int ms);
    // One line including its line feed; what arrived so far if ms pass first.
    std::string readLine(int ms);
    // Skips to the next '@' and reads that reply line, without its line end, all within ms.
    std::string readReply(int ms);
    // Reads with one read call per wake-up, as a program on the port does, until count
    // bytes came or ms passed without any; each read's bytes in the order they came.
    std::vector<std::string> readPieces(std::size_t count, int ms);
    // Reads until the far side hangs up, at most ms in all.
    HangUpSeen readUntilHangUp(int ms);
    // False when the far side has hung up.
    bool alive() const { return alive_; }

private:
    // One byte, or -1 after ms.
    int readByte(int ms);
    int fd_ = -1;
    bool alive_ = true;
};

// The sentence passes its checksum: two upper-case hex digits after '*' equal
// to the XOR of everything between '$' and '*'.
bool nmeaChecksumValid(const std::string& sentence);
