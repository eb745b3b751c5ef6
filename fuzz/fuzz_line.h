#pragma once
// The logger's line in the fuzz targets: a socket pair whose near end is a
// real port (its socket transport, with its read-ahead bytes, discard and
// lost line) and whose far end plays the fuzz input as the logger. The link
// wraps send and poll (-Wl,--wrap): the logger answers the moment a command
// is written, and a wait on a line that has nothing more to say before the
// next command passes at once on the virtual clock (virtual_clock.h). The
// line hangs up once its last byte is sent, so the port then finds it lost.
// One line at a time.

#include "serial/serial_port.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// How an input is cut into the logger's answers.
enum class FuzzTurns {
    WHOLE,        // all of it waits on the line from the start
    PER_COMMAND,  // cut at FUZZ_TURN_MARK: the first part waits from the
                  // start, each command line written brings the next one
};

// What ends one answer and begins the next in a PER_COMMAND input: four
// record separators, which no reply and hardly a log block holds.
inline constexpr std::string_view FUZZ_TURN_MARK = "\x1e\x1e\x1e\x1e";

// A part of the input: [begin, end) of its bytes.
struct FuzzPart {
    std::size_t begin;
    std::size_t end;
};

// The parts of data in the order the logger sends them; at least one.
std::vector<FuzzPart> fuzzParts(const std::uint8_t* data, std::size_t size, FuzzTurns turns);

// Every byte the logger sends, in order: data without its turn marks. A
// reply may begin in one part and end in the next, so what the program can
// have read is looked for here, not in data.
std::string fuzzLineBytes(const std::uint8_t* data, std::size_t size, FuzzTurns turns);

class FuzzLine {
public:
    // A fresh line playing data (which must outlive the line), the port open
    // on it with the read time-out given, the virtual clock started again.
    FuzzLine(const std::uint8_t* data, std::size_t size, FuzzTurns turns, int readTimeoutMs);
    ~FuzzLine();
    FuzzLine(const FuzzLine&) = delete;
    FuzzLine& operator=(const FuzzLine&) = delete;

    SerialPort& port() { return port_; }

    struct FarEnd;

private:
    std::unique_ptr<FarEnd> far_;
    SerialPort port_;
};
