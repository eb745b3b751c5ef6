// downloadLog against a scripted logger on a pseudo-terminal.

#include "logger/command_channel.h"
#include "logger/log_download.h"
#include "output/log_point.h"
#include "tests/logger/download_fake_logger.h"
#include "tests/logger/download_gpx_check.h"
#include "tests/logger/download_log_data.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <climits>
#include <unistd.h>

namespace {

// A test describes the logger's memory, replies and faults in a FakeLoggerSetup and passes it to
// the fixture's download(), which runs downloadLog and gathers the outcome, progress reports,
// commands and block addresses. The GPX files land in a temporary working directory, where they
// are parsed and compared with tracks split from the same log bytes. Progress goes through the
// global g_progressCalls, so a test that downloads in a loop clears it before each round and
// removes the round's files after it. Faults are keyed by the number of the block request, counted
// from 1 with retries included.
constexpr int READ_TIMEOUT_MS = 250;

// A progress report as (kind, a, b, c): points done, points in all and
// tracks for a block; failed attempts and the budget for a failed attempt.
using ProgressCall = std::array<int, 4>;
// Filled by recordProgress, which is a plain function and has no object to write to. Calls pile up
// until someone clears them: SetUp does so once per test, and download() only copies the list.
std::vector<ProgressCall> g_progressCalls;

constexpr int BLOCKS = static_cast<int>(ProgressKind::BLOCKS);
constexpr int TIMED_OUT = static_cast<int>(ProgressKind::TIMEOUT);
constexpr int BAD_SUM = static_cast<int>(ProgressKind::BAD_CHECKSUM);

// The first failed attempt out of a budget of 2 becomes { TIMED_OUT, 1, 2, 0 }; a report after 256
// of 312 points, all in one track, becomes { BLOCKS, 256, 312, 1 }. The trailing 0 only fills the
// array.
void recordProgress(const DownloadProgress& p)
{
    int kind = static_cast<int>(p.kind);
    if (p.kind == ProgressKind::TIMEOUT || p.kind == ProgressKind::BAD_CHECKSUM)
        g_progressCalls.push_back({ kind, p.errorCount, p.errorBudget, 0 });
    else
        g_progressCalls.push_back({ kind, p.pointsDone, p.pointsTotal, p.trackCount });
}

// How the line and the files of a download ended.
struct Ends {
    LineOutcome line;
    FilesOutcome files;

