#pragma once
// The simulator's command line: what it plays and which faults it injects.

#include <string>
#include <vector>

enum SimFaultKind {
    FAULT_LOGIN_REFUSED,
    FAULT_LOGIN_BLANK,
    FAULT_NO_PREFIX,
    FAULT_NO_COMMA,
    FAULT_BLANK_AFTER,
    FAULT_NO_REPLY,
    FAULT_NMEA_BEFORE_REPLY,
    FAULT_NMEA_ONLY,
    FAULT_IGNORED,
    FAULT_HANGUP,
};

// A command fault; an empty command applies it to every command.
struct SimFault {
    int kind = FAULT_NO_REPLY;
    std::string command;
    long long occurrence = 0;  // only the Nth time the command comes; 0: every time
};

enum SimBlockFaultKind {
    BLOCK_FAULT_SHORT,
    BLOCK_FAULT_CORRUPT,
    BLOCK_FAULT_BAD_CHECKSUM,
    BLOCK_FAULT_NO_CS_PREFIX,
    BLOCK_FAULT_WRONG_ADDRESS,
    BLOCK_FAULT_HANGUP,
    BLOCK_FAULT_HANGUP_BEFORE,
};

// A fault of the request-th block request, counted from 1.
struct SimBlockFault {
    int kind = BLOCK_FAULT_SHORT;
    long long request = 0;
};

struct SimOptions {
    std::string portDir;
    int com = 6;

    double nmeaRate = 1.0;
    std::string sentencesFile;
    long long nmeaCycles = -1;  // -1: no limit
    bool silent = false;
    bool garbage = false;

    std::string replyLineEnd = "\r\n";
    long long readStart = 0;
    long long writePos = 0;
    long long memStart = 0;
    long long memEnd = 2097152;
    bool eraseToEqual = false;  // the erase leaves readStart = writePos = memStart
    bool recordOnStdin = false; // "record N" lines on stdin log new tracks while it runs
    bool readStartGiven = false;
    bool writePosGiven = false;
    std::string hwVersion = "WBT201";
    std::string swVersion = "1.43";
    std::string logVersion = "2.0";

    // The receiver's GPS week window ends at rolloverUtc (seconds since 1970):
    // from then on its dates are 1024 weeks early.
    bool rolloverGiven = false;
    long long rolloverUtc = 0;
    // The true UTC time of the synthetic log's first point.
    long long logStartUtc = 0;

    int tracks = 3;
    int pointsPerTrack = 50;
    int waypointEvery = 10;
    std::string logFile;
    std::string dumpLog;

    std::vector<SimFault> faults;
    std::vector<SimBlockFault> blockFaults;

    long long baud = 0;  // 0: unpaced
    int pieceMs = 0;     // paced bytes go out in pieces this far apart; 0: whenever a few are due
    std::string transcript;
    bool help = false;
};

// The end of the week window of --rolled (GPS weeks 1400 to 2423) and the log start that
// places the rollover between the second and third synthetic track.
const char* const SIM_ROLLED_WINDOW_END = "2026-06-21T00:00:00";
const char* const SIM_ROLLED_LOG_START = "2026-06-20T22:30:00";
const char* const SIM_DEFAULT_LOG_START = "2009-08-30T07:00:00";

// "YYYY-MM-DDTHH:MM:SS" (UTC) as seconds since 1970; false unless it is exactly that and a real date.
bool parseSimDateTime(const char* text, long long* seconds);

// Fills options from the arguments; false with one line in error when they are refused.
bool parseSimOptions(int argc, char** argv, SimOptions* options, std::string* error);

const char* simUsageText();
