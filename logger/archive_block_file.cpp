/*
 * Converts blocks to fixed-size binary entries and back, and hands the entries to the file layer
 * as one tail write or as a whole new file. Both writers get their bytes from archiveBlockEntry,
 * and the parser uses the same offsets, so a change of layout has to be made on both sides. An
 * entry does not hold its block number; its place in the file is the number.
 */
#include "logger/archive_block_file.h"

#include "logger/archive_files.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int ADDRESS_AT = 0;
constexpr int LENGTH_AT = 4;
constexpr int HASH_AT = 8;
constexpr int HASH_BYTES = 32;

void putInt32(std::int32_t value, unsigned char* out)
{
    // Shifting an unsigned copy keeps a negative value's bits and does not depend on the host's
    // byte order: 4096 (0x1000) gives the bytes 00 10 00 00.
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(bits >> (8 * i));
}

std::int32_t int32At(const unsigned char* in)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

// Takes lower-case digits only, as the parser below writes them; an upper-case one gives -1 like
// any other character.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::vector<unsigned char> archiveBlockEntry(const ArchiveBlock& block)
{
    std::vector<unsigned char> entry(ARCHIVE_BLOCK_ENTRY_SIZE, 0);
    putInt32(block.address, entry.data() + ADDRESS_AT);
    putInt32(block.length, entry.data() + LENGTH_AT);
    // A hash that is not 64 hex digits leaves zeros, which no block matches.
    for (int i = 0; i < HASH_BYTES && block.sha256.size() == 2 * HASH_BYTES; ++i) {
        int high = hexValue(block.sha256[2 * i]);
        int low = hexValue(block.sha256[2 * i + 1]);
        if (high < 0 || low < 0)
            break;
        entry[HASH_AT + i] = static_cast<unsigned char>(high * 16 + low);
    }
    return entry;
}

std::vector<ArchiveBlock> parseArchiveBlockEntries(std::span<const unsigned char> bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::vector<ArchiveBlock> blocks;
    // A cut-off tail is ignored: 100 bytes give the entries at 0 and 40, and the 20 bytes from 80
    // on are left.
    for (std::size_t at = 0; at + ARCHIVE_BLOCK_ENTRY_SIZE <= bytes.size(); at += ARCHIVE_BLOCK_ENTRY_SIZE) {
        const unsigned char* entry = bytes.data() + at;
        if (std::all_of(entry, entry + ARCHIVE_BLOCK_ENTRY_SIZE, [](unsigned char b) { return b == 0; }))
            break;
        ArchiveBlock block { int32At(entry + ADDRESS_AT), int32At(entry + LENGTH_AT), std::string() };
        for (int i = 0; i < HASH_BYTES; ++i) {
            block.sha256 += digits[entry[HASH_AT + i] >> 4];
            block.sha256 += digits[entry[HASH_AT + i] & 0x0f];
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

ArchiveStatus writeArchiveBlockEntry(const std::string& path, int index, const ArchiveBlock& block)
{
    // Widened before multiplying, so a large index cannot overflow int. Index 3 covers bytes 120
    // to 159, and the file then ends at 160.
    return writeFileTail(path, static_cast<std::int64_t>(index) * ARCHIVE_BLOCK_ENTRY_SIZE, archiveBlockEntry(block));
}

ArchiveStatus replaceArchiveBlockFile(const std::string& path, const std::vector<ArchiveBlock>& blocks)
{
    std::string text;
    text.reserve(blocks.size() * ARCHIVE_BLOCK_ENTRY_SIZE);
    for (const ArchiveBlock& block : blocks) {
        std::vector<unsigned char> entry = archiveBlockEntry(block);
        text.append(entry.begin(), entry.end());
    }
    return replaceFileWhole(path, text);
}
