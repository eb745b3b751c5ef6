#pragma once
// The logger's "@AL" command channel over the serial line: command lines out,
// reply lines in, values out of replies, login and logout.

#include "serial/serial_port.h"

// What a step on the line gave. A download's files have their own outcome
// (download_outcome.h).
enum LogResult {
    LOG_OK = 1,
    LOG_TIMEOUT = 2,
    LOG_BAD_CHECKSUM = 3,
    LOG_FAILED = 4,
    LOG_LINE_LOST = 7,  // the line reported that it is gone (hang-up, closed link)
};

constexpr int COMMAND_LENGTH_LIMIT = 32;
constexpr int REPLY_LINE_SIZE = 128;

// Sends command and one line feed; returns the bytes written. A command of
// COMMAND_LENGTH_LIMIT characters or more is not sent; its length is returned.
int sendCommand(SerialPort& port, const char* command);

// Reads the next reply line (from an '@' to before the first '\n' or '\r')
// into buffer, at most capacity - 2 characters, always zero-terminated.
// Returns the characters stored; 0 when no '@' came.
int readReply(SerialPort& port, char* buffer, int capacity);

// Bounds of the wait for a reply's '@' while other bytes keep arriving; at
// either one the wait ends as at a time-out. See command_channel.cpp.
constexpr int REPLY_WAIT_BYTE_LIMIT = 16384;
constexpr int REPLY_WAIT_TIMEOUT_FACTOR = 5;

// How readReplyEnd's line ended.
constexpr int REPLY_END_NONE = 0;   // a read brought no byte (or no '@' came)
constexpr int REPLY_END_FULL = -1;  // the buffer filled; the rest is still on the line

// As readReply; also tells in *terminator (when not null) what ended the line:
// '\n' or '\r' (that byte consumed, nothing after it), REPLY_END_NONE or
// REPLY_END_FULL. After '\r' the '\n' of a CR LF pair is still on the line.
int readReplyEnd(SerialPort& port, char* buffer, int capacity, int* terminator);

// The value after prefix and its comma: decimal, hexadecimal, or the text
// itself (a pointer into reply). -1 (null) when the prefix or comma is missing.
int replyInt(const char* reply, const char* prefix);
int replyHex(const char* reply, const char* prefix);
const char* replyText(const char* reply, const char* prefix);

// Enters command mode: LOG_OK when the second reply line is exactly
// "@AL,LoginOK"; LOG_LINE_LOST when the line went, LOG_TIMEOUT when no second
// line came, LOG_FAILED (refused) for any other line.
LogResult loggerLogin(SerialPort& port);
// Leaves command mode; the reply is read and not examined.
void loggerLogout(SerialPort& port);
