#include "nmea/nmea_log.h"

#include "output/output_file.h"
#include "platform/build_info.h"
#include "platform/c_format.h"
#include "platform/durable_file.h"
#include "platform/local_time.h"

NmeaLog::~NmeaLog()
{
    if (file)
        std::fclose(file);
}

bool openNmeaLog(NmeaLog* log, const std::string& folder)
{
    LocalTime now = getLocalTime();
    char name[64];
    snprintfC(name, sizeof name, "%04d%02d%02d_%02d%02d%02d.txt", now.year, now.month, now.day, now.hour,
        now.minute, now.second);
    std::FILE* file = openOutputFile(folder, name);
    bool headed = true;
    if (file) {
        // The header goes out before the port is even tried, so a log
        // exists, headed, when the port then fails to open.
        fprintfC(file, "$TXT LOG from hovi compiled at %s %s\n$TXT LOG START %04d-%02d-%02d %02d:%02d:%02d\n",
            buildDate(), buildTime(), now.year, now.month, now.day, now.hour, now.minute, now.second);
        headed = std::fflush(file) == 0 && !std::ferror(file);
        if (!headed) {
            std::fclose(file);
            file = nullptr;
        }
    }
    std::FILE* previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(log->lock);
        previous = log->file;
        log->file = file;
    }
    // Not reached through the buttons (GPS Stop closes first), but a second
    // open must not leak the first file.
    if (previous)
        std::fclose(previous);
    return headed;
}

bool closeNmeaLog(NmeaLog* log)
{
    std::lock_guard<std::mutex> guard(log->lock);
    if (!log->file)
        return true;
    bool finished = finishStream(log->file);
    log->file = nullptr;
    return finished;
}

bool writeNmeaLogLine(NmeaLog* log, const char* line)
{
    std::lock_guard<std::mutex> guard(log->lock);
    if (!log->file)
        return true;
    std::fputs(line, log->file);
    std::fputc('\n', log->file);
    // Buffered: a full card shows here once a buffer's worth goes out.
    if (!std::ferror(log->file))
        return true;
    std::fclose(log->file);
    log->file = nullptr;
    return false;
}

bool nmeaLogOpen(NmeaLog* log)
{
    std::lock_guard<std::mutex> guard(log->lock);
    return log->file != nullptr;
}
