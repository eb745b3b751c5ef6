#pragma once
// The retry of one log block within the download's error budget.

#include "logger/command_channel.h"
#include "logger/download_block.h"

#include <functional>

// Failed block attempts: used so far, and allowed in all for one download.
struct ErrorBudget {
    int used;
    int allowed;

    bool operator==(const ErrorBudget&) const = default;
};

// Told of each failed attempt, with the budget after it.
using FailedAttemptFn = std::function<void(LogResult outcome, const ErrorBudget& budget)>;

// Fetches the block at address as fetchLogBlock does, again and again until an
// attempt succeeds or the budget is used up; each failed attempt uses one.
// Returns LOG_OK, LOG_LINE_LOST as soon as an attempt found the line gone, or
// the last failed attempt's result (LOG_FAILED when the budget was used up
// before any attempt). keepGoing, when given, is asked
// after each failed attempt: false ends the retries, so that a stopped
// download asks for no further block.
LogResult fetchBlockWithRetry(SerialPort& port, int address, int size, unsigned char* block, int* received,
    BlockLineState* line, ErrorBudget* budget, const FailedAttemptFn& onFailedAttempt,
    const std::function<bool()>& keepGoing = {});
