#pragma once
// The logger's memory pointers and versions.

#include "logger/command_channel.h"
#include "serial/serial_port.h"

#include <cstdint>

struct LogInfo {
    std::int32_t readStart;   // oldest logged byte
    std::int32_t writePos;    // where the logger writes next
    std::int32_t memStart;    // first address of the ring
    std::int32_t memEnd;      // first address past the ring
    std::int32_t byteCount;   // logged bytes, across the ring's end when wrapped
    std::int32_t pointCount;  // byteCount / 16
    std::int32_t trackCount;  // -1 after a pointer query; set by the download

    bool operator==(const LogInfo&) const = default;
};

constexpr int VERSION_TEXT_SIZE = 128;

// From the four pointers: byteCount and pointCount, LOG_OK. LOG_FAILED with
// both left as they were when a pointer is negative or the count needs more
// than 32 bits.
LogResult computeLogCounts(LogInfo* info);
// In command mode, after the pointers are counted: equal pointers count as a
// full ring unless the block at readStart is erased flash (all 0xFF), which
// makes the ring empty (byteCount and pointCount 0). One block is fetched for
// that, only with equal pointers; its failure (LOG_TIMEOUT, LOG_BAD_CHECKSUM,
// LOG_FAILED, LOG_LINE_LOST) is returned, the counts left as they were.
LogResult settleEqualPointers(SerialPort& port, LogInfo* info);
// In command mode: asks the four pointers and computes the counts (equal
// pointers settled by the data, see settleEqualPointers); LOG_LINE_LOST when
// the line went before they were all in.
LogResult queryLogInfo(SerialPort& port, LogInfo* info);
// The logger's hardware, software and log versions, each as its reply gave it.
struct LoggerVersions {
    char hardware[REPLY_LINE_SIZE];
    char software[REPLY_LINE_SIZE];
    char log[REPLY_LINE_SIZE];
};

// In command mode: the three version texts; LOG_FAILED when a reply lacks its
// prefix (the fields that came are still filled, the others empty).
LogResult queryVersionTexts(SerialPort& port, LoggerVersions* versions);
// In command mode: "HW %s, SW %s, LOG %s" into text[VERSION_TEXT_SIZE], cut to fit.
LogResult queryVersions(SerialPort& port, char* text);
// Login, pointers, versions, logout.
LogResult queryLogStatus(SerialPort& port, LogInfo* info, char* versionText);
