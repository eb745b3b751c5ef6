// The live view's line cycle over whatever the line brings, with a text log
// open: reading, logging, showing and parsing each line.

#include "fuzz/fake_serial_port.h"
#include "nmea/live_gps_job.h"
#include "nmea/nmea_log.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::lock_guard<std::mutex> guard(g_nmeaLog.lock);
        if (g_nmeaLog.file == nullptr)
            g_nmeaLog.file = std::fopen("/dev/null", "w");
    }
    SerialPort port = openPort(6, 57600, 1000);
    fakeLineReset(data, size);
    FixRecord record;
    initFixRecord(&record);
    // Each cycle consumes at least one byte until the line runs dry.
    for (std::size_t cycles = 0; cycles <= size + 1 && fakeLineRemaining() > 0; ++cycles)
        liveGpsCycle(port, &record);
    return 0;
}
