#pragma once
// One attempt at one log block: clear the line, "@AL,05,03,<address>", the raw
// block, its "@AL,CS" checksum line and its address echo.

#include "logger/command_channel.h"
#include "serial/serial_port.h"

#include <cstdint>

constexpr int LOG_BLOCK_SIZE = 4096;

// What the exchange before the next block command may still have left on the
// line. A fresh value (lastReplyEnd '\r', attemptCut false) suits the first
// block, after replies whose line ends we did not see.
struct BlockLineState {
    int lastReplyEnd;  // how the last reply line ended, as readReplyEnd tells
    bool attemptCut;   // the last attempt timed out: its remains may still come
    int requested = -1;  // the address of a block request sent ahead, whose block is on its way (-1: none)

    bool operator==(const BlockLineState&) const = default;
};

constexpr BlockLineState FRESH_BLOCK_LINE { '\r', false };

// How long to wait for the line feed of a CR LF pair, or for the line to fall
// quiet after a cut attempt, in milliseconds (never more than the read time-out).
constexpr int LINE_SETTLE_WAIT_MS = 100;

// Clears stale input, sends the block command for address, reads size bytes
// (at most LOG_BLOCK_SIZE) into block and checks them. *received is the
// number of bytes that arrived. Returns LOG_OK, LOG_TIMEOUT (short block),
// LOG_BAD_CHECKSUM (XOR differs, or no usable "@AL,CS" line) or LOG_FAILED
// (checksum right, echoed address wrong).
LogResult fetchLogBlock(SerialPort& port, int address, int size, unsigned char* block, int* received,
    BlockLineState* line);

// Clears stale input and sends the block command for address ahead of its
// fetchLogBlock, which then only reads: the block comes down the line while
// the caller does other work. The next fetchLogBlock of that address takes it.
void requestLogBlock(SerialPort& port, int address, BlockLineState* line);

// The address of the block after the one at address: past the ring's end the
// logger's memory starts again at address 0.
std::int32_t nextLogBlockAddress(std::int32_t address, std::int32_t memEnd);

// The address of the first block of a log from readStart: a readStart at or
// past the ring's end wraps as nextLogBlockAddress does.
std::int32_t firstLogBlockAddress(std::int32_t readStart, std::int32_t memEnd);

// XOR of count bytes, starting from 0.
int blockChecksum(const unsigned char* bytes, int count);
