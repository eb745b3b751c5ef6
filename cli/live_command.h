#pragma once
// hovi live: one line per fix cycle of the logger's NMEA output.

#include "cli/exit_codes.h"
#include "nmea/fix_values.h"
#include "output/week_fix_mode.h"

#include <nlohmann/json.hpp>

#include <string>

struct LiveOptions {
    bool log = false;   // write the NMEA text log as the dialog's "Logfile" does
    long count = 0;     // stop after this many lines; 0: until Ctrl-C
    bool json = false;  // one JSON object per line
    WeekFixMode weekFix;  // auto unless told otherwise
    std::string folder;   // where the text log goes; "" the working folder
};

// A fix cycle's values as one line of text ("--" for a value no sentence
// delivered yet), and as a JSON object (such values as null). Both
// independent of the process locale.
std::string liveFixText(const FixValues& fix);
nlohmann::ordered_json liveFixJson(const FixValues& fix);

ExitCode runLiveCommand(const std::string& device, const LiveOptions& options);
