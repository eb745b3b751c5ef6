#include "nmea/live_gps_job.h"

#include "app/job_frame.h"
#include "app/job_state.h"
#include "nmea/nmea_log.h"
#include "nmea/sentence_parsers.h"
#include "platform/wide_text.h"
#include "resources/resource_ids.h"

namespace {

// The display controls in the order they are redrawn, with the flag bit that
// the sentence must have delivered for each.
struct DisplayField {
    int flag;
    int controlId;
};

constexpr DisplayField DISPLAY_FIELDS[] = {
    { FIX_LATITUDE, IDC_LATITUDE },
    { FIX_LONGITUDE, IDC_LONGITUDE },
    { FIX_ALTITUDE, IDC_ALTITUDE },
    { FIX_DATE, IDC_DATE },
    { FIX_TIME, IDC_TIME },
    { FIX_KIND, IDC_FIX },
    { FIX_SPEED, IDC_SPEED },
    { FIX_COURSE, IDC_COURSE },
    { FIX_PDOP, IDC_PDOP },
    { FIX_HDOP, IDC_HDOP },
    { FIX_VDOP, IDC_VDOP },
    { FIX_SATELLITES, IDC_SATS },
};

void redrawFix(const FixRecord& record)
{
    for (const DisplayField& field : DISPLAY_FIELDS)
        if (record.sentenceFlags & field.flag)
            showText(field.controlId, fixDisplayText(field.controlId, record));
}

int runLineCycles(SerialPort port, void* job)
{
    FixRecord* record = static_cast<FixRecord*>(job);
    while (g_jobState.load() == JOB_LIVE_GPS)
        liveGpsCycle(port, record);
    return 0;
}

} // namespace

void readNmeaLine(SerialPort port, char* line)
{
    unsigned char byte = 0;
    line[0] = '\0';
    // A line that never brings a '$' but never falls silent either would keep
    // the view alive after "GPS Stop"; once stopped, give it one line's worth.
    int discardedAfterStop = 0;
    do {
        if (readBytes(port, &byte, 1) != 1)
            return;
        if (g_jobState.load() != JOB_LIVE_GPS && ++discardedAfterStop > NMEA_LINE_MAX)
            return;
    } while (byte != '$');
    int length = 0;
    line[length++] = '$';
    // The '\n' after '\r' is left for the next wait to discard.
    while (length < NMEA_LINE_MAX) {
        if (readBytes(port, &byte, 1) != 1 || byte == '\r')
            break;
        line[length++] = static_cast<char>(byte);
    }
    line[length] = '\0';
}

void liveGpsCycle(SerialPort port, FixRecord* record)
{
    char line[NMEA_LINE_MAX + 1];
    readNmeaLine(port, line);
    if (writeNmeaLogLine(line))
        showText(IDC_STATUS, widen(line));
    else
        showText(IDC_STATUS, NMEA_LOG_WRITE_FAILED_TEXT);
    parseSentence(line, record);
    redrawFix(*record);
}

void liveGpsJob()
{
    static const JobFrameSteps steps {
        LIVE_READ_TIMEOUT_MS,
        nullptr,
        nullptr,
        [](void* job) { initFixRecord(static_cast<FixRecord*>(job)); },
        nullptr,
        false,
        runLineCycles,
        nullptr,
        false,
    };
    FixRecord record {};  // initialised by the frame once the port is open
    runJobFrame(steps, &record);
}
