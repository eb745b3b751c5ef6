// "Get Log" end to end: dialog-driver runs the real handlers, worker and job
// against logger-sim on a pseudo-terminal; the GPX files land in a temporary
// working folder and are compared with the log the simulator holds.

#include "logger/log_archive.h"
#include "output/gpx_writer.h"
#include "tests/logger/download_gpx_check.h"
#include "tests/logger/download_log_data.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// Read time-outs of 300 ms, so that faults cost little time.
constexpr int DIVISOR = 10;
// Number handed to LoggerSim::start together with the folder of ports_; runDriver gets the same
// folder, which is how the two processes meet.
constexpr int COM = 6;

std::vector<std::string> lastEvents(const DriverRun& run, std::size_t count)
{
    // The sizes are unsigned, so the subtraction is made only when it cannot wrap: 10 events and a
    // count of 4 start at index 6, while 3 events and a count of 4 start at 0 and give back all
    // three.
    std::size_t from = run.events.size() > count ? run.events.size() - count : 0;
    return std::vector<std::string>(run.events.begin() + static_cast<long>(from), run.events.end());
}

// The space at the end belongs to the prefix. A control set to an empty text is reported as "text
// 4003 ", so clearing the status line is matched too and shows up in the lists below.
std::vector<std::string> statusTexts(const DriverRun& run) { return eventsWithPrefix(run, "text 4003 "); }

// How a run ends after a result with a box, and after LOG_OK.
std::vector<std::string> errorEnding(const std::string& box, const std::string& label)
{
    // Box and label are separate parameters because they can differ: a wrong address echo gives
    // the box "Error: Unspecified Error" but the label "Error: Unspecified". The ending has four
    // events, the count the tests pass to lastEvents.
    return { "box Achtung|" + box, "text 4040 " + label, "text 4044 Ready", "exit 0" };
}

// Points and bytes are passed separately because a log need not end on a record boundary: 5000
// bytes hold 312 records of 16 bytes, and the 8 bytes left over still count in the byte total.
// Like errorEnding, this gives four events.
std::vector<std::string> okEnding(int points, int bytes, int tracks)
{
    return { "text 4033 " + std::to_string(points) + " Points " + std::to_string(bytes) + " Bytes",
        "text 4040 OK: " + std::to_string(points) + " Points " + std::to_string(tracks) + " Tracks",
        "text 4044 Ready", "exit 0" };
}

// Fixture around one simulator and three folders. A test calls startSim, then getLog one or more
// times, and then compares the driver's events, the simulator's transcript and dump, and the GPX
// files with each other.
class DownloadE2e : public ::testing::Test {
protected:
    // GoogleTest runs this after a failed ASSERT as well, so the GPX files still in the working
    // folder are checked in that case too. Files a test has taken away with removeGpxFiles escape
    // this check, so loops must compare them first.
    void TearDown() override
    {
        stopSim();
        for (const std::string& name : gpxFilesIn(work_.path()))
            expectValidGpx(work_.file(name), name);
    }

    void stopSim()
    {
        // sim_ is empty before the first start and after each stop, so startSim and TearDown may
        // both call this without knowing whether a simulator exists.
        if (sim_)
            sim_->stop();
        sim_.reset();
    }

    // A fresh simulator for each start: a stopped one is not started again.
    bool startSim(std::vector<std::string> options)
    {
        // The old simulator is stopped before its dump and transcript are deleted, so it can no
        // longer write to them. Deleting them keeps a test from reading the results of an earlier
        // start if the new simulator writes none. On the first start the files do not exist and
        // the failure of remove is ignored.
        stopSim();
        sim_ = std::make_unique<LoggerSim>();
        std::remove(data_.file("dump.bin").c_str());
        std::remove(data_.file("transcript.txt").c_str());
        std::vector<std::string> all { "--nmea-rate", "10", "--dump-log", data_.file("dump.bin"), "--transcript",
            data_.file("transcript.txt") };
        all.insert(all.end(), options.begin(), options.end());
        return sim_->start(ports_.path(), COM, all);
    }

