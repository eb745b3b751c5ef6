#include "app/jobs/job_frame.h"

#include "app/jobs/device_choice.h"
#include "app/jobs/job_state.h"
#include "app/resources/resource_ids.h"

#include <cerrno>

std::atomic<int> g_timeoutDivisor { 1 };

void runJobFrame(const JobFrameSteps& steps)
{
    if (steps.resetTexts)
        steps.resetTexts();
    showText(IDC_PORT_STATE, u"Open COM ...");
    int divisor = g_timeoutDivisor.load();
    int timeoutMs = steps.readTimeoutMs / (divisor > 0 ? divisor : 1);
    reachComPort(g_comPort.load());
    PortOpenFailure failure;
    SerialPort port = openLoggerPort(g_comPort.load(), timeoutMs, &failure);
    if (!port.isOpen()) {
        showText(IDC_STATUS, comOpenFailedText(g_comPort.load(), failure));
        if (steps.onOpenFailed)
            steps.onOpenFailed();
        showMessage(u"COM Open Failed!");
    } else {
        if (steps.beforeOpenText)
            steps.beforeOpenText();
        showText(IDC_PORT_STATE, u"COM Open !");
        if (steps.afterOpenText)
            steps.afterOpenText();
        JobResult result;
        bool nmeaSeen = true;
        if (steps.checkNmea) {
            nmeaSeen = waitForNmea(port);
            if (!nmeaSeen)
                showMessage(u"No NMEA data received!");
        }
        if (nmeaSeen && steps.work)
            result = steps.work(port);
        closePort(port);
        if (steps.showResults)
            steps.showResults(result);
    }
    if (steps.endsIdle)
        g_jobState.store(JOB_IDLE);
    showText(IDC_PORT_STATE, u"Ready");
}
