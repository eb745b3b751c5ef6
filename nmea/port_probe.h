#pragma once
// Listening on a device to tell whether a GPS logger talks there. Nothing is
// sent: the device is opened as the jobs open it (57600 baud, exclusively)
// and only read.

#include <string>

enum ProbeState {
    PROBE_NMEA,       // an NMEA sentence with a good checksum came
    PROBE_SILENT,     // opened, but nothing came
    PROBE_NO_NMEA,    // bytes came, but no NMEA sentence among them (another device, another baud rate)
    PROBE_BUSY,       // another program holds the device
    PROBE_NO_ACCESS,  // no permission to open it
    PROBE_NOT_FOUND,  // no such device (or a link to nothing)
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

// Opens path and listens for up to listenMs (it stops at the first good
// sentence). A line that babbles without end cannot hold it longer: every
// read waits at most a short slice, and lines longer than any sentence are dropped.
PortProbe probePort(const std::string& path, int listenMs = PROBE_LISTEN_MS);

// "NMEA", "silent", "no NMEA", "busy", "no access", "not found", "failed".
const char* probeStateName(ProbeState state);

// Sample: "$GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3F" (no line end). True for a line
// that looks like an NMEA sentence and carries a checksum that matches.
bool isCheckedSentence(const std::string& line);
