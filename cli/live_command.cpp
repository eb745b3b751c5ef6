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

// "3D", "2D", "none", "fix" when valid but of unknown kind, or null.
const char* fixKind(const FixValues& fix)
{
    if (fix.fix3d == true)
        return "3D";
    if (fix.fixValid == true)
        return fix.fix3d == false ? "2D" : "fix";
    if (fix.fixValid == false)
        return "none";
    return nullptr;
}

// A DOP is kept as a float; as a double it would print as 2.0999999046325684.
double dopValue(float dop)
{
    return jsonRounded(static_cast<double>(dop), 2);
}

std::string dateText(const FixDate& date)
{
    return formatC("%04d-%02d-%02d", date.year, date.month, date.day);
}

std::string timeText(const FixTime& time)
{
    return formatC("%02d:%02d:%02d", time.hour, time.minute, time.second);
}

// "N 48.938880" or "S ..."; "W ..." or "E ...".
std::string hemisphereText(double degrees, char positive, char negative)
{
    return formatC("%c %.6f", degrees < 0 ? negative : positive, degrees < 0 ? -degrees : degrees);
}

// format with the value, or missing when there is none.
template <typename T>
std::string shown(const std::optional<T>& value, const char* format, const char* missing)
{
    return value ? formatC(format, static_cast<double>(*value)) : missing;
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

// Shows one cycle's values, their date corrected for the week rollover that
// the record's last sentence settles.
void showLiveFix(const LiveOptions& options, LiveDateFix* dateFix, const FixRecord& record, const FixValues& fix,
    LiveRun* run)
{
    bool wasSettled = dateFix->settled;
    FixValues shown = correctedFixValues(dateFix, record, fix, static_cast<std::int64_t>(std::time(nullptr)));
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

std::string liveFixText(const FixValues& f)
{
    const char* kind = fixKind(f);
    std::string text = f.date ? dateText(*f.date) : "----------";
    text += f.time ? " " + timeText(*f.time) : " --:--:--";
    text += formatC("  %-4s", kind ? kind : "--");
    text += f.latitude ? "  " + hemisphereText(*f.latitude, 'N', 'S') : "  --";
    text += f.longitude ? "  " + hemisphereText(*f.longitude, 'E', 'W') : "  --";
    text += shown(f.altitude, "  %.1f m", "  -- m");
    text += shown(f.speed, "  %.2f m/s", "  -- m/s");
    text += shown(f.course, "  course %.1f", "  course --");
    text += f.satellites ? formatC("  %d sats", *f.satellites) : "  -- sats";
    text += shown(f.pdop, "  PDOP %.1f", "  PDOP --");
    text += shown(f.hdop, " HDOP %.1f", " HDOP --");
    text += shown(f.vdop, " VDOP %.1f", " VDOP --");
    return text;
}

nlohmann::ordered_json liveFixJson(const FixValues& f)
{
    using json = nlohmann::ordered_json;
    auto value = [](const auto& v) { return v ? json(*v) : json(nullptr); };
    // The places the text shows: positions to 1e-7 degree as the logger stores them.
    auto figure = [](const std::optional<double>& v, int decimals) {
        return v ? json(jsonRounded(*v, decimals)) : json(nullptr);
    };
    auto dop = [](const std::optional<float>& v) { return v ? json(dopValue(*v)) : json(nullptr); };
    const char* kind = fixKind(f);
    return {
        { "date", f.date ? json(dateText(*f.date)) : json(nullptr) },
        { "time", f.time ? json(timeText(*f.time)) : json(nullptr) },
        { "fix", kind ? json(kind) : json(nullptr) },
        { "lat", figure(f.latitude, 7) },
        { "lon", figure(f.longitude, 7) },
        { "alt", figure(f.altitude, 1) },
        { "speed", figure(f.speed, 2) },
        { "course", figure(f.course, 1) },
        { "sats", value(f.satellites) },
        { "pdop", dop(f.pdop) },
        { "hdop", dop(f.hdop) },
        { "vdop", dop(f.vdop) },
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
    FixValues latest;  // the last value each sentence delivered
    LiveDateFix dateFix = makeLiveDateFix(options.weekFix);
    LiveRun run;
    auto keepRunning = [&] {
        return !interrupted() && !run.outputFailed && run.silentLines < SILENT_LINES_LIMIT
            && (options.count <= 0 || run.lines < options.count);
    };
    liveSentenceLoop(port, &record, keepRunning, [&](const char* line, SentenceResult kind, const FixRecord& fix,
                                                     const FixValues& delivered) {
        run.silentLines = line[0] == '\0' ? run.silentLines + 1 : 0;
        // The live view goes on; the failure is told now and ends the run with its code.
        if (!writeNmeaLogLine(&log, line))
            tellLogFailed(&run, options.folder, "a write into it failed");
        takeFixValues(&latest, delivered);
        // A cycle ends with the RMC; the next cycle's GGA and GSA then refine it.
        if (kind == SENTENCE_RMC)
            showLiveFix(options, &dateFix, fix, latest, &run);
    });
    closePort(port);
    if (!closeNmeaLog(&log))
        tellLogFailed(&run, options.folder, "writing it out or closing it failed");
    return liveRunEnd(run);
}
