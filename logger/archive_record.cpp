/*
 * Converts an ArchiveRecord to JSON text and back. The small readers each check that a key is
 * there and of the right type before they store anything, and parseArchiveRecord chains them with
 * || so that the first failure ends the parse. It fills a local record and moves it out only at
 * the end, which keeps the caller's record untouched on failure. A key added to the writer needs
 * its counterpart in the parser, and must be optional there if existing archives are to stay
 * readable.
 */
#include "logger/archive_record.h"

#include <nlohmann/json.hpp>

#include <limits>

using nlohmann::json;

namespace {

// A number written with a fraction, such as 1.0, is refused as well as text or null. *value
// changes only on success.
bool readInt64(const json& object, const char* key, std::int64_t* value)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer())
        return false;
    *value = found->get<std::int64_t>();
    return true;
}

// A field that older records lack: missing leaves *value as it is; there, it must be an integer.
bool readOptionalInt64(const json& object, const char* key, std::int64_t* value)
{
    // Absent and wrong are kept apart: a missing key is fine, but one holding null or text fails
    // the whole record.
    return !object.contains(key) || readInt64(object, key, value);
}

bool readInt32(const json& object, const char* key, std::int32_t* value)
{
    // Read wide first, so that 2147483648 is refused instead of wrapping to a negative number in
    // the cast.
    std::int64_t wide = 0;
    if (!readInt64(object, key, &wide) || wide < std::numeric_limits<std::int32_t>::min()
        || wide > std::numeric_limits<std::int32_t>::max())
        return false;
    *value = static_cast<std::int32_t>(wide);
    return true;
}

bool readText(const json& object, const char* key, std::string* value)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return false;
    *value = found->get<std::string>();
    return true;
}

// Appends as it goes, so a bad item leaves the earlier ones in *texts. That is harmless here
// because the caller drops the whole download on failure.
bool readTexts(const json& array, std::vector<std::string>* texts)
{
    if (!array.is_array())
        return false;
    for (const json& item : array) {
        if (!item.is_string())
            return false;
        texts->push_back(item.get<std::string>());
    }
    return true;
}

// An empty array is accepted and gives no blocks; a missing one fails. One bad entry fails the
// whole list, because a block's position is its index in the .bin file and skipping an entry would
// shift all after it.
bool readBlocks(const json& object, std::vector<ArchiveBlock>* blocks)
{
    auto found = object.find("blocks");
    if (found == object.end() || !found->is_array())
        return false;
    for (const json& item : *found) {
        ArchiveBlock block {};
        if (!item.is_object() || !readInt32(item, "address", &block.address)
            || !readInt32(item, "length", &block.length) || !readText(item, "sha256", &block.sha256))
            return false;
        blocks->push_back(std::move(block));
    }
    return true;
}

bool readDownloads(const json& object, std::vector<ArchiveDownload>* downloads)
{
    auto found = object.find("downloads");
    if (found == object.end() || !found->is_array())
        return false;
    for (const json& item : *found) {
        ArchiveDownload download {};
        // contains must come before item["files"]: on a const json object, operator[] with a
        // missing key is undefined behaviour.
        if (!item.is_object() || !readInt64(item, "host_utc", &download.hostUtc) || !item.contains("files")
            || !readTexts(item["files"], &download.files)
            || !readOptionalInt64(item, "host_time_ns", &download.hostTimeNs))
            return false;
        downloads->push_back(std::move(download));
    }
    return true;
}

} // namespace

std::string archiveRecordJson(const ArchiveRecord& record)
{
    const ArchiveLogState& state = record.state;
    json blocks = json::array();
    for (const ArchiveBlock& block : record.blocks)
        blocks.push_back({ { "address", block.address }, { "length", block.length }, { "sha256", block.sha256 } });
    json downloads = json::array();
    for (const ArchiveDownload& download : record.downloads)
        downloads.push_back(
            { { "host_utc", download.hostUtc }, { "host_time_ns", download.hostTimeNs }, { "files", download.files } });
    // An unknown device clock is written as null instead of being left out, since the parser
    // requires the key.
    json object = {
        { "format", ARCHIVE_FORMAT },
        { "read_start", state.info.readStart },
        { "write_pos", state.info.writePos },
        { "mem_start", state.info.memStart },
        { "mem_end", state.info.memEnd },
        { "read_start_block", record.readStartBlock },
        { "hardware", state.hardware },
        { "software", state.software },
        { "log", state.log },
        { "device_clock_utc", state.deviceClock ? json(*state.deviceClock) : json(nullptr) },
        { "host_utc", state.hostUtc },
        { "host_time_ns", state.hostTimeNs },
        { "first_record_time", record.firstRecordTime },
        { "last_record_time", record.lastRecordTime },
        { "blocks", std::move(blocks) },
        { "downloads", std::move(downloads) },
    };
    // The replace handler matters: with the default one, dump throws on a string that is not valid
    // UTF-8, and the version texts come from the logger as they are. The indent of 1 puts each
    // value on its own line.
    return object.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

bool parseArchiveRecord(const std::string& text, ArchiveRecord* out)
{
    // The third argument turns exceptions off; malformed text, the empty text included, gives a
    // discarded value that is tested next.
    json object = json::parse(text, nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return false;
    // Checked before any other field, so a record of another format is refused without its fields
    // being interpreted.
    std::int64_t format = 0;
    if (!readInt64(object, "format", &format) || format != ARCHIVE_FORMAT)
        return false;
    ArchiveRecord record;
    LogInfo& info = record.state.info;
    info = LogInfo { 0, 0, 0, 0, 0, 0, -1 };
    std::int32_t readStartBlock = 0;
    // A negative readStartBlock is refused here because it serves as an index into the blocks. Its
    // upper end is not compared with the number of blocks read.
    if (!readInt32(object, "read_start", &info.readStart) || !readInt32(object, "write_pos", &info.writePos)
        || !readInt32(object, "mem_start", &info.memStart) || !readInt32(object, "mem_end", &info.memEnd)
        || !readInt32(object, "read_start_block", &readStartBlock) || readStartBlock < 0
        || !readText(object, "hardware", &record.state.hardware)
        || !readText(object, "software", &record.state.software) || !readText(object, "log", &record.state.log)
        || !readInt64(object, "host_utc", &record.state.hostUtc)
        || !readOptionalInt64(object, "host_time_ns", &record.state.hostTimeNs)
        || !readText(object, "first_record_time", &record.firstRecordTime)
        || !readText(object, "last_record_time", &record.lastRecordTime) || !readBlocks(object, &record.blocks)
        || !readDownloads(object, &record.downloads))
        return false;
    // The byte and point counts are not in the JSON but derived from the pointers, so this must
    // follow their reading. Pointers it rejects make the whole record unreadable.
    if (computeLogCounts(&info) != LOG_OK)
        return false;
    record.readStartBlock = readStartBlock;
    // Three cases: an integer sets the clock, null leaves it empty, and a missing key or another
    // type fails.
    auto clock = object.find("device_clock_utc");
    if (clock == object.end())
        return false;
    if (clock->is_number_integer())
        record.state.deviceClock = clock->get<std::int64_t>();
    else if (!clock->is_null())
        return false;
    *out = std::move(record);
    return true;
}
