// The log archive on the disk: what is stored, what survives a reopen, what a
// damaged archive still gives, and what a failing disk leaves.

#include "logger/archive_block_file.h"
#include "logger/archive_files.h"
#include "logger/archive_hash.h"
#include "logger/download_block.h"
#include "logger/log_archive.h"
#include "tests/logger/archive_test_support.h"
#include "tests/logger/download_log_data.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 10000 bytes: blocks of 4096, 4096 and 1808 (625 records, 3 tracks).
const std::vector<unsigned char> LOG = bytesOf(makeLog(3, 208) + logRecord(0, packLogTime(2024, 5, 3, 11, 0, 0), 1, 2, 3));
// Far beyond the end of the test logs, so their block addresses simply rise by 4096; the ring test
// passes its own small end, 12288, to make them wrap.
constexpr std::int32_t MEM_END = 2 * 1024 * 1024;

// Three levels below the temporary folder, none of which exists at first: storing an archive has
// to create data, data/hovi and data/hovi/logs itself.
std::string folderIn(const TempDir& dir)
{
    return dir.file("data/hovi/logs");
}

// The mask keeps the permission, set-id and sticky bits and drops the file type. A path that
// cannot be examined gives -1, which equals no mode, so a missing file fails the comparison.
int modeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// The well-known digest of "abc", in lower-case hex, pins the algorithm: archive names, JSON and
// block file all carry these hashes, so another digest would make stored archives unreadable.
TEST(ArchiveHash, IsSha256)
{
    const std::string abc = "abc";
    EXPECT_EQ(sha256Hex(bytesOf(abc)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The block file's entries as the README describes them: address and length
// little-endian, then the SHA-256's 32 bytes; read back up to a cut or zero entry.
TEST(ArchiveBlockFile, EntriesAreFortyBytesAndReadBackUpToACutOrZeroOne)
{
    // Four different address bytes make a swapped byte order visible: 0x01020304 is stored as 04
    // 03 02 01, and the length 4096 (0x1000) as 00 10 00 00. The hash follows at offset 8 as raw
    // bytes, not as hex text.
    const ArchiveBlock first { 0x01020304, 4096, sha256Hex(bytesOf("abc")) };
    const ArchiveBlock second { 2 * 1024 * 1024 - 4096, 1808, sha256Hex(bytesOf("")) };
    std::vector<unsigned char> entry = archiveBlockEntry(first);
    ASSERT_EQ(entry.size(), 40u);
    EXPECT_EQ(std::vector<unsigned char>(entry.begin(), entry.begin() + 12),
        (std::vector<unsigned char> { 0x04, 0x03, 0x02, 0x01, 0x00, 0x10, 0x00, 0x00, 0xba, 0x78, 0x16, 0xbf }));
    EXPECT_EQ(entry[39], 0xad);

    std::vector<unsigned char> file = entry;
    std::vector<unsigned char> next = archiveBlockEntry(second);
    file.insert(file.end(), next.begin(), next.end());
    EXPECT_EQ(parseArchiveBlockEntries(file), (std::vector<ArchiveBlock> { first, second }));
    // 79 bytes are left, one whole entry and 39 bytes of the next; the incomplete one is dropped.
    std::vector<unsigned char> cut(file.begin(), file.end() - 1);
    EXPECT_EQ(parseArchiveBlockEntries(cut), std::vector<ArchiveBlock> { first });
    std::vector<unsigned char> zeroed = file;
    // Only the first entry is zeroed and the second stays intact, so an empty result shows that
    // reading stops at a zero entry instead of skipping it.
    std::fill(zeroed.begin(), zeroed.begin() + 40, 0);
    EXPECT_EQ(parseArchiveBlockEntries(zeroed), std::vector<ArchiveBlock> {}) << "nothing after a zero entry";
    // A hash that is no hex leaves zeros, which no block's hash is.
    std::vector<unsigned char> badHash = archiveBlockEntry(ArchiveBlock { 0, 4096, std::string(64, 'x') });
    // The length 4096 keeps this entry from being all zero, so it is read back as an entry and
    // index 0 exists.
    EXPECT_EQ(parseArchiveBlockEntries(badHash)[0].sha256, std::string(64, '0'));
}

TEST(LogArchive, RoundTripKeepsBytesAndRecord)
{
    TempDir dir;
    LogArchive written;
    // The log starts at 40960, ten blocks into the memory, so its blocks lie at 40960, 45056 and
    // 49152, and the write position is 40960 + 10000 = 50960.
    ArchiveLogState state = logState(40960, 40960 + 10000, MEM_END);
    state.deviceClock = 1251622800;
    ASSERT_EQ(archiveWholeLog(folderIn(dir), LOG, state, &written), ARCHIVE_STATUS_OK);
    ASSERT_EQ(recordArchiveDownload(&written, 1700000100, { "out/20240501_100000L.gpx" }), ARCHIVE_STATUS_OK);

    // Opened into a second object, so what is compared below came from the disk and not from the
    // memory of the writer.
    LogArchive read;
    ASSERT_EQ(openLogArchive(folderIn(dir), written.name, &read), ARCHIVE_STATUS_OK);
    EXPECT_EQ(read.record, written.record);
    EXPECT_TRUE(sameBytes(read.bytes, LOG));
    EXPECT_EQ(read.damagedBlocks, 0);
    // The .bin is the raw log, for any tool to read.
    EXPECT_TRUE(sameBytes(bytesOf(readFile(archiveBinPath(read))), LOG));
    std::vector<unsigned char> log(archivedLogBytes(read).begin(), archivedLogBytes(read).end());
    EXPECT_TRUE(sameBytes(log, LOG));

    nlohmann::json json = nlohmann::json::parse(readFile(archiveJsonPath(read)));
    EXPECT_EQ(json["read_start"], 40960);
    EXPECT_EQ(json["write_pos"], 50960);
    EXPECT_EQ(json["mem_end"], MEM_END);
    EXPECT_EQ(json["device_clock_utc"], 1251622800);
    EXPECT_EQ(json["hardware"], "HW1");
    ASSERT_EQ(json["blocks"].size(), 3u);
    EXPECT_EQ(json["blocks"][1]["address"], 40960 + 4096);
    // The short last block is recorded with its real length, 10000 - 2 * 4096 = 1808, and its hash
    // covers those bytes without padding.
    EXPECT_EQ(json["blocks"][2]["length"], 1808);
    EXPECT_EQ(json["blocks"][2]["sha256"], sha256Hex(logBlock(LOG, 2)));
    EXPECT_EQ(json["first_record_time"], "2024-05-01T10:00:00Z");
    EXPECT_EQ(json["last_record_time"], "2024-05-03T11:00:00Z");
    // The first block is full and never changes as the log grows, so a name made from it stays
    // valid for later downloads of the same log.
    EXPECT_EQ(json["downloads"][0]["files"][0], "out/20240501_100000L.gpx");
    // The name: the first record's time and the first block's hash.
    EXPECT_EQ(read.name, "20240501_100000-" + sha256Hex(logBlock(LOG, 0)).substr(0, 8));
}

TEST(LogArchive, ReopenedArchiveTakesTheGrownLastBlockAndNewOnes)
{
    // 5000 bytes make a full block and one of 904 bytes. The second later grows to 4096 bytes
    // under the same index and address, and only then can the third be added.
    TempDir dir;
    // The first download saw 5000 bytes; the logger went on to 10000.
    std::vector<unsigned char> early(LOG.begin(), LOG.begin() + 5000);
    LogArchive first;
    ASSERT_EQ(archiveWholeLog(folderIn(dir), early, logState(0, 5000, MEM_END), &first), ARCHIVE_STATUS_OK);

    LogArchive archive;
    ASSERT_EQ(openLogArchive(folderIn(dir), first.name, &archive), ARCHIVE_STATUS_OK);
    ASSERT_EQ(updateArchiveLogState(&archive, logState(0, 10000, MEM_END), 0), ARCHIVE_STATUS_OK);
    // The order matters: while block 1 holds only 904 bytes, block 2 would be refused. The new
    // bytes begin with the 904 already stored.
    ASSERT_EQ(putArchiveBlock(&archive, 1, 4096, logBlock(LOG, 1)), ARCHIVE_STATUS_OK);
    ASSERT_EQ(putArchiveBlock(&archive, 2, 8192, logBlock(LOG, 2)), ARCHIVE_STATUS_OK);

    LogArchive read;
    ASSERT_EQ(openLogArchive(folderIn(dir), first.name, &read), ARCHIVE_STATUS_OK);
    EXPECT_TRUE(sameBytes(read.bytes, LOG));
    EXPECT_EQ(read.record.state.info.writePos, 10000);
    ASSERT_EQ(read.record.blocks.size(), 3u);
    EXPECT_EQ(read.record.blocks[1].length, 4096);
}

TEST(LogArchive, BlocksFollowTheRingAcrossItsEnd)
{
    TempDir dir;
    // A ring of three blocks, the log starting in its last: 8192, 0, 4096.
    LogArchive archive;
    // The write position wraps: 8192 + 10000 - 12288 = 5904. The log fills 8192 to 12287, then 0
    // to 4095, then 4096 to 5903, which are the last 1808 bytes.
    ASSERT_EQ(archiveWholeLog(folderIn(dir), LOG, logState(8192, 8192 + 10000 - 12288, 12288), &archive),
        ARCHIVE_STATUS_OK);
    LogArchive read;
    ASSERT_EQ(openLogArchive(folderIn(dir), archive.name, &read), ARCHIVE_STATUS_OK);
    ASSERT_EQ(read.record.blocks.size(), 3u);
    EXPECT_EQ(read.record.blocks[0].address, 8192);
    EXPECT_EQ(read.record.blocks[1].address, 0);
    EXPECT_EQ(read.record.blocks[2].address, 4096);
    // The bytes are kept in the order of the log, not of the addresses: the block from address
    // 8192 comes first.
    EXPECT_TRUE(sameBytes(read.bytes, LOG));
}

// What is left of the files after each refused call: exactly what was there.
TEST(LogArchive, RefusedBlocksWriteNothing)
{
    // One call of putArchiveBlock that must be refused: the block's place in the log, its address
    // in the logger's memory and its bytes.
    struct Case {
        const char* what;
        int index;
        std::int32_t address;
        std::vector<unsigned char> bytes;
    };
    std::vector<unsigned char> changed(logBlock(LOG, 0).begin(), logBlock(LOG, 0).end());
    // A single flipped bit at unchanged length, so only a comparison of the content can tell this
    // block from the stored one.
    changed[100] ^= 1;
    // Despite its name this is block 0 unchanged; in its case only the address is wrong.
    std::vector<unsigned char> grownFirst(logBlock(LOG, 0).begin(), logBlock(LOG, 0).end());
    // Exactly the 904 bytes already stored as block 1, from 4096 to 4999. One byte less makes the
    // shrunk block of the table.
    std::vector<unsigned char> secondShort(LOG.begin() + 4096, LOG.begin() + 5000);
    std::vector<unsigned char> tooLong(4097, 0);
    const Case cases[] = {
        { "a gap after the last block", 3, 12288, secondShort },
        { "the next block at another address", 2, 4096 * 7, std::vector<unsigned char>(4096, 1) },
        { "a stored full block with other bytes", 0, 0, changed },
        { "a stored block at another address", 0, 4096, grownFirst },
        { "the last block shrunk", 1, 4096, std::vector<unsigned char>(secondShort.begin(), secondShort.end() - 1) },
        { "no bytes", 2, 8192, {} },
        { "more than a block", 2, 8192, tooLong },
    };
    TempDir dir;
    LogArchive archive;
    // Two blocks: 4096 and 904.
    std::vector<unsigned char> log(LOG.begin(), LOG.begin() + 5000);
    ASSERT_EQ(archiveWholeLog(folderIn(dir), log, logState(0, 5000, MEM_END), &archive), ARCHIVE_STATUS_OK);
    // All cases share this one archive, which works because a refused call changes nothing. The
    // three files are compared after each case, so the first call that does write is the one
    // reported.
    const std::string bin = readFile(archiveBinPath(archive));
    const std::string json = readFile(archiveJsonPath(archive));
    const std::string entries = readFile(archiveBlockFilePath(archive));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(putArchiveBlock(&archive, c.index, c.address, c.bytes).result, ARCHIVE_BLOCK_REFUSED);
        // The copy in memory must stay as it was too, or later calls would build on bytes the disk
        // does not have.
        EXPECT_TRUE(sameBytes(archive.bytes, log));
        EXPECT_EQ(readFile(archiveBinPath(archive)), bin);
        EXPECT_EQ(readFile(archiveJsonPath(archive)), json);
        EXPECT_EQ(readFile(archiveBlockFilePath(archive)), entries);
    }
    // After a partly filled last block no new block may follow: it must grow first.
    EXPECT_EQ(putArchiveBlock(&archive, 2, 8192, logBlock(LOG, 2)).result, ARCHIVE_BLOCK_REFUSED);
    // The same bytes again are fine and write nothing.
    EXPECT_EQ(putArchiveBlock(&archive, 0, 0, logBlock(LOG, 0)), ARCHIVE_STATUS_OK);
    EXPECT_EQ(readFile(archiveJsonPath(archive)), json);
}

// A damaged archive gives its longest verified prefix; storing the blocks
// fetched again from there makes it whole.
TEST(LogArchive, DamageLeavesTheGoodLeadingBlocks)
{
    // A damage is done to the files of an intact three-block archive; then opened is the expected
    // result and goodBlocks the number of leading blocks that must survive.
    struct Case {
        const char* what;
        std::function<void(const LogArchive&)> damage;
        ArchiveResult opened;
        int goodBlocks;
    };
    auto bin = [](const LogArchive& a) { return archiveBinPath(a); };
    auto json = [](const LogArchive& a) { return archiveJsonPath(a); };
    // Changes the JSON behind the archive code's back: parse, edit, write again. The other two
    // files keep their content, so they can disagree with it.
    auto editJson = [&](const LogArchive& a, const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json record = nlohmann::json::parse(readFile(json(a)));
        edit(record);
        writeFile(json(a), record.dump());
    };
    auto entries = [](const LogArchive& a) { return archiveBlockFilePath(a); };
    // The JSON as a download's start wrote it: it names the first block only,
    // the block file every block stored since.
    auto jsonOfTheStart = [&](const LogArchive& a) {
        // The block file keeps all three entries, so this state tells which of the two lists a
        // reader used: one block from the JSON alone, three with the block file.
        editJson(a, [](nlohmann::json& r) { r["blocks"] = nlohmann::json::array({ r["blocks"][0] }); });
    };
    auto editEntries = [&](const LogArchive& a, const std::function<void(std::string&)>& edit) {
        std::string e = readFile(entries(a));
        edit(e);
        writeFile(entries(a), e);
    };
    const Case cases[] = {
        { "a flipped byte in the second block",
            [&](const LogArchive& a) {
                std::string b = readFile(bin(a));
                // Byte 4173 lies in block 1. Block 2 is still intact but no longer counts, because
                // only an unbroken run of blocks from the start is kept.
                b[4096 + 77] ^= 0x10;
                writeFile(bin(a), b);
            },
            ARCHIVE_DAMAGED, 1 },
        { "a flipped byte in the partly filled last block",
            [&](const LogArchive& a) {
                std::string b = readFile(bin(a));
                // The last byte of the log, at offset 1807 of block 2: a partly filled block is
                // checked up to its very end.
                b[9999] ^= 0x01;
                writeFile(bin(a), b);
            },
            ARCHIVE_DAMAGED, 2 },
        { ".bin cut inside the last block (killed while writing it)",
            [&](const LogArchive& a) { ASSERT_EQ(truncate(bin(a).c_str(), 9000), 0); }, ARCHIVE_DAMAGED, 2 },
        { ".bin cut inside the first block", [&](const LogArchive& a) { ASSERT_EQ(truncate(bin(a).c_str(), 100), 0); },
            ARCHIVE_DAMAGED, 0 },
        { ".bin missing", [&](const LogArchive& a) { ASSERT_EQ(unlink(bin(a).c_str()), 0); }, ARCHIVE_DAMAGED, 0 },
        { ".bin longer than the record says (killed before the JSON)",
            [&](const LogArchive& a) { writeFile(bin(a), readFile(bin(a)) + "trailing"); }, ARCHIVE_OK, 3 },
        { "a hash altered in the JSON",
            [&](const LogArchive& a) { editJson(a, [](nlohmann::json& r) { r["blocks"][1]["sha256"] = std::string(64, '0'); }); },
            ARCHIVE_DAMAGED, 1 },
        { "a block length altered in the JSON",
            [&](const LogArchive& a) { editJson(a, [](nlohmann::json& r) { r["blocks"][1]["length"] = 4000; }); },
            ARCHIVE_DAMAGED, 1 },
        { "a block address out of sequence in the JSON",
            [&](const LogArchive& a) { editJson(a, [](nlohmann::json& r) { r["blocks"][2]["address"] = 0; }); },
            ARCHIVE_DAMAGED, 2 },
        { "JSON missing", [&](const LogArchive& a) { ASSERT_EQ(unlink(json(a).c_str()), 0); }, ARCHIVE_RECORD_BROKEN, 0 },
        { "block file missing (an archive made before it): the JSON's list",
            [&](const LogArchive& a) { ASSERT_EQ(unlink(entries(a).c_str()), 0); }, ARCHIVE_OK, 3 },
        { "block file missing, JSON of the start: what the JSON names",
            [&](const LogArchive& a) {
                // With both steps done nothing names blocks 1 and 2 any more. Their bytes are
                // still in the .bin but cannot be verified, so one block is left, and the archive
                // opens without being called damaged.
                jsonOfTheStart(a);
                ASSERT_EQ(unlink(entries(a).c_str()), 0);
            },
            ARCHIVE_OK, 1 },
        { "JSON of the start (killed before the end): the block file's blocks", jsonOfTheStart, ARCHIVE_OK, 3 },
        { "block file cut inside its last entry (killed while writing it)",
            [&](const LogArchive& a) {
                jsonOfTheStart(a);
                // 97 bytes: two whole entries of 40 and 17 bytes of the third. A cut list is no
                // damage, it only names fewer blocks.
                ASSERT_EQ(truncate(entries(a).c_str(), 2 * 40 + 17), 0);
            },
            ARCHIVE_OK, 2 },
        { "block file's last entry left zero (a crash before its data)",
            [&](const LogArchive& a) {
                jsonOfTheStart(a);
                // Offset 80 is where the third entry begins; the file keeps its full length, so
                // only the zeros tell that this entry was never filled.
                editEntries(a, [](std::string& e) { std::fill(e.begin() + 80, e.end(), '\0'); });
            },
            ARCHIVE_OK, 2 },
        { "a hash altered in the block file",
            [&](const LogArchive& a) {
                jsonOfTheStart(a);
                // 40 skips the first entry, 8 the address and length of the second, so a byte of
                // block 1's hash changes. The JSON was cut to block 0 first, because for a block
                // it names the JSON would win and hide the change.
                editEntries(a, [](std::string& e) { e[40 + 8 + 5] ^= 0x40; });
            },
            ARCHIVE_DAMAGED, 1 },
        { "a length altered in the block file",
            [&](const LogArchive& a) {
                jsonOfTheStart(a);
                // Offset 85 is the second length byte of the third entry. 1808 is 0x0710, stored
                // as 10 07 00 00; the flip makes it 0x0610, or 1552, and the hash over that many
                // bytes no longer fits.
                editEntries(a, [](std::string& e) { e[80 + 5] ^= 0x01; });
            },
            ARCHIVE_DAMAGED, 2 },
        { "the block file unlike the JSON on a block the JSON names: the JSON counts",
            [&](const LogArchive& a) { editEntries(a, [](std::string& e) { e[40 + 8] ^= 0x01; }); }, ARCHIVE_OK, 3 },
        { "the block file ahead, but the .bin cut inside the last block",
            [&](const LogArchive& a) {
                jsonOfTheStart(a);
                // 9000 - 8192 leaves 808 of the 1808 bytes the third entry promises.
                ASSERT_EQ(truncate(bin(a).c_str(), 9000), 0);
            },
            ARCHIVE_DAMAGED, 2 },
        { "JSON cut in half",
            [&](const LogArchive& a) {
                std::string j = readFile(json(a));
                writeFile(json(a), j.substr(0, j.size() / 2));
            },
            ARCHIVE_RECORD_BROKEN, 0 },
        { "JSON with a field of the wrong type",
            [&](const LogArchive& a) { editJson(a, [](nlohmann::json& r) { r["read_start"] = "0"; }); },
            ARCHIVE_RECORD_BROKEN, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder and archive, so no damage carries over to the next one.
        TempDir dir;
        LogArchive archive;
        ASSERT_EQ(archiveWholeLog(folderIn(dir), LOG, logState(0, 10000, MEM_END), &archive), ARCHIVE_STATUS_OK);
        c.damage(archive);

        LogArchive read;
        ArchiveStatus opened = openLogArchive(folderIn(dir), archive.name, &read);
        EXPECT_EQ(opened.result, c.opened);
        // The count must hold before going on, since the code below takes the last good block as
        // its starting point.
        ASSERT_EQ(static_cast<int>(read.record.blocks.size()), c.goodBlocks);
        // Three blocks would be 12288 bytes, but the log ends at 10000, so the product is capped.
        std::size_t goodBytes = std::min<std::size_t>(static_cast<std::size_t>(c.goodBlocks) * 4096, LOG.size());
        EXPECT_TRUE(sameBytes(read.bytes, std::vector<unsigned char>(LOG.begin(), LOG.begin() + goodBytes)));
        if (c.opened == ARCHIVE_RECORD_BROKEN || c.goodBlocks == 0)
            continue;  // nothing to build on: the download starts a new archive

        // The blocks from the first bad one are fetched again and stored over it.
        std::int32_t address = read.record.blocks.back().address;
        // From one good block at address 0 the loop stores block 1 at 4096 and block 2 at 8192.
        // With three good blocks it does not run at all.
        for (int i = c.goodBlocks; i < 3; ++i) {
            address = nextLogBlockAddress(address, MEM_END);
            ASSERT_EQ(putArchiveBlock(&read, i, address, logBlock(LOG, i)), ARCHIVE_STATUS_OK);
        }
        // Opening once more from the disk shows that the stored blocks are also named there, in
        // place of the damaged entries.
        LogArchive repaired;
        EXPECT_EQ(openLogArchive(folderIn(dir), archive.name, &repaired), ARCHIVE_STATUS_OK);
        EXPECT_TRUE(sameBytes(repaired.bytes, LOG));
        // With three good blocks nothing was rewritten, and in the case with trailing bytes the
        // .bin is still longer than the log.
        if (c.goodBlocks < 3) {  // rewritten from the first bad block on: the file is the log again
            EXPECT_TRUE(sameBytes(bytesOf(readFile(archiveBinPath(repaired))), LOG));
        }
    }
}

TEST(LogArchive, FolderIsPrivateAndFilesAreTheUsersOnly)
{
    TempDir dir;
    // A fixed umask makes the result independent of the shell that runs the test. With 022 a
    // folder made with the usual modes would be 0755 and a file 0644, so 0700 and 0600 can only
    // come from modes the code asks for.
    mode_t old = umask(022);
    LogArchive archive;
    ArchiveStatus made = archiveWholeLog(folderIn(dir), LOG, logState(0, 10000, MEM_END), &archive);
    // The umask belongs to the whole process, so it is put back before the first assertion that
    // could leave the test.
    umask(old);
    ASSERT_EQ(made, ARCHIVE_STATUS_OK);
    EXPECT_EQ(modeOf(dir.file("data")), 0700);
    EXPECT_EQ(modeOf(dir.file("data/hovi")), 0700);
    EXPECT_EQ(modeOf(folderIn(dir)), 0700);
    EXPECT_EQ(modeOf(archiveBinPath(archive)), 0600);
    EXPECT_EQ(modeOf(archiveJsonPath(archive)), 0600);
    EXPECT_EQ(modeOf(archiveBlockFilePath(archive)), 0600);
    // No temporary file is left beside them.
    EXPECT_EQ(listDir(folderIn(dir)),
        (std::vector<std::string> { archive.name + ".bin", archive.name + ".blocks", archive.name + ".json" }));
}

TEST(LogArchive, TheTemporaryFilesOfAKilledWriteAreRemovedByTheNextArchive)
{
    TempDir dir;
    LogArchive first, second;
    ASSERT_EQ(archiveWholeLog(folderIn(dir), LOG, logState(0, 10000, MEM_END), &first), ARCHIVE_STATUS_OK);
    // Taken before the leftovers are planted, so they are not among the names expected at the end.
    std::vector<std::string> files = listDir(folderIn(dir));
    // What a download killed in the middle of replacing its record and block list leaves.
    for (const char* left : { ".20090830_133309-1a2b3c4d.json.k3j9x2.tmp", ".20090830_133309-1a2b3c4d.blocks.x7y8z9.tmp" })
        writeFile(folderIn(dir) + "/" + left, "{\"cut");
    // The leftovers carry the name of neither archive here: creating an archive clears the folder
    // of such files whichever archive they came from.
    ASSERT_EQ(createLogArchive(folderIn(dir), logState(0, 4096, MEM_END), logBlock(LOG, 0), &second),
        ARCHIVE_STATUS_OK);
    files.insert(files.end(), { second.name + ".bin", second.name + ".blocks", second.name + ".json" });
    // Sorting is needed although the new names were appended: the second archive is called like
    // the first with "-2" added, and '-' sorts before '.', so its files come first.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(listDir(folderIn(dir)), files);
}

TEST(LogArchive, AnotherLogThatBeginsAlikeGetsItsOwnName)
{
    TempDir dir;
    LogArchive first, second;
    ASSERT_EQ(archiveWholeLog(folderIn(dir), LOG, logState(0, 10000, MEM_END), &first), ARCHIVE_STATUS_OK);
    const std::string bin = readFile(archiveBinPath(first));
    const std::string json = readFile(archiveJsonPath(first));
    // The first block is the same, so time and hash give the same name as before. The suffix keeps
    // the new archive from writing over the old one.
    ASSERT_EQ(createLogArchive(folderIn(dir), logState(0, 4096, MEM_END), logBlock(LOG, 0), &second),
        ARCHIVE_STATUS_OK);
    EXPECT_EQ(second.name, first.name + "-2");
    EXPECT_EQ(readFile(archiveBinPath(first)), bin);
    EXPECT_EQ(readFile(archiveJsonPath(first)), json);
}

TEST(LogArchive, AFullDiskIsReportedAndKeepsWhatWasSynced)
{
    TempDir dir;
    LogArchive archive;
    std::vector<unsigned char> twoBlocks(LOG.begin(), LOG.begin() + 8192);
    // The state speaks of 10000 bytes while only 8192 are handed over: an archive may hold less
    // than the logger has, as it does in the middle of a download.
    ASSERT_EQ(archiveWholeLog(folderIn(dir), twoBlocks, logState(0, 10000, MEM_END), &archive), ARCHIVE_STATUS_OK);
    ArchiveStatus full;
    {
        // The third block needs the .bin to reach 10000 bytes, but no file may grow beyond 8292,
        // so the write fails inside the block. The limit ends with this scope, before anything
        // else is written.
        FileSizeLimit limit(8192 + 100);
        full = putArchiveBlock(&archive, 2, 8192, logBlock(LOG, 2));
    }
    EXPECT_EQ(full, (ArchiveStatus { ARCHIVE_WRITE_FAILED, archiveBinPath(archive), EFBIG }));
    EXPECT_NE(archiveStatusText(full).find(archiveBinPath(archive)), std::string::npos);
    // The block joins the archive in memory only once it is stored, so after the failure the
    // caller can still rely on what the object holds.
    EXPECT_TRUE(sameBytes(archive.bytes, twoBlocks));

    LogArchive read;
    // Whatever part of the block reached the .bin is named by no record, so it is ignored and the
    // archive opens undamaged with its two blocks.
    ASSERT_EQ(openLogArchive(folderIn(dir), archive.name, &read), ARCHIVE_STATUS_OK);
    EXPECT_TRUE(sameBytes(read.bytes, twoBlocks));
    // With room again the block goes in.
    EXPECT_EQ(putArchiveBlock(&read, 2, 8192, logBlock(LOG, 2)), ARCHIVE_STATUS_OK);
}

TEST(LogArchive, AFailedRecordWriteLeavesTheRecordBefore)
{
    TempDir dir;
    LogArchive archive;
    std::vector<unsigned char> twoBlocks(LOG.begin(), LOG.begin() + 8192);
    ASSERT_EQ(archiveWholeLog(folderIn(dir), twoBlocks, logState(0, 10000, MEM_END), &archive), ARCHIVE_STATUS_OK);
    const std::string json = readFile(archiveJsonPath(archive));
    // No room for the new record: it cannot be written, the old one stays.
    ArchiveStatus failed;
    {
        // The new JSON is longer than 100 bytes and goes to a temporary file first, so the failure
        // hits that file and the record in place is never opened for writing.
        FileSizeLimit limit(100);
        failed = updateArchiveLogState(&archive, logState(0, 20000, MEM_END), 0);
    }
    EXPECT_EQ(failed.result, ARCHIVE_WRITE_FAILED);
    // The temporary name has a varying part at its end, so only its beginning is compared: rfind
    // with position 0 tests for a prefix.
    EXPECT_EQ(failed.path.rfind(folderIn(dir) + "/." + archive.name + ".json.", 0), 0u) << failed.path;
    EXPECT_EQ(failed.error, EFBIG);
    EXPECT_EQ(readFile(archiveJsonPath(archive)), json);
    EXPECT_EQ(listDir(folderIn(dir)),
        (std::vector<std::string> { archive.name + ".bin", archive.name + ".blocks", archive.name + ".json" }));

    // A block file that cannot be written: the .bin holds the block, but
    // nothing on the disk names it.
    const std::string entries = archiveBlockFilePath(archive);
    ASSERT_EQ(unlink(entries.c_str()), 0);
    // A folder under the block file's name makes writing it fail even for root, whom file
    // permissions would not stop.
    ASSERT_EQ(mkdir(entries.c_str(), 0700), 0);
    ArchiveStatus unnamed = putArchiveBlock(&archive, 2, 8192, logBlock(LOG, 2));
    EXPECT_EQ(unnamed.result, ARCHIVE_WRITE_FAILED);
    // Which error it is depends on the system call that meets the folder, so only its presence is
    // checked.
    EXPECT_NE(unnamed.error, 0);
    // rmdir takes only an empty folder, so this also shows that nothing was put inside. The block
    // file is now missing, and the JSON's list of two blocks decides what the archive holds.
    ASSERT_EQ(rmdir(entries.c_str()), 0);
    LogArchive read;
    ASSERT_EQ(openLogArchive(folderIn(dir), archive.name, &read), ARCHIVE_STATUS_OK);
    EXPECT_TRUE(sameBytes(read.bytes, twoBlocks));
    // Storing the block again works from this state: it writes over the bytes already in the .bin
    // and creates the block file anew, which the last opening needs to find all three blocks.
    EXPECT_EQ(putArchiveBlock(&read, 2, 8192, logBlock(LOG, 2)), ARCHIVE_STATUS_OK);
    LogArchive again;
    ASSERT_EQ(openLogArchive(folderIn(dir), archive.name, &again), ARCHIVE_STATUS_OK);
    EXPECT_TRUE(sameBytes(again.bytes, LOG));
}

TEST(LogArchive, AFolderThatCannotBeMadeIsNamed)
{
    TempDir dir;
    // A plain file stands where the first level of the folder path should be, so nothing can be
    // made below it.
    writeFile(dir.file("data"), "a file, not a folder");
    LogArchive archive;
    ArchiveStatus status = createLogArchive(folderIn(dir), logState(0, 10000, MEM_END), logBlock(LOG, 0), &archive);
    EXPECT_EQ(status.result, ARCHIVE_FOLDER_FAILED);
    // The status names the level that is in the way, not the whole folder asked for, so the user
    // can see what to remove.
    EXPECT_EQ(status.path, dir.file("data"));
    EXPECT_EQ(status.error, ENOTDIR);
}

TEST(LogArchive, OpeningANameThatIsNotThereSaysSo)
{
    TempDir dir;
    LogArchive archive;
    // No file of that name exists at all. This differs from an archive whose JSON alone is gone,
    // which opens as ARCHIVE_RECORD_BROKEN.
    EXPECT_EQ(openLogArchive(dir.path(), "20240501_100000-00000000", &archive).result, ARCHIVE_NOT_FOUND);
}

TEST(LogArchiveFolder, FollowsXdgDataHome)
{
    struct Case {
        const char* xdg;  // null: unset
        const char* home;
        std::string expected;
    };
    // Only an absolute XDG_DATA_HOME counts. Unset, empty or relative, it gives way to
    // .local/share under HOME, so the folder never depends on the working directory.
    const Case cases[] = {
        { "/data/u", "/home/u", "/data/u/hovi/logs" },
        { nullptr, "/home/u", "/home/u/.local/share/hovi/logs" },
        { "", "/home/u", "/home/u/.local/share/hovi/logs" },
        { "relative/data", "/home/u", "/home/u/.local/share/hovi/logs" },
    };
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // The values are copied because setenv may invalidate what getenv returned. Afterwards the old
    // pointers serve only to tell whether a variable was set.
    std::string xdgBefore = savedXdg ? savedXdg : "";
    std::string homeBefore = savedHome ? savedHome : "";
    for (const Case& c : cases) {
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            unsetenv("XDG_DATA_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(logArchiveFolder(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    // A variable that was unset is removed again instead of being left empty, so later tests in
    // this process find the environment as it was.
    savedXdg ? setenv("XDG_DATA_HOME", xdgBefore.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    savedHome ? setenv("HOME", homeBefore.c_str(), 1) : unsetenv("HOME");
}

} // namespace
