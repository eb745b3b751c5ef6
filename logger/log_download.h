#pragma once
// The block-wise download of the log memory into GPX files.

#include "logger/log_status.h"
#include "serial/serial_port.h"

constexpr int LOG_BLOCK_SIZE = 4096;
constexpr int ERROR_BUDGET_DIVISOR = 40960;

// Progress report: (code, a, b, c); code is a LogResult.
using ProgressFn = void (*)(int code, int a, int b, int c);

// Shows a progress report in IDC_STATUS.
void showDownloadProgress(int code, int a, int b, int c);

// Logs in, reads the pointers into info, fetches and checks every block,
// writes the GPX files (one per track when filePerTrack is 1), logs out.
int downloadLog(SerialPort port, LogInfo* info, int filePerTrack, ProgressFn progress);

// The job of "Get Log", inside the common job frame.
void logDownloadJob();
