// The whole download against a logger whose every byte comes from the fuzz
// input, in both file modes; the files it writes are checked and removed.

#include "fuzz/fake_serial_port.h"
#include "fuzz/fuzz_support.h"
#include "logger/command_channel.h"
#include "logger/log_download.h"

#include <cstdint>
#include <cstdlib>

namespace {

int g_lastCode = 0;

void recordProgress(const DownloadProgress& progress) { g_lastCode = progress.code; }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    enterScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    SerialPort port = openPort(6, 57600, 3000);
    fakeLineReset(data + 1, size - 1);
    LogInfo info {};
    int result = downloadLog(port, &info, (data[0] & 1) ? GPX_FILE_PER_TRACK : GPX_ONE_FILE, recordProgress);
    if (result < LOG_OK || result > LOG_FILE_ERROR)
        std::abort();
    clearScratchFolder();
    return 0;
}