    // fileSizeLimit: no file may grow past it, as on a card that is full (0: none).
    DriverRun getLog(int filePerTrack, long long fileSizeLimit = 0)
    {
        // The box 4042 is set before the button 4023 is pressed, so the mode is in place when the
        // job starts: 0 puts all tracks in one file, 1 gives each track its own. The script then
        // waits for 4044 to show Ready, which is why that text closes the expected endings.
        std::string script = "check 4042 " + std::to_string(filePerTrack) + "\npress 4023\nwait 4044 Ready 60000\n";
        return runDriver(script, ports_.path(), work_.path(), DIVISOR, 60000, fileSizeLimit);
    }

    // The command lines the simulator received, in order.
    std::vector<std::string> commands()
    {
        std::vector<std::string> lines;
        std::istringstream transcript(readFile(data_.file("transcript.txt")));
        for (std::string line; std::getline(transcript, line);)
            lines.push_back(line);
        return lines;
    }

    // The log the simulator holds, from readStart to writePos.
    std::string simLog() { return readFile(data_.file("dump.bin")); }

    std::vector<int> blockAddresses()
    {
        // One entry per request, not per block: a retried block appears twice in a row. The
        // transcript is deleted only by startSim, so after two getLog calls on one simulator the
        // requests of both are in it. A test that wants one run's addresses reads them before the
        // next run.
        std::vector<int> addresses;
        std::string transcript = readFile(data_.file("transcript.txt"));
        const std::string prefix = "@AL,05,03,";
        // atoi stops at the first character that is no digit, so whatever follows the address on
        // the line does no harm: "@AL,05,03,4096" gives 4096.
        for (std::size_t at = transcript.find(prefix); at != std::string::npos; at = transcript.find(prefix, at + 1))
            addresses.push_back(std::atoi(transcript.c_str() + at + prefix.size()));
        return addresses;
    }

    GpxFileText gpx(const std::string& name) { return parseGpxFile(readFile(work_.file(name))); }

    // The files hold exactly the tracks of points, as the mode splits them.
    void expectFilesHold(const std::vector<LogPoint>& points, int filePerTrack)
    {
        // The ASSERTs in this helper leave only the helper; the test that called it goes on. The
        // check for an empty list comes first because tracks[0][0] is read below.
        std::vector<std::vector<LogPoint>> tracks = splitTracks(points);
        ASSERT_FALSE(tracks.empty());
        if (filePerTrack == 1) {
            std::vector<std::string> names;
            for (const auto& track : tracks)
                names.push_back(gpxNameFor(track[0], 1));
            // The names were gathered in track order, but the folder listing is compared as a
            // sorted list. Comparing the whole list also catches a file too many, so files of an
            // earlier case must be gone or belong to the same log.
            std::sort(names.begin(), names.end());
            ASSERT_EQ(gpxFilesIn(work_.path()), names);
            for (std::size_t t = 0; t < tracks.size(); ++t) {
                GpxFileText file = gpx(gpxNameFor(tracks[t][0], 1));
                EXPECT_TRUE(file.complete);
                // Each file holds exactly one track, yet the track keeps its number within the
                // log: the third one (t = 2) is numbered 3 in its own file, not 1.
                EXPECT_EQ(file.tracks, std::vector<GpxTrackText> { trackText(static_cast<int>(t) + 1, tracks[t]) });
            }
        } else {
            // The single file takes its name from the first point of the first track, so two
            // downloads that begin with the same point lead to the same name.
            std::string name = gpxNameFor(tracks[0][0], 0);
            ASSERT_EQ(gpxFilesIn(work_.path()), std::vector<std::string> { name });
            GpxFileText file = gpx(name);
            EXPECT_TRUE(file.complete);
            ASSERT_EQ(file.tracks.size(), tracks.size());
            for (std::size_t t = 0; t < tracks.size(); ++t)
                EXPECT_EQ(file.tracks[t], trackText(static_cast<int>(t) + 1, tracks[t]));
        }
    }

    // Needed between the cases of a loop: expectFilesHold compares the whole folder, and a
    // download leaves a file that already exists as it is, so leftovers would spoil the next case.
    void removeGpxFiles()
    {
        for (const std::string& name : gpxFilesIn(work_.path()))
            std::remove(work_.file(name).c_str());
    }

