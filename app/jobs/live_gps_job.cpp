#include "app/jobs/live_gps_job.h"

#include "app/jobs/dialog_settings.h"
#include "app/jobs/job_frame.h"
#include "app/jobs/dialog_session.h"
#include "app/jobs/job_stop.h"
#include "app/resources/resource_ids.h"
#include "logger/logger_port.h"
#include "nmea/fix_display.h"
#include "nmea/live_date_fix.h"
#include "nmea/live_sentence_loop.h"
#include "nmea/nmea_log.h"
#include "platform/wide_text.h"

#include <ctime>

namespace {

// The display controls in the order they are redrawn, with the flag bit that
// the sentence must have delivered for each and the text it shows.
struct DisplayField {
    int flag;
    int controlId;
    std::u16string FixDisplayTexts::*text;
};

constexpr DisplayField DISPLAY_FIELDS[] = {
    { FIX_LATITUDE, IDC_LATITUDE, &FixDisplayTexts::latitude },
    { FIX_LONGITUDE, IDC_LONGITUDE, &FixDisplayTexts::longitude },
    { FIX_ALTITUDE, IDC_ALTITUDE, &FixDisplayTexts::altitude },
    { FIX_DATE, IDC_DATE, &FixDisplayTexts::date },
    { FIX_TIME, IDC_TIME, &FixDisplayTexts::time },
    { FIX_KIND, IDC_FIX, &FixDisplayTexts::fix },
    { FIX_SPEED, IDC_SPEED, &FixDisplayTexts::speed },
    { FIX_COURSE, IDC_COURSE, &FixDisplayTexts::course },
    { FIX_PDOP, IDC_PDOP, &FixDisplayTexts::pdop },
    { FIX_HDOP, IDC_HDOP, &FixDisplayTexts::hdop },
    { FIX_VDOP, IDC_VDOP, &FixDisplayTexts::vdop },
    { FIX_SATELLITES, IDC_SATS, &FixDisplayTexts::satellites },
};

// "GPS Stop", or the end of the process: every line read so far is logged.
bool liveViewRunning(const DialogSession& session)
{
    return session.jobState.load() == JOB_LIVE_GPS && !jobStopRequested(session);
}

// What one run of the live view owns.
struct LiveJob {
    FixRecord record;
    LiveDateFix dateFix;
};

void runLineCycles(DialogSession& session, SerialPort& port, LiveJob* live)
{
    auto running = [&session] { return liveViewRunning(session); };
    liveSentenceLoop(port, &live->record, running,
        [&session, live](const char* line, SentenceResult kind, const FixRecord& record, const FixValues&) {
            showLiveSentence(session, line, kind,
                correctedFix(&live->dateFix, record, static_cast<std::int64_t>(std::time(nullptr))));
        });
}

} // namespace

void showLiveSentence(DialogSession& session, const char* line, SentenceResult, const FixRecord& record)
{
    // A failed log write closes the log; the one error line shows instead of the sentence.
    if (writeNmeaLogLine(&session.nmeaLog, line))
        showText(session, IDC_STATUS, widen(line));
    else
        showText(session, IDC_STATUS, NMEA_LOG_WRITE_FAILED_TEXT);
    FixDisplayTexts texts = fixDisplayTexts(record);
    for (const DisplayField& field : DISPLAY_FIELDS)
        if (record.sentenceFlags & field.flag)
            showText(session, field.controlId, texts.*field.text);
}

void liveGpsJob(DialogSession& session)
{
    LiveJob job { {}, makeLiveDateFix(dialogWeekFix()) };  // the record initialised by the frame once the port is open
    JobFrameSteps steps;
    steps.readTimeoutMs = LIVE_READ_TIMEOUT_MS;
    steps.checkNmea = false;
    steps.endsIdle = false;
    steps.beforeOpenText = [&job] { initFixRecord(&job.record); };
    steps.work = [&session, &job](SerialPort& port) {
        runLineCycles(session, port, &job);
        return LOG_OK;  // the view shows no result
    };
    runJobFrame(session, steps);
}
