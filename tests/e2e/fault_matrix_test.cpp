// What a faulty serial line does to the program, end to end: dialog-driver
// runs the real handlers, worker and jobs against logger-sim with one fault
// injected per row. Every row checks the outcome the user sees, that the next
// job in the same dialog runs normally, that no file was overwritten, and
// that every GPX file written is complete, schema-valid and holds exactly the
// points of the blocks that were accepted.

#include "output/gpx_file_policy.h"
#include "tests/logger/download_gpx_check.h"
#include "tests/logger/download_log_data.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

// A track in a failure message: its name and how many points it holds.
void PrintTo(const GpxTrackText& track, std::ostream* out)
{
    *out << "{" << track.name << ", " << track.points.size() << " points}";
}

namespace {

// Read time-outs of 600 ms (logger jobs) and 200 ms (live view): short enough for
// a quick matrix, long enough that a busy machine (four rows at once, sanitizers,
// other tests beside) never turns a slow answer into a time-out.
constexpr int DIVISOR = 5;
constexpr int COM = 6;
// Rows run side by side: they spend most of their time waiting on time-outs.
constexpr int CONCURRENT_ROWS = 4;

// Three tracks of 100 points: 4800 bytes, two blocks (4096 bytes at 0, 704
// at 4096) and an error budget of one failed attempt.
constexpr int POINTS = 300;
constexpr int BYTES = 4800;
constexpr int TRACKS = 3;
constexpr int RECORDS_PER_BLOCK = 256;

const std::string STATUS_JOB = "press 4030\nwait 4044 Ready 30000\n";
const std::string CLEAR_JOB = "answer ok\npress 4034\nwait 4044 Ready 30000\n";
const std::string LIVE_JOB = "press 4002\nwait 4029 3D Fix 30000\npress 4002\nwait 4044 Ready 30000\n";

std::string downloadJob(int filePerTrack)
{
    return "check 4042 " + std::to_string(filePerTrack) + "\npress 4023\nwait 4044 Ready 30000\n";
}

template <typename Fn>
void forEachRow(std::size_t count, Fn check)
{
    std::atomic<std::size_t> next { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < CONCURRENT_ROWS; ++t)
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++)
                check(i);
        });
    for (std::thread& thread : threads)
        thread.join();
}

std::vector<std::string> withPrefix(const std::vector<std::string>& events, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& e : events)
        if (e.compare(0, prefix.size(), prefix) == 0)
            found.push_back(e);
    return found;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A run's events cut after the first job's "Ready": the first job, and the rest.
struct Split {
    std::vector<std::string> first;
    std::vector<std::string> rest;
};

Split splitAtFirstReady(const std::vector<std::string>& events)
{
    Split split;
    auto ready = std::find(events.begin(), events.end(), "text 4044 Ready");
    auto cut = ready == events.end() ? ready : ready + 1;
    split.first.assign(events.begin(), cut);
    split.rest.assign(cut, events.end());
    return split;
}

std::vector<std::string> tail(const std::vector<std::string>& events, std::size_t count)
{
    std::size_t from = events.size() > count ? events.size() - count : 0;
    return std::vector<std::string>(events.begin() + static_cast<long>(from), events.end());
}

// Progress texts that report a fault: everything in the status line but the
// reset and "LOG: ..." counts.
std::vector<std::string> faultTexts(const std::vector<std::string>& events)
{
    std::vector<std::string> found;
    for (const std::string& e : withPrefix(events, "text 4003 "))
        if (e != "text 4003 " && e.compare(0, 15, "text 4003 LOG: ") != 0)
            found.push_back(e);
    return found;
}

const std::vector<std::string> STATUS_OPENED { "text 4033 - Points - Bytes", "text 4003 ", "text 4044 Open COM ...",
    "text 4044 COM Open !" };

std::vector<std::string> statusRun(int points, int bytes)
{
    return joined({ STATUS_OPENED, { "text 4033 " + std::to_string(points) + " Points " + std::to_string(bytes) + " Bytes",
        "text 4003 Version: HW HW1, SW SW2, LOG LOG3", "text 4044 Ready" } });
}

const std::vector<std::string> STATUS_SHOWS_NOTHING = joined({ STATUS_OPENED, { "text 4044 Ready" } });

const std::vector<std::string> CLEAR_RUN { "box Are You Sure?|Clear WB-201 Log Memory?", "text 4044 Open COM ...",
    "text 4044 COM Open !", "text 4044 Ready" };

// A Clear Log that failed: its one line in the status line before "Ready".
std::vector<std::string> clearFailed(const std::string& text)
{
    std::vector<std::string> run = CLEAR_RUN;
    run.insert(run.end() - 1, "text 4003 Clear Log failed: " + text);
    return run;
}

