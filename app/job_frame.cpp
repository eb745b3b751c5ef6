/*
 * Runs the common course of a serial job: open the port, optionally wait for a sign of a logger,
 * do the work, close the port, show the results. What differs between jobs comes in as steps,
 * called with the job's own data. The port is closed before the results are shown, and the state
 * texts frame the whole run.
 */
#include "app/job_frame.h"

#include "app/job_state.h"
#include "resources/resource_ids.h"

#include <chrono>

std::atomic<int> g_timeoutDivisor { 1 };

void runJobFrame(const JobFrameSteps& steps, void* job)
{
    if (steps.resetTexts)
        steps.resetTexts();
    showText(IDC_PORT_STATE, u"Open COM ...");
    int divisor = g_timeoutDivisor.load();
    // A divisor of 0 or less counts as 1, which avoids a division by zero; a divisor of 10 turns
    // 2000 ms into 200 ms.
    int timeoutMs = steps.readTimeoutMs / (divisor > 0 ? divisor : 1);
    SerialPort port = openPort(g_comPort.load(), BAUD_RATE, timeoutMs);
    if (port == INVALID_SERIAL_PORT) {
        showText(IDC_STATUS, u"COM Open Failed!");
        if (steps.onOpenFailed)
            steps.onOpenFailed();
        showMessage(u"COM Open Failed!");
    } else {
        if (steps.beforeOpenText)
            steps.beforeOpenText(job);
        showText(IDC_PORT_STATE, u"COM Open !");
        if (steps.afterOpenText)
            steps.afterOpenText(job);
        int result = 0;
        bool nmeaSeen = true;
        if (steps.checkNmea) {
            nmeaSeen = waitForNmea(port);
            if (!nmeaSeen)
                showMessage(u"No NMEA data received!");
        }
        // Work is the one step called without a null test, so it must be set. When no NMEA came it
        // is skipped, and showResults receives 0.
        if (nmeaSeen)
            result = steps.work(port, job);
        closePort(port);
        if (steps.showResults)
            steps.showResults(result, job);
    }
    // Reached after a failed open too, so such a job does not leave the handlers refusing.
    if (steps.endsIdle)
        g_jobState.store(JOB_IDLE);
    showText(IDC_PORT_STATE, u"Ready");
}

namespace {

// A logger sends a sentence at least every second, so a line that has brought
// this many bytes, or run this many read time-outs, without one is not a
// logger; another device may send without pause and must not hold the job.
constexpr int NMEA_WAIT_MAX_BYTES = 16384;
constexpr int NMEA_WAIT_MAX_TIMEOUTS = 5;

long long monotonicMs()
{
    // The steady clock, so that setting the system time neither stretches nor cuts the wait.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool waitForNmea(SerialPort port)
{
    // With a read time-out of 1000 ms the deadline lies 5000 ms ahead.
    const long long deadline = monotonicMs() + static_cast<long long>(portReadTimeoutMs(port)) * NMEA_WAIT_MAX_TIMEOUTS;
    int bytesLeft = NMEA_WAIT_MAX_BYTES;
    // A read that brings no byte ends the wait at once; the byte count and the deadline stop a
    // device that keeps sending.
    auto nextByte = [&](unsigned char* byte) {
        return bytesLeft-- > 0 && monotonicMs() <= deadline && readBytes(port, byte, 1) == 1;
    };
    unsigned char byte = 0;
    // Waiting for '$' first skips a sentence joined in the middle: in "09,A\n$GP...\n" only the
    // second line end counts. The port is then left at the start of a line.
    do {
        if (!nextByte(&byte))
            return false;
    } while (byte != '$');
    do {
        if (!nextByte(&byte))
            return false;
    } while (byte != '\n');
    return true;
}
