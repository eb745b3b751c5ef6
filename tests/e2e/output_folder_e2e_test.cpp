// The output folder of hovi.conf in the dialog, end to end: dialog-driver
// running the real jobs against logger-sim, files checked where they land.

#include "logger/archive_lock.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Each test writes a hovi.conf into a private settings folder, runs the dialog with a script of
// commands, and compares the events it printed and the files on disk with what the settings ask
// for. The fixture points the environment at temporary folders and starts a simulator before each
// test, then undoes both. Settings have to be written before the driver starts. The later tests
// also give the driver its own data folder and look into the log archive left there.
constexpr int COM = 6;

// Compares whole events, so the expected text must be complete: "folder-written " matches only an
// event with nothing after the blank.
bool hasEvent(const DriverRun& run, const std::string& event)
{
    return std::find(run.events.begin(), run.events.end(), event) != run.events.end();
}

std::vector<std::string> namesEndingIn(const std::string& folder, const std::string& ending)
{
    std::vector<std::string> found;
    // The length test comes first because the subtraction would wrap for a name shorter than the
    // ending. For "a.gpx" and ".gpx" it compares four characters from position 1.
    for (const std::string& name : listDir(folder))
        if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            found.push_back(name);
    return found;
}

class OutputFolderE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything is changed or can fail, since TearDown restores from these fields
        // even when an assertion below ends SetUp early.
        saveEnv("XDG_CONFIG_HOME", &hadConfig_, &oldConfig_);
        saveEnv("HOME", &hadHome_, &oldHome_);
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        setenv("HOME", home_.path().c_str(), 1);
        // writeSettings puts its file inside this folder, so it has to exist first.
        ASSERT_EQ(mkdir(config_.file("hovi").c_str(), 0700), 0);
        // Three tracks of 20 points are the "60 Points 3 Tracks" that the tests expect.
        ASSERT_TRUE(sim_.start(ports_.path(), COM, { "--nmea-rate", "10", "--tracks", "3", "--points-per-track", "20" }));
    }
    void TearDown() override
    {
        sim_.stop();
        restoreEnv("XDG_CONFIG_HOME", hadConfig_, oldConfig_);
        restoreEnv("HOME", hadHome_, oldHome_);
    }
    // Keeps "was set" apart from the value, because a variable set to an empty string must not
    // come back as unset. The value is copied, as a later setenv may invalidate the pointer from
    // getenv.
    static void saveEnv(const char* name, bool* had, std::string* old)
    {
        const char* value = std::getenv(name);
        *had = value != nullptr;
        *old = value ? value : "";
    }
    static void restoreEnv(const char* name, bool had, const std::string& old)
    {
        if (had)
            setenv(name, old.c_str(), 1);
        else
            unsetenv(name);
    }
    void writeSettings(const std::string& text) { writeFile(config_.file("hovi/hovi.conf"), text); }
    // The driver's working folder is work_, so a file that ignores the folder setting shows up
    // there.
    DriverRun drive(const std::string& script) { return runDriver(script, ports_.path(), work_.path(), 10); }

    TempDir ports_, config_, home_, work_;
    LoggerSim sim_;

private:
    bool hadConfig_ = false, hadHome_ = false;
    std::string oldConfig_, oldHome_;
};

