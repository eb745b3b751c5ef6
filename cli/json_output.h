#pragma once
// JSON on standard output. Texts from the logger may hold any bytes: what is
// not UTF-8 is replaced, never a reason to fail.

#include <nlohmann/json.hpp>

// Prints value on one line; false when standard output failed.
bool printJsonLine(const nlohmann::ordered_json& value);

// value rounded to decimals places as the nearest double to that decimal, so
// that it prints as written (1965.8, never 1965.8000000000002): a figure in
// JSON carries the places it means and no more.
double jsonRounded(double value, int decimals);