    TempDir ports_;
    // Working folder of the driver. Only the download's output goes here; dumps, transcripts and
    // input logs live in data_, so a plain listing of this folder shows any temporary file left
    // behind.
    TempDir work_;
    TempDir data_;
    // Declared after the folders and therefore destroyed before them, so the simulator object does
    // not outlive the folders it was given.
    std::unique_ptr<LoggerSim> sim_;
};

class DownloadE2eModes : public DownloadE2e, public ::testing::WithParamInterface<int> {};

TEST_P(DownloadE2eModes, AMultiTrackLogArrivesWhole)
{
    int filePerTrack = GetParam();
    ASSERT_TRUE(startSim({ "--tracks", "5", "--points-per-track", "300", "--waypoint-every", "7" }));
    DriverRun run = getLog(filePerTrack);

    std::string log = simLog();
    // 1500 records of 16 bytes make 24000 bytes. Five blocks of 4096 cover 20480 of them and a
    // sixth brings the last 3520, hence the six addresses expected below.
    ASSERT_EQ(log.size(), 5u * 300 * 16);
    EXPECT_EQ(lastEvents(run, 4), okEnding(1500, 24000, 5));
    std::vector<std::string> status = statusTexts(run);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), "text 4003 ");
    EXPECT_EQ(status.back(), "text 4003 LOG: 1500/1500 points 5 tracks");
    EXPECT_EQ(blockAddresses(), (std::vector<int> { 0, 4096, 8192, 12288, 16384, 20480 }));
    expectFilesHold(wholeRecords(log), filePerTrack);
}

// The size of a GPX file holding tracks, numbered from firstNumber on.
long long gpxSize(const std::vector<std::vector<LogPoint>>& tracks, int firstNumber)
{
    char* text = nullptr;
    std::size_t size = 0;
    // The real writer functions run against a stream in memory, so the result follows any change
    // of the GPX format. The numbers are part of the text, which is why firstNumber must match the
    // position of the track in the log.
    std::FILE* stream = open_memstream(&text, &size);
    // A size of 0 does not pass unnoticed: the limit derived from it would be -3072, and the
    // ASSERT_GT checks after it in the test would stop there.
    if (!stream)
        return 0;
    writeGpxHeader(stream);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        beginGpxTrack(stream, firstNumber + static_cast<int>(t));
        for (const LogPoint& point : tracks[t])
            writeGpxPoint(stream, point);
        endGpxTrack(stream);
    }
    writeGpxFooter(stream);
    // open_memstream guarantees text and size only after a flush or close, so the stream is closed
    // before size is used. The buffer belongs to the caller and is freed here.
    std::fclose(stream);
    std::free(text);
    return static_cast<long long>(size);
}

TEST_P(DownloadE2eModes, AFullCardEndsInAWriteErrorWithoutACutFileAndAFreedOneTakesTheLog)
{
    int filePerTrack = GetParam();
    // A long track between two short ones: in one-file-per-track mode the
    // long one's file is the one that no longer fits.
    std::string log = makeLog(1, 100) + makeLog(1, 600, LOG_FLAG_TRACK_START, 1) + makeLog(1, 100, LOG_FLAG_TRACK_START, 2);
    writeFile(data_.file("log.bin"), log);
    std::vector<std::vector<LogPoint>> tracks = splitTracks(wholeRecords(log));
    ASSERT_EQ(tracks.size(), 3u);
    // A few KiB short of the file that fails.
    long long failing = filePerTrack == 1 ? gpxSize({ tracks[1] }, 2) : gpxSize(tracks, 1);
    // The limit applies to each file, not to their sum. It has to lie below the file that should
    // fail and above those of the two short tracks; the two checks that follow stop the test if
    // the track lengths no longer give that.
    long long limit = failing - 3 * 1024;
    ASSERT_GT(limit, gpxSize({ tracks[0] }, 1));
    ASSERT_GT(limit, gpxSize({ tracks[2] }, 3));

    ASSERT_TRUE(startSim({ "--log-file", data_.file("log.bin") }));
    DriverRun full = getLog(filePerTrack, limit);

    EXPECT_EQ(lastEvents(full, 4), errorEnding("Error: File Write", "Error: File Write"));
    std::vector<std::string> status = statusTexts(full);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "text 4003 ERROR: Cannot write file!");
    // The error text is shown once only; a second attempt at writing that reported itself again
    // would raise this count.
    EXPECT_EQ(std::count(status.begin(), status.end(), status.back()), 1);
    std::vector<std::string> sent = commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "@AL,02,01") << "the logout is sent";
    if (filePerTrack == 1) {
        // The first track's file stays, whole; the long track's is removed.
        EXPECT_EQ(gpxFilesIn(work_.path()), std::vector<std::string> { gpxNameFor(tracks[0][0], 1) });
        GpxFileText first = gpx(gpxNameFor(tracks[0][0], 1));
        EXPECT_TRUE(first.complete);
        EXPECT_EQ(first.tracks, std::vector<GpxTrackText> { trackText(1, tracks[0]) });
    } else {
        EXPECT_TRUE(gpxFilesIn(work_.path()).empty());
    }
    // The files are written once the whole log is in: every block was asked for once.
    EXPECT_EQ(blockAddresses(), (std::vector<int> { 0, 4096, 8192, 12288 }));
    EXPECT_EQ(listDir(work_.path()), gpxFilesIn(work_.path())) << "no temporary file left";

    // Space freed: the same download takes the whole log (in one-file-per-track
    // mode around the first track's file, which is already there).
    DriverRun freed = getLog(filePerTrack);
    EXPECT_EQ(lastEvents(freed, 4), okEnding(800, 12800, 3));
    expectFilesHold(wholeRecords(log), filePerTrack);
}