    bool operator==(const Ends&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Ends.
// Without it a failed comparison would print the raw bytes of the struct.
void PrintTo(const Ends& ends, std::ostream* out)
{
    *out << "{ line " << static_cast<int>(ends.line) << ", files " << static_cast<int>(ends.files) << " }";
}

constexpr Ends WHOLE { LineOutcome::OK, FilesOutcome::WRITTEN };

// A log of exactly byteCount bytes (whole records and maybe a piece of one).
std::string logOfSize(int byteCount, int pointsPerTrack)
{
    // Both divisions round up, so makeLog yields at least byteCount bytes and substr cuts the
    // surplus. For 40959 bytes and 1000 points a track: 2560 records, 3 tracks, 48000 bytes made,
    // then cut so that the 2560th record lacks its last byte and 2559 whole ones remain.
    int records = (byteCount + LOG_RECORD_SIZE - 1) / LOG_RECORD_SIZE;
    int tracks = (records + pointsPerTrack - 1) / pointsPerTrack;
    return makeLog(tracks, pointsPerTrack).substr(0, static_cast<std::size_t>(byteCount));
}

struct Outcome {
    // Stays at this value when the fake logger could not start, since download() then returns
    // before calling downloadLog.
    Ends result { LineOutcome::FAILED, FilesOutcome::NOT_RUN };
    LogInfo info {};
    std::vector<ProgressCall> progress;
    std::vector<std::string> commands;
    std::vector<int> addresses;

    // Keeps the failed attempts in the order they were reported. A fault that is retried without a
    // report, such as a wrong address echo, leaves no trace here; look at addresses for it.
    std::vector<ProgressCall> errorReports() const
    {
        std::vector<ProgressCall> errors;
        for (const ProgressCall& call : progress)
            if (call[0] != BLOCKS)
                errors.push_back(call);
        return errors;
    }
};

// Lays the log out in one piece from address 8192. A sentBytes of -1 means the whole log; any
// other value must not exceed log.size(), or writePos would point past the bytes there are to
// serve. It must not be 0 either if a linear log is wanted: readStart and writePos would be equal,
// which stands for a full or an erased ring.
FakeLoggerSetup linearSetup(const std::string& log, int sentBytes = -1)
{
    FakeLoggerSetup setup;
    setup.readStart = 8192;
    setup.writePos = 8192 + (sentBytes < 0 ? static_cast<int>(log.size()) : sentBytes);
    setup.memStart = 0;
    // 2097152, far above the end of the largest log used here (8192 + 40960), so these downloads
    // do not reach the wrap.
    setup.memEnd = 1 << 21;
    setup.blockAt = linearBlocks(setup.readStart, log.substr(0, static_cast<std::size_t>(setup.writePos - setup.readStart)));
    return setup;
}

class DownloadLogTest : public ::testing::Test {
protected:
    // download() names no folder in its DownloadSetup, so the tests change into work_ and look for
    // the files there. The old directory is kept for TearDown. A failed ASSERT here keeps the test
    // body from running, so no download writes into the directory the tests were started from.
    void SetUp() override
    {
        char* cwd = getcwd(nullptr, 0);
        oldCwd_ = cwd ? cwd : ".";
        std::free(cwd);
        ASSERT_EQ(chdir(work_.path().c_str()), 0);
        g_progressCalls.clear();
    }

    // Sees the files still in the folder when the test body ends; those that a loop has already
    // removed are not validated here. work_ is a member and outlives this call, so the folder can
    // still be read, and the process leaves it before work_ is destroyed.
    void TearDown() override
    {
        // Every GPX that a download wrote must be valid GPX 1.1.
        for (const std::string& name : gpxFilesIn(work_.path()))
            expectValidGpx(work_.file(name), name);
        EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    }

    // Runs one download from start to end with a fresh fake logger. A filePerTrack of 1 selects a
    // file per track, any other value one file. It does not clear g_progressCalls, so after an
    // earlier download in the same test outcome.progress would hold that one's reports too.
    Outcome download(const FakeLoggerSetup& setup, int filePerTrack, int readTimeoutMs = READ_TIMEOUT_MS)
    {
        Outcome outcome;
        DownloadFakeLogger logger(setup, readTimeoutMs);
        // ASSERT_TRUE can't be used in a function that returns a value, hence the check followed
        // by an explicit return.
        EXPECT_TRUE(logger.ok());
        if (!logger.ok())
            return outcome;
        DownloadSetup download;
        download.mode = filePerTrack == 1 ? GPX_FILE_PER_TRACK : GPX_ONE_FILE;
        DownloadReport report = downloadLog(logger.port(), &outcome.info, download, recordProgress);
        outcome.result = { report.lineOutcome, report.filesOutcome };
        outcome.addresses = logger.blockAddresses();
        outcome.commands = logger.stop();
        outcome.progress = g_progressCalls;
        return outcome;
    }

    GpxFileText gpx(const std::string& name) { return parseGpxFile(readFile(work_.file(name))); }

    // The GPX file named after the first record of log holds every track of
    // the whole log; the file is removed afterwards.
    void expectWholeLogInGpx(const std::string& log)
    {
        // The log needs at least one whole record, since the first one gives the file its name. A
        // differing track count returns from this helper only and leaves the file in place, which
        // is why callers wrap the call in ASSERT_NO_FATAL_FAILURE. Tracks are numbered from 1, so
        // index t is compared with number t + 1.
        std::vector<LogPoint> points = wholeRecords(log);
        std::string name = gpxNameFor(points[0], 0);
        GpxFileText file = gpx(name);
        std::vector<std::vector<LogPoint>> tracks = splitTracks(points);
        ASSERT_EQ(file.tracks.size(), tracks.size());
        for (std::size_t t = 0; t < tracks.size(); ++t)
            EXPECT_EQ(file.tracks[t], trackText(static_cast<int>(t) + 1, tracks[t]));
        std::remove(work_.file(name).c_str());
    }

    TempDir work_;
    std::string oldCwd_;
};

TEST_F(DownloadLogTest, EmptyLogRequestsNoBlockAndEndsInFileError)
{
    FakeLoggerSetup setup;  // all four pointers 0: no bytes logged
    // Here memStart and memEnd are equal as well, so the ring has no size and no block is asked
    // for. With a real ring, equal pointers cost a probe of the first block, as the wrapped-ring
    // test shows.
    Outcome out = download(setup, 0);

    EXPECT_EQ(out.result, (Ends { LineOutcome::OK, FilesOutcome::NO_RECORDS }));
    EXPECT_EQ(out.info.byteCount, 0);
    EXPECT_EQ(out.info.trackCount, 0);
    EXPECT_EQ(out.progress, (std::vector<ProgressCall> { { BLOCKS, 0, 0, 0 } }));
    EXPECT_TRUE(out.addresses.empty());
    ASSERT_FALSE(out.commands.empty());
    EXPECT_EQ(out.commands.back(), "@AL,02,01");
    EXPECT_TRUE(gpxFilesIn(work_.path()).empty());
}

TEST_F(DownloadLogTest, FiveThousandBytesComeAsTwoBlocksAndTheCutRecordIsLeftOut)
{
    // 313 records, of which the logger holds 5000 bytes: the last record is
    // cut after 8 bytes and begins a track, so decoding it would show.
    std::string log = makeLog(1, 312) + logRecord(LOG_FLAG_TRACK_START, packLogTime(2030, 1, 1, 0, 0, 0), 1, 1, 1);
    // 5000 bytes are 312 records of 16 bytes and 8 bytes more. The first block brings 4096 / 16 =
    // 256 points, the second the other 56. If the cut record were decoded, there would be 313
    // points and a second track.
    Outcome out = download(linearSetup(log, 5000), 0);

    EXPECT_EQ(out.result, WHOLE);
    EXPECT_EQ(out.addresses, (std::vector<int> { 8192, 8192 + 4096 }));
    EXPECT_EQ(out.info.byteCount, 5000);
    EXPECT_EQ(out.info.pointCount, 312);
    EXPECT_EQ(out.info.trackCount, 1);
    EXPECT_EQ(out.progress, (std::vector<ProgressCall> { { BLOCKS, 0, 312, 0 }, { BLOCKS, 256, 312, 1 }, { BLOCKS, 312, 312, 1 } }));

    std::vector<LogPoint> points = wholeRecords(log, 0, 312);
    std::string name = gpxNameFor(points[0], 0);
    ASSERT_EQ(gpxFilesIn(work_.path()), std::vector<std::string> { name });
    GpxFileText file = gpx(name);
    EXPECT_TRUE(file.complete);
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.tracks[0], trackText(1, points));
    EXPECT_EQ(out.commands.back(), "@AL,02,01");
}

// addresses lists the blocks in log order: the block at addresses[i] holds the log bytes from i *
// 4096 on. The four pointers must describe exactly that many blocks.
struct RingCase {
    const char* what;
    int memStart, memEnd, readStart, writePos;
    std::vector<int> addresses;
};

TEST_F(DownloadLogTest, AWrappedRingIsReadToItsEndAndThenFromAddressZero)
{
    const RingCase cases[] = {
        { "data across the end of a ring from 0", 0, 16384, 8192, 4096, { 8192, 12288, 0 } },
        { "the next address is 0, not memStart", 4096, 16384, 12288, 8192, { 12288, 0 } },
        { "equal pointers are a full ring", 0, 8192, 4096, 4096, { 4096, 0 } },
    };
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Two tracks of 128 points per block make 256 records, or 4096 bytes, for each address.
        // Three addresses give 2 x 384 records, 12288 bytes.
        std::string log = makeLog(2, static_cast<int>(c.addresses.size()) * 128);
        FakeLoggerSetup setup;
        setup.memStart = c.memStart;
        setup.memEnd = c.memEnd;
        setup.readStart = c.readStart;
        setup.writePos = c.writePos;
        std::vector<int> order = c.addresses;
        // The lambda copies order and log, so the setup does not depend on this round's variables.
        // An address outside the list gets an empty block.
        setup.blockAt = [order, log](int address) {
            for (std::size_t i = 0; i < order.size(); ++i)
                if (order[i] == address)
                    return log.substr(i * 4096, 4096);
            return std::string();
        };
        g_progressCalls.clear();
        Outcome out = download(setup, 0);

        EXPECT_EQ(out.result, WHOLE);
        // Equal pointers: the block at readStart is asked first to tell a full ring from an erased one.
        std::vector<int> asked = c.addresses;
        // For the third case the list becomes { 4096, 4096, 0 }: the probe does not replace the
        // read, and the first block is requested twice.
        if (c.readStart == c.writePos)
            asked.insert(asked.begin(), c.readStart);
        EXPECT_EQ(out.addresses, asked);
        std::vector<LogPoint> points = wholeRecords(log);
        std::string name = gpxNameFor(points[0], 0);
        GpxFileText file = gpx(name);
        std::vector<std::vector<LogPoint>> tracks = splitTracks(points);
        ASSERT_EQ(file.tracks.size(), 2u);
        EXPECT_EQ(file.tracks[0], trackText(1, tracks[0]));
        EXPECT_EQ(file.tracks[1], trackText(2, tracks[1]));
        std::remove(work_.file(name).c_str());
    }
}

// blockRequests counts retries and failed requests too; pointsWritten is the sum over all files
// left behind. In errors, the third number of an entry is the budget.
struct BudgetCase {
    const char* what;
    int byteCount;
    std::map<int, BlockFault> faults;
    Ends result;
    std::vector<ProgressCall> errors;
    int blockRequests;
    int pointsWritten;
};

TEST_F(DownloadLogTest, ErrorsCountOverTheWholeDownloadAgainstItsBudget)
{
    // 40960 bytes are ten blocks, so one retry makes 11 requests. In the third case requests 1, 3
    // and 4 bring blocks 1 to 3, while 2 and 5 fail: the second failure uses up the budget of 2
    // although good blocks came between, and 3 x 256 = 768 points are kept.
    const BudgetCase cases[] = {
        { "40959 bytes: a budget of 1", 40959, { { 2, BlockFault::Short } },
            { LineOutcome::TIMEOUT, FilesOutcome::WRITTEN }, { { TIMED_OUT, 1, 1, 0 } }, 2, 256 },
        { "40960 bytes: a budget of 2, one retry", 40960, { { 2, BlockFault::Short } }, WHOLE,
            { { TIMED_OUT, 1, 2, 0 } }, 11, 2560 },
        { "an accepted block does not lower the count", 40960,
            { { 2, BlockFault::Short }, { 5, BlockFault::BadChecksum } },
            { LineOutcome::BAD_CHECKSUM, FilesOutcome::WRITTEN }, { { TIMED_OUT, 1, 2, 0 }, { BAD_SUM, 2, 2, 0 } }, 5,
            768 },
        { "a failed first block leaves no file", 4096, { { 1, BlockFault::Short } },
            { LineOutcome::TIMEOUT, FilesOutcome::NO_RECORDS }, { { TIMED_OUT, 1, 1, 0 } }, 1, 0 },
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string log = logOfSize(c.byteCount, 1000);
        FakeLoggerSetup setup = linearSetup(log);
        setup.faults = c.faults;
        g_progressCalls.clear();
        Outcome out = download(setup, 0);

        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.errorReports(), c.errors);
        EXPECT_EQ(static_cast<int>(out.addresses.size()), c.blockRequests);
        int written = 0;
        // Counting over whatever files exist also covers the case in which none may be written.
        // Removing them matters because a later round's log starts with the same record and would
        // find its file name taken.
        for (const std::string& name : gpxFilesIn(work_.path())) {
            GpxFileText file = gpx(name);
            EXPECT_TRUE(file.complete);
            for (const GpxTrackText& track : file.tracks)
                written += static_cast<int>(track.points.size());
            std::remove(work_.file(name).c_str());
        }
        EXPECT_EQ(written, c.pointsWritten);
    }
}

