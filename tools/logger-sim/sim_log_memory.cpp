/*
 * Builds the logger's flash ring in memory, fills it with records and serves counts, reads, erases
 * and appends on it. syntheticLog turns the options into 16-byte records; initLogMemory places
 * such bytes from readStart on and sets the pointers, which the functions after it rely on.
 * Addresses are absolute, and a ring index is the address minus memStart, taken modulo the ring
 * size. readStart may equal memEnd, so ring positions go through readStartInRing, while
 * loggedByteCount needs the unconverted pointer to tell an empty log from a full one.
 */
#include "tools/logger-sim/sim_log_memory.h"

#include "platform/c_format.h"
#include "platform/utc_calendar.h"
#include "tools/logger-sim/sim_options.h"
#include "tools/logger-sim/sim_week_window.h"

#include <algorithm>

namespace {

// The simulator keeps the whole ring in memory; 64 MiB is far above the 2 MiB of the device.
const long long MAX_RING_BYTES = 64LL * 1024 * 1024;
// Erased flash reads as all ones.
const std::uint8_t ERASED = 0xFF;

// Stores the low bytes of value, lowest first, whatever the host's byte order: 0x1234 in 2 bytes
// becomes 34 12. Higher bits are dropped.
void putLittleEndian(std::uint8_t* out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool inRing(const LogMemory& memory, long long address)
{
    // memEnd itself is outside. Past this check the ring has at least one byte, so callers may
    // divide by its size.
    return !memory.ring.empty() && address >= memory.memStart && address < memory.memEnd;
}

// readStart as a ring position; readStart = memEnd is the start of the ring again.
long long readStartInRing(const LogMemory& memory)
{
    return memory.readStart == memory.memEnd ? memory.memStart : memory.readStart;
}

long long ringSize(const LogMemory& memory)
{
    return static_cast<long long>(memory.ring.size());
}

} // namespace

std::uint32_t packLogTime(int year, int month, int day, int hour, int minute, int second)
{
    // From the top bit down: 6 bits of year, 4 month, 5 day, 5 hour, 6 minute, 6 second.
    // 2009-08-30 07:00:00 packs to 0x263C7000. The masks cut a value that is too large instead of
    // refusing it (2064 would become 2000), so syntheticLog checks the year first.
    return (static_cast<std::uint32_t>(year - 2000) & 0x3F) << 26 | (static_cast<std::uint32_t>(month) & 0xF) << 22
        | (static_cast<std::uint32_t>(day) & 0x1F) << 17 | (static_cast<std::uint32_t>(hour) & 0x1F) << 12
        | (static_cast<std::uint32_t>(minute) & 0x3F) << 6 | (static_cast<std::uint32_t>(second) & 0x3F);
}

void encodeLogRecord(const LogRecordFields& record, std::uint8_t* out)
{
    putLittleEndian(out, record.flags, 2);
    putLittleEndian(out + 2, record.time, 4);
    // The cast keeps the two's complement bits, so southern and western positions are stored as
    // negative 32-bit numbers.
    putLittleEndian(out + 6, static_cast<std::uint32_t>(record.latitude), 4);
    putLittleEndian(out + 10, static_cast<std::uint32_t>(record.longitude), 4);
    putLittleEndian(out + 14, static_cast<std::uint16_t>(record.altitude), 2);
}

int syntheticLog(const SimOptions& options, std::vector<std::uint8_t>* data, std::string* error)
{
    const int tracks = options.tracks;
    const int pointsPerTrack = options.pointsPerTrack;
    const int waypointEvery = options.waypointEvery;
    // The full size is set here because the loop writes through a raw pointer. No tracks or no
    // points gives an empty log and success.
    data->assign(static_cast<std::size_t>(tracks) * pointsPerTrack * SIM_RECORD_SIZE, 0);
    // Each track starts an hour after the one before.
    const long long firstStart = options.logStartUtc;
    std::size_t offset = 0;
    for (int track = 0; track < tracks; ++track) {
        // Each track heads off in its own direction at about 10 m/s.
        std::int32_t northStep = 600 + 97 * (track % 5);
        std::int32_t eastStep = (track % 2 == 0 ? 1 : -1) * (900 - 61 * (track % 7));
        for (int point = 0; point < pointsPerTrack; ++point) {
            // Points are one second apart, so a track of more than 3600 points runs past the start
            // time of the next one.
            long long trueTime = firstStart + track * 3600LL + point;
            UtcDateTime at = utcDateTimeOf(trueTime - receiverLagSeconds(options, static_cast<double>(trueTime)));
            // The record keeps the year in six bits from 2000.
            if (at.year < 2000 || at.year > 2063) {
                *error = "the synthetic log has a point the receiver dates "
                    + formatC("%04lld-%02d-%02d", static_cast<long long>(at.year), at.month, at.day)
                    + ", which a record cannot hold (2000..2063); change --log-start or the rollover";
                return 1;
            }
            LogRecordFields record;
            record.flags = 0;
            if (point == 0)
                record.flags |= 0x1;
            // Counted from 1 within each track: with 10, the points with index 9, 19 and so on are
            // waypoints. The test for 0 comes first because it would be a division by zero.
            if (waypointEvery > 0 && (point + 1) % waypointEvery == 0)
                record.flags |= 0x2;
            record.time = packLogTime(static_cast<int>(at.year), at.month, at.day, at.hour, at.minute, at.second);
            record.latitude = 489388800 + 150000 * track + northStep * point;
            record.longitude = 117804317 - 90000 * track + eastStep * point;
            // The altitude climbs a metre per point and drops back after 40; track 0 runs from 330
            // to 369 m.
            record.altitude = static_cast<std::int16_t>(350 + 5 * track + (point % 40) - 20);
            encodeLogRecord(record, data->data() + offset);
            offset += SIM_RECORD_SIZE;
        }
    }
    return 0;
}

int initLogMemory(LogMemory* memory, const SimOptions& options, const std::vector<std::uint8_t>& data,
    std::string* error)
{
    memory->memStart = options.memStart;
    memory->memEnd = options.memEnd;
    memory->readStart = options.readStart;
    memory->ring.clear();
    // A negative or zero size leaves the ring empty, and any data are then refused below as too
    // long.
    long long size = options.memEnd - options.memStart;
    if (size > MAX_RING_BYTES) {
        *error = "the ring (--mem-end - --mem-start) is larger than 64 MiB";
        return 1;
    }
    // A ring of no size is still reported as asked; it just holds nothing.
    if (size > 0)
        memory->ring.assign(static_cast<std::size_t>(size), ERASED);

    long long length = static_cast<long long>(data.size());
    if (length > 0 && length > ringSize(*memory)) {
        *error = "the log data do not fit into the ring";
        return 1;
    }
    long long start = readStartInRing(*memory);
    if (length > 0 && !inRing(*memory, start)) {
        *error = "--read-start lies outside the ring, so the log data have no place";
        return 1;
    }
    // Data that reach memEnd go on at memStart. In a ring from 0 to 2097152 with readStart
    // 2097136, the second record lands at 0 and writePos becomes 16.
    for (long long i = 0; i < length; ++i)
        memory->ring[static_cast<std::size_t>((start - memory->memStart + i) % ringSize(*memory))] =
            data[static_cast<std::size_t>(i)];

    // A given writePos is taken as it is, even outside the ring; loggedByteCount limits what it
    // leads to.
    if (options.writePosGiven) {
        memory->writePos = options.writePos;
    } else if (length == 0 && !options.readStartGiven) {
        // An empty log reads like an erased one; equal pointers would count as a full ring.
        memory->readStart = memory->memEnd;
        memory->writePos = memory->memStart;
    } else if (length == 0) {
        // With readStart given and no data the pointers are equal, so the host counts a full ring
        // of erased bytes.
        memory->writePos = memory->readStart;
    } else {
        // Data that fill the ring exactly bring writePos back to start, which counts as full.
        memory->writePos = memory->memStart + (start - memory->memStart + length) % ringSize(*memory);
    }
    return 0;
}

long long loggedByteCount(const LogMemory& memory)
{
    // The same count as the host's: equal pointers are a full ring.
    long long count = memory.writePos > memory.readStart
        ? memory.writePos - memory.readStart
        : (memory.writePos - memory.memStart) + (memory.memEnd - memory.readStart);
    // The pointers can be arbitrary, so the difference may be negative or larger than the ring.
    // For an erased log both terms are 0.
    return std::clamp(count, 0LL, ringSize(memory));
}

std::vector<std::uint8_t> logBlock(const LogMemory& memory, long long address, int maxBytes)
{
    std::vector<std::uint8_t> block;
    long long start = readStartInRing(memory);
    if (!inRing(memory, address) || !inRing(memory, start))
        return block;
    long long size = ringSize(memory);
    // Distance from the oldest byte to address along the ring. Adding size makes it positive when
    // address lies below start: start 8192 and address 4096 in a ring of 2097152 give 2093056.
    long long offset = ((address - start) % size + size) % size;
    long long available = loggedByteCount(memory) - offset;
    if (available <= 0)
        return block;
    long long length = std::min<long long>(available, maxBytes);
    block.resize(static_cast<std::size_t>(length));
    for (long long i = 0; i < length; ++i)
        block[static_cast<std::size_t>(i)] =
            memory.ring[static_cast<std::size_t>((address - memory.memStart + i) % size)];
    return block;
}

std::vector<std::uint8_t> loggedBytes(const LogMemory& memory)
{
    long long start = readStartInRing(memory);
    if (!inRing(memory, start))
        return std::vector<std::uint8_t>();
    // The ring is at most 64 MiB, so its size fits the int.
    return logBlock(memory, start, static_cast<int>(ringSize(memory)));
}

void eraseLogMemory(LogMemory* memory)
{
    std::fill(memory->ring.begin(), memory->ring.end(), ERASED);
    memory->readStart = memory->memEnd;
    memory->writePos = memory->memStart;
}

namespace {

// Equal pointers over erased flash: the ring holds nothing.
bool erasedRing(const LogMemory& memory)
{
    // Passes equal pointers and the pair eraseLogMemory leaves; other pointers mean that something
    // was logged.
    if (memory.readStart != memory.writePos && !(memory.readStart == memory.memEnd && memory.writePos == memory.memStart))
        return false;
    long long start = readStartInRing(memory);
    if (!inRing(memory, start))
        return true;
    // One record's length at the start is enough to decide; a single byte other than 0xFF there
    // makes the ring count as logged.
    for (long long i = 0; i < SIM_RECORD_SIZE; ++i)
        if (memory.ring[static_cast<std::size_t>((start - memory.memStart + i) % ringSize(memory))] != ERASED)
            return false;
    return true;
}

} // namespace

int appendLogRecords(LogMemory* memory, const std::vector<std::uint8_t>& data, std::string* error)
{
    long long size = ringSize(*memory);
    long long length = static_cast<long long>(data.size());
    if (size == 0 || length > size || !inRing(*memory, readStartInRing(*memory))) {
        *error = "the new records have no place in the ring";
        return 1;
    }
    // Must be taken before the copy below, which changes both the pointers and the bytes that
    // erasedRing looks at.
    long long logged = erasedRing(*memory) ? 0 : loggedByteCount(*memory);
    long long write = memory->writePos == memory->memEnd ? memory->memStart : memory->writePos;
    if (!inRing(*memory, write)) {
        *error = "writePos lies outside the ring";
        return 1;
    }
    long long at = write - memory->memStart;
    for (long long i = 0; i < length; ++i)
        memory->ring[static_cast<std::size_t>((at + i) % size)] = data[static_cast<std::size_t>(i)];
    long long end = (at + length) % size;
    memory->writePos = memory->memStart + end;
    // readStart stays put while the data fit, even at memEnd after an erase: the count is then
    // just writePos - memStart.
    if (logged + length <= size)
        return 0;
    // The oldest data were overwritten: the sector after writePos is the oldest left.
    long long sector = (end + SIM_BLOCK_SIZE - 1) / SIM_BLOCK_SIZE * SIM_BLOCK_SIZE;
    // With end 5000 the sector is 8192, so bytes 5000 to 8191 are erased and readStart becomes
    // memStart + 8192. An end already on a boundary erases nothing and leaves equal pointers, a
    // full ring. The limit to size matters when the ring is no multiple of 4096.
    for (long long i = end; i < std::min(sector, size); ++i)
        memory->ring[static_cast<std::size_t>(i)] = ERASED;
    memory->readStart = memory->memStart + (sector >= size ? 0 : sector);
    return 0;
}
