// readReply and the three reply parsers over whatever the line brings, then
// a login on the same bytes, which may succeed only on "@AL,LoginOK". The
// bytes wait on a real port's line, which hangs up after them.

#include "fuzz/fuzz_line.h"
#include "logger/command_channel.h"
#include "logger/logger_port.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kPrefixes[] = { "@AL", "@AL,CS", "@AL,05,01", "@AL,05,03", "@AL,05,10", "@AL,8,1", "" };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        FuzzLine logger(data, size, FuzzTurns::WHOLE, LOGGER_READ_TIMEOUT_MS);
        // Each read takes at least one byte until the line is found lost.
        for (std::size_t reads = 0; reads <= size + 1; ++reads) {
            char reply[REPLY_LINE_SIZE];
            std::memset(reply, 'x', sizeof reply);
            int stored = readReply(logger.port(), reply, REPLY_LINE_SIZE);
            // A zero byte from the line is stored like any other, so the text may end early.
            if (stored < 0 || stored > REPLY_LINE_SIZE - 2 || reply[stored] != '\0')
                std::abort();
            for (const char* prefix : kPrefixes) {
                replyInt(reply, prefix);
                replyHex(reply, prefix);
                replyText(reply, prefix);
            }
            if (stored == 0 && portLineLost(logger.port()))
                break;
        }
        if (!portLineLost(logger.port()))
            std::abort();  // the line hung up after its last byte
    }

    FuzzLine logger(data, size, FuzzTurns::WHOLE, LOGGER_READ_TIMEOUT_MS);
    LogResult result = loggerLogin(logger.port());
    const std::string line(reinterpret_cast<const char*>(data), size);
    if (result == LOG_OK && line.find("@AL,LoginOK") == std::string::npos)
        std::abort();
    return 0;
}
