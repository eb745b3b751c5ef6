/*
 * Erases the logger's memory, by default after a question that names how many points would go.
 * Asking takes a login, a count and a logout of its own; eraseLog() then starts without that
 * session, just as it does with --yes. Success is claimed only when the erase is confirmed.
 */
#include "cli/erase_command.h"

#include "cli/interrupts.h"
#include "cli/logger_failures.h"
#include "cli/logger_session.h"
#include "logger/command_channel.h"
#include "logger/log_erase.h"
#include "logger/log_status.h"
#include "logger/logger_port.h"
#include "platform/c_format.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Reads the answer to the question; true only for y or yes.
bool userSaysYes(int points)
{
    std::fprintf(stderr, "Erase %s on the logger? [y/N] ",
        points == 1 ? "the 1 point" : ("all " + pluralCount(points, "point", "points")).c_str());
    std::fflush(stderr);
    char answer[16] = {};
    // End of input or a read error counts as no.
    if (!std::fgets(answer, sizeof answer, stdin))
        return false;
    // The newline is part of the comparison, so a "y" cut off by end of input is a no, and so is
    // "Yes".
    return std::strcmp(answer, "y\n") == 0 || std::strcmp(answer, "Y\n") == 0 || std::strcmp(answer, "yes\n") == 0;
}

} // namespace

ExitCode runEraseCommand(const std::string& device, bool yes)
{
    bool askUser = !yes;
    // Refuses before the port is opened, so a script without --yes fails at once.
    if (askUser && !isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "hovi: erase asks on a terminal; give --yes to erase without asking\n");
        return EXIT_USAGE;
    }
    SerialPort port;
    ExitCode opened = openLoggerSession(device, LOGGER_READ_TIMEOUT_MS, &port);
    if (opened != EXIT_DONE)
        return opened;
    if (askUser) {
        // The question names what is at stake, so the count comes first.
        LogInfo info {};
        if (LogResult login = loggerLogin(port); login != LOG_OK) {
            closePort(port);
            std::fprintf(stderr, "hovi: %s\n", loginFailureSentence(login, "nothing was erased").c_str());
            return EXIT_LOGGER_FAILED;
        }
        LogResult counted = queryLogInfo(port, &info);
        // Logs out even after a failed count, and before the question, so no session stays open
        // while the user thinks. A lost line has nobody left to log out from.
        if (counted != LOG_LINE_LOST)
            loggerLogout(port);
        if (counted != LOG_OK) {
            closePort(port);
            std::fprintf(stderr, "hovi: %s\n", pointerFailureSentence(counted, "nothing was erased").c_str());
            return EXIT_LOGGER_FAILED;
        }
        if (!userSaysYes(info.pointCount)) {
            closePort(port);
            std::printf("Nothing erased.\n");
            // Declining is a valid outcome, not a failure.
            return EXIT_DONE;
        }
    }
    // NMEA piled up while the user thought it over; the erase's replies come after it.
    discardInput(port);
    // Must come before eraseLog(), so that interrupted() can pick the exit code below.
    catchInterrupts();
    EraseReport erased = eraseLog(port, commandLineEraseChecks());
    closePort(port);
    if (erased.outcome != EraseOutcome::CONFIRMED) {
        std::fprintf(stderr, "hovi: %s\n", eraseFailureSentence(erased).c_str());
        return interrupted() ? interruptExitCode() : EXIT_LOGGER_FAILED;
    }
    std::printf("The logger's memory was erased: asked again, it holds no points.\n");
    return std::fflush(stdout) == 0 ? EXIT_DONE : EXIT_FILE;
}
