#pragma once
// The simulated receiver's GPS week window: from the window's end on, its
// dates (NMEA output and log records) come out 1024 weeks early, the time of
// day unchanged, as those of a real receiver past its window do.

struct SimOptions;

constexpr long long SIM_WINDOW_SECONDS = 1024LL * 7 * 86400;

// How far the receiver's date lags the true UTC time utcSeconds: the window
// length from the window's end on, else 0 (also when it has no end set).
long long receiverLagSeconds(const SimOptions& options, double utcSeconds);