TEST_F(OutputFolderE2e, GetLogAndTheTextLogWriteIntoTheSettingsFolder)
{
    // Made by the test because a missing folder is an error for the dialog, as the next test
    // shows.
    ASSERT_EQ(mkdir(home_.file("Tracks").c_str(), 0700), 0);
    writeSettings("# mine\nfolder = ~/Tracks\n");
    // Control 4042 asks for a file per track, hence three .gpx files below. The second part
    // switches the text log on before 4002 opens the port, and waits for a fix so that data has
    // arrived before 4002 is pressed again.
    DriverRun run = drive("folder\ncheck 4042 1\npress 4023\nwait 4044 Ready 30000\nfolder\n"
                          "check 4039 1\npress 4002\nwait 4044 COM Open ! 10000\nwait 4029 3D Fix 10000\npress 4002\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(hasEvent(run, "text 4040 OK: 60 Points 3 Tracks"));
    EXPECT_EQ(namesEndingIn(home_.file("Tracks"), ".gpx").size(), 3u);
    EXPECT_EQ(namesEndingIn(home_.file("Tracks"), ".txt").size(), 1u) << "the Logfile goes there too";
    EXPECT_TRUE(listDir(work_.path()).empty()) << "nothing lands in the working folder";
    // The line shows the folder from the start, and offers it once files were written.
    const std::vector<std::string> lines = eventsWithPrefix(run, "folder");
    // The prefix "folder" also catches "folder-written", so this comparison fixes the number and
    // order of both kinds of event.
    EXPECT_EQ(lines, (std::vector<std::string> { "folder " + home_.file("Tracks"), "folder-written " + home_.file("Tracks") }));
}

TEST_F(OutputFolderE2e, AFolderThatIsNotThereFailsGetLogAsAnUnwritableOne)
{
    writeSettings("folder=~/card/GPS\n");
    DriverRun run = drive("folder\npress 4023\nwait 4044 Ready 30000\nfolder\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(hasEvent(run, "box Achtung|Error: File Open"));
    EXPECT_TRUE(hasEvent(run, "text 4040 Error: File Open"));
    // Two plain "folder" events, before and after the attempt; a "folder-written" would have
    // matched the prefix too and failed the comparison.
    EXPECT_EQ(eventsWithPrefix(run, "folder"),
        (std::vector<std::string> { "folder " + home_.file("card/GPS"), "folder " + home_.file("card/GPS") }))
        << "no files, no link";
    EXPECT_TRUE(listDir(home_.path()).empty()) << "the folder is not made";
    EXPECT_TRUE(listDir(work_.path()).empty());
}

TEST_F(OutputFolderE2e, WithoutAFolderLineTheWorkingFolderAsBefore)
{
    // A settings file exists but has another key, so the missing folder line alone is tested.
    writeSettings("week-fix=off\n");
    DriverRun run = drive("press 4023\nwait 4044 Ready 30000\nfolder\n");
    EXPECT_TRUE(hasEvent(run, "text 4040 OK: 60 Points 3 Tracks"));
    // One file for all three tracks, as this script does not check 4042.
    EXPECT_EQ(namesEndingIn(work_.path(), ".gpx").size(), 1u);
    // The event carries an empty path when the files went to the working folder.
    EXPECT_TRUE(hasEvent(run, "folder-written "));
}

} // namespace

namespace {

// The dialog keeps the log archive like the command line, unless hovi.conf
// says archive=off; a second "Get Log" of the same log then asks for two blocks.
TEST_F(OutputFolderE2e, GetLogKeepsTheArchiveUnlessTheSettingsTurnItOff)
{
    for (bool off : { false, true }) {
        SCOPED_TRACE(off ? "archive=off" : "archive on");
        // A new data folder for each pass, so the archive kept by the first pass cannot be counted
        // in the second.
        TempDir dataHome;
        writeSettings(off ? "archive = off\n" : "# nothing set\n");
        const std::string script = "press 4023\nwait 4044 Ready 30000\n";
        DriverRun first = runDriver(script, ports_.path(), work_.path(), 10, 60000, 0,
            { "XDG_DATA_HOME=" + dataHome.path() });
        EXPECT_TRUE(hasEvent(first, "text 4040 OK: 60 Points 3 Tracks"));
        std::vector<std::string> kept = listDir(dataHome.file("hovi/logs"));
        EXPECT_EQ(kept.size(), off ? 0u : 3u) << "a .bin, a .blocks and a .json";
        DriverRun second = runDriver(script, ports_.path(), work_.path(), 10, 60000, 0,
            { "XDG_DATA_HOME=" + dataHome.path() });
        // The same files, found unchanged: OK again.
        EXPECT_TRUE(hasEvent(second, "text 4040 OK: 60 Points 3 Tracks"));
        // The repeated download must neither add archive files nor remove them; with archive=off
        // both lists are empty.
        EXPECT_EQ(listDir(dataHome.file("hovi/logs")), kept);
        // Empties the working folder of tracks, so the next pass writes its files anew instead of
        // finding them.
        for (const std::string& name : namesEndingIn(work_.path(), ".gpx"))
            std::remove((work_.path() + "/" + name).c_str());
    }
}

// The log archive of a "Get Log" keeps the logger's clock even with the date
// correction off, so that a later export can correct the dates by it.
TEST_F(OutputFolderE2e, GetLogKeepsTheLoggersClockInTheArchive)
{
    TempDir dataHome;
    writeSettings("week-fix = off\n");
    DriverRun run = runDriver("press 4023\nwait 4044 Ready 30000\n", ports_.path(), work_.path(), 10, 60000, 0,
        { "XDG_DATA_HOME=" + dataHome.path() });
    EXPECT_TRUE(hasEvent(run, "text 4040 OK: 60 Points 3 Tracks"));
    std::vector<std::string> records = namesEndingIn(dataHome.file("hovi/logs"), ".json");
    ASSERT_EQ(records.size(), 1u);
    std::string record = readFile(dataHome.file("hovi/logs/" + records[0]));
    std::size_t clock = record.find("\"device_clock_utc\": ");
    ASSERT_NE(clock, std::string::npos) << record;
    // A first digit of 1 to 9 rules out 0, null, a negative number and a quoted string. If the
    // record ended here, indexing at its size gives a null character, which fails as well.
    char first = record[clock + std::string("\"device_clock_utc\": ").size()];
    EXPECT_TRUE(first >= '1' && first <= '9') << record;
}

// Another download holds the log's archive: after its wait the dialog shows
// who, in the status line and a box, as it shows a port that is in use, and
// writes nothing.
TEST_F(OutputFolderE2e, GetLogOfALogAnotherDownloadHoldsSaysWhoHoldsIt)
{
    TempDir dataHome;
    const std::string archive = dataHome.file("hovi/logs");
    const std::string script = "press 4023\nwait 4044 Ready 30000\n";
    // This download creates the archive, whose name the test needs in order to lock it.
    DriverRun first = runDriver(script, ports_.path(), work_.path(), 10, 60000, 0, { "XDG_DATA_HOME=" + dataHome.path() });
    ASSERT_TRUE(hasEvent(first, "text 4040 OK: 60 Points 3 Tracks"));
    std::vector<std::string> names = namesEndingIn(archive, ".bin");
    ASSERT_EQ(names.size(), 1u);
    // Drops the four characters of ".bin", leaving the name that the lock and the message use.
    const std::string name = names[0].substr(0, names[0].size() - 4);
    // Without this the tracks of the first download would fail the last check, which expects that
    // the second one wrote none.
    for (const std::string& gpx : namesEndingIn(work_.path(), ".gpx"))
        std::remove((work_.path() + "/" + gpx).c_str());

    // Declared at the level of the test, so the handle outlives the second run, which has to meet
    // a held lock.
    ArchiveLockHandle held;
    ArchiveHolder self;
    ASSERT_EQ(lockLogArchive(archive, name, 50, {}, &held, &self), ARCHIVE_STATUS_OK);
    // The holder is this test process, so its own kernel name is expected in the message. The file
    // ends in a newline, which is cut off.
    std::string comm = readFile("/proc/self/comm");
    comm.resize(comm.find('\n'));
    const std::string busy = "the log archive " + archive + "/" + name + " is being downloaded by process "
        + std::to_string(getpid()) + " (" + comm + "); wait for it to end, then download again";
    DriverRun second = runDriver(script, ports_.path(), work_.path(), 10, 60000, 0,
        { "XDG_DATA_HOME=" + dataHome.path() });
    EXPECT_TRUE(hasEvent(second, "text 4003 " + busy));
    EXPECT_TRUE(hasEvent(second, "box Achtung|" + busy));
    EXPECT_EQ(namesEndingIn(work_.path(), ".gpx"), std::vector<std::string> {});
}

} // namespace
