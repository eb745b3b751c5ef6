#include "nmea/nmea_log.h"

#include "output/output_file.h"
#include "platform/build_info.h"
#include "platform/c_format.h"
#include "platform/local_time.h"

NmeaLogSlot g_nmeaLog;

bool openNmeaLog(const std::string& folder)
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
        std::lock_guard<std::mutex> guard(g_nmeaLog.lock);
        previous = g_nmeaLog.file;
        g_nmeaLog.file = file;
    }
    // Not reached through the buttons (GPS Stop closes first), but a second
    // open must not leak the first file.
    if (previous)
        std::fclose(previous);
    return headed;
}

bool closeNmeaLog()
{
    std::lock_guard<std::mutex> guard(g_nmeaLog.lock);
    if (!g_nmeaLog.file)
        return true;
    bool finished = finishOutputFile(g_nmeaLog.file);
    g_nmeaLog.file = nullptr;
    return finished;
}

bool writeNmeaLogLine(const char* line)
{
    std::lock_guard<std::mutex> guard(g_nmeaLog.lock);
    if (!g_nmeaLog.file)
        return true;
    std::fputs(line, g_nmeaLog.file);
    std::fputc('\n', g_nmeaLog.file);
    // Buffered: a full card shows here once a buffer's worth goes out.
    if (!std::ferror(g_nmeaLog.file))
        return true;
    std::fclose(g_nmeaLog.file);
    g_nmeaLog.file = nullptr;
    return false;
}

bool nmeaLogOpen()
{
    std::lock_guard<std::mutex> guard(g_nmeaLog.lock);
    return g_nmeaLog.file != nullptr;
}
