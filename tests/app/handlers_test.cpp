// The four button handlers against a scripted dialog, without a worker: the
// guards, their messages, the state they leave and whether the worker is woken.
// And the folder line's chooser, saved into hovi.conf.

#include "app/dialog/scripted_dialog.h"
#include "app/job_control.h"
#include "app/jobs/job_state.h"
#include "app/resources/resource_ids.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Handlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_mainDialog.store(&dialog);
        g_workerEvent.store(&event);
        g_jobState.store(JOB_IDLE);
        g_comPort.store(-1);
        dialog.typeText(IDC_COM_PORT, u"6");
    }
    void TearDown() override
    {
        g_mainDialog.store(nullptr);
        g_workerEvent.store(nullptr);
        g_jobState.store(JOB_IDLE);
    }
    bool workerWoken() { return event.waitFor(0); }

    ScriptedDialog dialog;
    AutoResetEvent event;
};

struct GuardCase {
    const char* what;
    JobState state;
    int button;
    const char16_t* box;  // the one message box shown, or null
};

TEST_F(Handlers, ButtonsWhileAJobRunsAreRefused)
{
    const GuardCase cases[] = {
        { "Get Log Stat during the live view", JOB_LIVE_GPS, IDC_GET_LOG_STAT, u"Achtung|ERROR: Not idle" },
        { "Get Log during the live view", JOB_LIVE_GPS, IDC_GET_LOG, u"Achtung|ERROR: Not idle" },
        { "Clear Log during the live view, before asking", JOB_LIVE_GPS, IDC_CLEAR_LOG, u"Achtung|ERROR: Not idle" },
        { "Get Log during the status job", JOB_LOG_STATUS, IDC_GET_LOG, u"Achtung|ERROR: Not idle" },
        { "Get Log Stat during a download", JOB_LOG_DOWNLOAD, IDC_GET_LOG_STAT, u"Achtung|ERROR: Not idle" },
        { "Clear Log during an erase", JOB_LOG_CLEAR, IDC_CLEAR_LOG, u"Achtung|ERROR: Not idle" },
        { "GPS during the status job", JOB_LOG_STATUS, IDC_GPS_START, u"Achtung|ERROR: GET LOG active" },
        { "GPS during a download", JOB_LOG_DOWNLOAD, IDC_GPS_START, u"Achtung|ERROR: GET LOG active" },
        { "GPS during an erase", JOB_LOG_CLEAR, IDC_GPS_START, u"Achtung|ERROR: GET LOG active" },
    };
    for (const GuardCase& c : cases) {
        ScriptedDialog fresh;
        g_mainDialog.store(&fresh);
        g_jobState.store(c.state);
        dispatchCommand(c.button);
        EXPECT_EQ(fresh.boxes(), std::vector<std::u16string> { c.box }) << c.what;
        EXPECT_EQ(g_jobState.load(), c.state) << c.what;
        EXPECT_TRUE(fresh.history().empty()) << c.what;
        EXPECT_FALSE(workerWoken()) << c.what;
    }
}

TEST_F(Handlers, IdleButtonsStartTheirJob)
{
    const struct {
        int button;
        JobState state;
    } cases[] = {
        { IDC_GET_LOG_STAT, JOB_LOG_STATUS },
        { IDC_GET_LOG, JOB_LOG_DOWNLOAD },
        { IDC_CLEAR_LOG, JOB_LOG_CLEAR },
        { IDC_GPS_START, JOB_LIVE_GPS },
    };
    for (const auto& c : cases) {
        g_jobState.store(JOB_IDLE);
        g_comPort.store(-1);
        dispatchCommand(c.button);
        EXPECT_EQ(g_jobState.load(), c.state) << c.button;
        EXPECT_EQ(g_comPort.load(), 6) << c.button;
        EXPECT_TRUE(workerWoken()) << c.button;
    }
    EXPECT_EQ(dialog.text(IDC_GPS_START), u"GPS Stop");
    // Only the erase asks, with its own caption and OK/Cancel.
    EXPECT_EQ(dialog.boxes(), std::vector<std::u16string> { u"Are You Sure?|Clear WB-201 Log Memory?" });
}

TEST_F(Handlers, ClearLogCancelledStartsNothing)
{
    dialog.queueAnswer(IDCANCEL);
    dispatchCommand(IDC_CLEAR_LOG);
    EXPECT_EQ(dialog.boxes(),
        (std::vector<std::u16string> { u"Are You Sure?|Clear WB-201 Log Memory?", u"Achtung|Cancel" }));
    EXPECT_EQ(g_jobState.load(), JOB_IDLE);
    EXPECT_FALSE(workerWoken());
}

TEST_F(Handlers, UnreadableComBoxShowsInTheStatusLineOnly)
{
    const char16_t* unreadable[] = { u"", u"COM", u"-1", u"6x" };
    for (const char16_t* text : unreadable) {
        for (int button : { IDC_GET_LOG_STAT, IDC_GET_LOG, IDC_CLEAR_LOG, IDC_GPS_START }) {
            ScriptedDialog fresh;
            g_mainDialog.store(&fresh);
            fresh.typeText(IDC_COM_PORT, text);
            dispatchCommand(button);
            EXPECT_EQ(fresh.text(IDC_STATUS), u"COM Port Nummer nicht lesbar!");
            EXPECT_EQ(g_jobState.load(), JOB_IDLE);
            EXPECT_FALSE(workerWoken());
            EXPECT_EQ(fresh.text(IDC_GPS_START), u"GPS Start");
            // The erase still asks first; no other box.
            std::size_t boxes = button == IDC_CLEAR_LOG ? 1 : 0;
            EXPECT_EQ(fresh.boxes().size(), boxes);
        }
    }
}

