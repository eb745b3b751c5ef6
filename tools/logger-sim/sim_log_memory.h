#pragma once
// The logger's log memory: a ring of bytes between memStart and memEnd with the
// logged data running from readStart up to writePos.

#include <cstdint>
#include <string>
#include <vector>

struct SimOptions;

enum { SIM_RECORD_SIZE = 16, SIM_BLOCK_SIZE = 4096 };

struct LogMemory {
    // The pointers as the logger reports them; any values, also nonsense ones.
    long long readStart = 0;
    long long writePos = 0;
    long long memStart = 0;
    long long memEnd = 0;
    // memEnd - memStart bytes when that is a ring the simulator can hold, else empty.
    std::vector<std::uint8_t> ring;
};

struct LogRecordFields {
    unsigned flags;
    std::uint32_t time;
    std::int32_t latitude;   // 1e-7 degree
    std::int32_t longitude;  // 1e-7 degree
    std::int16_t altitude;   // metres
};

std::uint32_t packLogTime(int year, int month, int day, int hour, int minute, int second);
// The 16 little-endian bytes of a record at out.
void encodeLogRecord(const LogRecordFields& record, std::uint8_t* out);
// --tracks tracks of --points-per-track 1 s spaced points, an hour apart, from
// --log-start on, dated as the receiver dates them; first records flag bit 0,
// waypoints bit 1. 0 on success, else 1 with a message in error.
int syntheticLog(const SimOptions& options, std::vector<std::uint8_t>* data, std::string* error);

// Sets the pointers from options and places data in the ring from readStart on;
// 0 on success, else 1 with a message in error.
int initLogMemory(LogMemory* memory, const SimOptions& options, const std::vector<std::uint8_t>& data,
    std::string* error);
// Logged bytes as the host counts them from the pointers, limited to the ring.
long long loggedByteCount(const LogMemory& memory);
// The logged bytes in ring order.
std::vector<std::uint8_t> loggedBytes(const LogMemory& memory);
// Up to maxBytes logged bytes from address on, wrapping from memEnd to memStart;
// none for an address outside the ring or past the logged data.
std::vector<std::uint8_t> logBlock(const LogMemory& memory, long long address, int maxBytes);
// Empties the log: readStart = memEnd, writePos = memStart, the ring erased.
void eraseLogMemory(LogMemory* memory);
// Records new bytes (whole records) at writePos, as the logger does while it
// logs: writePos moves on, wrapping; when they overrun the oldest data,
// readStart moves to the next 4096-byte sector boundary past writePos and the
// bytes between are erased. An erased ring (equal pointers over erased flash)
// counts as empty. 0 on success, else 1 with a message in error.
int appendLogRecords(LogMemory* memory, const std::vector<std::uint8_t>& data, std::string* error);
