/*
 * Turns one received line into the bytes to send back and a hang-up flag, updating login state and
 * log memory on the way. answerCommand counts the line first, because faults tied to one
 * occurrence look at that count, then settles the faults that replace the whole answer, and only
 * then lets carryOut act. Ordinary replies go through replyText, which applies the line faults;
 * block requests go through blockAnswer, which has a separate fault list keyed by request number.
 * The state's options and memory pointers must be set before the first call.
 */
#include "tools/logger-sim/sim_protocol.h"

#include "platform/c_format.h"
#include "tools/logger-sim/sim_log_memory.h"
#include "tools/logger-sim/sim_options.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

const char BLOCK_COMMAND[] = "@AL,05,03";

// A reply line that follows the "<command>,<value>" pattern, before faults.
struct ReplyLine {
    std::string prefix;
    std::string value;
};

// The name a fault's COMMAND matches: a block request also by its bare command.
std::string commandName(const std::string& line)
{
    // The comma is part of the match, so "@AL,05,03,4096" is named "@AL,05,03" but "@AL,05,031"
    // keeps its own name.
    std::string block = std::string(BLOCK_COMMAND) + ",";
    return line.compare(0, block.size(), block) == 0 ? std::string(BLOCK_COMMAND) : line;
}

bool hasFault(const ProtocolState& state, int kind, const std::string& line)
{
    for (const SimFault& fault : state.options->faults) {
        if (fault.kind != kind)
            continue;
        if (!fault.command.empty() && fault.command != line && fault.command != commandName(line))
            continue;
        // Block requests are counted under the full line and the bare command. A fault on
        // "@AL,05,03" with occurrence 2 thus hits the second block request whatever its address,
        // while a fault without a command counts repeats of the same full line.
        auto seen = state.received.find(fault.command.empty() ? line : fault.command);
        if (fault.occurrence == 0 || (seen != state.received.end() && seen->second == fault.occurrence))
            return true;
    }
    return false;
}

int blockFaultOf(const ProtocolState& state, long long request)
{
    for (const SimBlockFault& fault : state.options->blockFaults)
        if (fault.request == request)
            return fault.kind;
    // No fault kind has this value, since the enum starts at 0. If several faults name the same
    // request, the first one wins.
    return -1;
}

std::string lineEnd(const ProtocolState& state)
{
    return state.options->replyLineEnd;
}

// The main line of an answer with the line faults applied.
std::string replyText(const ProtocolState& state, const std::string& line, const ReplyLine& reply)
{
    std::string text = reply.prefix + "," + reply.value;
    // The prefix fault wins when both match. For "@AL,8,2" with value 1.43 the results are
    // "@XX1.43" and "@AL,8,21.43".
    if (hasFault(state, FAULT_NO_PREFIX, line))
        text = "@XX" + reply.value;
    else if (hasFault(state, FAULT_NO_COMMA, line))
        text = reply.prefix + reply.value;
    if (hasFault(state, FAULT_BLANK_AFTER, line))
        text += " ";
    return text + lineEnd(state);
}