INSTANTIATE_TEST_SUITE_P(BothModes, DownloadE2eModes, ::testing::Values(0, 1));

TEST_F(DownloadE2e, AnEmptyLogEndsWellWithoutABlockOrAFile)
{
    ASSERT_TRUE(startSim({ "--tracks", "0" }));
    DriverRun run = getLog(0);

    EXPECT_EQ(statusTexts(run).back(), "text 4003 LOG: 0/0 points 0 tracks");
    EXPECT_EQ(lastEvents(run, 4), okEnding(0, 0, 0));
    EXPECT_TRUE(blockAddresses().empty());
    EXPECT_TRUE(gpxFilesIn(work_.path()).empty());
}

TEST_F(DownloadE2e, FiveThousandBytesComeAsTwoBlocks)
{
    // 13192 - 8192 gives 5000 bytes, which is no multiple of 16 or of 4096: the second block has
    // only 904 bytes to bring, and the last 8 bytes form no whole record, so 312 points are
    // expected.
    ASSERT_TRUE(startSim({ "--tracks", "1", "--points-per-track", "400", "--read-start", "8192", "--write-pos",
        "13192" }));
    DriverRun run = getLog(0);

    std::string log = simLog();
    ASSERT_EQ(log.size(), 5000u);
    EXPECT_EQ(blockAddresses(), (std::vector<int> { 8192, 12288 }));
    EXPECT_EQ(lastEvents(run, 4), okEnding(312, 5000, 1));
    expectFilesHold(wholeRecords(log), 0);
}

TEST_F(DownloadE2e, AWrappedRingIsReadAcrossItsEnd)
{
    // Four tracks of 512 points fill 32768 bytes. From 49152 to the end of memory at 65536 there
    // is room for 16384, four blocks; the other four are read from address 0 on, and the files
    // must join both parts in that order.
    ASSERT_TRUE(startSim({ "--mem-end", "65536", "--read-start", "49152", "--tracks", "4", "--points-per-track",
        "512" }));
    DriverRun run = getLog(1);

    std::string log = simLog();
    ASSERT_EQ(log.size(), 32768u);
    EXPECT_EQ(blockAddresses(), (std::vector<int> { 49152, 53248, 57344, 61440, 0, 4096, 8192, 12288 }));
    EXPECT_EQ(lastEvents(run, 4), okEnding(2048, 32768, 4));
    expectFilesHold(wholeRecords(log), 1);
}

// One row of the fault tables. kind is the simulator's own word for the fault; the test appends
// ":" and the number of the block attempt it strikes, such as "short:2".
struct FaultCase {
    const char* kind;
    const char* statusPrefix;  // "" when the fault shows no status text
    std::vector<std::string> ending;
};