// line is the outcome expected when the budget is 1 and the fault can't be retried. With a budget
// of 2 the same fault has to end in WHOLE.
struct FaultCase {
    BlockFault fault;
    const char* what;
    const char* lineEnd;
    int progressKind;  // -1: the fault is not reported
    LineOutcome line;  // when it ends the download
};

TEST_F(DownloadLogTest, EachBlockFaultIsRetriedAtTheSameAddressOrEndsTheDownload)
{
    const FaultCase cases[] = {
        { BlockFault::Short, "short block", "\r\n", TIMED_OUT, LineOutcome::TIMEOUT },
        { BlockFault::Silent, "no answer", "\n", TIMED_OUT, LineOutcome::TIMEOUT },
        { BlockFault::LateRemains, "remains after the time-out, LF only", "\n", TIMED_OUT, LineOutcome::TIMEOUT },
        { BlockFault::LateRemains, "remains after the time-out, CR LF", "\r\n", TIMED_OUT, LineOutcome::TIMEOUT },
        { BlockFault::Corrupt, "changed byte", "\r\n", BAD_SUM, LineOutcome::BAD_CHECKSUM },
        { BlockFault::BadChecksum, "wrong checksum", "\n", BAD_SUM, LineOutcome::BAD_CHECKSUM },
        { BlockFault::NoCsPrefix, "checksum line without prefix", "\r\n", BAD_SUM, LineOutcome::BAD_CHECKSUM },
        { BlockFault::WrongEcho, "wrong address echo", "\n", -1, LineOutcome::FAILED },
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // A budget of 2: the retry of block 2 succeeds and nothing is lost.
            std::string log = logOfSize(40960, 700);
            FakeLoggerSetup setup = linearSetup(log);
            setup.faults = { { 2, c.fault } };
            setup.lineEnd = c.lineEnd;
            // 260 ms against a read time-out of 250: the rest of the block comes after the reader
            // has given up on it and must not be taken for the answer to the retry.
            setup.lateRemainsGapMs = READ_TIMEOUT_MS + 10;
            g_progressCalls.clear();
            Outcome out = download(setup, 0);

            EXPECT_EQ(out.result, WHOLE);
            ASSERT_EQ(out.addresses.size(), 11u);
            EXPECT_EQ(out.addresses[1], 8192 + 4096);
            EXPECT_EQ(out.addresses[2], 8192 + 4096);
            std::vector<ProgressCall> errors;
            // A wrong echo is not reported, but it still uses up the budget: the second half below
            // ends after that single fault.
            if (c.progressKind >= 0)
                errors.push_back({ c.progressKind, 1, 2, 0 });
            EXPECT_EQ(out.errorReports(), errors);
            ASSERT_NO_FATAL_FAILURE(expectWholeLogInGpx(log));
        }
        {
            // A budget of 1: the fault ends the download; block 1 is kept.
            std::string log = logOfSize(3 * 4096, 100);
            FakeLoggerSetup setup = linearSetup(log);
            setup.faults = { { 2, c.fault } };
            setup.lineEnd = c.lineEnd;
            setup.lateRemainsGapMs = READ_TIMEOUT_MS + 10;
            g_progressCalls.clear();
            Outcome out = download(setup, 0);

            EXPECT_EQ(out.result, (Ends { c.line, FilesOutcome::WRITTEN }));
            EXPECT_EQ(out.addresses.size(), 2u);
            std::vector<ProgressCall> errors;
            if (c.progressKind >= 0)
                errors.push_back({ c.progressKind, 1, 1, 0 });
            EXPECT_EQ(out.errorReports(), errors);
            EXPECT_EQ(out.commands.back(), "@AL,02,01");
            // Block 1 holds 256 points, so with 100 to a track the file has tracks of 100, 100 and
            // 56 points. Comparing the last one shows that a track broken off by the fault is
            // written with the points that were accepted.
            std::vector<LogPoint> points = wholeRecords(log, 0, 256);
            std::string name = gpxNameFor(points[0], 0);
            GpxFileText file = gpx(name);
            EXPECT_TRUE(file.complete);
            std::vector<std::vector<LogPoint>> tracks = splitTracks(points);
            ASSERT_EQ(file.tracks.size(), tracks.size());
            EXPECT_EQ(file.tracks.back(), trackText(static_cast<int>(tracks.size()), tracks.back()));
            std::remove(work_.file(name).c_str());
        }
    }
}

