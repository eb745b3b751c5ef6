// The files of a full 2 MiB log (131072 points in 64 tracks over 16 days):
// what waypoints and day files add to writing its GPX, what the track
// figures cost, and how long `hovi logs --tracks` takes over its archive.

#include "logger/download_block.h"
#include "logger/log_archive.h"
#include "logger/log_status.h"
#include "output/gpx_files.h"
#include "output/track_figures.h"
#include "tests/support/log_records.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int LOG_BYTES = 2 * 1024 * 1024;
constexpr int TRACK_POINTS = 2048;
constexpr std::int64_t FIRST_UTC = 1773100800;  // 2026-03-10T00:00:00Z
const WeekFixPolicy DATES_AS_RECORDED { WeekFixMode { WEEK_FIX_OFF, 0 }, std::nullopt, 0 };

// Tracks of 2048 points 5 s apart, one every 6 hours; every 50th point marked.
const std::vector<unsigned char>& twoMebibyteLog()
{
    static const std::vector<unsigned char> log = [] {
        std::vector<unsigned char> bytes(LOG_BYTES);
        for (int i = 0; i < LOG_BYTES / LOG_RECORD_SIZE; ++i) {
            int track = i / TRACK_POINTS, point = i % TRACK_POINTS;
            unsigned flags = point == 0 ? LOG_FLAG_TRACK_START : (point % 50 == 0 ? LOG_FLAG_WAYPOINT : 0);
            LogPoint p { static_cast<std::uint16_t>(flags), packedLogTimeAt(FIRST_UTC + track * 6 * 3600 + point * 5),
                489388800 + point * 137, -91000000 - point * 211, static_cast<std::int16_t>(250 + point % 40) };
            putLogRecord(p, &bytes[static_cast<std::size_t>(i) * LOG_RECORD_SIZE]);
        }
        return bytes;
    }();
    return log;
}

// A folder on tmpfs where there is one, so that syncs cost what they cost in RAM.
std::string scratchFolder()
{
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = base + "/hovi-bench-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : "";
}

// Arguments: the mode, and whether waypoints are written.
void BM_WriteGpxFiles2MiB(benchmark::State& state)
{
    GpxLayout layout { static_cast<GpxFileMode>(state.range(0)), state.range(1) != 0 };
    std::string folder = scratchFolder();
    if (folder.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::vector<unsigned char>& log = twoMebibyteLog();
    std::size_t files = 0;
    for (auto _ : state) {
        GpxFilesReport report;
        GpxWriteResult result
            = writeGpxFiles(log.data(), LOG_BYTES, layout, folder, DATES_AS_RECORDED, GPX_ALL_RECORDS, &report);
        if (result != GPX_WRITTEN)
            state.SkipWithError("the files were not written");
        files = report.files.size();
        state.PauseTiming();
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(entry.path());
        state.ResumeTiming();
    }
    state.counters["files"] = static_cast<double>(files);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteGpxFiles2MiB)
    ->ArgsProduct({ { GPX_ONE_FILE, GPX_FILE_PER_TRACK, GPX_FILE_PER_DAY }, { 0, 1 } })
    ->ArgNames({ "mode", "waypoints" })
    ->Unit(benchmark::kMillisecond);

void BM_TrackFigures2MiB(benchmark::State& state)
{
    const std::vector<unsigned char>& log = twoMebibyteLog();
    for (auto _ : state)
        benchmark::DoNotOptimize(trackFiguresOfRecords(log.data(), LOG_BYTES));
    state.SetItemsProcessed(state.iterations() * (LOG_BYTES / LOG_RECORD_SIZE));
}
BENCHMARK(BM_TrackFigures2MiB)->Unit(benchmark::kMillisecond);

// The whole command, a process started by a shell, over the log's archive.
void BM_LogsTracksCommand2MiB(benchmark::State& state)
{
    std::string data = scratchFolder();
    const std::vector<unsigned char>& log = twoMebibyteLog();
    ArchiveLogState logState;
    logState.info = LogInfo { 0, LOG_BYTES, 0, 2 * LOG_BYTES, LOG_BYTES, LOG_BYTES / LOG_RECORD_SIZE, -1 };
    logState.hostUtc = FIRST_UTC + 20 * 86400;
    LogArchive archive;
    std::string folder = data + "/hovi/logs";
    bool made = createLogArchive(folder, logState, std::span(log).first(LOG_BLOCK_SIZE), &archive).result == ARCHIVE_OK;
    for (int i = 1; made && i < LOG_BYTES / LOG_BLOCK_SIZE; ++i)
        made = putArchiveBlock(&archive, i, i * LOG_BLOCK_SIZE, std::span(log).subspan(i * LOG_BLOCK_SIZE, LOG_BLOCK_SIZE))
                   .result
            == ARCHIVE_OK;
    if (!made || writeArchiveRecord(&archive).result != ARCHIVE_OK) {
        state.SkipWithError("the archive could not be made");
        return;
    }
    std::string command = "XDG_DATA_HOME='" + data + "' '" + HOVI_BIN_DIR + "/hovi' logs --tracks > /dev/null";
    // The processor time of the children (shell and hovi): the wall time on
    // a busy machine is mostly waiting for a core.
    auto childSeconds = [] {
        rusage usage {};
        getrusage(RUSAGE_CHILDREN, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    double before = childSeconds();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("hovi logs --tracks failed");
    state.counters["child_cpu_ms"] = (childSeconds() - before) * 1000 / static_cast<double>(state.iterations());
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_LogsTracksCommand2MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
