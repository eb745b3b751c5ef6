#pragma once
// UTC calendar arithmetic for the simulated receiver's clock, without the C
// library's time zone machinery.

struct SimDateTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// Days since 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(int year, int month, int day);
// The UTC date and time of whole seconds since 1970-01-01 00:00:00.
SimDateTime dateTimeOf(long long unixSeconds);
