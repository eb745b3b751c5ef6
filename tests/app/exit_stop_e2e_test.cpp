// Leaving the dialog during a job, end to end: dialog-driver runs the real
// handlers, worker and jobs against logger-sim, paced at the logger's 57600
// baud and with the program's own read time-outs, and is ended in the middle
// of a download by "Exit", by closing the window or by a signal.

#include "tests/logger/download_gpx_check.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

constexpr int COM = 6;
// The longest a stop may take, from the request to the end of the process.
constexpr long long STOP_BOUND_MS = 2000;
// Three tracks of 1000 points: twelve blocks, about nine seconds at 57600 baud.
const std::vector<std::string> LONG_LOG = { "--tracks", "3", "--points-per-track", "1000", "--baud", "57600" };
const std::string PROGRESS = "text 4003 LOG: ";

long long steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class ExitStop : public ::testing::Test {
protected:
    void TearDown() override { reset(); }

    // A fresh simulator, driver, working folder and transcript.
    void reset()
    {
        if (sim_)
            sim_->stop();
        sim_ = std::make_unique<LoggerSim>();
        driver_ = std::make_unique<ChildProcess>();
        for (const std::string& name : listDir(work_.path()))
            std::remove(work_.file(name).c_str());
        std::remove(data_.file("transcript.txt").c_str());
        events_.clear();
    }

    bool startSim(std::vector<std::string> options)
    {
        reset();
        options.insert(options.end(), { "--nmea-rate", "10", "--transcript", data_.file("transcript.txt") });
        return sim_->start(ports_.path(), COM, options);
    }

    // Starts "Get Log" and returns once the download has taken at least
    // points points; false when it did not get there.
    bool downloadUntil(int filePerTrack, int points)
    {
        if (!startDriver(driver_.get(), ports_.path(), work_.path(), 1))
            return false;
        driver_->writeText("check 4042 " + std::to_string(filePerTrack) + "\npress 4023\n");
        std::string line;
        while (driver_->readLine(&line, 10000)) {
            events_.push_back(line);
            if (line.compare(0, PROGRESS.size(), PROGRESS) == 0 && std::atoi(line.c_str() + PROGRESS.size()) >= points)
                return true;
        }
        return false;
    }

    // Asks for the end (a driver command, or a signal when command is empty)
    // and returns the exit code; *tookMs is the time to the end of the process.
    int endDriver(const std::string& command, int signalNumber, long long* tookMs)
    {
        long long start = steadyMs();
        if (command.empty())
            driver_->signal(signalNumber);
        else
            driver_->writeText(command + "\n");
        int code = driver_->wait(10000);
        *tookMs = steadyMs() - start;
        std::string line;
        while (driver_->readLine(&line, 100))
            events_.push_back(line);
        return code;
    }

    std::vector<std::string> commands()
    {
        std::vector<std::string> lines;
        std::istringstream transcript(readFile(data_.file("transcript.txt")));
        for (std::string line; std::getline(transcript, line);)
            lines.push_back(line);
        return lines;
    }

    std::vector<int> blockAddresses()
    {
        std::vector<int> addresses;
        const std::string prefix = "@AL,05,03,";
        for (const std::string& command : commands())
            if (command.compare(0, prefix.size(), prefix) == 0)
                addresses.push_back(std::atoi(command.c_str() + prefix.size()));
        return addresses;
    }

    // Every block asked for once, in order from address 0: nothing retried.
    void expectBlocksInOrder(std::size_t atMost)
    {
        std::vector<int> addresses = blockAddresses();
        EXPECT_LE(addresses.size(), atMost);
        for (std::size_t i = 0; i < addresses.size(); ++i)
            EXPECT_EQ(addresses[i], static_cast<int>(i) * 4096) << "block " << i;
    }

    TempDir ports_;
    TempDir work_;
    TempDir data_;
    std::unique_ptr<LoggerSim> sim_;
    std::unique_ptr<ChildProcess> driver_;
    std::vector<std::string> events_;
};

// Each way to end the dialog mid-download is a case of its own, so that the
// cases, each a download at the line's speed, can run side by side.
struct EndCase {
    const char* name;
    int filePerTrack;
    const char* command;  // to the driver; empty: the signal
    int signalNumber;
    int exitCode;
};

