// The live GPS view end to end: dialog-driver runs the real handlers, worker
// and job against logger-sim on a pseudo-terminal.
#include "platform/build_info.h"
#include "tests/nmea/nmea_samples.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string START = "press 4002\n";  // GPS Start / GPS Stop
const std::string TICK_LOGFILE = "check 4039 1\n";

std::vector<std::string> logFiles(const std::string& folder)
{
    static const std::regex pattern("[0-9]{8}_[0-9]{6}\\.txt");
    std::vector<std::string> found;
    for (const std::string& name : listDir(folder))
        if (std::regex_match(name, pattern))
            found.push_back(name);
    return found;
}

// Line 1 as it must be; line 2 with the date and time of the file's name.
std::string expectedHeader(const std::string& fileName)
{
    const std::string n = fileName;
    return std::string("$TXT LOG from hovi compiled at ") + buildDate() + " " + buildTime() + "\n"
        + "$TXT LOG START " + n.substr(0, 4) + "-" + n.substr(4, 2) + "-" + n.substr(6, 2) + " " + n.substr(9, 2)
        + ":" + n.substr(11, 2) + ":" + n.substr(13, 2) + "\n";
}

// Events from the first one equal to marker on (marker excluded).
std::vector<std::string> eventsAfter(const DriverRun& run, const std::string& marker)
{
    std::vector<std::string> after;
    bool seen = false;
    for (const std::string& e : run.events) {
        if (seen)
            after.push_back(e);
        else if (e == marker)
            seen = true;
    }
    return after;
}

std::size_t indexOf(const std::vector<std::string>& events, const std::string& event, std::size_t from = 0)
{
    for (std::size_t i = from; i < events.size(); ++i)
        if (events[i] == event)
            return i;
    return events.size();
}

// What the sample RMC sentence shows: the sentence, then its fields in redraw order.
const std::vector<std::string> RMC_TEXTS {
        std::string("text 4003 ") + SAMPLE_RMC,
        "text 4024 N 48.93888",
        "text 4025 E 11.78043",
        "text 4027 05.08.2007",
        "text 4028 11:29:11",
        "text 4031 18.39 m/s",
        "text 4032 108.5 \u00B0",
};

class LiveGpsEndToEnd : public ::testing::Test {
protected:
    // logger-sim on COM6 sending the three sample sentences once, then nothing.
    void startSamples(std::vector<std::string> extra = {})
    {
        writeFile(files_.file("samples.txt"),
            std::string(SAMPLE_RMC) + "\n" + SAMPLE_GGA + "\n" + SAMPLE_GSA + "\n");
        std::vector<std::string> options { "--sentences", files_.file("samples.txt"), "--nmea-cycles", "1" };
        options.insert(options.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim_.start(ports_.path(), 6, options));
    }
    void TearDown() override { sim_.stop(); }

    TempDir ports_;
    TempDir root_;   // the driver's working folder: where the text log lands
    TempDir files_;
    LoggerSim sim_;
};

TEST_F(LiveGpsEndToEnd, SampleSentencesFillTheDisplayInOrderAndTheLog)
{
    startSamples();
    DriverRun run = runDriver(TICK_LOGFILE + START + "wait 4029 3D Fix 10000\n" + START + "wait 4044 Ready 10000\nclose\n",
        ports_.path(), root_.path(), 10);
    ASSERT_EQ(run.exitCode, 0);
    std::vector<std::string> expected = RMC_TEXTS;
    const std::vector<std::string> rest {
        std::string("text 4003 ") + SAMPLE_GGA,
        "text 4024 N 48.93888",
        "text 4025 E 11.78043",
        "text 4026 353.1 m",
        "text 4028 11:29:11",
        "text 4036 HDOP 2.0",
        "text 4038 6 SAT",
        std::string("text 4003 ") + SAMPLE_GSA,
        "text 4029 3D Fix",
        "text 4035 PDOP 3.2",
        "text 4036 HDOP 2.0",
        "text 4037 VDOP 2.5",
        "text 4038 6 SAT",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    // The worker's texts only: "GPS Stop" renames the button from the other thread.
    std::vector<std::string> after;
    for (const std::string& e : eventsAfter(run, "text 4044 COM Open !"))
        if (e.rfind("text 4002 ", 0) != 0)
            after.push_back(e);
    ASSERT_GE(after.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + expected.size()), expected);
    EXPECT_TRUE(eventsWithPrefix(run, "box ").empty());
    EXPECT_EQ(run.events.back(), "exit 0");

    std::vector<std::string> logs = logFiles(root_.path());
    ASSERT_EQ(logs.size(), 1u);
    std::string content = readFile(root_.file(logs[0]));
    std::string expectedStart = expectedHeader(logs[0]) + SAMPLE_RMC + "\n" + SAMPLE_GGA + "\n" + SAMPLE_GSA + "\n";
    ASSERT_EQ(content.substr(0, expectedStart.size()), expectedStart);
    // Time-outs before "GPS Stop" closed the log may add empty lines, nothing else.
    EXPECT_EQ(content.find_first_not_of('\n', expectedStart.size()), std::string::npos);
}

