#pragma once
// The JSON record beside an archived log's bytes (NAME.json beside NAME.bin):
// the logger's pointers and versions at the last download, every stored
// block with its memory address, length and SHA-256, the clocks the date
// correction needs, and the downloads made from it.
//
//   {"format": 1, "read_start": 0, "write_pos": 8208, "mem_start": 0, "mem_end": 2097152,
//    "read_start_block": 0, "hardware": "...", "software": "...", "log": "...",
//    "blocks": [{"address": 0, "length": 4096, "sha256": "9f86..."}, ...],
//    "device_clock_utc": 1251622800, "host_utc": 1251622805, "host_time_ns": 1251622805123456789,
//    "first_record_time": "2009-08-30T09:00:00Z", "last_record_time": "...",
//    "downloads": [{"host_utc": 1251622805, "host_time_ns": 1251622805123456789,
//                   "files": ["20090830_090000L.gpx"]}]}
//
// "host_time_ns" may be missing (archives written before it was kept).

#include "logger/log_status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int ARCHIVE_FORMAT = 1;

// One stored block: length bytes of the logger's memory from address, at
// .bin offset index * LOG_BLOCK_SIZE.
struct ArchiveBlock {
    std::int32_t address;
    std::int32_t length;
    std::string sha256;  // 64 lower-case hex digits

    bool operator==(const ArchiveBlock&) const = default;
};

struct ArchiveDownload {
    std::int64_t hostUtc;            // when it was made (seconds since 1970, UTC)
    std::vector<std::string> files;  // the files it wrote
    std::int64_t hostTimeNs = 0;     // the same moment in nanoseconds (0: not kept, an older archive)

    bool operator==(const ArchiveDownload&) const = default;
};

// What the logger said at the last download.
struct ArchiveLogState {
    LogInfo info;  // its pointers (byteCount and pointCount computed from them)
    std::string hardware, software, log;  // its version texts
    std::optional<std::int64_t> deviceClock;  // its clock (first RMC), seconds since 1970
    std::int64_t hostUtc = 0;                 // the host's UTC clock then
    // The same moment in nanoseconds, which orders downloads made within one
    // second (0: not kept, an older archive).
    std::int64_t hostTimeNs = 0;

    bool operator==(const ArchiveLogState&) const = default;
};

struct ArchiveRecord {
    ArchiveLogState state;
    int readStartBlock = 0;  // index of the block at state.info.readStart
    std::vector<ArchiveBlock> blocks;  // in log order, each LOG_BLOCK_SIZE long but the last
    // Of the log as stored (archivedLogBytes), raw:
    // "YYYY-MM-DDTHH:MM:SSZ"; empty when no record is stored.
    std::string firstRecordTime, lastRecordTime;
    std::vector<ArchiveDownload> downloads;

    bool operator==(const ArchiveRecord&) const = default;
};

// The record as JSON text. Texts that are not UTF-8 (the logger's version
// replies are untrusted bytes) have their bad bytes replaced.
std::string archiveRecordJson(const ArchiveRecord& record);

// Parses text into *record. False, with *record left as it was, when the text
// is no JSON object of this format or a field is missing or of a wrong type.
// The blocks are taken as written: whether they hold is for the loader to check.
bool parseArchiveRecord(const std::string& text, ArchiveRecord* record);