// Whole-text decimal address; false for anything else.
bool parseAddress(const std::string& text, long long* address)
{
    if (text.empty())
        return false;
    // strtoll reports overflow through errno and leaves it alone on success, so an older error
    // must be cleared first.
    errno = 0;
    char* end = nullptr;
    *address = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

std::string blockAnswer(ProtocolState* state, const std::string& line, long long address, CommandAnswer* answer)
{
    // Counted before the fault lookup, so the first request is number 1 and one that ends in a
    // hang-up still uses up its number.
    long long request = ++state->blockRequests;
    std::vector<std::uint8_t> block = logBlock(*state->memory, address, SIM_BLOCK_SIZE);
    unsigned checksum = 0;
    for (std::uint8_t byte : block)
        checksum ^= byte;

    int fault = blockFaultOf(*state, request);
    if (fault == BLOCK_FAULT_HANGUP_BEFORE) {
        answer->hangUpAfter = true;
        return std::string();
    }
    // Both send half the block with no checksum or reply line; they differ in whether the line is
    // closed afterwards.
    if (fault == BLOCK_FAULT_SHORT || fault == BLOCK_FAULT_HANGUP) {
        answer->hangUpAfter = fault == BLOCK_FAULT_HANGUP;
        return std::string(block.begin(), block.begin() + static_cast<long>(block.size() / 2));
    }
    // The checksum was computed before this flip, so it no longer matches the data sent.
    if (fault == BLOCK_FAULT_CORRUPT && !block.empty())
        block[block.size() / 2] ^= 0x01;

    std::string bytes(block.begin(), block.end());
    if (fault == BLOCK_FAULT_BAD_CHECKSUM)
        checksum ^= 0x5A;
    if (fault == BLOCK_FAULT_NO_CS_PREFIX)
        bytes += formatC("@%02X", checksum) + lineEnd(*state);
    else
        bytes += formatC("@AL,CS,%02X", checksum) + lineEnd(*state);
    // Only the echoed address is wrong here; data and checksum still belong to the requested one.
    long long echoed = fault == BLOCK_FAULT_WRONG_ADDRESS ? address + SIM_BLOCK_SIZE : address;
    bytes += replyText(*state, line, ReplyLine { BLOCK_COMMAND, formatC("%lld", echoed) });
    return bytes;
}

long long pointerValue(const LogMemory& memory, const std::string& which)
{
    if (which == "01")
        return memory.readStart;
    if (which == "02")
        return memory.writePos;
    if (which == "09")
        return memory.memStart;
    return memory.memEnd;
}

// Carries out the command and returns its answer; an unknown command gets none.
std::string carryOut(ProtocolState* state, const std::string& line, CommandAnswer* answer)
{
    const SimOptions& options = *state->options;
    if (line == "@AL") {
        bool refused = hasFault(*state, FAULT_LOGIN_REFUSED, line);
        // A refused login also ends a command mode left over from an earlier login.
        state->commandMode = !refused;
        std::string second;
        if (refused)
            second = "@AL,LoginFailed" + lineEnd(*state);
        else if (hasFault(*state, FAULT_LOGIN_BLANK, line))
            second = "@AL,LoginOK " + lineEnd(*state);
        else
            second = replyText(*state, line, ReplyLine { "@AL", "LoginOK" });
        return "@AL" + lineEnd(*state) + second;
    }
    if (line == "@AL,02,01") {
        state->commandMode = false;
        return replyText(*state, line, ReplyLine { line, "OK" });
    }
    if (line == "@AL,05,01" || line == "@AL,05,02" || line == "@AL,05,09" || line == "@AL,05,10")
        return replyText(*state, line, ReplyLine { line, formatC("%lld", pointerValue(*state->memory, line.substr(7))) });
    if (line == "@AL,05,06") {
        // An ignored erase still answers OK, so only the unchanged pointers reveal it.
        if (!hasFault(*state, FAULT_IGNORED, line)) {
            eraseLogMemory(state->memory);
            if (options.eraseToEqual)
                state->memory->readStart = state->memory->writePos = state->memory->memStart;
        }
        return replyText(*state, line, ReplyLine { line, "OK" });
    }
    if (line == "@AL,8,1")
        return replyText(*state, line, ReplyLine { line, options.hwVersion });
    if (line == "@AL,8,2")
        return replyText(*state, line, ReplyLine { line, options.swVersion });
    if (line == "@AL,8,3")
        return replyText(*state, line, ReplyLine { line, options.logVersion });
    long long address = 0;
    if (commandName(line) == BLOCK_COMMAND && parseAddress(line.substr(sizeof BLOCK_COMMAND), &address))
        return blockAnswer(state, line, address, answer);
    return std::string();
}

} // namespace

CommandAnswer answerCommand(ProtocolState* state, const std::string& line, const std::string& nmea)
{
    CommandAnswer answer;
    if (line.compare(0, 3, "@AL") != 0)
        return answer;
    ++state->received[line];
    // Without this check a line that is its own name would be counted twice.
    if (commandName(line) != line)
        ++state->received[commandName(line)];
    // A receiver that only speaks NMEA understands none of it.
    if (hasFault(*state, FAULT_NMEA_ONLY, line)) {
        answer.bytes = nmea;
        return answer;
    }
    // Hanging up instead of answering: the command never takes effect.
    if (hasFault(*state, FAULT_HANGUP, line)) {
        answer.hangUpAfter = true;
        return answer;
    }
    std::string reply = carryOut(state, line, &answer);
    // Checked after carryOut, so a login or erase has taken effect even though its answer is
    // dropped.
    if (hasFault(*state, FAULT_NO_REPLY, line)) {
        answer.hangUpAfter = false;
        return answer;
    }
    if (!reply.empty() && hasFault(*state, FAULT_NMEA_BEFORE_REPLY, line))
        reply = nmea + reply;
    answer.bytes = reply;
    return answer;
}