TEST_F(DownloadE2e, EachBlockFaultEndsADownloadWithABudgetOfOne)
{
    const FaultCase cases[] = {
        { "short", "Timeout", errorEnding("Error: Read Timeout", "Error: Read Timeout") },
        { "corrupt", "Checksum", errorEnding("Error: Bad Checksum", "Error: Bad Checksum") },
        { "bad-checksum", "Checksum", errorEnding("Error: Bad Checksum", "Error: Bad Checksum") },
        { "no-cs-prefix", "Checksum", errorEnding("Error: Bad Checksum", "Error: Bad Checksum") },
        { "wrong-address", "", errorEnding("Error: Unspecified Error", "Error: Unspecified") },
        // The device vanishes in the middle: the open file is still completed.
        { "hangup", "Timeout", errorEnding("Error: Read Timeout", "Error: Read Timeout") },
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // 4800 bytes: a budget of 1; the second block fails.
        ASSERT_TRUE(startSim({ "--tracks", "3", "--points-per-track", "100", "--block-fault",
            std::string(c.kind) + ":2" }));
        DriverRun run = getLog(0);

        EXPECT_EQ(lastEvents(run, 4), c.ending);
        std::vector<std::string> status = statusTexts(run);
        // The first block holds 4096 / 16 = 256 of the 300 points. With 100 points a track that is
        // two whole tracks and 56 points of a third, so the status already counts 3 tracks when
        // the second block fails.
        std::vector<std::string> expected { "text 4003 ", "text 4003 LOG: 0/300 points 0 tracks",
            "text 4003 LOG: 256/300 points 3 tracks" };
        if (*c.statusPrefix)
            expected.push_back(std::string("text 4003 ") + c.statusPrefix + ": 1/1");
        EXPECT_EQ(status, expected);
        // The points accepted before the fault are kept: the file has to be complete and hold the
        // first 256 records, the third track ending after its 56 points.
        expectFilesHold(wholeRecords(simLog(), 0, 256), 0);
        removeGpxFiles();
    }
}

TEST_F(DownloadE2e, EachBlockFaultIsRetriedWithABudgetOfTwo)
{
    const FaultCase cases[] = {
        { "short", "Timeout", okEnding(2800, 44800, 4) },
        { "corrupt", "Checksum", okEnding(2800, 44800, 4) },
        { "bad-checksum", "Checksum", okEnding(2800, 44800, 4) },
        { "no-cs-prefix", "Checksum", okEnding(2800, 44800, 4) },
        { "wrong-address", "", okEnding(2800, 44800, 4) },
        // A vanished device is not asked again: the first failed attempt ends it.
        { "hangup", "Timeout", errorEnding("Error: Read Timeout", "Error: Read Timeout") },
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // 44800 bytes: a budget of 2; the third block fails once.
        ASSERT_TRUE(startSim({ "--tracks", "4", "--points-per-track", "700", "--block-fault",
            std::string(c.kind) + ":3" }));
        DriverRun run = getLog(1);

        EXPECT_EQ(lastEvents(run, 4), c.ending);
        std::vector<std::string> errors;
        // The first 15 characters are exactly "text 4003 LOG: ". Progress lines and the empty text
        // are dropped, which leaves the error texts. compare copes with texts shorter than 15
        // characters.
        for (const std::string& text : statusTexts(run))
            if (text.compare(0, 15, "text 4003 LOG: ") != 0 && text != "text 4003 ")
                errors.push_back(text);
        std::vector<std::string> expected;
        // A wrong address echo is retried without any status text, so for that row the list of
        // errors has to stay empty although the block was asked for twice.
        if (*c.statusPrefix)
            expected.push_back(std::string("text 4003 ") + c.statusPrefix + ": 1/2");
        if (std::string(c.kind) == "hangup") {
            // The line goes at the third block, so two blocks or 512 points were accepted, all of
            // them within the first track of 700.
            expectFilesHold(wholeRecords(simLog(), 0, 512), 1);
        } else {
            std::vector<int> addresses = blockAddresses();
            // 44800 bytes need eleven blocks, and the one failed attempt makes twelve requests.
            // Requests 3 and 4 both ask for address 8192; the fault strikes attempt 3 only, so the
            // repeat succeeds.
            ASSERT_EQ(addresses.size(), 12u);
            EXPECT_EQ(addresses[2], addresses[3]) << "the retry asks for the same block";
            expectFilesHold(wholeRecords(simLog()), 1);
        }
        EXPECT_EQ(errors, expected);
        removeGpxFiles();
    }
}

