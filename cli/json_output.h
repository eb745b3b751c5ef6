#pragma once
// JSON on standard output. Texts from the logger may hold any bytes: what is
// not UTF-8 is replaced, never a reason to fail.

#include <nlohmann/json.hpp>

// Prints value on one line; false when standard output failed.
bool printJsonLine(const nlohmann::ordered_json& value);