TEST_F(LiveGpsEndToEnd, OnlyAPositionTheReceiverStandsByIsShown)
{
    // A GGA with an empty quality field reports no position; a line cut off by
    // its length without a checksum is no whole sentence: neither shows one.
    const std::string emptyQuality = "$GPGGA,112911.000,4856.3328,N,01146.8259,E,,06,2.0,353.1,M,47.5,M,,0000*61";
    const std::string cutLine = "$GPRMC,112911.000,A,4856.3328,N,01146.8259,E,000000000000000000000000000000000000000000000000000000000000000000000000000000000" + std::string(20, '0');
    writeFile(files_.file("unsure.txt"), emptyQuality + "\n" + cutLine + "\n" + SAMPLE_GSA + "\n");
    ASSERT_TRUE(sim_.start(ports_.path(), 6, { "--sentences", files_.file("unsure.txt"), "--nmea-cycles", "1" }));
    DriverRun run = runDriver(START + "wait 4029 3D Fix 10000\n" + START + "wait 4044 Ready 10000\nclose\n",
        ports_.path(), root_.path(), 10);
    ASSERT_EQ(run.exitCode, 0);
    const std::vector<std::string> after = eventsAfter(run, "text 4044 COM Open !");
    EXPECT_NE(std::find(after.begin(), after.end(), "text 4003 " + emptyQuality), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "text 4026 353.1 m"), after.end()) << "the rest of the GGA is shown";
    EXPECT_TRUE(eventsWithPrefix(run, "text 4024 ").empty()) << "no latitude";
    EXPECT_TRUE(eventsWithPrefix(run, "text 4025 ").empty()) << "no longitude";
}

TEST_F(LiveGpsEndToEnd, SilentLoggerAddsEmptyLinesAndEmptiesTheStatusLine)
{
    startSamples();
    // Read time-out 100 ms: 600 ms of silence are about six empty lines.
    DriverRun run = runDriver(TICK_LOGFILE + START + "wait 4029 3D Fix 10000\nsleep 600\n" + START
            + "wait 4044 Ready 10000\nclose\n",
        ports_.path(), root_.path(), 10);
    ASSERT_EQ(run.exitCode, 0);

    std::vector<std::string> logs = logFiles(root_.path());
    ASSERT_EQ(logs.size(), 1u);
    std::string content = readFile(root_.file(logs[0]));
    std::string sentences = expectedHeader(logs[0]) + SAMPLE_RMC + "\n" + SAMPLE_GGA + "\n" + SAMPLE_GSA + "\n";
    ASSERT_EQ(content.substr(0, sentences.size()), sentences);
    std::string silence = content.substr(sentences.size());
    EXPECT_EQ(silence.find_first_not_of('\n'), std::string::npos);
    EXPECT_GE(silence.size(), 3u);
    EXPECT_LE(silence.size(), 20u);  // one a time-out, not a busy loop

    // After the sentences the status line is only ever emptied, and the
    // fields are set again to the texts they already had.
    std::vector<std::string> after = eventsAfter(run, "text 4037 VDOP 2.5");
    std::size_t stop = indexOf(after, "text 4002 GPS Start");
    ASSERT_LT(stop, after.size());
    int emptied = 0;
    for (std::size_t i = 0; i < stop; ++i) {
        const std::string& e = after[i];
        if (e == "text 4003 ")
            ++emptied;
        else
            EXPECT_TRUE(e == "text 4038 6 SAT" || e == "text 4029 3D Fix" || e == "text 4035 PDOP 3.2"
                || e == "text 4036 HDOP 2.0" || e == "text 4037 VDOP 2.5")
                << e;
    }
    EXPECT_GE(emptied, 3);
}

