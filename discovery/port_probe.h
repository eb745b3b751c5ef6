#pragma once
// Listening on a device to tell whether a GPS logger talks there. Nothing is
// sent: the device is opened as the jobs open it (57600 baud, exclusively)
// and only read. A device another program holds (portUse) is not opened
// beyond that check.

#include "nmea/sentence_framing.h"

#include <functional>
#include <string>

enum ProbeState {
    PROBE_NMEA,       // an NMEA sentence with a good checksum came
    PROBE_SILENT,     // opened, but nothing came
    PROBE_NO_NMEA,    // bytes came, but no NMEA sentence among them (another device, another baud rate)
    PROBE_BUSY,       // another program holds the device
    PROBE_NO_ACCESS,  // no permission to open it
    PROBE_NOT_FOUND,  // no such device (or a link to nothing, or to "bt:ADDRESS")
    PROBE_FAILED,     // any other failed open (not a terminal, settings refused, ...)
};

struct PortProbe {
    ProbeState state = PROBE_FAILED;
    int error = 0;    // the errno of a failed open, else 0

    bool operator==(const PortProbe&) const = default;
};

// How long a probe listens unless told otherwise: a logger sends a sentence
// at least every second.
constexpr int PROBE_LISTEN_MS = 3000;

// Whether a line read off the device ('$' to before its end) is what a
// logger sends.
using SentenceTest = std::function<bool(const std::string& line)>;

// Opens the terminal at path and listens for up to listenMs; it stops at the
// first line that looksLikeNmea. A line that babbles without end cannot hold
// it much longer: every read waits at most a short slice, and a line is cut
// off after the longest sentence. Never a Bluetooth connection: a link to
// "bt:ADDRESS" is PROBE_NOT_FOUND.
PortProbe probePort(const std::string& path, int listenMs = PROBE_LISTEN_MS,
    const SentenceTest& looksLikeNmea = isCheckedSentence);

// "NMEA", "silent", "no NMEA", "busy", "no access", "not found", "failed".
const char* probeStateName(ProbeState state);