std::vector<std::string> downloadError(const std::string& box, const std::string& label)
{
    return { "box Achtung|" + box, "text 4040 " + label, "text 4044 Ready" };
}

const std::vector<std::string> DOWNLOAD_OK { "text 4033 300 Points 4800 Bytes", "text 4040 OK: 300 Points 3 Tracks",
    "text 4044 Ready" };

// The job that follows the faulty one in the same dialog, and what it must show.
enum class Next {
    Status,       // "Get Log Stat" shows the full log
    StatusEmpty,  // "Get Log Stat" after an erase: an empty log
    Download,     // "Get Log", one file: the whole log
    Live,         // "GPS Start" shows a fix, "GPS Stop" ends it
};

std::string nextScript(Next next)
{
    switch (next) {
    case Next::Status:
    case Next::StatusEmpty:
        return STATUS_JOB;
    case Next::Download:
        return downloadJob(0);
    case Next::Live:
        break;
    }
    return LIVE_JOB;
}

void expectNextRan(Next next, const std::vector<std::string>& events)
{
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "exit 0");
    std::vector<std::string> job(events.begin(), events.end() - 1);
    switch (next) {
    case Next::Status:
        EXPECT_EQ(job, statusRun(POINTS, BYTES));
        break;
    case Next::StatusEmpty:
        EXPECT_EQ(job, statusRun(0, 0));
        break;
    case Next::Download:
        EXPECT_EQ(tail(job, 3), DOWNLOAD_OK);
        EXPECT_TRUE(faultTexts(job).empty()) << ::testing::PrintToString(job);
        EXPECT_TRUE(withPrefix(job, "box ").empty());
        break;
    case Next::Live:
        EXPECT_EQ(std::vector<std::string>(job.begin(), job.begin() + std::min<std::size_t>(job.size(), 3)),
            (std::vector<std::string> { "text 4002 GPS Stop", "text 4044 Open COM ...", "text 4044 COM Open !" }));
        EXPECT_NE(std::find(job.begin(), job.end(), "text 4029 3D Fix"), job.end());
        EXPECT_NE(std::find(job.begin(), job.end(), "text 4002 GPS Start"), job.end());
        EXPECT_EQ(job.back(), "text 4044 Ready");
        EXPECT_TRUE(withPrefix(job, "box ").empty());
        EXPECT_TRUE(withPrefix(job, "timeout ").empty());
        break;
    }
}

// A file that stood in the working folder before the run; it must stay as it was.
struct Decoy {
    std::string name;
    std::string content;
};

// dialog-driver fed one command at a time, for rows that act while a job runs.
class LiveDialog {
public:
    bool start(const std::string& portDir, const std::string& cwd, int divisor)
    {
        return process_.start({ binPath("dialog-driver"), "--timeout-divisor", std::to_string(divisor) },
            { "HOVI_PORT_DIR=" + portDir }, cwd);
    }
    void send(const std::string& commands) { process_.writeText(commands); }
    // Collects events until one equals event; false when none came within timeoutMs.
    bool readUntil(const std::string& event, int timeoutMs = 30000)
    {
        std::string line;
        while (process_.readLine(&line, timeoutMs)) {
            events.push_back(line);
            if (line == event)
                return true;
        }
        return false;
    }
    // Ends the dialog; the rest of the events are collected.
    int finish()
    {
        process_.closeInput();
        std::string line;
        while (process_.readLine(&line, 30000))
            events.push_back(line);
        return process_.wait(30000);
    }

    std::vector<std::string> events;

private:
    ChildProcess process_;
};

// One row's simulator, port folder and working folder.
class Rig {
public:
    ~Rig() { stopSim(); }

    // A fresh simulator with the common log and versions, and extra options.
    bool startSim(const std::vector<std::string>& extra = {})
    {
        stopSim();
        sim_ = std::make_unique<LoggerSim>();
        std::vector<std::string> options { "--nmea-rate", "10", "--tracks", std::to_string(TRACKS),
            "--points-per-track", "100", "--hw", "HW1", "--sw", "SW2", "--log", "LOG3", "--dump-log",
            data_.file("dump.bin"), "--transcript", data_.file("transcript.txt") };
        options.insert(options.end(), extra.begin(), extra.end());
        return sim_->start(ports_.path(), COM, options);
    }

    void stopSim()
    {
        if (sim_)
            sim_->stop();
        sim_.reset();
    }

    // Stops the simulator at once, as when the cable is pulled.
    void killSim()
    {
        sim_->process().signal(SIGKILL);
        sim_->process().wait(10000);
    }

    LoggerSim& sim() { return *sim_; }

    DriverRun drive(const std::string& script) { return runDriver(script, ports_.path(), work_.path(), DIVISOR); }

    bool startDialog(LiveDialog* dialog)
    {
        return dialog->start(ports_.path(), work_.path(), DIVISOR);
    }

