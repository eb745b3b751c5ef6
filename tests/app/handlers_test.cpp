// The four button handlers against a scripted dialog, without a worker: the
// guards, their messages, the state they leave in the session and whether the
// worker is woken.
// And the folder line's chooser, saved into hovi.conf.

#include "app/dialog/scripted_dialog.h"
#include "app/job_control.h"
#include "app/jobs/dialog_session.h"
#include "app/resources/resource_ids.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Connects the session to a scripted dialog with 6 in the COM box, so a handler can be called
// directly and its effects read from the dialog and the session.
class Handlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.mainDialog = &dialog;
        dialog.typeText(IDC_COM_PORT, u"6");
    }
    // Polls with a zero wait, so a test that expects no wake-up does not block.
    bool workerWoken() { return session.workerEvent.waitFor(0); }

    ScriptedDialog dialog;
    DialogSession session;
};

// The box is written as caption, bar, text, the form in which the scripted dialog returns it.
struct GuardCase {
    const char* what;
    JobState state;
    int button;
    const char16_t* box;  // the one message box shown, or null
};

// The GPS button has its own message for a running log job. GPS during the live view is missing
// here because that press is no refusal: it stops the view.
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
        // A new dialog for each case keeps earlier boxes out of the comparison. Nothing is typed
        // into its COM box, and the refusal is still the only message.
        ScriptedDialog fresh;
        session.mainDialog = &fresh;
        session.jobState.store(c.state);
        dispatchCommand(session, c.button);
        EXPECT_EQ(fresh.boxes(), std::vector<std::u16string> { c.box }) << c.what;
        EXPECT_EQ(session.jobState.load(), c.state) << c.what;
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
        // No worker runs here to finish the job, so the state left by the case before would make
        // this press a refusal.
        session.jobState.store(JOB_IDLE);
        // Reset to -1, so that the 6 checked below must come from this press.
        session.comPort.store(-1);
        dispatchCommand(session, c.button);
        EXPECT_EQ(session.jobState.load(), c.state) << c.button;
        EXPECT_EQ(session.comPort.load(), 6) << c.button;
        EXPECT_TRUE(workerWoken()) << c.button;
    }
    // The GPS case comes last, so the button still shows the caption of a running view.
    EXPECT_EQ(dialog.text(IDC_GPS_START), u"GPS Stop");
    // Only the erase asks, with its own caption and OK/Cancel.
    EXPECT_EQ(dialog.boxes(), std::vector<std::u16string> { u"Are You Sure?|Clear WB-201 Log Memory?" });
}

TEST_F(Handlers, ClearLogCancelledStartsNothing)
{
    // Answers the first box, the question. The second box only reports the cancel.
    dialog.queueAnswer(IDCANCEL);
    dispatchCommand(session, IDC_CLEAR_LOG);
    EXPECT_EQ(dialog.boxes(),
        (std::vector<std::u16string> { u"Are You Sure?|Clear WB-201 Log Memory?", u"Achtung|Cancel" }));
    EXPECT_EQ(session.jobState.load(), JOB_IDLE);
    EXPECT_FALSE(workerWoken());
}

TEST_F(Handlers, UnreadableComBoxShowsInTheStatusLineOnly)
{
    const char16_t* unreadable[] = { u"", u"COM", u"-1", u"6x" };
    for (const char16_t* text : unreadable) {
        // Each of the four texts is tried with each of the four buttons. None of the presses
        // starts a job, so the state needs no reset between them.
        for (int button : { IDC_GET_LOG_STAT, IDC_GET_LOG, IDC_CLEAR_LOG, IDC_GPS_START }) {
            ScriptedDialog fresh;
            session.mainDialog = &fresh;
            fresh.typeText(IDC_COM_PORT, text);
            dispatchCommand(session, button);
            EXPECT_EQ(fresh.text(IDC_STATUS), u"COM Port Nummer nicht lesbar!");
            EXPECT_EQ(session.jobState.load(), JOB_IDLE);
            EXPECT_FALSE(workerWoken());
            // The caption changes only when the live view really starts.
            EXPECT_EQ(fresh.text(IDC_GPS_START), u"GPS Start");
            // The erase still asks first; no other box.
            std::size_t boxes = button == IDC_CLEAR_LOG ? 1 : 0;
            EXPECT_EQ(fresh.boxes().size(), boxes);
        }
    }
}

