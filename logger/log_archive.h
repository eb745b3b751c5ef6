#pragma once
// The log archive: every accepted block of a download kept on the disk, so
// that the next download fetches only what is new and a broken one resumes.
//
// One log is three plain files in the archive folder: NAME.bin, the raw log
// bytes in log order (the ring's wrap resolved; block i at offset i * 4096),
// NAME.blocks, the list of the stored blocks as fixed-size entries
// (archive_block_file.h), and NAME.json, its record (archive_record.h).
// Bytes are written and synced into NAME.bin before an entry of NAME.blocks
// names them, and the entry is synced before the next block is taken, so the
// block list never claims a byte that is not on the disk. Storing a block
// costs the same at the end of a long log as at its start: NAME.json, which
// is only ever replaced whole, is written when a download begins and ends;
// its own block list may then lag behind NAME.blocks. An archive without
// NAME.blocks (made before it existed) is read from NAME.json alone.
//
// Opening checks every block the record names against the .bin, in order,
// and keeps the longest prefix that holds (right address sequence, lengths,
// SHA-256): the log is appended in order, so a block after a bad one has
// nothing to rest on. The rest is fetched again and written over it.

#include "logger/archive_record.h"
#include "logger/archive_status.h"
#include "logger/log_status.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// $XDG_DATA_HOME/hovi/logs (else ~/.local/share/hovi/logs). Everything below
// takes the folder as an argument.
std::string logArchiveFolder();

struct LogArchive {
    std::string folder;
    std::string name;                  // NAME of NAME.bin and NAME.json
    ArchiveRecord record;              // as on the disk; after an open only the blocks that held
    std::vector<unsigned char> bytes;  // the .bin's bytes that record.blocks cover
    int damagedBlocks = 0;             // blocks the record named that failed their check when opened
    int blockFileEntries = 0;          // leading entries of NAME.blocks on the disk that record.blocks holds
    int recordBlocks = 0;              // blocks the NAME.json on the disk names
};

std::string archiveBinPath(const LogArchive& archive);
std::string archiveJsonPath(const LogArchive& archive);
std::string archiveBlockFilePath(const LogArchive& archive);

// The NAME for a log whose first block is firstBlock: the raw time of its
// first record and the first 8 hex digits of the block's SHA-256,
// "20090830_090000-1a2b3c4d" ("00000000_000000-..." when it holds no whole record).
std::string archiveNameFor(std::span<const unsigned char> firstBlock);

// Starts the archive of a new log in folder (created 0700 with its parents
// when missing) with firstBlock, the block at state.info.readStart, as block
// 0. A name already taken (another log that begins alike) gets "-2", "-3", ...:
// no file there is ever replaced. On ARCHIVE_OK *archive is the new archive,
// its files (0600) synced.
ArchiveStatus createLogArchive(const std::string& folder, const ArchiveLogState& state,
    std::span<const unsigned char> firstBlock, LogArchive* archive);

// Opens NAME from folder and checks it. The block list is the JSON's,
// extended by the entries of NAME.blocks that follow it (or the last one
// grown); where the two disagree the JSON's counts. *archive gets what can be used:
//   ARCHIVE_OK            every block held
//   ARCHIVE_DAMAGED       only the leading blocks that held (path: the .bin)
//   ARCHIVE_RECORD_BROKEN the JSON is missing or unreadable: no block (path: the .json)
//   ARCHIVE_NOT_FOUND     neither file is there
//   ARCHIVE_READ_FAILED   a file could not be read
ArchiveStatus openLogArchive(const std::string& folder, const std::string& name, LogArchive* archive);

// The NAMEs in folder (of a .json or a .bin), sorted; empty when there is none.
std::vector<std::string> logArchiveNames(const std::string& folder);

// Stores an accepted block: index is its place in log order (a .bin offset
// of index * 4096). Allowed are the next block after a full last one (its
// address the one after that block's), the last block again grown (its
// archived bytes a prefix of the new ones), and any stored block again with
// the same bytes (nothing is written then). The bytes are synced into the .bin
// before the entry of NAME.blocks names them; NAME.json is written only when
// it names another block at index (a damaged one, or the last one shorter).
// ARCHIVE_BLOCK_REFUSED, with nothing written, for a block out of
// order, of another address, of no or more than 4096 bytes, or unlike the one
// stored; ARCHIVE_WRITE_FAILED when a write or sync failed (what was synced
// before stays named).
ArchiveStatus putArchiveBlock(LogArchive* archive, int index, std::int32_t address,
    std::span<const unsigned char> bytes);

// The logger's pointers, versions and clocks of this download, and the index
// of the block at its readStart (from the match); written into the JSON now.
ArchiveStatus updateArchiveLogState(LogArchive* archive, const ArchiveLogState& state, int readStartBlock);

// Writes the JSON record whole from archive->record, its blocks as stored.
ArchiveStatus writeArchiveRecord(LogArchive* archive);

// Adds a download (when, files written) to the record and writes the JSON.
ArchiveStatus recordArchiveDownload(LogArchive* archive, std::int64_t hostUtc, const std::vector<std::string>& files,
    std::int64_t hostTimeNs = 0);

// .bin offset of the block at the logger's readStart; -1 when that block is not stored.
std::int64_t archivedLogOffset(const LogArchive& archive);
// Every stored byte of the log as of the last download, from its oldest on
// (also those the logger's ring has overwritten since) up to the logger's
// writePos: what the GPX files are written from, so that no point the archive
// holds is out of reach. A damaged archive gives the blocks that held.
std::span<const unsigned char> archivedLogBytes(const LogArchive& archive);
// The bytes of the log the archive holds from the oldest on up to the
// logger's readStart as of the last download: points the logger no longer
// held then (readStartBlock whole blocks; fewer when damaged).
std::span<const unsigned char> archivedBytesBeforeReadStart(const LogArchive& archive);
