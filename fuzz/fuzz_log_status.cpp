// The status query and the erase against a logger whose every byte comes
// from the fuzz input, one answer per command over a real port
// (fuzz_line.h): neither may succeed unless the line confirmed the login.

#include "fuzz/fuzz_line.h"
#include "logger/command_channel.h"
#include "logger/log_erase.h"
#include "logger/log_status.h"
#include "logger/logger_port.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line = fuzzLineBytes(data, size, FuzzTurns::PER_COMMAND);
    const bool loginConfirmed = line.find("@AL,LoginOK") != std::string::npos;
    int result;
    {
        FuzzLine logger(data, size, FuzzTurns::PER_COMMAND, LOGGER_READ_TIMEOUT_MS);
        LogInfo info {};
        char versions[VERSION_TEXT_SIZE];
        std::memset(versions, 0, sizeof versions);
        result = queryLogStatus(logger.port(), &info, versions);
    }
    // Success needs the login and all three version replies on the line.
    if (result == LOG_OK && (!loginConfirmed || line.find("@AL,8,3,") == std::string::npos))
        std::abort();

    // One confirmation try: an erase counts as done only after a second login
    // and pointers that show an empty memory.
    FuzzLine logger(data, size, FuzzTurns::PER_COMMAND, LOGGER_READ_TIMEOUT_MS);
    EraseChecks once;
    once.confirmMs = 0;
    EraseReport erased = eraseLog(logger.port(), once);
    if (erased.outcome == EraseOutcome::CONFIRMED
        && (!loginConfirmed || line.find("@AL,05,01,") == std::string::npos || erased.pointsAfter != 0))
        std::abort();
    return 0;
}
