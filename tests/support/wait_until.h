#pragma once
// Waiting for another thread or process to reach a state the test can see.

#include <functional>
#include <string>
#include <vector>

// Checks condition every few milliseconds until it holds (true) or boundMs pass (false).
bool waitUntil(const std::function<bool()>& condition, int boundMs);

// The lines of a file the simulator appends to (its --transcript), without their line ends.
std::vector<std::string> transcriptLines(const std::string& path);
// Whether the transcript at path holds the line.
bool transcriptHas(const std::string& path, const std::string& line);
// The addresses of the log blocks asked for in the transcript at path, in order.
std::vector<int> transcriptBlockRequests(const std::string& path);