TEST_F(LiveGpsEndToEnd, StopDuringALineCompletesItThenReady)
{
    // At 300 baud the RMC sentence takes about 2.5 s; "GPS Stop" comes 1 s in.
    writeFile(files_.file("rmc.txt"), std::string(SAMPLE_RMC) + "\n");
    ASSERT_TRUE(sim_.start(ports_.path(), 6,
        { "--sentences", files_.file("rmc.txt"), "--nmea-cycles", "1", "--baud", "300" }));
    DriverRun run = runDriver(TICK_LOGFILE + START + "wait 4044 COM Open ! 10000\nsleep 1000\n" + START
            + "wait 4044 Ready 10000\nclose\n",
        ports_.path(), root_.path());
    ASSERT_EQ(run.exitCode, 0);

    std::vector<std::string> after = eventsAfter(run, "text 4002 GPS Start");
    std::vector<std::string> expected = RMC_TEXTS;
    expected.push_back("text 4044 Ready");
    ASSERT_GE(after.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + expected.size()), expected);
    // Nothing of the line reached the display before the stop.
    EXPECT_EQ(indexOf(run.events, "text 4024 N 48.93888"), indexOf(run.events, "text 4002 GPS Start") + 2);

    // The log was closed at "GPS Stop", before the line was complete.
    std::vector<std::string> logs = logFiles(root_.path());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(readFile(root_.file(logs[0])), expectedHeader(logs[0]));
}

TEST_F(LiveGpsEndToEnd, StopEndsTheViewOnALineThatNeverSendsADollar)
{
    ASSERT_TRUE(sim_.start(ports_.path(), 6, { "--garbage" }));
    DriverRun run = runDriver(START + "wait 4044 COM Open ! 10000\nsleep 300\n" + START + "wait 4044 Ready 5000\nclose\n",
        ports_.path(), root_.path(), 10);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_TRUE(eventsWithPrefix(run, "timeout ").empty());
    std::vector<std::string> after = eventsAfter(run, "text 4002 GPS Start");
    EXPECT_LT(indexOf(after, "text 4044 Ready"), after.size());
    // No sentence ever reached the status line: only empty lines.
    for (const std::string& e : eventsWithPrefix(run, "text 4003 "))
        EXPECT_EQ(e, "text 4003 ");
}

TEST_F(LiveGpsEndToEnd, ExitDuringTheViewKeepsTheLoggedLines)
{
    startSamples();
    DriverRun run = runDriver(TICK_LOGFILE + START + "wait 4029 3D Fix 10000\npress 1\n", ports_.path(), root_.path(), 10);
    ASSERT_EQ(run.exitCode, 1);
    std::vector<std::string> logs = logFiles(root_.path());
    ASSERT_EQ(logs.size(), 1u);
    std::string content = readFile(root_.file(logs[0]));
    std::string expectedStart = expectedHeader(logs[0]) + SAMPLE_RMC + "\n" + SAMPLE_GGA + "\n" + SAMPLE_GSA + "\n";
    EXPECT_EQ(content.substr(0, expectedStart.size()), expectedStart);
}

// Whether process pid holds a descriptor open on path.
bool holdsOpen(pid_t pid, const std::string& path)
{
    std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
    char resolved[4096];
    if (!realpath(path.c_str(), resolved))
        return false;
    for (const std::string& fd : listDir(fdDir)) {
        char target[4096];
        ssize_t n = readlink((fdDir + "/" + fd).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == resolved)
            return true;
    }
    return false;
}

TEST_F(LiveGpsEndToEnd, LogfileWithoutDeviceIsHeadedAndStaysOpenUntilStop)
{
    // No logger-sim: COM6 does not exist in the port folder.
    ChildProcess driver;
    ASSERT_TRUE(driver.start({ binPath("dialog-driver") }, { "HOVI_PORT_DIR=" + ports_.path() }, root_.path()));
    ASSERT_TRUE(driver.writeText(TICK_LOGFILE + START));
    std::vector<std::string> events;
    std::string line;
    while (driver.readLine(&line, 10000)) {
        events.push_back(line);
        if (line == "text 4044 Ready")
            break;
    }
    const std::vector<std::string> expected {
        "text 4005 6",  // the dialog's initialisation
        "text 4002 GPS Stop",
        "text 4044 Open COM ...",
        comNotLinkedEvent(6),
        "box Achtung|COM Open Failed!",
        "text 4044 Ready",
    };
    EXPECT_EQ(events, expected);

    std::vector<std::string> logs = logFiles(root_.path());
    ASSERT_EQ(logs.size(), 1u);
    const std::string path = root_.file(logs[0]);
    EXPECT_EQ(readFile(path), expectedHeader(logs[0]));
    EXPECT_TRUE(holdsOpen(driver.pid(), path));

    // Still in the live state: another job is refused until "GPS Stop".
    ASSERT_TRUE(driver.writeText("press 4023\n" + START));
    events.clear();
    while (driver.readLine(&line, 10000)) {
        events.push_back(line);
        if (line == "text 4002 GPS Start")
            break;
    }
    EXPECT_EQ(events, (std::vector<std::string> { "box Achtung|ERROR: Not idle", "text 4002 GPS Start" }));
    EXPECT_FALSE(holdsOpen(driver.pid(), path));
    EXPECT_EQ(readFile(path), expectedHeader(logs[0]));
    driver.writeText("close\n");
    driver.closeInput();
    EXPECT_EQ(driver.wait(10000), 0);
}