// A line that hangs up in the middle of a block or before the next request,
// paced at 57600 baud, with the full read time-outs and a budget of two: the
// job ends at once with the box of a failed line, the archive holds the five
// accepted blocks, and the next "Get Log" fetches only the rest.
TEST_F(DownloadE2e, ALostLineEndsTheJobAtOnceAndTheNextDownloadFetchesOnlyTheRest)
{
    // 44800 bytes: eleven blocks, a budget of 2.
    const std::vector<std::string> log { "--tracks", "4", "--points-per-track", "700" };
    const std::string script = "check 4042 1\npress 4023\nwait 4044 Ready 60000\n";
    for (const char* fault : { "hangup:6", "hangup-before:6" }) {
        SCOPED_TRACE(fault);
        // A data folder of its own for each fault: the archive written by the first run of a case
        // is there for its second run, but not for the next case, which has to start without one.
        TempDir home;
        const std::vector<std::string> env { "XDG_DATA_HOME=" + home.path() };
        std::vector<std::string> options = log;
        options.insert(options.end(), { "--baud", "57600", "--block-fault", fault });
        ASSERT_TRUE(startSim(options));
        // The simulator exits when it has hung up: that is the moment of the loss.
        std::chrono::steady_clock::time_point hungUp {};
        // The wait runs on a thread of its own because runDriver blocks this one. hungUp is
        // written there and read only after the join, so it needs no lock.
        std::thread watcher([&] {
            sim_->process().wait(60000);
            hungUp = std::chrono::steady_clock::now();
        });
        // A divisor of 1 leaves the read time-outs at full length, ten times the 300 ms of the
        // other tests. A job that sat through even one of them after the loss would take 3 s and
        // break the limit of 2 s below.
        DriverRun lost = runDriver(script, ports_.path(), work_.path(), 1, 60000, 0, env);
        // Taken before the join, so that waiting for the watcher does not count as time the job
        // needed.
        auto ended = std::chrono::steady_clock::now();
        watcher.join();
        EXPECT_LT(std::chrono::duration<double>(ended - hungUp).count(), 2.0) << "ended within 2 s of the hang-up";

        EXPECT_EQ(lastEvents(lost, 4), errorEnding("Error: Read Timeout", "Error: Read Timeout"));
        std::vector<std::string> errors;
        for (const std::string& text : statusTexts(lost))
            if (text.compare(0, 15, "text 4003 LOG: ") != 0 && text != "text 4003 ")
                errors.push_back(text);
        EXPECT_EQ(errors, std::vector<std::string> { "text 4003 Timeout: 1/2" }) << "one attempt of the budget used";
        EXPECT_EQ(blockAddresses(), (std::vector<int> { 0, 4096, 8192, 12288, 16384, 20480 }))
            << "a line that is gone is not asked again";
        std::string all = simLog();
        // Five blocks of 4096 bytes are 1280 records: the first track with its 700 points and 580
        // points of the second, each in a complete file.
        expectFilesHold(wholeRecords(all, 0, 1280), 1);
        const std::string archiveFolder = home.path() + "/hovi/logs";
        std::vector<std::string> names = logArchiveNames(archiveFolder);
        // Has to stop the test on failure, since names[0] is read right after it.
        ASSERT_EQ(names.size(), 1u);
        LogArchive archive;
        EXPECT_EQ(openLogArchive(archiveFolder, names[0], &archive).result, ARCHIVE_OK);
        EXPECT_EQ(archive.record.blocks.size(), 5u);
        EXPECT_TRUE(std::string(archive.bytes.begin(), archive.bytes.end()) == all.substr(0, 5 * 4096))
            << "the five accepted blocks, whole";

        // The cut second track and its whole version start with the same point and so share a file
        // name. Without the removal the resumed download would meet the short file under that
        // name.
        removeGpxFiles();
        // The simulator has exited after the hang-up, so a new one is started, with the same log
        // but without the fault. It also begins a new transcript, which then shows the requests of
        // the resumed download alone.
        ASSERT_TRUE(startSim(log));
        DriverRun resumed = runDriver(script, ports_.path(), work_.path(), DIVISOR, 60000, 0, env);
        EXPECT_EQ(lastEvents(resumed, 4), okEnding(2800, 44800, 4));
        // The block at readStart, the archive's last block 4 again, then 5 to 10.
        EXPECT_EQ(blockAddresses(),
            (std::vector<int> { 0, 16384, 20480, 24576, 28672, 32768, 36864, 40960 }));
        expectFilesHold(wholeRecords(simLog()), 1);
        removeGpxFiles();
    }
}