TEST_F(Handlers, ComBoxNumbersAreTakenAsTheyAre)
{
    const struct {
        const char16_t* text;
        int port;
    } cases[] = { { u"0", 0 }, { u"17", 17 }, { u"4000000000", static_cast<int>(4000000000u) } };
    for (const auto& c : cases) {
        g_jobState.store(JOB_IDLE);
        dialog.typeText(IDC_COM_PORT, c.text);
        dispatchCommand(IDC_GET_LOG_STAT);
        EXPECT_EQ(g_comPort.load(), c.port);
        EXPECT_EQ(g_jobState.load(), JOB_LOG_STATUS);
    }
}

TEST_F(Handlers, GpsStopReturnsToIdleWithoutWakingTheWorker)
{
    g_jobState.store(JOB_LIVE_GPS);
    dialog.setItemText(IDC_GPS_START, u"GPS Stop");
    dispatchCommand(IDC_GPS_START);
    EXPECT_EQ(g_jobState.load(), JOB_IDLE);
    EXPECT_EQ(dialog.text(IDC_GPS_START), u"GPS Start");
    EXPECT_FALSE(workerWoken());
    EXPECT_TRUE(dialog.boxes().empty());
}

TEST_F(Handlers, DispatchTakesTheLowSixteenBitsAndIgnoresOtherIds)
{
    dispatchCommand((1 << 16) | IDC_GPS_START);  // a notification code in the high bits
    EXPECT_EQ(g_jobState.load(), JOB_LIVE_GPS);

    g_jobState.store(JOB_IDLE);
    for (int id : { IDC_COM_PORT, IDC_LOGFILE, IDC_FILE_PER_TRACK, IDC_STATUS, 9999 })
        dispatchCommand(id);
    EXPECT_EQ(g_jobState.load(), JOB_IDLE);
    EXPECT_TRUE(dialog.boxes().empty());
    EXPECT_EQ(dialog.waitForEnd(0), -1);

    dispatchCommand(IDC_EXIT);
    EXPECT_EQ(dialog.waitForEnd(0), 1);
}

// The chooser's answer is saved as folder= with everything else of hovi.conf
// kept, and the line shows what the file now says.
class ChooseFolder : public Handlers {
protected:
    void SetUp() override
    {
        Handlers::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadConfig_ = old != nullptr;
        oldConfig_ = old ? old : "";
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        setenv("HOME", home.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (hadConfig_)
            setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        Handlers::TearDown();
    }
    std::string confPath() const { return config.file("hovi/hovi.conf"); }

    TempDir config;
    TempDir home;
    bool hadConfig_ = false;
    std::string oldConfig_;
};

TEST_F(ChooseFolder, TheAnswerIsSavedWithTheOtherKeysAndCommentsKept)
{
    ASSERT_EQ(mkdir(config.file("hovi").c_str(), 0700), 0);
    const std::string before = "# my WBT201\nweek-fix = auto  # rolled in 2019\n\nfolder=/media/old # card\n";
    writeFile(confPath(), before);
    const std::string chosen = home.file("Tracks #2");
    dialog.queueFolder(chosen);
    onChooseFolder();
    EXPECT_EQ(readFile(confPath()),
        "# my WBT201\nweek-fix = auto  # rolled in 2019\n\nfolder=\"~/Tracks #2\" # card\n");
    EXPECT_EQ(dialog.outputFolder(), chosen);
    EXPECT_FALSE(dialog.outputFolderWritten());
    EXPECT_TRUE(dialog.boxes().empty());
    EXPECT_EQ(g_jobState.load(), JOB_IDLE) << "choosing starts no job";
    EXPECT_FALSE(workerWoken());

    // The chooser opens at the folder in force.
    std::vector<std::string> events;
    ScriptedDialog recorded([&](const std::string& line) { events.push_back(line); });
    recorded.queueFolder("/media/card");
    g_mainDialog.store(&recorded);
    onChooseFolder();
    EXPECT_EQ(events, (std::vector<std::string> { "choose " + chosen }));
    EXPECT_EQ(recorded.outputFolder(), "/media/card");
    EXPECT_EQ(readFile(confPath()), "# my WBT201\nweek-fix = auto  # rolled in 2019\n\nfolder=/media/card # card\n");
}

TEST_F(ChooseFolder, CancelChangesNothingAndAFirstChoiceCreatesAPrivateFile)
{
    std::vector<std::string> events;
    ScriptedDialog recorded([&](const std::string& line) { events.push_back(line); });
    g_mainDialog.store(&recorded);
    char working[4096];
    ASSERT_NE(getcwd(working, sizeof working), nullptr);
    onChooseFolder();  // nothing queued: cancelled
    EXPECT_EQ(events, std::vector<std::string> { std::string("choose ") + working }) << "opens at the working folder";
    EXPECT_TRUE(listDir(config.path()).empty()) << "no file for a cancelled chooser";

    recorded.queueFolder("/media/card");
    onChooseFolder();
    EXPECT_EQ(readFile(confPath()), "folder=/media/card\n");
    struct stat info {};
    ASSERT_EQ(stat(confPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(config.file("hovi").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ChooseFolder, AChoiceThatCannotBeSavedIsToldAndNotShown)
{
    writeFile(confPath().substr(0, confPath().rfind('/')), "a file where the folder belongs");
    dialog.queueFolder("/media/card");
    onChooseFolder();
    ASSERT_EQ(dialog.boxes().size(), 1u);
    const std::u16string box = dialog.boxes()[0];
    EXPECT_EQ(box.rfind(u"Achtung|Cannot ", 0), 0u);
    EXPECT_NE(box.find(u"hovi.conf"), std::u16string::npos) << "names the file";
    EXPECT_EQ(dialog.outputFolder(), "") << "the line keeps the folder in force: the working folder";
}

} // namespace