const std::string LOG_FAILED_TEXT = "ERROR: Logfile write failed";

// Events that tell of the failed log, in the status line or in a box.
std::size_t logFailureCount(const std::vector<std::string>& events)
{
    std::size_t count = 0;
    for (const std::string& e : events)
        if (e.find(LOG_FAILED_TEXT) != std::string::npos)
            ++count;
    return count;
}

TEST_F(LiveGpsEndToEnd, AFullCardClosesTheLogSaysSoOnceAndTheViewGoesOn)
{
    // 20 cycles a second: the log's 4 KiB stdio buffer goes out within a second.
    ASSERT_TRUE(sim_.start(ports_.path(), 6, { "--nmea-rate", "20" }));
    constexpr long long LIMIT = 3000;
    ChildProcess driver;
    driver.limitFileSize(LIMIT);
    ASSERT_TRUE(startDriver(&driver, ports_.path(), root_.path(), 10));
    ASSERT_TRUE(driver.writeText(TICK_LOGFILE + START));

    std::vector<std::string> events;
    std::string line;
    while (driver.readLine(&line, 10000)) {
        events.push_back(line);
        if (line == "text 4003 " + LOG_FAILED_TEXT)
            break;
    }
    ASSERT_EQ(events.back(), "text 4003 " + LOG_FAILED_TEXT);
    // The view goes on: sentences and fixes keep coming.
    // 20 cycles bring about 300 events; the bound keeps a fault from running on.
    int sentences = 0;
    for (int more = 0; sentences < 20 && more < 1000 && driver.readLine(&line, 10000); ++more) {
        events.push_back(line);
        if (line.rfind("text 4003 $GPRMC,", 0) == 0)
            ++sentences;
    }
    EXPECT_EQ(sentences, 20);

    std::vector<std::string> logs = logFiles(root_.path());
    ASSERT_EQ(logs.size(), 1u);
    const std::string path = root_.file(logs[0]);
    EXPECT_FALSE(holdsOpen(driver.pid(), path)) << "the log is closed";
    std::string content = readFile(path);
    EXPECT_LE(content.size(), static_cast<std::size_t>(LIMIT));
    EXPECT_EQ(content.substr(0, expectedHeader(logs[0]).size()), expectedHeader(logs[0]));

    ASSERT_TRUE(driver.writeText(START + "wait 4044 Ready 10000\nclose\n"));
    driver.closeInput();
    while (driver.readLine(&line, 10000))
        events.push_back(line);
    EXPECT_EQ(driver.wait(10000), 0);
    EXPECT_EQ(logFailureCount(events), 1u);
    EXPECT_TRUE(eventsWithPrefix(DriverRun { events, 0 }, "box ").empty());
    EXPECT_EQ(readFile(path), content) << "nothing more was written";
}

TEST_F(LiveGpsEndToEnd, AFullCardAtTheHeaderOrAtGpsStopIsToldOnce)
{
    struct FullCase {
        const char* what;
        long long limit;
        std::string told;  // the one event that tells of it
    };
    const FullCase cases[] = {
        // The header is written at once; the view then runs without a log.
        { "the header does not fit", 50, "text 4003 " + LOG_FAILED_TEXT },
        // The header fits, the three sentences wait in the buffer until the
        // close at "GPS Stop", which the status line would not keep.
        { "the last lines do not fit", 200, "box Achtung|" + LOG_FAILED_TEXT },
    };
    writeFile(files_.file("samples.txt"), std::string(SAMPLE_RMC) + "\n" + SAMPLE_GGA + "\n" + SAMPLE_GSA + "\n");
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The samples once for each case.
        LoggerSim sim;
        ASSERT_TRUE(sim.start(ports_.path(), 6, { "--sentences", files_.file("samples.txt"), "--nmea-cycles", "1" }));
        TempDir root;
        DriverRun run = runDriver(TICK_LOGFILE + START + "wait 4029 3D Fix 10000\n" + START
                + "wait 4044 Ready 10000\nclose\n",
            ports_.path(), root.path(), 10, 60000, c.limit);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_LT(indexOf(run.events, c.told), run.events.size()) << c.told;
        EXPECT_EQ(logFailureCount(run.events), 1u);
        EXPECT_LT(indexOf(run.events, "text 4029 3D Fix"), run.events.size()) << "the view went on";
        std::vector<std::string> logs = logFiles(root.path());
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_LE(readFile(root.file(logs[0])).size(), static_cast<std::size_t>(c.limit));
        sim.stop();
    }
}

} // namespace
