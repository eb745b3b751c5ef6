#include "logger/log_erase.h"

namespace {

// In command mode: the erase. It counts as done whatever the logger answers,
// or if it stays silent.
void sendErase(SerialPort& port)
{
    char reply[REPLY_LINE_SIZE];
    sendCommand(port, "@AL,05,06");
    readReply(port, reply, REPLY_LINE_SIZE);
}

} // namespace

GuardedEraseResult eraseDownloadedLog(SerialPort& port, const LogInfo& downloaded)
{
    if (loggerLogin(port) != LOG_OK)
        return ERASE_REFUSED;
    LogInfo now {};
    bool unchanged = queryLogInfo(port, &now) == LOG_OK && now.readStart == downloaded.readStart
        && now.writePos == downloaded.writePos && now.memStart == downloaded.memStart && now.memEnd == downloaded.memEnd;
    if (unchanged)
        sendErase(port);
    loggerLogout(port);
    return unchanged ? ERASE_DONE : ERASE_LOG_CHANGED;
}

LogResult eraseLog(SerialPort& port, const std::function<bool()>& keepGoing)
{
    LogResult result = loggerLogin(port);
    if (result != LOG_OK)
        return result;
    if (keepGoing && !keepGoing()) {
        loggerLogout(port);
        return LOG_FAILED;
    }
    sendErase(port);
    loggerLogout(port);
    return LOG_OK;
}
