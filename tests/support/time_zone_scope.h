#pragma once
// Sets TZ for a scope, so that local times of a given zone (or any use of
// local time where none belongs) show in a test.

#include <string>

// The earlier TZ, or none, comes back when the object goes.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone);
    ~TimeZoneScope();
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    bool had_ = false;
    std::string old_;
};
