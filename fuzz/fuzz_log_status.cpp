// The status query and the erase against a logger whose every byte comes
// from the fuzz input.

#include "fuzz/fake_serial_port.h"
#include "logger/command_channel.h"
#include "logger/log_status.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SerialPort port = openPort(6, 57600, 3000);
    fakeLineReset(data, size);
    LogInfo info {};
    char versions[VERSION_TEXT_SIZE];
    std::memset(versions, 0, sizeof versions);
    int result = queryLogStatus(port, &info, versions);
    if (result != LOG_OK && result != LOG_FAILED)
        std::abort();
    if (std::strlen(versions) >= VERSION_TEXT_SIZE)
        std::abort();
    if (result == LOG_OK && info.pointCount != info.byteCount / 16)
        std::abort();

    fakeLineReset(data, size);
    result = eraseLog(port);
    if (result != LOG_OK && result != LOG_FAILED)
        std::abort();
    return 0;
}
