/*
 * Polls for a state and reads a transcript that may still be growing. Each query reopens and
 * rereads the whole file, so it can serve as a condition for waitUntil.
 */
#include "tests/support/wait_until.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

// Short enough to add little to a test, long enough not to busy the machine.
const std::chrono::milliseconds CHECK_EVERY { 5 };

} // namespace

bool waitUntil(const std::function<bool()>& condition, int boundMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        // Checked before the deadline, so the condition runs at least once, even with boundMs 0,
        // and once more after the last sleep.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(CHECK_EVERY);
    }
}

std::vector<std::string> transcriptLines(const std::string& path)
{
    std::vector<std::string> lines;
    // A file that can't be opened gives no lines, just like an empty one.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool transcriptHas(const std::string& path, const std::string& line)
{
    std::vector<std::string> lines = transcriptLines(path);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<int> transcriptBlockRequests(const std::string& path)
{
    const std::string request = "@AL,05,03,";
    std::vector<int> addresses;
    // "@AL,05,03,4096" gives 4096; stoi throws if no number follows the prefix.
    for (const std::string& line : transcriptLines(path))
        if (line.rfind(request, 0) == 0)
            addresses.push_back(std::stoi(line.substr(request.size())));
    return addresses;
}
