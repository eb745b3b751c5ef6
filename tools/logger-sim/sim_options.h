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
};

// A command fault; an empty command applies it to every command.
struct SimFault {
    int kind = FAULT_NO_REPLY;
    std::string command;
};

enum SimBlockFaultKind {
    BLOCK_FAULT_SHORT,
    BLOCK_FAULT_CORRUPT,
    BLOCK_FAULT_BAD_CHECKSUM,
    BLOCK_FAULT_NO_CS_PREFIX,
    BLOCK_FAULT_WRONG_ADDRESS,
    BLOCK_FAULT_HANGUP,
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
    bool readStartGiven = false;
    bool writePosGiven = false;
    std::string hwVersion = "WBT201";
    std::string swVersion = "1.43";
    std::string logVersion = "2.0";

    int tracks = 3;
    int pointsPerTrack = 50;
    int waypointEvery = 10;
    std::string logFile;
    std::string dumpLog;

    std::vector<SimFault> faults;
    std::vector<SimBlockFault> blockFaults;

    long long baud = 0;  // 0: unpaced
    std::string transcript;
    bool help = false;
};

// Fills options from the arguments; 0 on success, else 1 with a message in error.
int parseSimOptions(int argc, char** argv, SimOptions* options, std::string* error);

const char* simUsageText();
