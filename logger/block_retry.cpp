/*
 * Repeats one block's fetch against a budget the caller owns, so failures spent on one block leave
 * fewer attempts for later ones.
 */
#include "logger/block_retry.h"

LogResult fetchBlockWithRetry(SerialPort& port, int address, int size, unsigned char* block, int* received,
    BlockLineState* line, ErrorBudget* budget, const FailedAttemptFn& onFailedAttempt,
    const std::function<bool()>& keepGoing)
{
    LogResult outcome = LOG_FAILED;
    while (budget->used < budget->allowed) {
        outcome = fetchLogBlock(port, address, size, block, received, line);
        if (outcome == LOG_OK)
            return LOG_OK;
        // Counted before the callback: with 2 of 3 used, it is told 3, and the loop then ends.
        ++budget->used;
        if (onFailedAttempt)
            onFailedAttempt(outcome, *budget);
        // Asking a line that is gone again only spends the budget's time.
        if (portLineLost(port))
            return LOG_LINE_LOST;
        if (keepGoing && !keepGoing())
            break;
    }
    return outcome;
}