struct LineCase {
    const char* what;
    const char* lineEnd;
    int lineFeedDelayMs;
    bool blocksBeginWithLineFeed;
};

TEST_F(DownloadLogTest, ReplyLineEndsNeverBecomeBlockBytes)
{
    const LineCase cases[] = {
        { "CR LF", "\r\n", 0, false },
        { "LF only", "\n", 0, false },
        { "CR LF, the LF a little late", "\r\n", 4, false },
        { "CR LF, blocks beginning with 0x0A", "\r\n", 0, true },
        { "LF only, blocks beginning with 0x0A", "\n", 0, true },
        { "late LF, blocks beginning with 0x0A", "\r\n", 4, true },
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // 2 x 384 records fill exactly three blocks, and at that size the budget is 1: a single
        // line feed taken for block data, or a data byte taken for a line feed, would end the
        // download.
        std::string log = makeLog(2, 384);
        if (c.blocksBeginWithLineFeed) {
            // The low byte of flags comes first: 0x0A is a waypoint without the
            // track bit, so the first block's first record must still open track 1.
            for (std::size_t block = 0; block < log.size(); block += 4096)
                log[block] = '\x0A';
        }
        FakeLoggerSetup setup = linearSetup(log);
        setup.lineEnd = c.lineEnd;
        setup.lineFeedDelayMs = c.lineFeedDelayMs;
        g_progressCalls.clear();
        Outcome out = download(setup, 0);

        EXPECT_EQ(out.result, WHOLE);
        EXPECT_TRUE(out.errorReports().empty());
        EXPECT_EQ(out.addresses, (std::vector<int> { 8192, 12288, 16384 }));
        ASSERT_NO_FATAL_FAILURE(expectWholeLogInGpx(log));
    }
}