const EndCase END_CASES[] = {
    { "ExitOneFile", 0, "press 1", 0, 1 },
    { "ExitAFilePerTrack", 1, "press 1", 0, 1 },
    { "WindowClosed", 1, "close", 0, 0 },
    { "Sigterm", 0, "", SIGTERM, 128 + SIGTERM },
    { "Sighup", 1, "", SIGHUP, 128 + SIGHUP },
};

class ExitStopMidDownload : public ExitStop, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ExitStopMidDownload, RemovesTheUnfinishedFileAndLogsOut)
{
    const EndCase& c = GetParam();
    ASSERT_TRUE(startSim(LONG_LOG));
    // Five blocks in: the first track (1000 points) is whole, the second begun.
    ASSERT_TRUE(downloadUntil(c.filePerTrack, 1280));
    long long tookMs = 0;
    EXPECT_EQ(endDriver(c.command, c.signalNumber, &tookMs), c.exitCode);
    EXPECT_LT(tookMs, STOP_BOUND_MS);
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back(), "exit " + std::to_string(c.exitCode));
    EXPECT_TRUE(eventsWithPrefix(DriverRun { events_, 0 }, "box ").empty()) << "no box is left to answer";

    // Nothing but whole files under their final names: in one-file mode
    // none, per track the first track's.
    std::vector<std::string> files = gpxFilesIn(work_.path());
    EXPECT_EQ(listDir(work_.path()), files) << "an unfinished file was left";
    ASSERT_EQ(files.size(), static_cast<std::size_t>(c.filePerTrack));
    for (const std::string& name : files) {
        GpxFileText gpx = parseGpxFile(readFile(work_.file(name)));
        EXPECT_TRUE(gpx.complete) << name;
        ASSERT_EQ(gpx.tracks.size(), 1u) << name;
        EXPECT_EQ(gpx.tracks[0].points.size(), 1000u) << name;
    }
    std::vector<std::string> sent = commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "@AL,02,01") << "the logout is the last command";
    expectBlocksInOrder(7);
}

INSTANTIATE_TEST_SUITE_P(EndingTheDialog, ExitStopMidDownload, ::testing::ValuesIn(END_CASES),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(ExitStop, AStalledBlockDoesNotHoldTheExit)
{
    // Unpaced, the third block stops after half its bytes at once; each read would wait three seconds.
    ASSERT_TRUE(startSim({ "--tracks", "3", "--points-per-track", "1000", "--block-fault", "short:3" }));
    ASSERT_TRUE(downloadUntil(0, 512));
    ASSERT_TRUE(waitUntil([&] { return transcriptHas(data_.file("transcript.txt"), "@AL,05,03,8192"); }, 10000));
    long long tookMs = 0;
    EXPECT_EQ(endDriver("press 1", 0, &tookMs), 1);
    EXPECT_LT(tookMs, STOP_BOUND_MS);
    EXPECT_TRUE(listDir(work_.path()).empty());
    // The cut block is not asked for again, although the budget allows a retry.
    EXPECT_EQ(blockAddresses(), (std::vector<int> { 0, 4096, 8192 }));
    std::vector<std::string> sent = commands();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "@AL,02,01");
}

TEST_F(ExitStop, TheLiveViewsTextLogKeepsEveryLineShownUntilExit)
{
    ASSERT_TRUE(startSim({ "--nmea-rate", "20" }));
    ASSERT_TRUE(startDriver(driver_.get(), ports_.path(), work_.path(), 1));
    driver_->writeText("check 4039 1\npress 4002\n");
    const std::string shown = "text 4003 $";
    std::vector<std::string> sentences;
    std::string line;
    while (sentences.size() < 20 && driver_->readLine(&line, 10000))
        if (line.compare(0, shown.size(), shown) == 0)
            sentences.push_back(line.substr(shown.size() - 1));
    ASSERT_EQ(sentences.size(), 20u);
    long long tookMs = 0;
    EXPECT_EQ(endDriver("press 1", 0, &tookMs), 1);
    EXPECT_LT(tookMs, STOP_BOUND_MS);
    for (const std::string& event : events_)
        if (event.compare(0, shown.size(), shown) == 0)
            sentences.push_back(event.substr(shown.size() - 1));

    std::vector<std::string> files = listDir(work_.path());
    ASSERT_EQ(files.size(), 1u);
    std::string log = readFile(work_.file(files[0]));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n') << "the last line is whole";
    // Every sentence the status line showed, up to the last one, is in the log.
    for (const std::string& sentence : sentences)
        EXPECT_NE(log.find(sentence + "\n"), std::string::npos) << sentence;
}

} // namespace
