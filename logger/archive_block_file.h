#pragma once
// NAME.blocks beside NAME.bin: the archive's block list as fixed-size
// entries, entry i for block i, so that storing a block costs one small
// write however long the log is. Entry: the block's memory address and
// length (4 bytes each, little-endian) and its SHA-256 (32 bytes).

#include "logger/archive_record.h"
#include "logger/archive_status.h"

#include <span>
#include <string>
#include <vector>

constexpr int ARCHIVE_BLOCK_ENTRY_SIZE = 40;

// The entry of block, ARCHIVE_BLOCK_ENTRY_SIZE bytes.
std::vector<unsigned char> archiveBlockEntry(const ArchiveBlock& block);

// The blocks of a block file's bytes, in order, up to the first entry that is
// cut short or all zero (space a crash left unwritten). Whether they hold is
// for the loader to check.
std::vector<ArchiveBlock> parseArchiveBlockEntries(std::span<const unsigned char> bytes);

// Writes block as entry index of the block file at path, drops the entries
// after it, and syncs the file: on ARCHIVE_OK the entry is on the disk.
ArchiveStatus writeArchiveBlockEntry(const std::string& path, int index, const ArchiveBlock& block);

// Replaces the block file at path whole with the entries of blocks.
ArchiveStatus replaceArchiveBlockFile(const std::string& path, const std::vector<ArchiveBlock>& blocks);
