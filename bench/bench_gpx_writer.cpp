// Decoding log records and writing them as GPX points: at least a million
// points a second on one core, so the writer never slows a download.

#include "output/gpx_writer.h"
#include "output/log_point.h"
#include "platform/c_format.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int RECORDS_PER_BLOCK = 4096 / LOG_RECORD_SIZE;

void putLittleEndian(unsigned char* out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(value >> (8 * i));
}

// One block of a plausible track: a point every 5 seconds, moving a little.
std::vector<unsigned char> makeBlock()
{
    std::vector<unsigned char> block(RECORDS_PER_BLOCK * LOG_RECORD_SIZE);
    for (int i = 0; i < RECORDS_PER_BLOCK; ++i) {
        unsigned char* record = &block[static_cast<std::size_t>(i) * LOG_RECORD_SIZE];
        unsigned seconds = static_cast<unsigned>(i) * 5;
        std::uint32_t time = 9u << 26 | 8u << 22 | 30u << 17 | (13u + seconds / 3600) << 12
            | (seconds / 60 % 60) << 6 | seconds % 60;
        putLittleEndian(record, i == 0 ? LOG_FLAG_TRACK_START : (i % 50 == 0 ? LOG_FLAG_WAYPOINT : 0), 2);
        putLittleEndian(record + 2, time, 4);
        putLittleEndian(record + 6, static_cast<std::uint32_t>(489388800 + i * 137), 4);
        putLittleEndian(record + 10, static_cast<std::uint32_t>(-91000000 - i * 211), 4);
        putLittleEndian(record + 14, static_cast<std::uint32_t>(250 + i % 40 - 20), 2);
    }
    return block;
}

void writeBlocks(benchmark::State& state, std::FILE* file, bool rewindEachBlock)
{
    std::vector<unsigned char> block = makeBlock();
    for (auto _ : state) {
        if (rewindEachBlock)
            std::rewind(file);
        for (int i = 0; i < RECORDS_PER_BLOCK; ++i)
            writeGpxPoint(file, decodeLogPoint(&block[static_cast<std::size_t>(i) * LOG_RECORD_SIZE]));
    }
    state.SetItemsProcessed(state.iterations() * RECORDS_PER_BLOCK);
}

void BM_DecodeAndWriteGpx_DevNull(benchmark::State& state)
{
    std::FILE* file = std::fopen("/dev/null", "w");
    if (!file) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    writeBlocks(state, file, false);
    std::fclose(file);
}
BENCHMARK(BM_DecodeAndWriteGpx_DevNull);

// A real file, rewound every block so that it stays small and in the page cache.
void BM_DecodeAndWriteGpx_File(benchmark::State& state)
{
    std::FILE* file = std::tmpfile();
    if (!file) {
        state.SkipWithError("cannot create a temporary file");
        return;
    }
    writeBlocks(state, file, true);
    std::fclose(file);
}
BENCHMARK(BM_DecodeAndWriteGpx_File);

// The same points through fprintf in the "C" locale, for comparison with the
// hand formatting of writeGpxPoint.
void BM_DecodeAndFprintfC_DevNull(benchmark::State& state)
{
    std::FILE* file = std::fopen("/dev/null", "w");
    if (!file) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    std::vector<unsigned char> block = makeBlock();
    for (auto _ : state) {
        for (int i = 0; i < RECORDS_PER_BLOCK; ++i) {
            LogPoint p = decodeLogPoint(&block[static_cast<std::size_t>(i) * LOG_RECORD_SIZE]);
            LogTime t = unpackLogTime(p.time);
            fprintfC(file,
                "<trkpt lat=\"%.7f\" lon=\"%.7f\">\n<ele>%d</ele>\n"
                "<time>%04d-%02d-%02dT%02d:%02d:%02dZ</time>\n%s</trkpt>\n",
                p.latitude / 1e7, p.longitude / 1e7, p.altitude, t.year, t.month, t.day, t.hour, t.minute,
                t.second, (p.flags & LOG_FLAG_WAYPOINT) ? "<name>WPT</name>\n" : "");
        }
    }
    state.SetItemsProcessed(state.iterations() * RECORDS_PER_BLOCK);
    std::fclose(file);
}
BENCHMARK(BM_DecodeAndFprintfC_DevNull);

} // namespace

BENCHMARK_MAIN();
