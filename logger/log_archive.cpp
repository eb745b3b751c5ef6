/*
 * Keeps each log as three files of one name: ".bin" with the raw bytes, ".json" with the record
 * and ".blocks" with one entry per block; a LogArchive mirrors them in memory. A new block goes to
 * ".bin" first, then gets its entry, and the JSON is rewritten only where it already names a block
 * at that index. Opening therefore joins the JSON's list with the block file's and keeps the
 * leading blocks whose hashes match the bytes. JSON writes go through writeRecord, which refreshes
 * the point times first.
 */
#include "logger/log_archive.h"

#include "logger/archive_block_file.h"
#include "logger/archive_files.h"
#include "logger/archive_hash.h"
#include "logger/download_block.h"
#include "output/log_point.h"
#include "platform/c_format.h"
#include "platform/config_dir.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <unistd.h>

namespace {

// The offset follows the block's place in the list, not its logger address: index 3 lies at 12288
// even when the ring wrapped before it. Widening before the multiplication keeps a large index
// from overflowing int.
std::int64_t blockOffset(int index)
{
    return static_cast<std::int64_t>(index) * LOG_BLOCK_SIZE;
}

std::string recordTimeText(const unsigned char* record)
{
    LogTime time = unpackLogTime(decodeLogPoint(record).time);
    return formatC("%04d-%02d-%02dT%02d:%02d:%02dZ", time.year, time.month, time.day, time.hour, time.minute,
        time.second);
}

// The first (or, with step -1, last) record among count records that is a
// point; null when none is.
const unsigned char* firstPoint(const unsigned char* records, std::size_t count, int step)
{
    for (std::size_t i = 0; i < count; ++i) {
        // With 5 records and step -1, i runs 0 to 4 while index runs 4 to 0.
        std::size_t index = step > 0 ? i : count - 1 - i;
        const unsigned char* record = records + index * LOG_RECORD_SIZE;
        if (logRecordKind(record) == LOG_POINT)
            return record;
    }
    return nullptr;
}

// First and last point time of the log as stored.
void refreshRecordTimes(LogArchive* archive)
{
    std::span<const unsigned char> log = archivedLogBytes(*archive);
    // The division drops a part record at the end, so firstPoint never reads past the log.
    std::size_t records = log.size() / LOG_RECORD_SIZE;
    const unsigned char* first = firstPoint(log.data(), records, 1);
    const unsigned char* last = firstPoint(log.data(), records, -1);
    archive->record.firstRecordTime = first ? recordTimeText(first) : "";
    archive->record.lastRecordTime = last ? recordTimeText(last) : "";
}

// recordBlocks is the number of blocks the JSON on disk names. It changes only after the file was
// replaced, because putArchiveBlock uses it to tell whether the JSON must be rewritten.
ArchiveStatus writeRecord(LogArchive* archive)
{
    refreshRecordTimes(archive);
    ArchiveStatus status = replaceFileWhole(archiveJsonPath(*archive), archiveRecordJson(archive->record));
    if (status.result == ARCHIVE_OK)
        archive->recordBlocks = static_cast<int>(archive->record.blocks.size());
    return status;
}

ArchiveBlock blockOf(std::int32_t address, std::span<const unsigned char> bytes)
{
    return ArchiveBlock { address, static_cast<std::int32_t>(bytes.size()), sha256Hex(bytes) };
}

bool fileThere(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// The number of leading blocks of record that bin holds: each where the
// one before it ends, of a usable length, with its hash.
int verifiedBlocks(const ArchiveRecord& record, const std::vector<unsigned char>& bin)
{
    const std::vector<ArchiveBlock>& blocks = record.blocks;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const ArchiveBlock& block = blocks[i];
        // The length is checked before it is used to build the hashed range, and the address
        // before the next block's is worked out from it.
        if (block.length <= 0 || block.length > LOG_BLOCK_SIZE || block.address < 0)
            return static_cast<int>(i);
        // Only the last block may be short. With full blocks at 0 and 4096, the third must be at
        // 8192, or at 0 if memEnd is 8192.
        if (i > 0 && (blocks[i - 1].length != LOG_BLOCK_SIZE
            || block.address != nextLogBlockAddress(blocks[i - 1].address, record.state.info.memEnd)))
            return static_cast<int>(i);
        std::int64_t offset = blockOffset(static_cast<int>(i));
        if (offset + block.length > static_cast<std::int64_t>(bin.size()))
            return static_cast<int>(i);
        if (sha256Hex({ bin.data() + offset, static_cast<std::size_t>(block.length) }) != block.sha256)
            return static_cast<int>(i);
    }
    return static_cast<int>(blocks.size());
}

// The JSON's block list extended by the block file: its entries that follow
// the JSON's, or its last one grown (same address, longer). Where the two
// disagree on a block the JSON has, the block file counts no further.
std::vector<ArchiveBlock> combinedBlocks(const std::vector<ArchiveBlock>& json, const std::vector<ArchiveBlock>& file)
{
    std::vector<ArchiveBlock> blocks = json;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (i < json.size() && file[i] == json[i])
            continue;
        // With three JSON blocks, the last 1000 bytes long, a third file entry of 4096 bytes at
        // the same address replaces it, and a fourth is then appended.
        bool grownLast = i + 1 == json.size() && file[i].address == json[i].address && file[i].length > json[i].length;
        if (i < json.size() && !grownLast)
            break;
        // Drops the JSON's shorter entry when the last block grew; for an appended entry the size
        // is already i and nothing changes.
        blocks.resize(i);
        blocks.push_back(file[i]);
    }
    return blocks;
}

