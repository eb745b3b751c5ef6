#pragma once
// The logger's "@AL" command protocol: one received line in, the bytes of the
// answer out, with the faults the options ask for.

#include <map>
#include <string>

struct LogMemory;
struct SimOptions;

struct ProtocolState {
    const SimOptions* options = nullptr;
    LogMemory* memory = nullptr;
    bool commandMode = false;        // from a login to the logout: no NMEA
    long long blockRequests = 0;     // over the simulator's life
    std::map<std::string, long long> received;  // how often each command came, this one included
};

struct CommandAnswer {
    std::string bytes;               // what goes out on the line
    bool hangUpAfter = false;        // close the line once the bytes are out
};

// Handles one received line (without its line end). nmea is what a fault puts
// on the line in place of or before an answer.
CommandAnswer answerCommand(ProtocolState* state, const std::string& line, const std::string& nmea);
