// The log download against logger-sim on a pseudo-terminal:
//  - a full 2 MiB memory (131072 points) at full speed, wall and CPU seconds;
//  - at 57600 baud, how close the download comes to the line's own bound
//    (log bytes × 10 / 57600 s), the aim at most 2 % above it; and the CPU
//    time (user + sys) it costs, the aim at most 1 % of the wall time, also
//    when the bytes come in pieces a millisecond apart; the same over the
//    socket transport (what BlueZ hands over for Bluetooth), a socket pair
//    bridged to the paced simulator's pseudo-terminal;
//  - the line's pace (download over line time) at 57600 and 460800 baud,
//    archive on and off;
//  - peak memory of a small and a large download, each in a child process:
//    one block is held at a time, so the large one must not need more.
//  - what the archive's store of one block costs at the start and the end of
//    a 2 MiB log.
// Decoding plus GPX writing alone is measured by bench_gpx_writer.

#include "logger/logger_port.h"
#include "logger/command_channel.h"
#include "logger/log_download.h"
#include "logger/download_block.h"
#include "logger/log_archive.h"
#include "output/gpx_file_compare.h"
#include "output/gpx_files.h"
#include "output/log_point.h"
#include "serial/port_open.h"
#include "serial/serial_port.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int COM = 6;

double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The calling thread's CPU time alone: the download's, without a bridge
// thread's copying beside it.
double threadCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string makeTempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/hovi-bench-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

void removeTree(const std::string& path)
{
    if (path.empty())
        return;
    nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

void removeGpxFiles(const std::string& folder)
{
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gpx") == 0)
                std::remove((folder + "/" + name).c_str());
        }
        closedir(dir);
    }
}

// logger-sim serving COM6 in its own port folder, until destroyed.
class Simulator {
public:
    explicit Simulator(const std::vector<std::string>& options)
    {
        portDir_ = makeTempDir();
        int out[2];
        if (portDir_.empty() || pipe(out) != 0)
            return;
        std::vector<std::string> args { std::string(HOVI_BIN_DIR) + "/logger-sim", "--port-dir", portDir_, "--com",
            std::to_string(COM), "--nmea-rate", "10" };
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        ready_ = pid_ > 0 && waitForReady(out[0]);
        close(out[0]);
        setenv("HOVI_PORT_DIR", portDir_.c_str(), 1);
    }

    ~Simulator()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        removeTree(portDir_);
    }

    bool ready() const { return ready_; }

private:
    static bool waitForReady(int fd)
    {
        std::string seen;
        const double deadline = nowSeconds() + 10;
        while (nowSeconds() < deadline) {
            pollfd p { fd, POLLIN, 0 };
            if (poll(&p, 1, 100) <= 0)
                continue;
            char buffer[256];
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            seen.append(buffer, static_cast<std::size_t>(n));
            if (seen.find("ready\n") != std::string::npos)
                return true;
        }
        return false;
    }

    std::string portDir_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// One download as the job runs it: open, NMEA check, downloadLog, close.
int downloadOnce(LogInfo* info)
{
    SerialPort port = openPort(COM, BAUD_RATE, LOGGER_READ_TIMEOUT_MS);
    if (!port.isOpen())
        return 0;
    int result = waitForNmea(port) ? (downloadComplete(downloadLog(port, info, DownloadSetup {}, nullptr)) ? LOG_OK : LOG_FAILED)
                                   : 0;
    closePort(port);
    return result;
}

// Runs the download in the working folder work; returns the result.
int timedDownload(benchmark::State& state, const std::string& work, double* wall, double* cpu)
{
    char* cwd = getcwd(nullptr, 0);
    std::string old = cwd ? cwd : ".";
    std::free(cwd);
    if (chdir(work.c_str()) != 0)
        return 0;
    LogInfo info {};
    double wall0 = nowSeconds();
    double cpu0 = cpuSeconds();
    int result = downloadOnce(&info);
    *wall = nowSeconds() - wall0;
    *cpu = cpuSeconds() - cpu0;
    state.counters["points"] = info.pointCount;
    state.counters["bytes"] = info.byteCount;
    if (chdir(old.c_str()) != 0)
        return 0;
    return result;
}

