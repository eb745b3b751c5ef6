#pragma once
// A UTC moment as text, the form of GPX files and of hovi's JSON:
// "2026-12-10T08:00:00Z".

#include <cstdint>
#include <string>

// The text of seconds since 1970.
std::string utcMomentText(std::int64_t seconds);

// The seconds since 1970 of text in exactly that form, a real date and time;
// false for anything else.
bool readUtcMoment(const std::string& text, std::int64_t* seconds);