    // Every command line the simulators received, in order.
    std::vector<std::string> received()
    {
        std::vector<std::string> lines;
        std::istringstream in(readFile(data_.file("transcript.txt")));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Waits until the simulator received command; false after timeoutMs.
    bool awaitCommand(const std::string& command, int timeoutMs = 20000)
    {
        return waitUntil([&] { return transcriptHas(data_.file("transcript.txt"), command); }, timeoutMs);
    }

    int blockRequests()
    {
        std::vector<std::string> lines = received();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
            [](const std::string& line) { return line.compare(0, 10, "@AL,05,03,") == 0; }));
    }

    std::vector<LogPoint> loggedPoints() { return wholeRecords(readFile(data_.file("dump.bin"))); }

    void plant(const Decoy& decoy) { writeFile(work_.file(decoy.name), decoy.content); }

    // The working folder holds the decoy as it was and the files of a
    // download of points in the mode, each complete, valid and exact.
    void expectDownloadFiles(const std::vector<LogPoint>& points, int filePerTrack, const Decoy* decoy)
    {
        std::vector<std::string> names;
        if (decoy)
            names.push_back(decoy->name);
        std::vector<std::vector<LogPoint>> tracks;
        if (!points.empty())
            tracks = splitTracks(points);
        // A name the decoy holds: the points go beside it.
        auto nameOf = [decoy](std::string name) {
            return decoy && name == decoy->name ? gpxNameBeside(name, 2) : name;
        };
        if (filePerTrack == 0 && !tracks.empty()) {
            std::string name = nameOf(gpxNameFor(tracks[0][0], 0));
            {
                names.push_back(name);
                GpxFileText file = parseGpxFile(readFile(work_.file(name)));
                EXPECT_TRUE(file.complete) << name;
                ASSERT_EQ(file.tracks.size(), tracks.size()) << name;
                for (std::size_t t = 0; t < tracks.size(); ++t)
                    EXPECT_EQ(file.tracks[t], trackText(static_cast<int>(t) + 1, tracks[t])) << name;
                expectValid(name);
            }
        }
        if (filePerTrack == 1) {
            for (std::size_t t = 0; t < tracks.size(); ++t) {
                std::string name = nameOf(gpxNameFor(tracks[t][0], 1));
                names.push_back(name);
                GpxFileText file = parseGpxFile(readFile(work_.file(name)));
                EXPECT_TRUE(file.complete) << name;
                EXPECT_EQ(file.tracks, std::vector<GpxTrackText> { trackText(static_cast<int>(t) + 1, tracks[t]) })
                    << name;
                expectValid(name);
            }
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(gpxFilesIn(work_.path()), names);
        if (decoy) {
            EXPECT_EQ(readFile(work_.file(decoy->name)), decoy->content) << "overwritten: " << decoy->name;
        }
    }

    void expectNoOtherFiles(const std::vector<std::string>& allowed = {})
    {
        EXPECT_EQ(listDir(work_.path()), allowed);
    }

private:
    void expectValid(const std::string& name)
    {
        expectValidGpx(work_.file(name), name);
    }

    TempDir ports_;
    TempDir work_;
    TempDir data_;
    std::unique_ptr<LoggerSim> sim_;
};

// The decoy a download row plants: in one file per track, the file of the
// middle track, which the download must leave alone and write beside; in one
// file, the per-track name of the first track, which that mode never uses.
Decoy decoyFor(const std::vector<LogPoint>& points, int filePerTrack)
{
    std::vector<std::vector<LogPoint>> tracks = splitTracks(points);
    std::string name = gpxNameFor(tracks[filePerTrack == 1 ? 1 : 0][0], 1);
    return { name, "<?xml version=\"1.0\"?>\n<!-- kept from an earlier download -->\n" };
}

std::vector<LogPoint> firstRecords(const std::vector<LogPoint>& points, int blocks)
{
    std::size_t count = std::min<std::size_t>(points.size(), static_cast<std::size_t>(blocks) * RECORDS_PER_BLOCK);
    return std::vector<LogPoint>(points.begin(), points.begin() + static_cast<long>(count));
}

// ---------------------------------------------------------------------------
// Get Log

struct DownloadRow {
    std::vector<std::string> fault;    // simulator options
    std::vector<std::string> ending;   // the first job's last events, "Ready" included
    std::vector<std::string> faults;   // status texts that report a fault
    int acceptedBlocks;
    int blockRequests;
    Next next;
};

std::string describe(const std::vector<std::string>& options)
{
    std::string text;
    for (const std::string& o : options)
        text += (text.empty() ? "" : " ") + o;
    return text;
}

const std::vector<std::string> TIMEOUT_1 { "text 4003 Timeout: 1/1" };
const std::vector<std::string> CHECKSUM_1 { "text 4003 Checksum: 1/1" };

