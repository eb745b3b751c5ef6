/*
 * Runs the NMEA text log against real files and checks names, header, lines and return values. The
 * log's file name is relative to the working folder, so the fixture moves the whole process into a
 * temporary folder and back again. Expected names and headers are rebuilt from the clock, which
 * has a resolution of one second, and several tests have to allow for that. Write failures come
 * from a /dev/full stream put into the log by hand, and the last test lets a writer thread run
 * against repeated opens and closes.
 */
#include "nmea/nmea_log.h"
#include "platform/build_info.h"
#include "platform/local_time.h"
#include "tests/nmea/nmea_samples.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The log lands in the working folder (the device's root); each test gets its own.
class NmeaLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a null buffer getcwd allocates the path itself, so TearDown has to free it.
        saved_ = getcwd(nullptr, 0);
        ASSERT_EQ(chdir(root_.path().c_str()), 0);
    }
    void TearDown() override
    {
        // Close first: a test that stopped at a failed ASSERT may have left its log open.
        closeNmeaLog(&log_);
        if (saved_) {
            EXPECT_EQ(chdir(saved_), 0);
        }
        free(saved_);
    }

    TempDir root_;
    char* saved_ = nullptr;
    NmeaLog log_;
};

std::string logName(const LocalTime& t)
{
    char name[80];
    // Fixed widths with leading zeros: 5 March 2024, 07:08:09 gives 20240305_070809.txt.
    std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d.txt", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return name;
}

std::string headerFor(const LocalTime& t)
{
    char start[96];
    std::snprintf(start, sizeof start, "$TXT LOG START %04d-%02d-%02d %02d:%02d:%02d\n", t.year, t.month, t.day, t.hour,
        t.minute, t.second);
    return std::string("$TXT LOG from hovi compiled at ") + buildDate() + " " + buildTime() + "\n" + start;
}

