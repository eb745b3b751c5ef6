/*
 * Asks the logger for its memory pointers, then for its version texts, within one login on one
 * port. The port is closed before either answer is judged or printed, so these later exits need no
 * cleanup. Failures are told on stderr, which leaves stdout to the figures, as text or as one JSON
 * object.
 */
#include "cli/status_command.h"

#include "cli/json_output.h"
#include "cli/logger_failures.h"
#include "cli/logger_session.h"
#include "logger/command_channel.h"
#include "logger/log_status.h"
#include "logger/logger_port.h"

#include <cstdio>

ExitCode runStatusCommand(const std::string& device, bool json)
{
    SerialPort port;
    ExitCode opened = openLoggerSession(device, LOGGER_READ_TIMEOUT_MS, &port);
    if (opened != EXIT_DONE)
        return opened;
    if (LogResult login = loggerLogin(port); login != LOG_OK) {
        closePort(port);
        std::fprintf(stderr, "hovi: %s\n", loginFailureSentence(login).c_str());
        return EXIT_LOGGER_FAILED;
    }
    LogInfo info {};
    LoggerVersions versions {};
    LogResult pointers = queryLogInfo(port, &info);
    // Versions are asked for only once the pointers have arrived. The LOG_FAILED put in otherwise
    // is not reported, because the check of pointers below returns first.
    LogResult texts = pointers == LOG_OK ? queryVersionTexts(port, &versions) : LOG_FAILED;
    // No logout is sent over a line already lost; after other results, failed version texts
    // included, the logger is still logged out.
    if (pointers != LOG_LINE_LOST)
        loggerLogout(port);
    closePort(port);
    if (pointers != LOG_OK) {
        std::fprintf(stderr, "hovi: %s\n", pointerFailureSentence(pointers).c_str());
        return EXIT_LOGGER_FAILED;
    }
    if (texts != LOG_OK) {
        std::fprintf(stderr, "hovi: the logger gave unusable version answers; try again, or switch the logger off "
                             "and on\n");
        return EXIT_LOGGER_FAILED;
    }
    bool printed;
    if (json) {
        printed = printJsonLine({
            { "points", info.pointCount }, { "bytes", info.byteCount }, { "read_start", info.readStart },
            { "write_pos", info.writePos }, { "mem_start", info.memStart }, { "mem_end", info.memEnd },
            { "hardware", versions.hardware }, { "software", versions.software }, { "log", versions.log },
        });
    } else {
        // printf may only fill a buffer, so the flush is what lets a full disk turn into
        // EXIT_FILE.
        printed = std::printf("points:   %d\nbytes:    %d\nmemory:   read start %d, write position %d, ring %d to %d\n"
                              "hardware: %s\nsoftware: %s\nlog:      %s\n",
                      info.pointCount, info.byteCount, info.readStart, info.writePos, info.memStart, info.memEnd,
                      versions.hardware, versions.software, versions.log) > 0
            && std::fflush(stdout) == 0;
    }
    return printed ? EXIT_DONE : EXIT_FILE;
}