// How many leading entries of the block file the blocks hold.
int sameLeadingBlocks(const std::vector<ArchiveBlock>& blocks, const std::vector<ArchiveBlock>& file)
{
    // The count tells putArchiveBlock how far the block file on disk can be trusted to match, and
    // so whether one entry is enough or the file must be written whole.
    std::size_t same = 0;
    while (same < blocks.size() && same < file.size() && blocks[same] == file[same])
        ++same;
    return static_cast<int>(same);
}

ArchiveStatus refused(const LogArchive& archive)
{
    // Error 0: a rule turned the block down, not a system call.
    return ArchiveStatus { ARCHIVE_BLOCK_REFUSED, archiveBinPath(archive), 0 };
}

} // namespace

std::string logArchiveFolder()
{
    return hoviDataDir() + "/logs";
}

std::string archiveBinPath(const LogArchive& archive)
{
    return archive.folder + "/" + archive.name + ".bin";
}

std::string archiveJsonPath(const LogArchive& archive)
{
    return archive.folder + "/" + archive.name + ".json";
}

std::string archiveBlockFilePath(const LogArchive& archive)
{
    return archive.folder + "/" + archive.name + ".blocks";
}

std::string archiveNameFor(std::span<const unsigned char> firstBlock)
{
    // Stays all zeros when the block holds no point; the hash part then tells such logs apart.
    std::string time = "00000000_000000";
    // Named after its first point: a blank or impossible record names nothing.
    if (const unsigned char* point = firstPoint(firstBlock.data(), firstBlock.size() / LOG_RECORD_SIZE, 1)) {
        LogTime t = unpackLogTime(decodeLogPoint(point).time);
        time = formatC("%04d%02d%02d_%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    }
    return time + "-" + sha256Hex(firstBlock).substr(0, 8);
}

// Stores nothing in *out unless all three files were written, so a failure leaves the caller's
// archive as it was.
ArchiveStatus createLogArchive(const std::string& folder, const ArchiveLogState& state,
    std::span<const unsigned char> firstBlock, LogArchive* out)
{
    if (firstBlock.empty() || firstBlock.size() > static_cast<std::size_t>(LOG_BLOCK_SIZE))
        return ArchiveStatus { ARCHIVE_BLOCK_REFUSED, folder, 0 };
    ArchiveStatus status = makePrivateFolder(folder);
    if (status.result != ARCHIVE_OK)
        return status;

    LogArchive archive;
    archive.folder = folder;
    const std::string base = archiveNameFor(firstBlock);
    // Tries base, then base-2, base-3 and so on. A name is taken when its JSON exists or when
    // creating its ".bin" gives EEXIST; any other error ends the search, which would otherwise not
    // stop.
    for (int suffix = 1;; ++suffix) {
        archive.name = suffix == 1 ? base : base + "-" + std::to_string(suffix);
        if (fileThere(archiveJsonPath(archive)))
            continue;
        status = createPrivateFile(archiveBinPath(archive));
        if (status.result == ARCHIVE_OK)
            break;
        if (status.error != EEXIST)
            return status;
    }

    archive.record.state = state;
    // The track count is stored as -1 whatever state carries, here as in updateArchiveLogState.
    archive.record.state.info.trackCount = -1;
    archive.record.readStartBlock = 0;
    archive.record.blocks = { blockOf(state.info.readStart, firstBlock) };
    archive.bytes.assign(firstBlock.begin(), firstBlock.end());
    status = writeFileTail(archiveBinPath(archive), 0, firstBlock);
    if (status.result == ARCHIVE_OK)
        status = replaceArchiveBlockFile(archiveBlockFilePath(archive), archive.record.blocks);
    if (status.result == ARCHIVE_OK)
        status = writeRecord(&archive);
    if (status.result != ARCHIVE_OK) {
        // Nothing names the bytes: the files would only block the name.
        unlink(archiveJsonPath(archive).c_str());
        unlink(archiveBlockFilePath(archive).c_str());
        unlink(archiveBinPath(archive).c_str());
        return status;
    }
    archive.blockFileEntries = 1;
    *out = std::move(archive);
    return ARCHIVE_STATUS_OK;
}

// A read failure, or a name with neither JSON nor ".bin", leaves *out untouched.
// ARCHIVE_RECORD_BROKEN and ARCHIVE_DAMAGED do fill it: the first with an empty record under the
// same folder and name, the second with the blocks that still verify.
ArchiveStatus openLogArchive(const std::string& folder, const std::string& name, LogArchive* out)
{
    LogArchive archive;
    archive.folder = folder;
    archive.name = name;
    archive.record.state.info = LogInfo { 0, 0, 0, 0, 0, 0, -1 };

    std::vector<unsigned char> text;
    ArchiveStatus jsonRead = readWholeFile(archiveJsonPath(archive), &text);
    std::vector<unsigned char> bin;
    ArchiveStatus binRead = readWholeFile(archiveBinPath(archive), &bin);
    // Only both files missing means there is no such archive. A ".bin" alone ends as
    // ARCHIVE_RECORD_BROKEN below, and a JSON alone goes on to the block check.
    if (jsonRead.result == ARCHIVE_NOT_FOUND && binRead.result == ARCHIVE_NOT_FOUND)
        return jsonRead;
    if (jsonRead.result == ARCHIVE_READ_FAILED)
        return jsonRead;
    if (binRead.result == ARCHIVE_READ_FAILED)
        return binRead;
    std::vector<unsigned char> entries;
    ArchiveStatus blockFileRead = readWholeFile(archiveBlockFilePath(archive), &entries);
    if (blockFileRead.result == ARCHIVE_READ_FAILED)
        return blockFileRead;

    ArchiveStatus status = ARCHIVE_STATUS_OK;
    if (jsonRead.result != ARCHIVE_OK
        || !parseArchiveRecord(std::string(text.begin(), text.end()), &archive.record)) {
        // Starts the record afresh, so that nothing a failed parse may have stored is left in it.
        archive.record = ArchiveRecord {};
        archive.record.state.info = LogInfo { 0, 0, 0, 0, 0, 0, -1 };
        *out = std::move(archive);
        return ArchiveStatus { ARCHIVE_RECORD_BROKEN, archiveJsonPath(*out), jsonRead.error };
    }

    // Taken before the lists are joined: it must count what the JSON names, not what the block
    // file adds.
    archive.recordBlocks = static_cast<int>(archive.record.blocks.size());
    std::vector<ArchiveBlock> fileBlocks = parseArchiveBlockEntries(entries);
    archive.record.blocks = combinedBlocks(archive.record.blocks, fileBlocks);
    int good = verifiedBlocks(archive.record, bin);
    // Everything from the first bad block on counts as damaged: of 5 blocks with the third
    // failing, 2 stay and 3 are damaged, even if the last two are intact.
    archive.damagedBlocks = static_cast<int>(archive.record.blocks.size()) - good;
    if (archive.damagedBlocks > 0) {
        archive.record.blocks.resize(static_cast<std::size_t>(good));
        status = ArchiveStatus { ARCHIVE_DAMAGED, archiveBinPath(archive), binRead.error };
    }
    // Counted after the cut, so entries of dropped blocks are left out and the next block put
    // there writes over them.
    archive.blockFileEntries = sameLeadingBlocks(archive.record.blocks, fileBlocks);
    // Three good blocks, the last of 100 bytes, end at 8192 + 100 = 8292. verifiedBlocks has
    // checked that bin reaches that far; bytes beyond it are left out.
    std::int64_t end = good ? blockOffset(good - 1) + archive.record.blocks.back().length : 0;
    archive.bytes.assign(bin.begin(), bin.begin() + end);
    // The JSON's times may lag behind the blocks the block file added.
    refreshRecordTimes(&archive);
    *out = std::move(archive);
    return status;
}

std::vector<std::string> logArchiveNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        std::string file = entry->d_name;
        if (file.empty() || file[0] == '.')
            continue;
        // A name with only one of the two files is listed too, so a broken archive still shows up;
        // a lone ".blocks" file is not.
        for (const char* suffix : { ".json", ".bin" }) {
            std::size_t length = std::char_traits<char>::length(suffix);
            if (file.size() > length && file.compare(file.size() - length, length, suffix) == 0)
                names.push_back(file.substr(0, file.size() - length));
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    // An archive with both files was added twice; unique drops only neighbours, hence the sort
    // before it.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// An index equal to the block count appends. A lower one is accepted only for bytes that agree
// with what is stored: the same block again, which writes nothing, or a longer version of the last
// block. The archive in memory changes only after bytes and entry are both written.
ArchiveStatus putArchiveBlock(LogArchive* archive, int index, std::int32_t address,
    std::span<const unsigned char> bytes)
{
    std::vector<ArchiveBlock>& blocks = archive->record.blocks;
    const int count = static_cast<int>(blocks.size());
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(LOG_BLOCK_SIZE) || index < 0 || index > count)
        return refused(*archive);
    const std::int64_t offset = blockOffset(index);

    if (index < count) {
        const ArchiveBlock& stored = blocks[static_cast<std::size_t>(index)];
        bool last = index == count - 1;
        // A last block stored with 1000 bytes may come back with 4096 if its first 1000 are the
        // same. The size test stands before std::equal, which would otherwise read past the end of
        // shorter bytes.
        if (address != stored.address || bytes.size() < static_cast<std::size_t>(stored.length)
            || (!last && bytes.size() != static_cast<std::size_t>(stored.length))
            || !std::equal(bytes.begin(), bytes.begin() + stored.length, archive->bytes.begin() + offset))
            return refused(*archive);
        if (bytes.size() == static_cast<std::size_t>(stored.length))
            return ARCHIVE_STATUS_OK;
    } else if (count > 0
        && (blocks.back().length != LOG_BLOCK_SIZE
            || address != nextLogBlockAddress(blocks.back().address, archive->record.state.info.memEnd))) {
        // Nothing may follow a short block, since the next offset assumes full ones, and the
        // address must be the next one in the ring, as verifiedBlocks demands on opening.
        return refused(*archive);
    }

    // The bytes first, synced; only then the entry that names them.
    ArchiveStatus status = writeFileTail(archiveBinPath(*archive), offset, bytes);
    // Stopping here leaves the old entry in force. Bytes beyond its length do no harm on opening,
    // because only the recorded length is hashed.
    if (status.result != ARCHIVE_OK)
        return status;
    // Built beside the live list, so a failed write below leaves the archive's own blocks
    // unchanged.
    std::vector<ArchiveBlock> stored(blocks.begin(), blocks.begin() + index);
    stored.push_back(blockOf(address, bytes));
    // A block file that lacks blocks before this one (or is not there yet) is
    // written whole once; after that each block is one entry.
    if (archive->blockFileEntries < index || archive->blockFileEntries == 0)
        status = replaceArchiveBlockFile(archiveBlockFilePath(*archive), stored);
    else
        status = writeArchiveBlockEntry(archiveBlockFilePath(*archive), index, stored.back());
    if (status.result != ARCHIVE_OK) {
        // The entry at index may be half written, so it no longer counts. The next put at this
        // index writes it again, or the whole file when index is 0.
        archive->blockFileEntries = std::min(archive->blockFileEntries, index);
        return status;
    }
    // Cuts back to the block's start, so a grown last block replaces its shorter self instead of
    // following it.
    archive->bytes.resize(static_cast<std::size_t>(offset));
    archive->bytes.insert(archive->bytes.end(), bytes.begin(), bytes.end());
    blocks = std::move(stored);
    archive->blockFileEntries = index + 1;
    // Where the JSON names another block here, it would outweigh the entry.
    if (index < archive->recordBlocks)
        return writeRecord(archive);
    return ARCHIVE_STATUS_OK;
}

// The new pointers are set before writeRecord, whose point times depend on them: byteCount and
// readStartBlock decide how much of the stored bytes is the log.
ArchiveStatus updateArchiveLogState(LogArchive* archive, const ArchiveLogState& state, int readStartBlock)
{
    archive->record.state = state;
    archive->record.state.info.trackCount = -1;
    archive->record.readStartBlock = readStartBlock;
    return writeRecord(archive);
}

ArchiveStatus writeArchiveRecord(LogArchive* archive)
{
    return writeRecord(archive);
}

ArchiveStatus recordArchiveDownload(LogArchive* archive, std::int64_t hostUtc, const std::vector<std::string>& files,
    std::int64_t hostTimeNs)
{
    // If the write fails, the entry stays in memory and goes out with the next record written.
    archive->record.downloads.push_back(ArchiveDownload { hostUtc, files, hostTimeNs });
    return writeRecord(archive);
}

std::int64_t archivedLogOffset(const LogArchive& archive)
{
    int index = archive.record.readStartBlock;
    // -1 also when the start block is not stored yet: with 2 blocks held, index 1 gives 4096 and
    // index 2 gives -1.
    if (index < 0 || index >= static_cast<int>(archive.record.blocks.size()))
        return -1;
    return blockOffset(index);
}

std::span<const unsigned char> archivedLogBytes(const LogArchive& archive)
{
    // Never past writePos: the files hold the log the pointers describe.
    std::int64_t end = blockOffset(std::max(archive.record.readStartBlock, 0))
        + std::max(archive.record.state.info.byteCount, 0);
    // With readStartBlock 2 and byteCount 5000 the end is 8192 + 5000 = 13192; if only 12288 bytes
    // are held, those are returned. The span starts at the first stored block, not at the read
    // start, and points into archive.bytes, so it must not be used after a block is put.
    std::size_t length
        = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(archive.bytes.size()), end));
    return std::span<const unsigned char>(archive.bytes).first(length);
}

std::span<const unsigned char> archivedBytesBeforeReadStart(const LogArchive& archive)
{
    // A start block of 2 gives the first 8192 bytes, or fewer if fewer are held; 0 or a negative
    // one gives an empty span.
    std::int64_t end = blockOffset(std::max(archive.record.readStartBlock, 0));
    std::size_t length
        = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(archive.bytes.size()), end));
    return std::span<const unsigned char>(archive.bytes).first(length);
}