TEST_F(DownloadE2e, DownloadingAgainInOneFileModeEndsOkAndLeavesTheFirstFileAlone)
{
    ASSERT_TRUE(startSim({ "--tracks", "2", "--points-per-track", "300" }));
    DriverRun first = getLog(0);
    EXPECT_EQ(lastEvents(first, 4), okEnding(600, 9600, 2));
    std::vector<std::string> files = gpxFilesIn(work_.path());
    ASSERT_EQ(files.size(), 1u);
    std::string before = readFile(work_.file(files[0]));
    struct stat written {};
    ASSERT_EQ(stat(work_.file(files[0]).c_str(), &written), 0);

    DriverRun again = getLog(0);
    EXPECT_EQ(lastEvents(again, 4), okEnding(600, 9600, 2));
    EXPECT_EQ(listDir(work_.path()), files);
    EXPECT_EQ(readFile(work_.file(files[0])), before);
    struct stat kept {};
    ASSERT_EQ(stat(work_.file(files[0]).c_str(), &kept), 0);
    // Equal contents alone would not show a rewrite. A file replaced by a new one gets another
    // inode, and one written again in place gets a new modification time, so both are compared,
    // the time down to nanoseconds.
    EXPECT_EQ(kept.st_ino, written.st_ino);
    EXPECT_EQ(kept.st_mtim.tv_sec, written.st_mtim.tv_sec);
    EXPECT_EQ(kept.st_mtim.tv_nsec, written.st_mtim.tv_nsec);
}

TEST_F(DownloadE2e, DownloadingAgainInFilePerTrackModeWritesOnlyNewTracks)
{
    std::string older = makeLog(3, 200);
    std::string newer = makeLog(2, 200, LOG_FLAG_TRACK_START, 3);
    writeFile(data_.file("older.bin"), older);
    // The second log begins with the bytes of the first, so its first three tracks lead to the
    // file names that are already in the folder.
    writeFile(data_.file("all.bin"), older + newer);

    ASSERT_TRUE(startSim({ "--log-file", data_.file("older.bin") }));
    DriverRun first = getLog(1);
    EXPECT_EQ(lastEvents(first, 4), okEnding(600, 9600, 3));
    std::vector<std::string> firstFiles = gpxFilesIn(work_.path());
    ASSERT_EQ(firstFiles.size(), 3u);
    std::vector<std::string> firstTexts;
    for (const std::string& name : firstFiles)
        firstTexts.push_back(readFile(work_.file(name)));

    ASSERT_TRUE(startSim({ "--log-file", data_.file("all.bin") }));
    DriverRun again = getLog(1);
    // The result counts the whole log, not just what was written: 1000 points and 5 tracks,
    // although only two files are new.
    EXPECT_EQ(lastEvents(again, 4), okEnding(1000, 16000, 5));
    for (std::size_t i = 0; i < firstFiles.size(); ++i)
        EXPECT_EQ(readFile(work_.file(firstFiles[i])), firstTexts[i]) << firstFiles[i];
    std::vector<std::vector<LogPoint>> newTracks = splitTracks(wholeRecords(newer));
    ASSERT_EQ(newTracks.size(), 2u);
    // Numbers follow the position in the whole log, so the first new track is 4 even though newer,
    // split by itself, has it at index 0.
    EXPECT_EQ(gpx(gpxNameFor(newTracks[0][0], 1)).tracks, std::vector<GpxTrackText> { trackText(4, newTracks[0]) });
    EXPECT_EQ(gpx(gpxNameFor(newTracks[1][0], 1)).tracks, std::vector<GpxTrackText> { trackText(5, newTracks[1]) });
    EXPECT_EQ(gpxFilesIn(work_.path()).size(), 5u);
}