std::vector<DownloadRow> downloadRows()
{
    const auto readTimeout = downloadError("Error: Read Timeout", "Error: Read Timeout");
    const auto badChecksum = downloadError("Error: Bad Checksum", "Error: Bad Checksum");
    const auto unspecified = downloadError("Error: Unspecified Error", "Error: Unspecified");
    const auto fileOpen = downloadError("Error: File Open", "Error: File Open");
    return {
        // The first block fails: the budget is gone before any file was made.
        { { "--block-fault", "short:1" }, fileOpen, TIMEOUT_1, 0, 1, Next::Status },
        { { "--block-fault", "corrupt:1" }, fileOpen, CHECKSUM_1, 0, 1, Next::Status },
        { { "--block-fault", "bad-checksum:1" }, fileOpen, CHECKSUM_1, 0, 1, Next::Status },
        { { "--block-fault", "no-cs-prefix:1" }, fileOpen, CHECKSUM_1, 0, 1, Next::Status },
        { { "--block-fault", "wrong-address:1" }, fileOpen, {}, 0, 1, Next::Status },
        // The second block fails: the file holds the first block's points.
        { { "--block-fault", "short:2" }, readTimeout, TIMEOUT_1, 1, 2, Next::Status },
        { { "--block-fault", "corrupt:2" }, badChecksum, CHECKSUM_1, 1, 2, Next::Status },
        { { "--block-fault", "bad-checksum:2" }, badChecksum, CHECKSUM_1, 1, 2, Next::Status },
        { { "--block-fault", "no-cs-prefix:2" }, badChecksum, CHECKSUM_1, 1, 2, Next::Status },
        { { "--block-fault", "wrong-address:2" }, unspecified, {}, 1, 2, Next::Status },
        // Login.
        { { "--fault", "login-refused" }, unspecified, {}, 0, 0, Next::Live },
        { { "--fault", "login-blank" }, unspecified, {}, 0, 0, Next::Live },
        { { "--fault", "no-comma:@AL" }, unspecified, {}, 0, 0, Next::Live },
        { { "--fault", "no-reply:@AL" }, unspecified, {}, 0, 0, Next::Live },
        { { "--fault", "nmea-only:@AL" }, unspecified, {}, 0, 0, Next::Live },
        { { "--fault", "nmea-before-reply:@AL" }, DOWNLOAD_OK, {}, 2, 2, Next::Status },
        // Pointers.
        { { "--fault", "no-prefix:@AL,05,01" }, unspecified, {}, 0, 0, Next::Live },
        { { "--fault", "no-comma:@AL,05,02" }, unspecified, {}, 0, 0, Next::Live },
        { { "--fault", "no-reply:@AL,05,09" }, unspecified, {}, 0, 0, Next::Live },
        { { "--fault", "nmea-only:@AL,05,10" }, unspecified, {}, 0, 0, Next::Live },
        { { "--fault", "blank-after:@AL,05,02" }, DOWNLOAD_OK, {}, 2, 2, Next::Status },
        { { "--fault", "nmea-before-reply:@AL,05,01" }, DOWNLOAD_OK, {}, 2, 2, Next::Status },
        // Block requests: every one, or only the second (address 4096).
        { { "--fault", "no-reply:@AL,05,03" }, fileOpen, TIMEOUT_1, 0, 1, Next::Status },
        { { "--fault", "no-reply:@AL,05,03,4096" }, readTimeout, TIMEOUT_1, 1, 2, Next::Status },
        { { "--fault", "nmea-only:@AL,05,03,4096" }, readTimeout, TIMEOUT_1, 1, 2, Next::Status },
        { { "--fault", "no-prefix:@AL,05,03,4096" }, unspecified, {}, 1, 2, Next::Status },
        { { "--fault", "no-comma:@AL,05,03,4096" }, unspecified, {}, 1, 2, Next::Status },
        { { "--fault", "blank-after:@AL,05,03,4096" }, DOWNLOAD_OK, {}, 2, 2, Next::Status },
        // Logout: its answer is never looked at.
        { { "--fault", "no-reply:@AL,02,01" }, DOWNLOAD_OK, {}, 2, 2, Next::Status },
        { { "--fault", "nmea-only:@AL,02,01" }, DOWNLOAD_OK, {}, 2, 2, Next::Status },
    };
}

class DownloadFaults : public ::testing::TestWithParam<int> {};