// No range is checked here. 4000000000 is above the largest int, so the session holds the same 32
// bits as a negative number: 4000000000 - 4294967296 = -294967296.
TEST_F(Handlers, ComBoxNumbersAreTakenAsTheyAre)
{
    const struct {
        const char16_t* text;
        int port;
    } cases[] = { { u"0", 0 }, { u"17", 17 }, { u"4000000000", static_cast<int>(4000000000u) } };
    for (const auto& c : cases) {
        // The job started by the previous number is still marked as running and would block the
        // next press.
        session.jobState.store(JOB_IDLE);
        dialog.typeText(IDC_COM_PORT, c.text);
        dispatchCommand(session, IDC_GET_LOG_STAT);
        EXPECT_EQ(session.comPort.load(), c.port);
        EXPECT_EQ(session.jobState.load(), JOB_LOG_STATUS);
    }
}

TEST_F(Handlers, GpsStopReturnsToIdleWithoutWakingTheWorker)
{
    session.jobState.store(JOB_LIVE_GPS);
    // The state was stored directly, without a press, so the caption that belongs to it is set by
    // hand.
    dialog.setItemText(IDC_GPS_START, u"GPS Stop");
    dispatchCommand(session, IDC_GPS_START);
    EXPECT_EQ(session.jobState.load(), JOB_IDLE);
    EXPECT_EQ(dialog.text(IDC_GPS_START), u"GPS Start");
    EXPECT_FALSE(workerWoken());
    EXPECT_TRUE(dialog.boxes().empty());
}

TEST_F(Handlers, DispatchTakesTheLowSixteenBitsAndIgnoresOtherIds)
{
    // Bit 16 lies just above the id, so masking to the low sixteen bits leaves the plain GPS
    // button id.
    dispatchCommand(session, (1 << 16) | IDC_GPS_START);  // a notification code in the high bits
    EXPECT_EQ(session.jobState.load(), JOB_LIVE_GPS);

    session.jobState.store(JOB_IDLE);
    // Ids of controls that are no job buttons, and one id unknown to the dialog, must change
    // nothing.
    for (int id : { IDC_COM_PORT, IDC_LOGFILE, IDC_FILE_PER_TRACK, IDC_STATUS, 9999 })
        dispatchCommand(session, id);
    EXPECT_EQ(session.jobState.load(), JOB_IDLE);
    EXPECT_TRUE(dialog.boxes().empty());
    // -1 means that the dialog has not been ended; after Exit the same call returns its result, 1.
    EXPECT_EQ(dialog.waitForEnd(0), -1);

    dispatchCommand(session, IDC_EXIT);
    EXPECT_EQ(dialog.waitForEnd(0), 1);
}

// Each dialog's state is its own: a job started in one session leaves
// another idle, its port number unread and its worker asleep.
TEST_F(Handlers, ASessionsStateIsItsOwn)
{
    ScriptedDialog otherDialog;
    DialogSession other;
    other.mainDialog = &otherDialog;
    otherDialog.typeText(IDC_COM_PORT, u"9");

    dispatchCommand(session, IDC_GET_LOG);
    EXPECT_EQ(session.jobState.load(), JOB_LOG_DOWNLOAD);
    EXPECT_EQ(other.jobState.load(), JOB_IDLE);
    // Still at the starting value of -1, although 9 is typed in the other dialog: the box is read
    // only when a button of that dialog is pressed.
    EXPECT_EQ(other.comPort.load(), -1);
    EXPECT_FALSE(other.workerEvent.waitFor(0));

    dispatchCommand(other, IDC_GET_LOG_STAT);
    EXPECT_EQ(other.jobState.load(), JOB_LOG_STATUS);
    EXPECT_EQ(other.comPort.load(), 9);
    // Checked again after the second press, which must not overwrite the first session's port with
    // 9.
    EXPECT_EQ(session.comPort.load(), 6);
    EXPECT_TRUE(otherDialog.boxes().empty()) << "the other dialog was idle";
    EXPECT_TRUE(workerWoken());
}