std::vector<std::string> splitLines(const std::string& text)
{
    // getline drops the newline, so an empty line in the middle becomes an empty string, while the
    // newline at the very end adds no element.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(NmeaLogTest, HeaderLinesThenEveryLineUntilClosed)
{
    // The clock may tick during the open, so the name may carry the second read before it or the
    // one read after it. The header must then show the same second as the name.
    LocalTime before = getLocalTime();
    openNmeaLog(&log_, "");
    LocalTime after = getLocalTime();
    ASSERT_TRUE(nmeaLogOpen(&log_));

    std::vector<std::string> files = listDir(root_.path());
    ASSERT_EQ(files.size(), 1u);
    const LocalTime& when = files[0] == logName(before) ? before : after;
    ASSERT_EQ(files[0], logName(when));
    // Headed at once, before any line arrives.
    EXPECT_EQ(readFile(root_.file(files[0])), headerFor(when));

    EXPECT_TRUE(writeNmeaLogLine(&log_, SAMPLE_RMC));
    EXPECT_TRUE(writeNmeaLogLine(&log_, ""));
    EXPECT_TRUE(writeNmeaLogLine(&log_, SAMPLE_GSA));
    EXPECT_TRUE(closeNmeaLog(&log_));
    EXPECT_FALSE(nmeaLogOpen(&log_));
    // True means that there is no failure to tell, not that the line was stored: the file read
    // below must not contain this one.
    EXPECT_TRUE(writeNmeaLogLine(&log_, "$GPGGA,after,close"));
    EXPECT_TRUE(closeNmeaLog(&log_));  // nothing open: nothing happens

    EXPECT_EQ(readFile(root_.file(files[0])),
        headerFor(when) + SAMPLE_RMC + "\n\n" + SAMPLE_GSA + "\n");
}

// /dev/full takes no byte, as a full card: what the log does when its data
// cannot be written.
std::FILE* deviceFull()
{
    return std::fopen("/dev/full", "w");
}

TEST_F(NmeaLogTest, AFailedWriteClosesTheLogAndIsToldOnce)
{
    std::FILE* full = deviceFull();
    if (!full)
        GTEST_SKIP() << "no /dev/full here";
    {
        // The test sets the file directly, so it takes the lock the log's users share. The block
        // releases it before the log is used again, as one thread cannot take a std::mutex twice.
        std::lock_guard<std::mutex> guard(log_.lock);
        // The log owns the stream from here on; the test never closes it itself.
        log_.file = full;
    }
    // The lines fill the stream's buffer; the write that sends it out fails.
    int failures = 0;
    int lines = 0;
    // A sample line is 72 bytes with its newline, so 1000 lines are 72000 bytes, far more than the
    // stream buffers. The bound only ends the loop if no write ever fails.
    for (; lines < 1000 && failures == 0; ++lines)
        failures += writeNmeaLogLine(&log_, SAMPLE_RMC) ? 0 : 1;
    EXPECT_EQ(failures, 1);
    EXPECT_GT(lines, 1);  // buffered: not the first line
    EXPECT_FALSE(nmeaLogOpen(&log_));
    EXPECT_TRUE(writeNmeaLogLine(&log_, SAMPLE_GSA));  // nothing open: nothing to fail
    EXPECT_TRUE(closeNmeaLog(&log_));
}

TEST_F(NmeaLogTest, ClosingTellsWhenTheLastLinesDoNotReachTheDevice)
{
    std::FILE* full = deviceFull();
    if (!full)
        GTEST_SKIP() << "no /dev/full here";
    {
        std::lock_guard<std::mutex> guard(log_.lock);
        log_.file = full;
    }
    EXPECT_TRUE(writeNmeaLogLine(&log_, SAMPLE_RMC));  // still in the buffer
    // Closing sends out the buffered line, which the device refuses. The result is false, yet the
    // log counts as closed afterwards.
    EXPECT_FALSE(closeNmeaLog(&log_));
    EXPECT_FALSE(nmeaLogOpen(&log_));
}

TEST_F(NmeaLogTest, ExistingFileOfTheSameNameIsLeftAloneAndNoLogIsOpen)
{
    // Every name the next seconds can give is taken already.
    std::time_t now = std::time(nullptr);
    // Seven names, from one second ago to five seconds ahead, so the open still meets a taken name
    // if the clock ticks meanwhile.
    for (int ahead = -1; ahead < 6; ++ahead) {
        std::time_t at = now + ahead;
        std::tm parts {};
        localtime_r(&at, &parts);
        LocalTime t { parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec };
        writeFile(root_.file(logName(t)), "earlier log\n");
    }
    openNmeaLog(&log_, "");
    EXPECT_FALSE(nmeaLogOpen(&log_));
    writeNmeaLogLine(&log_, SAMPLE_RMC);
    for (const std::string& name : listDir(root_.path()))
        EXPECT_EQ(readFile(root_.file(name)), "earlier log\n") << name;
}

TEST_F(NmeaLogTest, SecondOpenClosesTheFirstLog)
{
    TempDir second;
    openNmeaLog(&log_, "");
    ASSERT_TRUE(nmeaLogOpen(&log_));
    writeNmeaLogLine(&log_, "$GPRMC,first");
    // The folder must change between the two opens: within the same second both logs would have
    // the same name, and an existing file is not opened again.
    ASSERT_EQ(chdir(second.path().c_str()), 0);
    // No close comes before this: the open itself must end the first log and bring its buffered
    // line to the file.
    openNmeaLog(&log_, "");
    writeNmeaLogLine(&log_, "$GPRMC,second");
    closeNmeaLog(&log_);
    std::vector<std::string> first = listDir(root_.path());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(splitLines(readFile(root_.file(first[0]))).back(), "$GPRMC,first");
    std::vector<std::string> other = listDir(second.path());
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(splitLines(readFile(second.file(other[0]))).back(), "$GPRMC,second");
}

// The worker writes while "GPS Stop" and "GPS Start" close and open logs on
// the dialog thread: no write may touch a closed file, every line lands whole
// in one log, in order, and nothing is written after the last close.
TEST_F(NmeaLogTest, WritesAndClosingExcludeEachOther)
{
    constexpr int LOGS = 12;
    // One folder for each log, because several logs opened within one second would share a name.
    std::vector<std::unique_ptr<TempDir>> folders;
    for (int i = 0; i < LOGS; ++i)
        folders.push_back(std::make_unique<TempDir>());

    std::atomic<bool> stop { false };
    std::atomic<int> written { 0 };
    std::thread worker([&] {
        char line[64];
        // The number runs on through all logs. Lines written while none is open leave gaps, but
        // the logged numbers still have to rise.
        for (int n = 0; !stop.load(); ++n) {
            std::snprintf(line, sizeof line, "$GPTST,%d,padding-to-make-the-line-longer", n);
            writeNmeaLogLine(&log_, line);
            written.store(n + 1);
        }
    });
    for (int i = 0; i < LOGS; ++i) {
        ASSERT_EQ(chdir(folders[i]->path().c_str()), 0);
        openNmeaLog(&log_, "");
        int from = written.load();
        while (written.load() < from + 200)
            std::this_thread::yield();
        closeNmeaLog(&log_);
    }
    int afterClose = written.load();
    // Give the worker 200 more writes with no log open, so that a line written after the last
    // close would show up below.
    while (written.load() < afterClose + 200)
        std::this_thread::yield();
    stop.store(true);
    worker.join();

    // Kept across the folders, so the order is checked from one log to the next as well as within
    // each.
    int last = -1;
    int logged = 0;
    for (int i = 0; i < LOGS; ++i) {
        std::vector<std::string> files = listDir(folders[i]->path());
        ASSERT_EQ(files.size(), 1u) << "log " << i;
        std::vector<std::string> lines = splitLines(readFile(folders[i]->file(files[0])));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("$TXT LOG from hovi compiled at ", 0), 0u);
        EXPECT_EQ(lines[1].rfind("$TXT LOG START ", 0), 0u);
        for (std::size_t k = 2; k < lines.size(); ++k) {
            int n = -1;
            char tail[64] = "";
            // Both fields must be read, and the padding must be whole: a cut or mixed line fails
            // here or at the comparison below.
            ASSERT_EQ(std::sscanf(lines[k].c_str(), "$GPTST,%d,%63s", &n, tail), 2) << lines[k];
            EXPECT_STREQ(tail, "padding-to-make-the-line-longer");
            EXPECT_GT(n, last);
            // Line afterClose may have taken the lock just before the close.
            EXPECT_LE(n, afterClose);
            last = n;
            ++logged;
        }
    }
    // Each log waits for 200 finished writes, but the first may have begun before the open and
    // found no log. That leaves at least 199 for each, 12 * 200 - 12 = 2388 in all.
    EXPECT_GE(logged, LOGS * 200 - LOGS);
}

} // namespace
