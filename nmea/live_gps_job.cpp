// Stub.
#include "nmea/live_gps_job.h"
#include "app/job_frame.h"
std::u16string fixDisplayText(int, const FixRecord&) { return {}; }
void readNmeaLine(SerialPort, char* line) { line[0] = 0; }
void liveGpsCycle(SerialPort, FixRecord*) {}
void liveGpsJob()
{
    static const JobFrameSteps steps { LIVE_READ_TIMEOUT_MS, nullptr, nullptr, nullptr, nullptr, false,
        [](SerialPort, void*) { return 0; }, nullptr, false };
    runJobFrame(steps, nullptr);
}
