#pragma once
// The local calendar time, as the text log's name and header need it.

struct LocalTime {
    int year;
    int month;  // 1..12
    int day;
    int hour;
    int minute;
    int second;
};

LocalTime getLocalTime();
