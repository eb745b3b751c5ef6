#pragma once
// The common frame around every port job: "Open COM ...", open the port,
// "COM Open !", the NMEA presence check, the job's work, close, results,
// back to idle, "Ready". Each job fills in its own steps, as functions over
// its own record for the run.

#include "logger/command_channel.h"
#include "logger/logger_port.h"
#include "serial/serial_port.h"

#include <functional>
#include <optional>

struct DialogSession;

// What the work gave; none when the NMEA presence check failed and the work
// never ran.
using JobResult = std::optional<LogResult>;

struct JobFrameSteps {
    int readTimeoutMs = LOGGER_READ_TIMEOUT_MS;
    bool checkNmea = true;                               // wait for NMEA once open; none: no work
    bool endsIdle = true;                                // set JOB_IDLE before "Ready"
    std::function<void()> resetTexts;                    // before "Open COM ..."
    std::function<void()> onOpenFailed;                  // the port did not open: before the box
    std::function<void()> beforeOpenText;                // the port is open: before "COM Open !"
    std::function<void()> afterOpenText;                 // and after it
    std::function<LogResult(SerialPort& port)> work;     // the job's own work
    std::function<void(const JobResult& result)> showResults;  // after the port is closed
};

// Runs one job through the frame on the session's port number; empty steps
// are skipped. The read time-out is divided by the session's timeoutDivisor.
void runJobFrame(DialogSession& session, const JobFrameSteps& steps);