// 2 MiB of log memory, all of it logged: 64 tracks of 2048 points.
const std::vector<std::string> FULL_MEMORY { "--tracks", "64", "--points-per-track", "2048" };

void BM_DownloadFullMemory(benchmark::State& state)
{
    Simulator sim(FULL_MEMORY);
    std::string work = makeTempDir();
    if (!sim.ready() || work.empty()) {
        state.SkipWithError("logger-sim did not start");
        return;
    }
    double wallTotal = 0, cpuTotal = 0;
    for (auto _ : state) {
        double wall = 0, cpu = 0;
        if (timedDownload(state, work, &wall, &cpu) != LOG_OK) {
            state.SkipWithError("the download failed");
            break;
        }
        state.SetIterationTime(wall);
        wallTotal += wall;
        cpuTotal += cpu;
        state.PauseTiming();
        removeGpxFiles(work);
        state.ResumeTiming();
    }
    double n = static_cast<double>(state.iterations());
    state.counters["wall_s"] = wallTotal / n;
    state.counters["cpu_s"] = cpuTotal / n;
    removeTree(work);
}
BENCHMARK(BM_DownloadFullMemory)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

// 256 KiB (16384 points) paced at 57600 baud: wall time against the line's
// bound, and the CPU time the waiting costs, with the simulator's own pacing
// and with the bytes in pieces a millisecond apart, as a USB serial chip
// delivers them. Aims: at most 2 % over the bound, CPU at most 1 % of wall.
void BM_DownloadAt57600Baud(benchmark::State& state)
{
    const int pieceMs = static_cast<int>(state.range(0));
    std::vector<std::string> options { "--baud", "57600", "--mem-end", "262144", "--tracks", "8",
        "--points-per-track", "2048" };
    if (pieceMs > 0)
        options.insert(options.end(), { "--piece-ms", std::to_string(pieceMs) });
    Simulator sim(options);
    std::string work = makeTempDir();
    if (!sim.ready() || work.empty()) {
        state.SkipWithError("logger-sim did not start");
        return;
    }
    for (auto _ : state) {
        double wall = 0, cpu = 0;
        if (timedDownload(state, work, &wall, &cpu) != LOG_OK) {
            state.SkipWithError("the download failed");
            break;
        }
        state.SetIterationTime(wall);
        double bound = 262144.0 * 10 / 57600;
        state.counters["line_bound_s"] = bound;
        state.counters["wall_s"] = wall;
        state.counters["over_bound_pct"] = (wall / bound - 1) * 100;
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_pct_of_wall"] = cpu / wall * 100;
        state.PauseTiming();
        removeGpxFiles(work);
        state.ResumeTiming();
    }
    removeTree(work);
}
BENCHMARK(BM_DownloadAt57600Baud)->ArgName("piece_ms")->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(
    benchmark::kSecond);

