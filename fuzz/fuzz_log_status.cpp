// The status query and the erase against a logger whose every byte comes
// from the fuzz input: neither may succeed unless the line confirmed the login.

#include "fuzz/fake_serial_port.h"
#include "logger/command_channel.h"
#include "logger/log_erase.h"
#include "logger/log_status.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    const bool loginConfirmed = line.find("@AL,LoginOK") != std::string::npos;
    SerialPort port = openPort(6, 57600, 3000);
    fakeLineReset(data, size);
    LogInfo info {};
    char versions[VERSION_TEXT_SIZE];
    std::memset(versions, 0, sizeof versions);
    int result = queryLogStatus(port, &info, versions);
    // Success needs the login and all three version replies on the line.
    if (result == LOG_OK && (!loginConfirmed || line.find("@AL,8,3,") == std::string::npos))
        std::abort();

    // One confirmation try: an erase counts as done only after a second login
    // and pointers that show an empty memory.
    fakeLineReset(data, size);
    EraseChecks once;
    once.confirmMs = 0;
    EraseReport erased = eraseLog(port, once);
    if (erased.outcome == EraseOutcome::CONFIRMED
        && (!loginConfirmed || line.find("@AL,05,01,") == std::string::npos || erased.pointsAfter != 0))
        std::abort();
    return 0;
}
