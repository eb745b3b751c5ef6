/*
 * Opens a serial device, listens for a limited time and reports what it heard as one state. The
 * state goes from silent to no NMEA on the first byte, and to NMEA on the first sentence that
 * passes the strict check. A failed open is sorted by its errno instead.
 */
#include "nmea/port_probe.h"

#include "nmea/sentence_framing.h"
#include "platform/monotonic_clock.h"
#include "serial/port_open.h"
#include "serial/serial_port.h"

#include <cerrno>

namespace {

// The line speed of the loggers hovi looks for.
constexpr int PROBE_BAUD_RATE = 57600;
// Each read waits at most this long, so the deadline is checked often.
constexpr int READ_SLICE_MS = 50;
// NMEA 0183 caps a sentence at 82 characters; longer lines are noise.
constexpr std::size_t MAX_SENTENCE = 82;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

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

bool isCheckedSentence(const std::string& line)
{
    // "$" + an address of at least five characters ("GPRMC"), then "*hh".
    if (line.size() < 9 || line.size() > MAX_SENTENCE || line[0] != '$')
        return false;
    if (!(line[1] >= 'A' && line[1] <= 'Z'))
        return false;
    std::size_t star = line.find('*');
    // The star must stand exactly three characters before the end, so a trailing CR or more text
    // fails. The shortest line that can pass has nine characters: six for "$GPRMC" and three for
    // the checksum.
    if (star == std::string::npos || star < 6 || star + 3 != line.size())
        return false;
    for (std::size_t i = 1; i < star; ++i)
        if (line[i] < 0x20 || line[i] > 0x7E)
            return false;
    if (!isHexDigit(line[star + 1]) || !isHexDigit(line[star + 2]))
        return false;
    // checksumOk accepts a sentence that has no complete checksum, so the star and both digits had
    // to be demanded above.
    return checksumOk(line.c_str());
}

PortProbe probePort(const std::string& path, int listenMs)
{
    PortProbe result;
    // Taken before the open, so a slow open uses up listening time.
    const int64_t deadline = deadlineAfterMs(listenMs);
    SerialPort port = openPortAtPath(path, PROBE_BAUD_RATE, READ_SLICE_MS);
    if (!port.isOpen()) {
        // errno is read first, before another call can change it.
        result.error = errno;
        result.state = stateOfOpenError(result.error);
        return result;
    }

    result.state = PROBE_SILENT;
    SentenceAssembler line { MAX_SENTENCE, {}, false };
    while (!deadlinePassed(deadline) && !portLineLost(port)) {
        unsigned char byte = 0;
        // A read without a byte leads back to the deadline and line tests rather than ending the
        // probe.
        if (readBytes(port, &byte, 1) != 1)
            continue;
        if (result.state == PROBE_SILENT)
            result.state = PROBE_NO_NMEA;
        if (takeSentenceByte(&line, byte) && isCheckedSentence(line.sentence)) {
            result.state = PROBE_NMEA;
            break;
        }
    }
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
