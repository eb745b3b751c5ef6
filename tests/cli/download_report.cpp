/*
 * Parses a run's stdout without exceptions, so output that is not JSON gives an empty state list
 * instead of a throw.
 */
#include "tests/cli/download_report.h"

nlohmann::json reportOf(const CommandRun& run)
{
    return nlohmann::json::parse(run.out, nullptr, false);
}

std::vector<std::string> fileStates(const nlohmann::json& report)
{
    std::vector<std::string> words;
    if (report.contains("file_states"))
        for (const auto& entry : report["file_states"].items())
            words.push_back(entry.value());
    return words;
}