TEST_P(DownloadFaults, EachFaultGivesItsOutcomeKeepsTheAcceptedPointsAndTheNextJobRuns)
{
    const int filePerTrack = GetParam();
    const std::vector<DownloadRow> rows = downloadRows();
    forEachRow(rows.size(), [&](std::size_t i) {
        const DownloadRow& row = rows[i];
        SCOPED_TRACE(describe(row.fault));
        Rig rig;
        ASSERT_TRUE(rig.startSim(row.fault));
        std::vector<LogPoint> points = rig.loggedPoints();
        ASSERT_EQ(points.size(), static_cast<std::size_t>(POINTS));
        Decoy decoy = decoyFor(points, filePerTrack);
        rig.plant(decoy);

        DriverRun run = rig.drive(downloadJob(filePerTrack) + nextScript(row.next));
        Split split = splitAtFirstReady(run.events);
        EXPECT_EQ(tail(split.first, row.ending.size()), row.ending);
        EXPECT_EQ(faultTexts(split.first), row.faults);
        EXPECT_EQ(rig.blockRequests(), row.blockRequests);
        expectNextRan(row.next, split.rest);
        rig.expectDownloadFiles(firstRecords(points, row.acceptedBlocks), filePerTrack, &decoy);
    });
}

INSTANTIATE_TEST_SUITE_P(BothModes, DownloadFaults, ::testing::Values(0, 1),
    [](const ::testing::TestParamInfo<int>& info) { return info.param ? "FilePerTrack" : "OneFile"; });

TEST(DownloadFaultsOneFile, AForeignFileOfTheSameNameIsLeftAloneWhateverTheLineDoes)
{
    // Legend: the line's fault; the error the download ends with (none: OK;
    // a broken line: its own failure); the blocks whose points go beside the
    // decoy.
    struct Row {
        std::vector<std::string> fault;
        const char* error;
        int acceptedBlocks;
    };
    const std::vector<Row> rows {
        { {}, nullptr, 2 },
        { { "--block-fault", "short:2" }, "Error: Read Timeout", 1 },
        { { "--fault", "no-reply:@AL,05,03,4096" }, "Error: Read Timeout", 1 },
    };
    forEachRow(rows.size(), [&](std::size_t i) {
        SCOPED_TRACE(describe(rows[i].fault));
        Rig rig;
        ASSERT_TRUE(rig.startSim(rows[i].fault));
        std::vector<LogPoint> points = rig.loggedPoints();
        ASSERT_FALSE(points.empty());
        Decoy decoy { gpxNameFor(points[0], 0), "an earlier download\n" };
        rig.plant(decoy);

        DriverRun run = rig.drive(downloadJob(0) + STATUS_JOB);
        Split split = splitAtFirstReady(run.events);
        EXPECT_EQ(tail(split.first, 3), rows[i].error ? downloadError(rows[i].error, rows[i].error) : DOWNLOAD_OK);
        expectNextRan(Next::Status, split.rest);
        // The decoy untouched, the points beside it: no temporary file and no other file left.
        rig.expectDownloadFiles(firstRecords(points, rows[i].acceptedBlocks), 0, &decoy);
    });
}

// ---------------------------------------------------------------------------
// Get Log Stat

struct StatusRow {
    const char* fault;
    std::vector<std::string> shown;  // the whole job
    Next next;
};

TEST(StatusFaults, EachFaultGivesItsOutcomeAndTheNextJobRuns)
{
    const auto full = statusRun(POINTS, BYTES);
    const auto blankSw = joined({ STATUS_OPENED, { "text 4033 300 Points 4800 Bytes",
        "text 4003 Version: HW HW1, SW SW2 , LOG LOG3", "text 4044 Ready" } });
    const std::vector<StatusRow> rows {
        { "login-refused", STATUS_SHOWS_NOTHING, Next::Live },
        { "login-blank", STATUS_SHOWS_NOTHING, Next::Live },
        { "no-reply:@AL", STATUS_SHOWS_NOTHING, Next::Live },
        { "nmea-only:@AL", STATUS_SHOWS_NOTHING, Next::Live },
        { "nmea-before-reply:@AL", full, Next::Download },
        { "no-prefix:@AL,05,01", STATUS_SHOWS_NOTHING, Next::Live },
        { "no-comma:@AL,05,09", STATUS_SHOWS_NOTHING, Next::Live },
        { "no-reply:@AL,05,10", STATUS_SHOWS_NOTHING, Next::Live },
        { "nmea-only:@AL,05,02", STATUS_SHOWS_NOTHING, Next::Live },
        { "blank-after:@AL,05,02", full, Next::Download },
        // The versions: the download, which does not ask them, still works.
        { "no-prefix:@AL,8,1", STATUS_SHOWS_NOTHING, Next::Download },
        { "no-comma:@AL,8,2", STATUS_SHOWS_NOTHING, Next::Download },
        { "no-reply:@AL,8,3", STATUS_SHOWS_NOTHING, Next::Download },
        { "nmea-only:@AL,8,1", STATUS_SHOWS_NOTHING, Next::Download },
        { "blank-after:@AL,8,2", blankSw, Next::Download },
        { "no-reply:@AL,02,01", full, Next::Download },
        { "nmea-only:@AL,02,01", full, Next::Download },
    };
    forEachRow(rows.size(), [&](std::size_t i) {
        const StatusRow& row = rows[i];
        SCOPED_TRACE(row.fault);
        Rig rig;
        ASSERT_TRUE(rig.startSim({ "--fault", row.fault }));
        DriverRun run = rig.drive(STATUS_JOB + nextScript(row.next));
        Split split = splitAtFirstReady(run.events);
        ASSERT_FALSE(split.first.empty());
        EXPECT_EQ(split.first.front(), "text 4005 6");
        EXPECT_EQ(std::vector<std::string>(split.first.begin() + 1, split.first.end()), row.shown);
        expectNextRan(row.next, split.rest);
        if (row.next == Next::Download)
            rig.expectDownloadFiles(rig.loggedPoints(), 0, nullptr);
        else
            rig.expectNoOtherFiles();
    });
}

