// The live view's line cycle over whatever the line brings, with a text log
// open: reading, parsing and logging each line. The bytes wait on a real
// port's line, which hangs up after them.

#include "fuzz/fuzz_line.h"
#include "nmea/live_sentence_loop.h"
#include "nmea/nmea_log.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    NmeaLog log;  // closed with the run
    log.file = std::fopen("/dev/null", "w");
    FuzzLine logger(data, size, FuzzTurns::WHOLE, 1000);
    FixRecord record;
    initFixRecord(&record);
    // Each cycle consumes at least one byte until the line is found lost.
    std::size_t cycles = 0;
    auto keepRunning = [&] { return cycles <= size + 1 && !portLineLost(logger.port()); };
    liveSentenceLoop(logger.port(), &record, keepRunning,
        [&](const char* line, SentenceResult, const FixRecord&, const FixValues&) {
        writeNmeaLogLine(&log, line);
        ++cycles;
    });
    return 0;
}
