#pragma once
// The JSON a download reports (hovi download --json, a sync's download
// event), read as the tests compare it.

#include "tests/cli/command_run.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The run's output as JSON; a discarded value when it is not JSON.
nlohmann::json reportOf(const CommandRun& run);

// The words of the report's file_states object, in file order; none without it.
std::vector<std::string> fileStates(const nlohmann::json& report);
