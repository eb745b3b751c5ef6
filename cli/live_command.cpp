#include "cli/live_command.h"

#include "cli/interrupts.h"
#include "cli/json_output.h"
#include "cli/logger_session.h"
#include "logger/logger_port.h"
#include "nmea/live_date_fix.h"
#include "nmea/live_sentence_loop.h"
#include "nmea/nmea_log.h"
#include "platform/c_format.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// A logger sends every second; this many empty reads in a row (each one read
// time-out long) mean the device fell silent or went away.
constexpr int SILENT_LINES_LIMIT = 10;

bool has(const FixRecord& record, int flag)
{
    return (record.seenFlags & flag) != 0;
}

// "3D", "2D", "none", "fix" when valid but of unknown kind, or null.
const char* fixKind(const FixRecord& record)
{
    if (record.fix3d == 1)
        return "3D";
    if (record.fixValid == 1)
        return record.fix3d == 0 ? "2D" : "fix";
    if (record.fixValid == 0)
        return "none";
    return nullptr;
}

// A DOP is kept as a float; as a double it would print as 2.0999999046325684.
double dopValue(float dop)
{
    return std::round(static_cast<double>(dop) * 100.0) / 100.0;
}

} // namespace

namespace {

// What the live loop has seen so far.
struct LiveRun {
    long lines = 0;
    int silentLines = 0;
    bool outputFailed = false;
    bool logFailed = false;  // the NMEA log could not be written whole
};

// The NMEA log when asked for; EXIT_DONE when there is none to make or it is open.
ExitCode openLiveLog(const LiveOptions& options, SerialPort& port, NmeaLog* log)
{
    if (!options.log)
        return EXIT_DONE;
    openNmeaLog(log, options.folder);
    if (nmeaLogOpen(log))
        return EXIT_DONE;
    closePort(port);
    std::fprintf(stderr, "hovi: cannot create the NMEA log in %s; check that it is writable, or choose "
                         "another folder= in hovi.conf\n",
        options.folder.empty() ? "this folder" : options.folder.c_str());
    return EXIT_FILE;
}

// Shows one cycle's fix, its dates corrected for the week rollover.
void showLiveFix(const LiveOptions& options, LiveDateFix* dateFix, const FixRecord& fix, LiveRun* run)
{
    bool wasSettled = dateFix->settled;
    FixRecord shown = correctedFix(dateFix, fix, static_cast<std::int64_t>(std::time(nullptr)));
    if (!wasSettled && dateFix->settled && dateFix->weeks != 0)
        std::fprintf(stderr, "hovi: the logger's dates are %d weeks early (GPS week rollover); shown corrected\n",
            dateFix->weeks);
    if (options.json) {
        nlohmann::ordered_json out = liveFixJson(shown);
        out["week_fix"] = {
            { "mode", weekFixModeText(options.weekFix) },
            { "device_rolled", dateFix->policy.deviceClock && deviceClockRolled(dateFix->policy) },
            { "weeks", dateFix->weeks },
        };
        run->outputFailed = !printJsonLine(out);
    } else {
        run->outputFailed = std::printf("%s\n", liveFixText(shown).c_str()) < 0 || std::fflush(stdout) != 0;
    }
    ++run->lines;
}

// The text log failed: said once, at once.
void tellLogFailed(LiveRun* run, const std::string& folder, const char* what)
{
    if (run->logFailed)
        return;
    run->logFailed = true;
    std::fprintf(stderr, "hovi: the NMEA log in %s is cut short: %s; check that the folder has room and is writable\n",
        folder.empty() ? "the folder hovi runs in" : folder.c_str(), what);
}

ExitCode liveRunEnd(const LiveRun& run)
{
    if (run.outputFailed || run.logFailed)
        return EXIT_FILE;
    if (run.silentLines >= SILENT_LINES_LIMIT) {
        std::fprintf(stderr, "hovi: the logger fell silent; check the cable or the Bluetooth link\n");
        return EXIT_LOGGER_FAILED;
    }
    return EXIT_DONE;
}

} // namespace