// ---------------------------------------------------------------------------
// Clear Log

struct ClearRow {
    const char* fault;
    const char* failure;  // the status line's text after "Clear Log failed: "; "" none (confirmed)
    bool asked;           // the erase command reached the logger
    Next next;            // StatusEmpty once the logger erased its log
};

TEST(ClearFaults, OnlyAFailedEraseShowsATextAndTheLogIsErasedOnlyWhenTheCommandWasUnderstood)
{
    const std::vector<ClearRow> rows {
        { "login-refused", "the logger refused the login", false, Next::Live },
        { "nmea-only:@AL", "the logger did not answer the login", false, Next::Live },
        { "no-reply:@AL,05,06", "", true, Next::StatusEmpty },
        { "no-prefix:@AL,05,06", "", true, Next::StatusEmpty },
        { "nmea-only:@AL,05,06", "the logger still holds 300 points", true, Next::Status },
        { "no-reply:@AL,02,01", "", true, Next::StatusEmpty },
        { "nmea-only:@AL,02,01", "", true, Next::StatusEmpty },
    };
    forEachRow(rows.size(), [&](std::size_t i) {
        const ClearRow& row = rows[i];
        SCOPED_TRACE(row.fault);
        Rig rig;
        ASSERT_TRUE(rig.startSim({ "--fault", row.fault }));
        DriverRun run = rig.drive(CLEAR_JOB + nextScript(row.next));
        Split split = splitAtFirstReady(run.events);
        EXPECT_EQ(split.first, joined({ { "text 4005 6" }, *row.failure ? clearFailed(row.failure) : CLEAR_RUN }));
        expectNextRan(row.next, split.rest);
        std::vector<std::string> received = rig.received();
        EXPECT_EQ(std::find(received.begin(), received.end(), "@AL,05,06") != received.end(), row.asked);
        rig.expectNoOtherFiles();
    });
}

// ---------------------------------------------------------------------------
// Another device on the port, and a receiver that only speaks NMEA