// The chooser's answer is saved as folder= with everything else of hovi.conf
// kept, and the line shows what the file now says.
class ChooseFolder : public Handlers {
protected:
    // Points the configuration and the home folder at temporary folders, so a test neither reads
    // nor changes the user's own hovi.conf.
    void SetUp() override
    {
        Handlers::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Unset and empty are kept apart, so that TearDown can restore the variable exactly or
        // remove it again.
        hadConfig_ = old != nullptr;
        // Copied into a string before setenv runs, because the pointer from getenv may not survive
        // the change.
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
    // writeFile is given a path inside this folder, so the folder is made first.
    ASSERT_EQ(mkdir(config.file("hovi").c_str(), 0700), 0);
    const std::string before = "# my WBT201\nweek-fix = auto  # rolled in 2019\n\nfolder=/media/old # card\n";
    writeFile(confPath(), before);
    // The name lies under the home folder and contains a blank and a hash sign. It must come back
    // as "~/Tracks #2" in quotes, since a bare hash sign would read as the start of a comment.
    const std::string chosen = home.file("Tracks #2");
    dialog.queueFolder(chosen);
    onChooseFolder(session);
    EXPECT_EQ(readFile(confPath()),
        "# my WBT201\nweek-fix = auto  # rolled in 2019\n\nfolder=\"~/Tracks #2\" # card\n");
    EXPECT_EQ(dialog.outputFolder(), chosen);
    EXPECT_FALSE(dialog.outputFolderWritten());
    EXPECT_TRUE(dialog.boxes().empty());
    EXPECT_EQ(session.jobState.load(), JOB_IDLE) << "choosing starts no job";
    EXPECT_FALSE(workerWoken());

    // The chooser opens at the folder in force.
    std::vector<std::string> events;
    // This dialog reports what happens to it line by line, which shows the folder the chooser was
    // opened with.
    ScriptedDialog recorded([&](const std::string& line) { events.push_back(line); });
    recorded.queueFolder("/media/card");
    session.mainDialog = &recorded;
    onChooseFolder(session);
    // The saved "~" has been expanded again: the chooser gets the full path.
    EXPECT_EQ(events, (std::vector<std::string> { "choose " + chosen }));
    EXPECT_EQ(recorded.outputFolder(), "/media/card");
    // The new path lies outside the home folder and needs no quotes, so it is written plainly. The
    // comment behind it survives the second change too.
    EXPECT_EQ(readFile(confPath()), "# my WBT201\nweek-fix = auto  # rolled in 2019\n\nfolder=/media/card # card\n");
}

TEST_F(ChooseFolder, CancelChangesNothingAndAFirstChoiceCreatesAPrivateFile)
{
    std::vector<std::string> events;
    ScriptedDialog recorded([&](const std::string& line) { events.push_back(line); });
    session.mainDialog = &recorded;
    char working[4096];
    // With no hovi.conf there is no saved folder, so the working folder is the expected start.
    ASSERT_NE(getcwd(working, sizeof working), nullptr);
    onChooseFolder(session);  // nothing queued: cancelled
    EXPECT_EQ(events, std::vector<std::string> { std::string("choose ") + working }) << "opens at the working folder";
    EXPECT_TRUE(listDir(config.path()).empty()) << "no file for a cancelled chooser";

    recorded.queueFolder("/media/card");
    onChooseFolder(session);
    EXPECT_EQ(readFile(confPath()), "folder=/media/card\n");
    struct stat info {};
    ASSERT_EQ(stat(confPath().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: owner only, for the file and
    // for its new folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(config.file("hovi").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ChooseFolder, AChoiceThatCannotBeSavedIsToldAndNotShown)
{
    // Cuts the path at its last slash and writes an ordinary file named hovi there. No hovi.conf
    // can be created below a file, so saving has to fail.
    writeFile(confPath().substr(0, confPath().rfind('/')), "a file where the folder belongs");
    dialog.queueFolder("/media/card");
    onChooseFolder(session);
    ASSERT_EQ(dialog.boxes().size(), 1u);
    const std::u16string box = dialog.boxes()[0];
    // rfind with position 0 looks only at the start, so a result of 0 means the box begins with
    // this text.
    EXPECT_EQ(box.rfind(u"Achtung|Cannot ", 0), 0u);
    EXPECT_NE(box.find(u"hovi.conf"), std::u16string::npos) << "names the file";
    EXPECT_EQ(dialog.outputFolder(), "") << "the line keeps the folder in force: the working folder";
}

} // namespace
