#include "discovery/port_probe.h"

#include "nmea/sentence_framing.h"
#include "platform/monotonic_clock.h"
#include "serial/port_in_use.h"
#include "serial/port_lines.h"
#include "serial/serial_port.h"

#include <cerrno>

namespace {

// The line speed of the loggers hovi looks for.
constexpr int PROBE_BAUD_RATE = 57600;
// Each read waits at most this long, so the deadline is checked often.
constexpr int READ_SLICE_MS = 50;

ProbeState stateOfOpenError(int error)
{
    switch (error) {
    case EBUSY: return PROBE_BUSY;
    case EACCES:
    case EPERM: return PROBE_NO_ACCESS;
    case ENOENT:
    case ENXIO:
    case ENODEV: return PROBE_NOT_FOUND;
    default: return PROBE_FAILED;
    }
}

} // namespace

PortProbe probePort(const std::string& path, int listenMs, const SentenceTest& looksLikeNmea)
{
    PortProbe result;
    const int64_t deadline = deadlineAfterMs(listenMs);
    // Held by another program: left as it is, not even configured.
    if (portUse(path) == PORT_HELD)
        return PortProbe { PROBE_BUSY, EBUSY };
    // A terminal only: a link to "bt:ADDRESS" leads to no file, so a probe
    // never connects over Bluetooth.
    SerialPort port = openTerminalPort(path, PROBE_BAUD_RATE, READ_SLICE_MS);
    if (!port.isOpen()) {
        result.error = errno;
        result.state = stateOfOpenError(result.error);
        return result;
    }

    bool bytesCame = false;
    LineRule rule;
    rule.start = '$';
    // One over the longest sentence: a longer line ends Full and is no sentence.
    rule.maxLength = NMEA_MAX_SENTENCE + 1;
    rule.ending = LineEnding::CrOrLf;
    rule.startDeadlineNs = deadline;
    rule.keepWaiting = [&] {
        bytesCame = true;
        return !deadlinePassed(deadline);
    };
    result.state = PROBE_SILENT;
    std::string line;
    while (!deadlinePassed(deadline) && !portLineLost(port)) {
        const LineEnd end = readPortLine(port, rule, &line);
        if ((end == LineEnd::Cr || end == LineEnd::Lf) && looksLikeNmea(line)) {
            result.state = PROBE_NMEA;
            break;
        }
    }
    if (result.state == PROBE_SILENT && bytesCame)
        result.state = PROBE_NO_NMEA;
    closePort(port);
    return result;
}

const char* probeStateName(ProbeState state)
{
    switch (state) {
    case PROBE_NMEA: return "NMEA";
    case PROBE_SILENT: return "silent";
    case PROBE_NO_NMEA: return "no NMEA";
    case PROBE_BUSY: return "busy";
    case PROBE_NO_ACCESS: return "no access";
    case PROBE_NOT_FOUND: return "not found";
    case PROBE_FAILED: return "failed";
    }
    return "failed";
}