TEST(ForeignDevice, EveryJobEndsWithItsOutcomeOneAfterTheOther)
{
    struct Device {
        std::vector<std::string> options;
        std::vector<std::string> status, download, clear;
        std::vector<std::string> live;  // empty: the live view shows a fix
        std::string liveScript;
        std::vector<std::string> received;
    };
    const std::vector<std::string> noNmea { "box Achtung|No NMEA data received!" };
    const std::vector<std::string> unspecified = downloadError("Error: Unspecified Error", "Error: Unspecified");
    const std::vector<std::string> downloadOpened { "text 4033 - Points - Bytes", "text 4040 ", "text 4003 ",
        "text 4044 Open COM ...", "text 4044 COM Open !" };
    const std::vector<std::string> clearOpened(CLEAR_RUN.begin(), CLEAR_RUN.end() - 1);
    const std::vector<Device> devices {
        // Random bytes without a '$': no NMEA, so no command is ever sent.
        { { "--garbage" }, joined({ STATUS_OPENED, noNmea, { "text 4044 Ready" } }),
            joined({ downloadOpened, noNmea, unspecified }), joined({ clearOpened, noNmea, { "text 4044 Ready" } }),
            { "text 4002 GPS Stop", "text 4044 Open COM ...", "text 4044 COM Open !", "text 4002 GPS Start",
                "text 4044 Ready" },
            // The stop comes once the port is open: with random bytes no line ever ends.
            "press 4002\nwait 4044 COM Open ! 30000\npress 4002\nwait 4044 Ready 30000\n", {} },
        // Nothing at all: the same, and the live view shows empty lines until stopped.
        { { "--silent" }, joined({ STATUS_OPENED, noNmea, { "text 4044 Ready" } }),
            joined({ downloadOpened, noNmea, unspecified }), joined({ clearOpened, noNmea, { "text 4044 Ready" } }),
            { "text 4002 GPS Stop", "text 4044 Open COM ...", "text 4044 COM Open !", "text 4002 GPS Start",
                "text 4044 Ready" },
            "press 4002\nwait 4044 COM Open ! 30000\npress 4002\nwait 4044 Ready 30000\n", {} },
        // NMEA passes the check, but no command is ever answered.
        { { "--fault", "nmea-only" }, STATUS_SHOWS_NOTHING, joined({ downloadOpened, unspecified }),
            clearFailed("the logger did not answer the login"), {}, LIVE_JOB,
            { "@AL", "@AL", "@AL" } },
    };
    forEachRow(devices.size(), [&](std::size_t i) {
        const Device& device = devices[i];
        SCOPED_TRACE(describe(device.options));
        Rig rig;
        ASSERT_TRUE(rig.startSim(device.options));
        DriverRun run = rig.drive(STATUS_JOB + downloadJob(1) + CLEAR_JOB + device.liveScript);
        ASSERT_GE(run.events.size(), 2u);
        EXPECT_EQ(run.events.back(), "exit 0");
        std::vector<std::string> jobs[4];
        int job = 0;
        for (std::size_t e = 1; e + 1 < run.events.size() && job < 4; ++e) {
            jobs[job].push_back(run.events[e]);
            if (run.events[e] == "text 4044 Ready")
                ++job;
        }
        EXPECT_EQ(jobs[0], device.status);
        EXPECT_EQ(jobs[1], device.download);
        EXPECT_EQ(jobs[2], device.clear);
        if (device.live.empty()) {
            expectNextRan(Next::Live, joined({ jobs[3], { "exit 0" } }));
        } else {
            // Empty lines (read time-outs, or the end after the stop) only empty the status line.
            std::vector<std::string> live;
            std::copy_if(jobs[3].begin(), jobs[3].end(), std::back_inserter(live),
                [](const std::string& e) { return e != "text 4003 "; });
            EXPECT_EQ(live, device.live);
        }
        EXPECT_EQ(rig.received(), device.received);
        rig.expectNoOtherFiles();
    });
}

// ---------------------------------------------------------------------------
// The COM box

TEST(ComBox, AnUnusablePortNumberIsReportedByEveryJobAndPort6WorksAfterwards)
{
    struct Value {
        const char* text;
        bool readable;  // a number, but no device behind it
        int com;        // the COM<n> it names, when readable
    };
    const std::vector<Value> values { { "4000000000", true, -294967296 }, { "0", true, 0 }, { "-1", false, 0 },
        { "", false, 0 }, { "abc", false, 0 }, { "4294967296", false, 0 } };
    forEachRow(values.size(), [&](std::size_t i) {
        const Value& value = values[i];
        SCOPED_TRACE(std::string("\"") + value.text + "\"");
        Rig rig;
        ASSERT_TRUE(rig.startSim());
        std::string script = std::string("set 4005 ") + value.text + "\n";
        std::vector<std::string> expected { "text 4005 6" };
        const std::vector<std::string> failed { "text 4044 Open COM ...", comNotLinkedEvent(value.com) };
        const std::vector<std::string> failedBox { "box Achtung|COM Open Failed!", "text 4044 Ready" };
        const std::string unreadable = "text 4003 COM Port Nummer nicht lesbar!";
        const std::string confirm = "box Are You Sure?|Clear WB-201 Log Memory?";
        if (value.readable) {
            script += STATUS_JOB + downloadJob(0) + CLEAR_JOB + "press 4002\nwait 4044 Ready 30000\npress 4002\n";
            expected = joined({ expected, { "text 4033 - Points - Bytes", "text 4003 " }, failed, failedBox,
                { "text 4033 - Points - Bytes", "text 4040 ", "text 4003 " }, failed, { "text 4040 " }, failedBox,
                { confirm }, failed, failedBox, { "text 4002 GPS Stop" }, failed, failedBox,
                { "text 4002 GPS Start" } });
        } else {
            script += "press 4030\npress 4023\nanswer ok\npress 4034\npress 4002\n";
            expected = joined({ expected, { unreadable, unreadable, confirm, unreadable, unreadable } });
        }
        script += "set 4005 6\n" + STATUS_JOB;
        expected = joined({ expected, statusRun(POINTS, BYTES), { "exit 0" } });
        DriverRun run = rig.drive(script);
        EXPECT_EQ(run.events, expected);
        std::vector<std::string> received = rig.received();
        EXPECT_EQ(received.size(), 9u) << "only the last status job reaches the logger";
        rig.expectNoOtherFiles();
    });
}

// ---------------------------------------------------------------------------
// The device vanishes while a job runs

