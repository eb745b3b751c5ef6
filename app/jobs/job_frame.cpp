/*
 * Runs one job from the port's opening to its closing on the calling thread, calling the job's
 * steps in a fixed order. A port that does not open leads to onOpenFailed and skips the work and
 * showResults; both paths meet again at the idle state and the last text.
 */
#include "app/jobs/job_frame.h"

#include "app/jobs/device_choice.h"
#include "app/jobs/dialog_session.h"
#include "app/jobs/job_stop.h"
#include "app/jobs/open_failure_text.h"
#include "app/resources/resource_ids.h"

#include <cerrno>

void runJobFrame(DialogSession& session, const JobFrameSteps& steps)
{
    if (steps.resetTexts)
        steps.resetTexts();
    showText(session, IDC_PORT_STATE, u"Open COM ...");
    int divisor = session.timeoutDivisor;
    // A divisor of zero or less counts as 1; a divisor of 10 turns 3000 ms into 300 ms.
    int timeoutMs = steps.readTimeoutMs / (divisor > 0 ? divisor : 1);
    reachComPort(session, session.comPort.load());
    // "GPS Stop" or the end of the process while a Bluetooth connect waits ends the connect.
    const auto job = session.jobState.load();
    auto stillWanted = [&session, job] { return session.jobState.load() == job && !jobStopRequested(session); };
    PortOpenFailure failure;
    SerialPort port = openLoggerPort(session.comPort.load(), timeoutMs, &failure, stillWanted);
    if (!port.isOpen()) {
        showText(session, IDC_STATUS, comOpenFailedText(session.comPort.load(), failure));
        if (steps.onOpenFailed)
            steps.onOpenFailed();
        // A stop the user asked for needs no box.
        if (failure.bluetooth != BluezStatus::Stopped)
            showMessage(session, u"COM Open Failed!");
    } else {
        if (steps.beforeOpenText)
            steps.beforeOpenText();
        showText(session, IDC_PORT_STATE, u"COM Open !");
        if (steps.afterOpenText)
            steps.afterOpenText();
        // Stays empty when the NMEA check fails; showResults still runs then and must expect that.
        JobResult result;
        bool nmeaSeen = true;
        if (steps.checkNmea) {
            nmeaSeen = waitForNmea(port);
            if (!nmeaSeen)
                showMessage(session, u"No NMEA data received!");
        }
        if (nmeaSeen && steps.work)
            result = steps.work(port);
        // Closed before the results, so nothing showResults does can keep the port busy.
        closePort(port);
        if (steps.showResults)
            steps.showResults(result);
    }
    if (steps.endsIdle)
        session.jobState.store(JOB_IDLE);
    showText(session, IDC_PORT_STATE, u"Ready");
}