TEST_F(DownloadE2e, LineEndsAndPacingOfARealLineDoNotDisturbTheBlocks)
{
    struct Line {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::string> errors;  // status texts other than "LOG: ..."
    };
    const std::vector<std::string> small { "--tracks", "2", "--points-per-track", "300" };
    const std::vector<std::string> budgetOfTwo { "--tracks", "4", "--points-per-track", "700" };
    // Takes the log options by value and extends the copy, so small and budgetOfTwo stay as they
    // are for the other rows.
    auto with = [](std::vector<std::string> log, std::vector<std::string> more) {
        log.insert(log.end(), more.begin(), more.end());
        return log;
    };
    const Line lines[] = {
        { "CR LF at 57600 baud", with(small, { "--baud", "57600" }), {} },
        { "LF only at 57600 baud", with(small, { "--reply-line-end", "lf", "--baud", "57600" }), {} },
        { "LF only unpaced", with(small, { "--reply-line-end", "lf" }), {} },
        { "a short block retried at 57600 baud", with(budgetOfTwo, { "--baud", "57600", "--block-fault", "short:2" }),
            { "text 4003 Timeout: 1/2" } },
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.what);
        ASSERT_TRUE(startSim(line.options));
        DriverRun run = getLog(0);
        std::string log = simLog();
        // The expected totals come from the simulator's dump, so rows with logs of different
        // length share one check: 2 tracks of 300 points give 9600 bytes and 600 points.
        int points = static_cast<int>(log.size() / 16);
        int tracks = static_cast<int>(splitTracks(wholeRecords(log)).size());
        EXPECT_EQ(lastEvents(run, 4), okEnding(points, static_cast<int>(log.size()), tracks));
        std::vector<std::string> errors;
        for (const std::string& text : statusTexts(run))
            if (text.compare(0, 15, "text 4003 LOG: ") != 0 && text != "text 4003 ")
                errors.push_back(text);
        EXPECT_EQ(errors, line.errors);
        expectFilesHold(wholeRecords(log), 0);
        removeGpxFiles();
    }
}

TEST_F(DownloadE2e, NoNmeaOrARefusedLoginEndsInAnUnspecifiedError)
{
    struct Refusal {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::string> boxes;
    };
    // boxes lists every box of a run in order. The silent line shows two, first the one about
    // missing NMEA data and then the general one; the other rows show the general one alone.
    const Refusal cases[] = {
        { "a silent line", { "--silent" }, { "box Achtung|No NMEA data received!", "box Achtung|Error: Unspecified Error" } },
        { "login refused", { "--fault", "login-refused" }, { "box Achtung|Error: Unspecified Error" } },
        { "pointer reply without its comma", { "--fault", "no-comma:@AL,05,02" },
            { "box Achtung|Error: Unspecified Error" } },
        // The dialog keeps its one text for a login unanswered or a line lost before the first block.
        { "login unanswered", { "--fault", "no-reply:@AL" }, { "box Achtung|Error: Unspecified Error" } },
        { "line lost during the login", { "--fault", "hangup:@AL" }, { "box Achtung|Error: Unspecified Error" } },
        { "line lost during the pointers", { "--fault", "hangup:@AL,05,02" },
            { "box Achtung|Error: Unspecified Error" } },
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(startSim(c.options));
        DriverRun run = getLog(0);
        EXPECT_EQ(eventsWithPrefix(run, "box "), c.boxes);
        // Three events are enough here because the boxes were compared in full just before.
        EXPECT_EQ(lastEvents(run, 3), (std::vector<std::string> { "text 4040 Error: Unspecified", "text 4044 Ready",
                                          "exit 0" }));
        // The line for points and bytes is set exactly once and keeps its dashes: these runs end
        // before a block is requested, so there are no figures to show.
        EXPECT_EQ(eventsWithPrefix(run, "text 4033 "), std::vector<std::string> { "text 4033 - Points - Bytes" });
        EXPECT_TRUE(blockAddresses().empty());
        EXPECT_TRUE(gpxFilesIn(work_.path()).empty());
    }
}

} // namespace
