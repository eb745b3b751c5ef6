/*
 * Picks between two fixed lags by comparing the given time with the configured rollover.
 */
#include "tools/logger-sim/sim_week_window.h"

#include "tools/logger-sim/sim_options.h"

long long receiverLagSeconds(const SimOptions& options, double utcSeconds)
{
    return options.rolloverGiven && utcSeconds >= static_cast<double>(options.rolloverUtc) ? SIM_WINDOW_SECONDS : 0;
}
