#include "app/jobs/live_gps_job.h"

#include "app/jobs/dialog_settings.h"
#include "app/jobs/job_frame.h"
#include "app/jobs/job_state.h"
#include "app/jobs/job_stop.h"
#include "logger/logger_port.h"
#include "nmea/fix_display.h"
#include "nmea/live_date_fix.h"
#include "nmea/live_sentence_loop.h"
#include "nmea/nmea_log.h"
#include "platform/wide_text.h"
#include "resources/resource_ids.h"

#include <ctime>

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

// "GPS Stop", or the end of the process: every line read so far is logged.
bool liveViewRunning()
{
    return g_jobState.load() == JOB_LIVE_GPS && !jobStopRequested();
}

// What one run of the live view owns.
struct LiveJob {
    FixRecord record;
    LiveDateFix dateFix;
};

void runLineCycles(SerialPort port, LiveJob* live)
{
    liveSentenceLoop(port, &live->record, liveViewRunning, [live](const char* line, int kind, const FixRecord& record) {
        showLiveSentence(line, kind, correctedFix(&live->dateFix, record, static_cast<std::int64_t>(std::time(nullptr))));
    });
}

} // namespace

void showLiveSentence(const char* line, int, const FixRecord& record)
{
    // A failed log write closes the log; the one error line shows instead of the sentence.
    if (writeNmeaLogLine(line))
        showText(IDC_STATUS, widen(line));
    else
        showText(IDC_STATUS, NMEA_LOG_WRITE_FAILED_TEXT);
    for (const DisplayField& field : DISPLAY_FIELDS)
        if (record.sentenceFlags & field.flag)
            showText(field.controlId, fixDisplayText(field.controlId, record));
}

void liveGpsJob()
{
    LiveJob job { {}, makeLiveDateFix(dialogWeekFix()) };  // the record initialised by the frame once the port is open
    JobFrameSteps steps;
    steps.readTimeoutMs = LIVE_READ_TIMEOUT_MS;
    steps.checkNmea = false;
    steps.endsIdle = false;
    steps.beforeOpenText = [&job] { initFixRecord(&job.record); };
    steps.work = [&job](SerialPort port) {
        runLineCycles(port, &job);
        return LOG_OK;  // the view shows no result
    };
    runJobFrame(steps);
}