TEST(DeviceVanishes, ADownloadCutOffMidBlockCompletesItsFileAndTheNextJobRuns)
{
    struct Row {
        int filePerTrack;
        int failingBlock;
    };
    const std::vector<Row> rows { { 0, 1 }, { 0, 2 }, { 1, 1 }, { 1, 2 } };
    forEachRow(rows.size(), [&](std::size_t i) {
        const Row& row = rows[i];
        SCOPED_TRACE("mode " + std::to_string(row.filePerTrack) + ", block " + std::to_string(row.failingBlock));
        Rig rig;
        ASSERT_TRUE(rig.startSim({ "--block-fault", "hangup:" + std::to_string(row.failingBlock) }));
        std::vector<LogPoint> points = rig.loggedPoints();
        ASSERT_EQ(points.size(), static_cast<std::size_t>(POINTS));
        Decoy decoy = decoyFor(points, row.filePerTrack);
        rig.plant(decoy);

        LiveDialog dialog;
        ASSERT_TRUE(rig.startDialog(&dialog));
        dialog.send("check 4042 " + std::to_string(row.filePerTrack) + "\npress 4023\n");
        ASSERT_TRUE(dialog.readUntil("text 4044 Ready"));
        EXPECT_EQ(rig.sim().process().wait(20000), 0) << "the simulator hung up";
        std::vector<std::string> download = dialog.events;
        EXPECT_EQ(faultTexts(download), TIMEOUT_1);
        EXPECT_EQ(tail(download, 3), row.failingBlock == 1
                ? downloadError("Error: File Open", "Error: File Open")
                : downloadError("Error: Read Timeout", "Error: Read Timeout"));

        // The logger is plugged in again.
        ASSERT_TRUE(rig.startSim());
        dialog.send(STATUS_JOB);
        dialog.readUntil("text 4044 Ready");
        EXPECT_EQ(dialog.finish(), 0);
        expectNextRan(Next::Status, std::vector<std::string>(dialog.events.begin() + static_cast<long>(download.size()),
                                        dialog.events.end()));
        rig.expectDownloadFiles(firstRecords(points, row.failingBlock - 1), row.filePerTrack, &decoy);
    });
}

TEST(DeviceVanishes, EveryOtherJobEndsWhenTheLineDiesUnderItAndTheNextJobRuns)
{
    struct Row {
        const char* what;
        std::vector<std::string> fault;  // holds the job where it waits for the logger
        std::string start;               // dialog commands that start the job
        std::string runningWhen;         // the event, or the command the logger got, that shows it under way
        std::string end;                 // dialog commands once the line is dead
        std::vector<std::string> job;    // the whole job; empty for the live view
    };
    const std::vector<Row> rows {
        { "live view", {}, "press 4002\n", "text 4029 3D Fix", "press 4002\n", {} },
        { "status, waiting for a pointer", { "--fault", "no-reply:@AL,05,02" }, "press 4030\n", "@AL,05,02", "",
            joined({ { "text 4005 6" }, STATUS_SHOWS_NOTHING }) },
        { "erase, waiting for its answer", { "--fault", "no-reply:@AL,05,06" }, "answer ok\npress 4034\n", "@AL,05,06",
            "", joined({ { "text 4005 6" }, clearFailed("the line was lost during the erase") }) },
    };
    forEachRow(rows.size(), [&](std::size_t i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.what);
        Rig rig;
        ASSERT_TRUE(rig.startSim(row.fault));
        // The line dies well within a read time-out, before the job logs out.
        LiveDialog dialog;
        ASSERT_TRUE(rig.startDialog(&dialog));
        dialog.send(row.start);
        if (row.runningWhen.rfind("text ", 0) == 0)
            ASSERT_TRUE(dialog.readUntil(row.runningWhen));
        else
            ASSERT_TRUE(rig.awaitCommand(row.runningWhen));
        rig.killSim();
        dialog.send(row.end);
        ASSERT_TRUE(dialog.readUntil("text 4044 Ready")) << "the job did not end";
        std::vector<std::string> job = dialog.events;
        if (row.job.empty()) {
            EXPECT_EQ(job.back(), "text 4044 Ready");
            EXPECT_NE(std::find(job.begin(), job.end(), "text 4002 GPS Start"), job.end());
            EXPECT_TRUE(withPrefix(job, "box ").empty()) << ::testing::PrintToString(job);
        } else {
            EXPECT_EQ(job, row.job);
            std::vector<std::string> received = rig.received();
            EXPECT_EQ(std::find(received.begin(), received.end(), "@AL,02,01"), received.end())
                << "the line died only after the job had logged out";
        }

        // The logger is plugged in again.
        ASSERT_TRUE(rig.startSim());
        dialog.send(STATUS_JOB);
        dialog.readUntil("text 4044 Ready");
        EXPECT_EQ(dialog.finish(), 0);
        expectNextRan(Next::Status,
            std::vector<std::string>(dialog.events.begin() + static_cast<long>(job.size()), dialog.events.end()));
        rig.expectNoOtherFiles();
    });
}

} // namespace
