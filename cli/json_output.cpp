/*
 * Prints JSON values as single lines on standard output and rounds figures meant for them.
 */
#include "cli/json_output.h"

#include <cmath>
#include <cstdio>

bool printJsonLine(const nlohmann::ordered_json& value)
{
    std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    // Flushed line by line, so that a program reading a pipe gets each object at once.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

double jsonRounded(double value, int decimals)
{
    double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}
