#pragma once
// The common frame around every port job: "Open COM ...", open the port,
// "COM Open !", the NMEA presence check, the job's work, close, results,
// back to idle, "Ready". Each job fills in its own steps.

#include "logger/logger_port.h"
#include "serial/serial_port.h"

#include <atomic>

// Divides every job's read time-out; 1 in the program. Tests and automation
// set it to run time-out paths quickly.
extern std::atomic<int> g_timeoutDivisor;

struct JobFrameSteps {
    int readTimeoutMs;
    void (*resetTexts)();                 // 1. before anything else, or null
    void (*onOpenFailed)();               // 4. extra report before the box, or null
    void (*beforeOpenText)(void* job);    // 5. before "COM Open !", or null
    void (*afterOpenText)(void* job);     // 5. after "COM Open !", or null
    bool checkNmea;                       // 6. run waitForNmea
    int (*work)(SerialPort port, void* job);   // 7. returns the job's result
    void (*showResults)(int result, void* job); // 9. after the port is closed, or null
    bool endsIdle;                        // 10. set JOB_IDLE at the end
};

// Runs one job through the frame; job is handed to every step.
void runJobFrame(const JobFrameSteps& steps, void* job);