// Gives the parameterized test the same fixture; the int parameter is passed on as filePerTrack.
class DownloadModeTest : public DownloadLogTest, public ::testing::WithParamInterface<int> {};

TEST_P(DownloadModeTest, TracksAreNumberedOverTheDownloadAndTheFirstRecordAlwaysOpensOne)
{
    int filePerTrack = GetParam();
    // The first record lacks the track bit; tracks of 100 points follow.
    std::string log = makeLog(3, 100, LOG_FLAG_WAYPOINT);
    Outcome out = download(linearSetup(log), filePerTrack);

    EXPECT_EQ(out.result, WHOLE);
    EXPECT_EQ(out.info.trackCount, 3);
    std::vector<std::vector<LogPoint>> tracks = splitTracks(wholeRecords(log));
    ASSERT_EQ(tracks.size(), 3u);
    if (filePerTrack == 1) {
        std::vector<std::string> names;
        for (const auto& track : tracks)
            names.push_back(gpxNameFor(track[0], 1));
        // gpxFilesIn returns sorted names, so the expected ones need the same order.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(gpxFilesIn(work_.path()), names);
        for (std::size_t t = 0; t < 3; ++t) {
            GpxFileText file = gpx(gpxNameFor(tracks[t][0], 1));
            EXPECT_TRUE(file.complete);
            // The number runs on from file to file: the third file holds one track, and that track
            // is numbered 3.
            EXPECT_EQ(file.tracks, std::vector<GpxTrackText> { trackText(static_cast<int>(t) + 1, tracks[t]) });
        }
    } else {
        std::string name = gpxNameFor(tracks[0][0], 0);
        EXPECT_EQ(gpxFilesIn(work_.path()), std::vector<std::string> { name });
        GpxFileText file = gpx(name);
        EXPECT_TRUE(file.complete);
        EXPECT_EQ(file.tracks, (std::vector<GpxTrackText> { trackText(1, tracks[0]), trackText(2, tracks[1]),
                                   trackText(3, tracks[2]) }));
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, DownloadModeTest, ::testing::Values(0, 1));

// This has to be valid GPX itself, since TearDown validates what is left in the folder and the
// one-file test leaves it there. It holds no track, so it can't be mistaken for a download's
// output.
const char* const STANDING_GPX = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"earlier\" "
                                 "xmlns=\"http://www.topografix.com/GPX/1/1\"></gpx>\n";

TEST_F(DownloadLogTest, InFilePerTrackModeATrackWhoseNameHoldsAnotherFileGoesBesideIt)
{
    std::string log = makeLog(3, 300);
    std::vector<std::vector<LogPoint>> tracks = splitTracks(wholeRecords(log));
    // Indexes into tracks, counted from 0: 1 is a file opened and closed in the middle of the
    // download, 2 the one still open at its end.
    for (int standingTrack : { 1, 2 }) {
        SCOPED_TRACE(standingTrack == 2 ? "the last track's name" : "the middle track's name");
        std::string standing = gpxNameFor(tracks[static_cast<std::size_t>(standingTrack)][0], 1);
        writeFile(work_.file(standing), STANDING_GPX);
        g_progressCalls.clear();
        Outcome out = download(linearSetup(log), 1);

        EXPECT_EQ(out.result, WHOLE);
        EXPECT_EQ(out.info.trackCount, 3);
        EXPECT_TRUE(out.errorReports().empty());
        EXPECT_EQ(readFile(work_.file(standing)), STANDING_GPX);
        for (int t = 0; t < 3; ++t) {
            std::string name = gpxNameFor(tracks[static_cast<std::size_t>(t)][0], 1);
            // Only the track whose name is taken moves to the name beside it; the other two keep
            // their plain names, and the track numbers do not change.
            GpxFileText file = gpx(t == standingTrack ? gpxNameBeside(name, 2) : name);
            EXPECT_TRUE(file.complete);
            EXPECT_EQ(file.tracks, std::vector<GpxTrackText> { trackText(t + 1, tracks[static_cast<std::size_t>(t)]) });
        }
        EXPECT_EQ(gpxFilesIn(work_.path()).size(), 4u);
        // This removes the standing file as well. The second round uses the same log, and any file
        // left over would take a name that it expects to be free.
        for (const std::string& name : gpxFilesIn(work_.path()))
            std::remove(work_.file(name).c_str());
    }
}

TEST_F(DownloadLogTest, InOneFileModeAForeignFileUnderTheNameIsLeftAloneAndTheLogGoesBesideIt)
{
    std::string log = makeLog(2, 600);
    std::string name = gpxNameFor(wholeRecords(log, 0, 1)[0], 0);
    writeFile(work_.file(name), STANDING_GPX);
    Outcome out = download(linearSetup(log), 0);

    EXPECT_EQ(out.result, WHOLE);
    // 1200 records are 19200 bytes: four full blocks and a fifth with the remaining 2816 bytes.
    EXPECT_EQ(out.addresses, (std::vector<int> { 8192, 12288, 16384, 20480, 24576 }));
    EXPECT_EQ(out.info.trackCount, 2);
    ASSERT_FALSE(out.progress.empty());
    EXPECT_EQ(out.progress.back(), (ProgressCall { BLOCKS, 1200, 1200, 2 })) << "no file failure is shown";
    EXPECT_EQ(out.commands.back(), "@AL,02,01");
    EXPECT_EQ(readFile(work_.file(name)), STANDING_GPX);
    // listDir is used here instead of gpxFilesIn so that a leftover file without the .gpx ending
    // would show up too.
    EXPECT_EQ(listDir(work_.path()), (std::vector<std::string> { gpxNameBeside(name, 2), name }))
        << "no temporary file is left";
    std::vector<std::vector<LogPoint>> tracks = splitTracks(wholeRecords(log));
    EXPECT_EQ(gpx(gpxNameBeside(name, 2)).tracks,
        (std::vector<GpxTrackText> { trackText(1, tracks[0]), trackText(2, tracks[1]) }));
}

TEST_F(DownloadLogTest, AHangUpCompletesTheOpenFileWithTheAcceptedBlocks)
{
    std::string log = makeLog(1, 3 * 256);
    FakeLoggerSetup setup = linearSetup(log);
    // The third request fails, after two accepted blocks of 256 points, hence the 512 points
    // expected in both modes.
    setup.faults = { { 3, BlockFault::HangUp } };
    for (int filePerTrack : { 0, 1 }) {
        SCOPED_TRACE(filePerTrack);
        g_progressCalls.clear();
        Outcome out = download(setup, filePerTrack);

        // The short block is told as a time-out; the line being gone ends the download.
        EXPECT_EQ(out.result, (Ends { LineOutcome::LOST, FilesOutcome::WRITTEN }));
        EXPECT_EQ(out.errorReports(), (std::vector<ProgressCall> { { TIMED_OUT, 1, 1, 0 } }));
        std::vector<LogPoint> points = wholeRecords(log, 0, 512);
        std::string name = gpxNameFor(points[0], filePerTrack);
        ASSERT_EQ(gpxFilesIn(work_.path()), std::vector<std::string> { name });
        GpxFileText file = gpx(name);
        EXPECT_TRUE(file.complete);
        EXPECT_EQ(file.tracks, std::vector<GpxTrackText> { trackText(1, points) });
        std::remove(work_.file(name).c_str());
    }
}

TEST_F(DownloadLogTest, ARefusedLoginOrAnUnusablePointerStopsBeforeAnyBlock)
{
    std::string log = makeLog(1, 10);
    {
        SCOPED_TRACE("login refused: no logout");
        FakeLoggerSetup setup = linearSetup(log);
        setup.loginAccepted = false;
        Outcome out = download(setup, 0);
        // NOT_RUN differs from the NO_RECORDS of an empty log: the download stopped before its
        // file part began, so even the opening report of 0 points is missing.
        EXPECT_EQ(out.result, (Ends { LineOutcome::LOGIN_REFUSED, FilesOutcome::NOT_RUN }));
        EXPECT_EQ(out.commands, std::vector<std::string> { "@AL" });
        EXPECT_TRUE(out.progress.empty());
    }
    {
        SCOPED_TRACE("pointer reply without its comma: logout");
        FakeLoggerSetup setup = linearSetup(log);
        setup.replyOverrides["@AL,05,02"] = "@AL,05,02\r\n";
        Outcome out = download(setup, 0);
        EXPECT_EQ(out.result, (Ends { LineOutcome::FAILED, FilesOutcome::NOT_RUN }));
        EXPECT_TRUE(out.addresses.empty());
        // The login was accepted in this case, so the session has to be closed although no block
        // was read.
        EXPECT_EQ(out.commands.back(), "@AL,02,01");
        EXPECT_TRUE(out.progress.empty());
    }
    EXPECT_TRUE(gpxFilesIn(work_.path()).empty());
}

TEST_F(DownloadLogTest, NumbersAndNamesAreWrittenTheSameUnderAGermanLocale)
{
    // The locale goes by either spelling, depending on the system. A failed setlocale changes
    // nothing, so skipping here leaves nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale installed";
    // German number format has a decimal comma, which would break the coordinates. 489388800 is in
    // units of 1e-7 degrees and gives 48.9388800; a longitude of -1 must keep its sign although
    // its whole degrees are 0.
    std::string log = logRecord(LOG_FLAG_TRACK_START, packLogTime(2009, 8, 30, 13, 33, 9), 489388800, -1, -5);
    Outcome out = download(linearSetup(log), 0);
    // The locale belongs to the whole process, so it is set back before the checks and before
    // later tests run.
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(out.result, WHOLE);
    std::string text = readFile(work_.file("20090830_133309L.gpx"));
    EXPECT_NE(text.find("<trkpt lat=\"48.9388800\" lon=\"-0.0000001\">\n<ele>-5</ele>\n"
                        "<time>2009-08-30T13:33:09Z</time>\n</trkpt>\n"),
        std::string::npos)
        << text;
}

} // namespace