std::string liveFixText(const FixRecord& r)
{
    const char* kind = fixKind(r);
    std::string text = has(r, FIX_DATE) ? formatC("%04d-%02d-%02d", r.year, r.month, r.day) : "----------";
    text += has(r, FIX_TIME) ? formatC(" %02d:%02d:%02d", r.hour, r.minute, r.second) : " --:--:--";
    text += formatC("  %-4s", kind ? kind : "--");
    text += has(r, FIX_LATITUDE) ? formatC("  %c %.6f", r.latitude < 0 ? 'S' : 'N', r.latitude < 0 ? -r.latitude : r.latitude)
                                 : "  --";
    text += has(r, FIX_LONGITUDE)
        ? formatC("  %c %.6f", r.longitude < 0 ? 'W' : 'E', r.longitude < 0 ? -r.longitude : r.longitude)
        : "  --";
    text += has(r, FIX_ALTITUDE) ? formatC("  %.1f m", r.altitude) : "  -- m";
    text += has(r, FIX_SPEED) ? formatC("  %.2f m/s", r.speed) : "  -- m/s";
    text += has(r, FIX_COURSE) ? formatC("  course %.1f", r.course) : "  course --";
    text += has(r, FIX_SATELLITES) ? formatC("  %d sats", r.satellites) : "  -- sats";
    text += has(r, FIX_PDOP) ? formatC("  PDOP %.1f", static_cast<double>(r.pdop)) : "  PDOP --";
    text += has(r, FIX_HDOP) ? formatC(" HDOP %.1f", static_cast<double>(r.hdop)) : " HDOP --";
    text += has(r, FIX_VDOP) ? formatC(" VDOP %.1f", static_cast<double>(r.vdop)) : " VDOP --";
    return text;
}

nlohmann::ordered_json liveFixJson(const FixRecord& r)
{
    using json = nlohmann::ordered_json;
    auto value = [&](int flag, double v) { return has(r, flag) ? json(v) : json(nullptr); };
    const char* kind = fixKind(r);
    return {
        { "date", has(r, FIX_DATE) ? json(formatC("%04d-%02d-%02d", r.year, r.month, r.day)) : json(nullptr) },
        { "time", has(r, FIX_TIME) ? json(formatC("%02d:%02d:%02d", r.hour, r.minute, r.second)) : json(nullptr) },
        { "fix", kind ? json(kind) : json(nullptr) },
        { "lat", value(FIX_LATITUDE, r.latitude) },
        { "lon", value(FIX_LONGITUDE, r.longitude) },
        { "alt", value(FIX_ALTITUDE, r.altitude) },
        { "speed", value(FIX_SPEED, r.speed) },
        { "course", value(FIX_COURSE, r.course) },
        { "sats", has(r, FIX_SATELLITES) ? json(r.satellites) : json(nullptr) },
        { "pdop", value(FIX_PDOP, dopValue(r.pdop)) },
        { "hdop", value(FIX_HDOP, dopValue(r.hdop)) },
        { "vdop", value(FIX_VDOP, dopValue(r.vdop)) },
    };
}

ExitCode runLiveCommand(const std::string& device, const LiveOptions& options)
{
    catchInterrupts();

    SerialPort port;
    ExitCode opened = openLoggerSession(device, LIVE_READ_TIMEOUT_MS, &port);
    if (opened != EXIT_DONE)
        return opened;
    NmeaLog log;
    ExitCode logged = openLiveLog(options, port, &log);
    if (logged != EXIT_DONE)
        return logged;

    FixRecord record;
    initFixRecord(&record);
    LiveDateFix dateFix = makeLiveDateFix(options.weekFix);
    LiveRun run;
    auto keepRunning = [&] {
        return !interrupted() && !run.outputFailed && run.silentLines < SILENT_LINES_LIMIT
            && (options.count <= 0 || run.lines < options.count);
    };
    liveSentenceLoop(port, &record, keepRunning, [&](const char* line, SentenceResult kind, const FixRecord& fix) {
        run.silentLines = line[0] == '\0' ? run.silentLines + 1 : 0;
        // The live view goes on; the failure is told now and ends the run with its code.
        if (!writeNmeaLogLine(&log, line))
            tellLogFailed(&run, options.folder, "a write into it failed");
        // A cycle ends with the RMC; the next cycle's GGA and GSA then refine it.
        if (kind == SENTENCE_RMC)
            showLiveFix(options, &dateFix, fix, &run);
    });
    closePort(port);
    if (!closeNmeaLog(&log))
        tellLogFailed(&run, options.folder, "writing it out or closing it failed");
    return liveRunEnd(run);
}