// Copies bytes both ways between a socket and a raw pseudo-terminal until
// stopped or either side ends, as BlueZ's link stands between us and the radio.
class SocketBridge {
public:
    SocketBridge(int socketFd, const std::string& ptyPath) : socket_(socketFd)
    {
        pty_ = open(ptyPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios settings {};
        if (pty_ < 0 || tcgetattr(pty_, &settings) != 0 || pipe(stop_) != 0)
            return;
        cfmakeraw(&settings);
        if (tcsetattr(pty_, TCSANOW, &settings) != 0)
            return;
        fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~SocketBridge()
    {
        if (thread_.joinable()) {
            char byte = 0;
            if (write(stop_[1], &byte, 1) == 1)
                thread_.join();
            else
                thread_.detach();
        }
        for (int fd : { pty_, socket_, stop_[0], stop_[1] })
            if (fd >= 0)
                close(fd);
    }
    bool running() const { return thread_.joinable(); }

private:
    static bool writeAll(int fd, const char* data, std::size_t size)
    {
        while (size > 0) {
            ssize_t n = write(fd, data, size);
            if (n < 0 && errno == EAGAIN) {
                pollfd p { fd, POLLOUT, 0 };
                poll(&p, 1, 100);
                continue;
            }
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    void run()
    {
        for (;;) {
            pollfd fds[3] = { { pty_, POLLIN, 0 }, { socket_, POLLIN, 0 }, { stop_[0], POLLIN, 0 } };
            if (poll(fds, 3, -1) < 0 && errno != EINTR)
                return;
            if (fds[2].revents)
                return;
            for (int i = 0; i < 2; ++i) {
                if (!fds[i].revents)
                    continue;
                char buffer[4096];
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    return;
                if (n > 0 && !writeAll(i == 0 ? socket_ : pty_, buffer, static_cast<std::size_t>(n)))
                    return;
            }
        }
    }

    int socket_ = -1;
    int pty_ = -1;
    int stop_[2] = { -1, -1 };
    std::thread thread_;
};

// The 57600-baud download of BM_DownloadAt57600Baud over a socket port: the
// socket's reads and wakes must cost no more than the terminal's.
void BM_DownloadOverSocketAt57600Baud(benchmark::State& state)
{
    Simulator sim({ "--baud", "57600", "--mem-end", "262144", "--tracks", "8", "--points-per-track", "2048" });
    std::string work = makeTempDir();
    if (!sim.ready() || work.empty()) {
        state.SkipWithError("logger-sim did not start");
        return;
    }
    for (auto _ : state) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            state.SkipWithError("no socket pair");
            break;
        }
        SocketBridge bridge(pair[0], portDevicePath(COM));
        SerialPort port = openSocketPort(pair[1], LOGGER_READ_TIMEOUT_MS);
        if (!bridge.running() || !port.isOpen()) {
            state.SkipWithError("the bridge to logger-sim did not start");
            break;
        }
        char* cwd = getcwd(nullptr, 0);
        std::string old = cwd ? cwd : ".";
        std::free(cwd);
        if (chdir(work.c_str()) != 0) {
            state.SkipWithError("no working folder");
            break;
        }
        LogInfo info {};
        double wall0 = nowSeconds();
        double cpu0 = threadCpuSeconds();
        const DownloadSetup setup { GPX_ONE_FILE, "", NO_WEEK_FIX, NO_ARCHIVE };
        bool whole = waitForNmea(port) && downloadComplete(downloadLog(port, &info, setup, nullptr));
        double wall = nowSeconds() - wall0;
        double cpu = threadCpuSeconds() - cpu0;
        closePort(port);
        if (chdir(old.c_str()) != 0 || !whole) {
            state.SkipWithError("the download failed");
            break;
        }
        state.SetIterationTime(wall);
        double bound = 262144.0 * 10 / 57600;
        state.counters["bytes"] = info.byteCount;
        state.counters["line_bound_s"] = bound;
        state.counters["wall_s"] = wall;
        state.counters["over_bound_pct"] = (wall / bound - 1) * 100;
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_pct_of_wall"] = cpu / wall * 100;
        state.PauseTiming();
        removeGpxFiles(work);
        state.ResumeTiming();
    }
    removeTree(work);
}
BENCHMARK(BM_DownloadOverSocketAt57600Baud)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// A repeat download of an unchanged full log into the folder of the first:
// what comparing the standing file costs, against the line time of the log
// at 57600 baud (the simulator here is unpaced, so only our own work shows).
void BM_RepeatDownloadComparison(benchmark::State& state)
{
    Simulator sim(FULL_MEMORY);
    std::string work = makeTempDir();
    if (!sim.ready() || work.empty()) {
        state.SkipWithError("logger-sim did not start");
        return;
    }
    double first = 0, repeat = 0, cpu = 0;
    for (auto _ : state) {
        if (timedDownload(state, work, &first, &cpu) != LOG_OK || timedDownload(state, work, &repeat, &cpu) != LOG_OK) {
            state.SkipWithError("a download failed");
            break;
        }
        state.SetIterationTime(repeat);
    }
    std::string file;
    if (DIR* dir = opendir(work.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::strstr(entry->d_name, ".gpx"))
                file = work + "/" + entry->d_name;
        closedir(dir);
    }
    double compare0 = nowSeconds();
    GpxFileRelation relation = compareGpxFiles(file, file);
    double compare = nowSeconds() - compare0;
    double line = 2097152.0 * 10 / 57600;
    state.counters["first_s"] = first;
    state.counters["repeat_s"] = repeat;
    state.counters["compare_s"] = relation == GPX_SAME_POINTS ? compare : -1;
    state.counters["line_s_at_57600"] = line;
    state.counters["compare_pct_of_line"] = compare / line * 100;
    removeTree(work);
}
BENCHMARK(BM_RepeatDownloadComparison)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// One download with the archive in archive, files into work; the wall time
// counts from the first NMEA sentence on. stopAfterBlocks > 0 stops it (as
// Ctrl-C would) once that many blocks came.
struct ArchivedRun {
    int result = 0;
    double wall = 0;
    DownloadReport report;
};

ArchivedRun archivedDownload(const std::string& work, const std::string& archive, int stopAfterBlocks = 0)
{
    ArchivedRun run;
    SerialPort port = openPort(COM, BAUD_RATE, LOGGER_READ_TIMEOUT_MS);
    if (!port.isOpen())
        return run;
    if (waitForNmea(port)) {
        double start = nowSeconds();
        LogInfo info {};
        int blocks = 0;
        DownloadSetup setup { GPX_ONE_FILE, work, NO_WEEK_FIX, ArchiveUse { archive, false, std::nullopt, 0 } };
        run.report = downloadLog(port, &info, setup,
            [&](const DownloadProgress& step) { blocks += step.kind == ProgressKind::BLOCKS ? 1 : 0; },
            [&] { return stopAfterBlocks <= 0 || blocks <= stopAfterBlocks; });
        run.result = downloadComplete(run.report) ? LOG_OK : LOG_FAILED;
        run.wall = nowSeconds() - start;
    }
    closePort(port);
    return run;
}

// The line's pace: download time (from the first NMEA sentence on) over the
// line time of the log's bytes, at a paced speed, with the archive on and
// off. The port is opened at the logger's own speed whatever the pace, as the
// dialog and the command line open it: a Bluetooth or USB link may carry the
// bytes faster than that. Aims, archive on: at most 1.02 at 57600 baud (2 MiB)
// and 1.03 at 460800 (1 MiB).
void BM_LinePace(benchmark::State& state)
{
    const int baud = static_cast<int>(state.range(0));
    const int tracks = static_cast<int>(state.range(1));
    const bool archived = state.range(2) != 0;
    std::vector<std::string> options { "--tracks", std::to_string(tracks), "--points-per-track", "2048", "--baud",
        std::to_string(baud) };
    std::string work = makeTempDir(), archive = makeTempDir();
    const double bytes = static_cast<double>(tracks) * 2048 * LOG_RECORD_SIZE;
    const double line = bytes * 10 / baud;
    for (auto _ : state) {
        Simulator sim(options);
        if (!sim.ready() || work.empty() || archive.empty()) {
            state.SkipWithError("logger-sim did not start");
            break;
        }
        ArchivedRun run = archivedDownload(work, archived ? archive : std::string());
        if (run.result != LOG_OK) {
            state.SkipWithError("the download failed");
            break;
        }
        state.SetIterationTime(run.wall);
        state.counters["line_s"] = line;
        state.counters["wall_s"] = run.wall;
        state.counters["wall_over_line"] = run.wall / line;
        state.counters["archive"] = archived;
        removeGpxFiles(work);
        removeTree(archive);
        archive = makeTempDir();
    }
    removeTree(work);
    removeTree(archive);
}
BENCHMARK(BM_LinePace)
    ->ArgNames({ "baud", "tracks", "archive" })
    ->Args({ 57600, 64, 1 })
    ->Args({ 57600, 64, 0 })
    ->Args({ 460800, 32, 1 })
    ->Args({ 460800, 32, 0 })
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The archive's targets on a full 2 MiB log: a download broken at 90 % and
// finished by the next, a repeat download of the unchanged log (both paced at
// 57600 baud), a log grown by one track, and writing the GPX files of the
// archived log again.
void BM_ArchiveResumeRepeatGrowExport(benchmark::State& state)
{
    std::string work = makeTempDir(), archive = makeTempDir();
    const double line = 2097152.0 * 10 / 57600;
    for (auto _ : state) {
        {
            Simulator fast(FULL_MEMORY);
            // Stopped once 90 % of the 512 blocks came (the first progress event is the start).
            ArchivedRun broken = archivedDownload(work, archive, 461);
            state.counters["broken_blocks"] = broken.report.fetch.blocksFetched;
        }
        removeGpxFiles(work);
        {
            std::vector<std::string> paced = FULL_MEMORY;
            paced.insert(paced.end(), { "--baud", "57600" });
            Simulator slow(paced);
            ArchivedRun resumed = archivedDownload(work, archive);
            ArchivedRun repeat = archivedDownload(work, archive);
            state.SetIterationTime(resumed.wall);
            state.counters["resume_ok"] = resumed.result == LOG_OK;
            state.counters["resume_blocks_fetched"] = resumed.report.fetch.blocksFetched;
            state.counters["resume_s"] = resumed.wall;
            state.counters["resume_pct_of_line"] = resumed.wall / line * 100;
            state.counters["repeat_ok"] = repeat.result == LOG_OK;
            state.counters["repeat_blocks_fetched"] = repeat.report.fetch.blocksFetched;
            state.counters["repeat_s_after_nmea"] = repeat.wall;
        }
        {
            // One track (2048 points, 32 KiB) fewer first, then the whole log.
            std::string grownArchive = makeTempDir();
            { Simulator shorter({ "--tracks", "63", "--points-per-track", "2048" }); archivedDownload(work, grownArchive); }
            removeGpxFiles(work);
            Simulator whole(FULL_MEMORY);
            ArchivedRun grown = archivedDownload(work, grownArchive);
            state.counters["grown_by_bytes"] = 32768;
            state.counters["grown_bytes_fetched_after_first_block"] =
                static_cast<double>(grown.report.fetch.bytesFetched - 4096);
            removeTree(grownArchive);
        }
        {
            removeGpxFiles(work);
            double start = nowSeconds();
            std::vector<std::string> names = logArchiveNames(archive);
            LogArchive log;
            bool opened = !names.empty() && archiveUsable(openLogArchive(archive, names[0], &log));
            std::span<const unsigned char> bytes = archivedLogBytes(log);
            GpxWriteResult written = opened ? writeGpxFiles(bytes.data(), static_cast<int>(bytes.size()), GPX_ONE_FILE,
                work, WeekFixPolicy { WeekFixMode { WEEK_FIX_OFF, 0 }, std::nullopt, 0 }, GPX_ALL_RECORDS, nullptr)
                                            : GPX_NOT_CREATED;
            state.counters["export_s"] = nowSeconds() - start;
            state.counters["export_ok"] = written == GPX_WRITTEN;
        }
    }
    removeTree(work);
    removeTree(archive);
}
BENCHMARK(BM_ArchiveResumeRepeatGrowExport)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// What storing one accepted block costs the archive, at the start and at the
// end of a 2 MiB log (512 blocks): the cost must not grow with the log.
// Milliseconds per block, the mean of the first and of the last 32 stores.
void BM_ArchiveStorePerBlock(benchmark::State& state)
{
    constexpr int BLOCKS = 512;
    constexpr int SAMPLE = 32;
    std::vector<unsigned char> log(static_cast<std::size_t>(BLOCKS) * LOG_BLOCK_SIZE);
    for (std::size_t i = 0; i < log.size(); ++i)
        log[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    ArchiveLogState logState;
    logState.info = LogInfo { 0, static_cast<int>(log.size()), 0, 2 * 1024 * 1024, 0, 0, -1 };
    computeLogCounts(&logState.info);
    double first = 0, last = 0, total = 0;
    for (auto _ : state) {
        std::string folder = makeTempDir();
        std::vector<double> seconds;
        double start = nowSeconds();
        LogArchive archive;
        ArchiveStatus status = createLogArchive(folder, logState, std::span(log.data(), LOG_BLOCK_SIZE), &archive);
        seconds.push_back(nowSeconds() - start);
        for (int i = 1; i < BLOCKS && status.result == ARCHIVE_OK; ++i) {
            double before = nowSeconds();
            status = putArchiveBlock(&archive, i, i * LOG_BLOCK_SIZE,
                std::span(log.data() + static_cast<std::size_t>(i) * LOG_BLOCK_SIZE, LOG_BLOCK_SIZE));
            seconds.push_back(nowSeconds() - before);
        }
        if (status.result == ARCHIVE_OK)
            status = writeArchiveRecord(&archive);
        total = nowSeconds() - start;
        removeTree(folder);
        if (status.result != ARCHIVE_OK) {
            state.SkipWithError(archiveStatusText(status).c_str());
            return;
        }
        first = last = 0;
        for (int i = 1; i <= SAMPLE; ++i) {
            first += seconds[static_cast<std::size_t>(i)];
            last += seconds[seconds.size() - static_cast<std::size_t>(i)];
        }
        state.SetIterationTime(total);
    }
    state.counters["first_blocks_ms"] = first / SAMPLE * 1000;
    state.counters["last_blocks_ms"] = last / SAMPLE * 1000;
    state.counters["store_2MiB_s"] = total;
}
BENCHMARK(BM_ArchiveStorePerBlock)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

long peakRssKib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// How much one download raises the peak resident memory of a fresh child
// process, in KiB; -1 when it failed. The child's peak starts at what it
// inherits, so the difference is the download's own.
long downloadPeakGrowthKib(const std::vector<std::string>& simOptions, bool archived = false)
{
    Simulator sim(simOptions);
    std::string work = makeTempDir();
    int report[2];
    if (!sim.ready() || work.empty() || pipe(report) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        long before = peakRssKib();
        LogInfo info {};
        int result = archived ? archivedDownload(work, work + "/archive").result
                              : chdir(work.c_str()) == 0 ? downloadOnce(&info) : 0;
        long growth = result == LOG_OK ? peakRssKib() - before : -1;
        ssize_t written = write(report[1], &growth, sizeof growth);
        _exit(written == sizeof growth ? 0 : 1);
    }
    close(report[1]);
    long growth = -1;
    if (child < 0 || read(report[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(report[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    removeTree(work);
    return growth;
}

void BM_DownloadPeakMemory(benchmark::State& state)
{
    long small = 0, large = 0, archivedLarge = 0;
    for (auto _ : state) {
        small = downloadPeakGrowthKib({ "--mem-end", "65536", "--tracks", "4", "--points-per-track", "1024" });
        large = downloadPeakGrowthKib(FULL_MEMORY);
        archivedLarge = downloadPeakGrowthKib(FULL_MEMORY, true);
    }
    if (small < 0 || large < 0 || archivedLarge < 0) {
        state.SkipWithError("a download failed");
        return;
    }
    state.counters["growth_64KiB_log_KiB"] = static_cast<double>(small);
    state.counters["growth_2MiB_log_KiB"] = static_cast<double>(large);
    state.counters["growth_2MiB_log_archived_KiB"] = static_cast<double>(archivedLarge);
}
BENCHMARK(BM_DownloadPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
