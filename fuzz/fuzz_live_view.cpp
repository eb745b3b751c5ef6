// The live view's line cycle over whatever the line brings, with a text log
// open: reading, parsing and logging each line.

#include "fuzz/fake_serial_port.h"
#include "nmea/live_sentence_loop.h"
#include "nmea/nmea_log.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NmeaLog log;  // closed with the run
    log.file = std::fopen("/dev/null", "w");
    SerialPort port = openPort(6, 57600, 1000);
    fakeLineReset(data, size);
    FixRecord record;
    initFixRecord(&record);
    // Each cycle consumes at least one byte until the line runs dry.
    std::size_t cycles = 0;
    auto keepRunning = [&] { return cycles <= size + 1 && fakeLineRemaining() > 0; };
    liveSentenceLoop(port, &record, keepRunning, [&](const char* line, SentenceResult, const FixRecord&, const FixValues&) {
        writeNmeaLogLine(&log, line);
        ++cycles;
    });
    return 0;
}
