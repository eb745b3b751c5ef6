// The settings file that holds the week-fix and the output folder: reading
// it, with the week-fix values checked as the front ends check them, and
// saving a key into it without losing the rest.

#include "output/week_fix_mode.h"
#include "platform/settings_file.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One settings text and what parsing it must leave. A false ok does not mean an empty result:
// given and weekFix are compared on failing rows too, because good lines keep their effect.
struct TextCase {
    const char* what;
    const char* text;
    bool ok;
    bool given;
    const char* weekFix;
    const char* error;
};

TEST(SettingsText, KeyValueLinesCommentsAndBadValues)
{
    const char* const none = "";
    const TextCase cases[] = {
        { "empty file", "", true, false, none, "" },
        { "comments and blanks only", "# hovi\n\n   \t\n", true, false, none, "" },
        { "auto", "week-fix=auto\n", true, true, "auto", "" },
        { "blanks around, CR LF, trailing comment", "  week-fix \t=  off  # for now\r\n", true, true,
            "off", "" },
        { "weeks, no final line end", "week-fix=1024", true, true, "1024", "" },
        { "byte order mark", "\xEF\xBB\xBFweek-fix=auto\n", true, true, "auto", "" },
        { "the last line counts", "week-fix=off\nweek-fix=512\n", true, true, "512", "" },
        { "unknown keys ignored", "colour=blue\nweek-fixes=banana\nweek-fix=auto\n", true, true,
            "auto", "" },
        { "commented out", "#week-fix=auto\n", true, false, none, "" },
        { "key in another case is another key", "Week-Fix=auto\n", true, false, none, "" },
        { "bad value", "# mine\nweek-fix=sometimes\n", false, false, none,
            "line 2: week-fix must be auto, off or a number of weeks from 0 to 10240, not \"sometimes\"" },
        { "empty value", "week-fix=\n", false, false, none,
            "line 1: week-fix must be auto, off or a number of weeks from 0 to 10240, not \"\"" },
        { "bad value leaves the good line before it", "week-fix=off\nweek-fix=on\n", false, true,
            "off", "line 2: week-fix must be auto, off or a number of weeks from 0 to 10240, not \"on\"" },
        { "not key=value, later lines still read", "week-fix auto\nweek-fix=auto\n", false, true,
            "auto", "line 1: \"week-fix auto\" is not key=value" },
        { "no key", "=auto\n", false, false, none, "line 1: \"=auto\" is not key=value" },
        { "the first problem is reported", "x\n\ny\n", false, false, none, "line 1: \"x\" is not key=value" },
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh objects for each row, so that a value or error left by the row before cannot pass
        // for this row's result.
        HoviSettings settings;
        std::string error;
        EXPECT_EQ(parseSettingsText(c.text, weekFixSettingProblem, &settings, &error), c.ok);
        EXPECT_EQ(settings.weekFixGiven, c.given);
        EXPECT_EQ(settings.weekFix, c.weekFix);
        EXPECT_EQ(error, c.error);
    }
    // Without a check the file takes any value; the reader makes sense of it.
    HoviSettings settings;
    std::string error;
    // The same line is refused in the table above, where weekFixSettingProblem is passed; with a
    // null check the text comes through unjudged.
    EXPECT_TRUE(parseSettingsText("week-fix=sometimes\n", nullptr, &settings, &error)) << error;
    EXPECT_EQ(settings.weekFix, "sometimes");
}

// Sets or unsets an environment variable for one scope and puts the old state back. The
// environment belongs to the whole process, so a change left behind would reach the tests that run
// later.
class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before setenv or unsetenv runs, since either may invalidate the
        // pointer that getenv returned.
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        // Null unsets the variable, while "" sets it to an empty value. The path test needs both
        // states.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvVar()
    {
        // had_ tells a variable that was unset from one that was set but empty; old_ is empty in
        // both cases.
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object. The callers pass literals.
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(SettingsFile, PathFollowsTheConfigurationFolder)
{
    {
        // The inner block restores both variables before the loop below sets its own values.
        ScopedEnvVar xdg("XDG_CONFIG_HOME", "/cfg");
        ScopedEnvVar home("HOME", "/home/u");
        EXPECT_EQ(settingsFilePath(), "/cfg/hovi/hovi.conf");
    }
    // Unset, empty and relative values all fall back to .config below HOME. The cast gives the
    // braced list one element type, which a bare nullptr beside string literals would not.
    for (const char* xdg : { static_cast<const char*>(nullptr), "", "relative/cfg" }) {
        ScopedEnvVar config("XDG_CONFIG_HOME", xdg);
        ScopedEnvVar home("HOME", "/home/u");
        EXPECT_EQ(settingsFilePath(), "/home/u/.config/hovi/hovi.conf") << (xdg ? xdg : "(unset)");
    }
}

TEST(SettingsFile, ReadsAFileAndTellsAMissingOneFromABadOne)
{
    TempDir dir;
    HoviSettings settings;
    std::string error;
    // The temporary folder is still empty here, so there is no file to read: that has a result of
    // its own and leaves the settings unset.
    EXPECT_EQ(readSettingsFile(dir.file("hovi.conf"), weekFixSettingProblem, &settings, &error), SETTINGS_ABSENT);
    EXPECT_FALSE(settings.weekFixGiven);

    writeFile(dir.file("hovi.conf"), "# hovi\nweek-fix=2048\n");
    EXPECT_EQ(readSettingsFile(dir.file("hovi.conf"), weekFixSettingProblem, &settings, &error), SETTINGS_READ);
    EXPECT_TRUE(settings.weekFixGiven);
    EXPECT_EQ(settings.weekFix, "2048");

    writeFile(dir.file("bad.conf"), "week-fix=yes\n");
    // settings already holds 2048 from the good file, so a new object is needed to see that the
    // bad file delivered no value.
    HoviSettings fresh;
    EXPECT_EQ(readSettingsFile(dir.file("bad.conf"), weekFixSettingProblem, &fresh, &error), SETTINGS_BAD);
    EXPECT_FALSE(fresh.weekFixGiven);
    EXPECT_EQ(error,
        dir.file("bad.conf")
            + " line 1: week-fix must be auto, off or a number of weeks from 0 to 10240, not \"yes\"; correct or "
              "remove that line.");

    // A folder where the file should be cannot be read as one.
    ASSERT_EQ(mkdir(dir.file("folder.conf").c_str(), 0700), 0);
    // Cleared so that the text searched below can come only from the read of the folder.
    error.clear();
    EXPECT_EQ(readSettingsFile(dir.file("folder.conf"), weekFixSettingProblem, &fresh, &error), SETTINGS_BAD);
    EXPECT_NE(error.find(dir.file("folder.conf")), std::string::npos) << error;

    // 102400 hash signs form one long comment line, which would be acceptable content; the size
    // alone is the reason to refuse it.
    writeFile(dir.file("huge.conf"), std::string(100 * 1024, '#'));
    EXPECT_EQ(readSettingsFile(dir.file("huge.conf"), weekFixSettingProblem, &fresh, &error), SETTINGS_BAD);
    EXPECT_NE(error.find("larger than a settings file"), std::string::npos) << error;
}

// The counterpart of TextCase for folder lines. Its folder is the path after quotes, escapes and a
// leading ~ have been resolved, not the text as it stands in the file.
struct FolderCase {
    const char* what;
    const char* text;
    bool ok;
    bool given;
    const char* folder;
    const char* error;
};

TEST(SettingsText, FolderLinesBareQuotedAndFromHome)
{
    // A fixed HOME gives the lines that start with ~ a known result.
    ScopedEnvVar home("HOME", "/home/ute");
    const FolderCase cases[] = {
        { "absolute", "folder=/media/card/GPS\n", true, true, "/media/card/GPS", "" },
        { "home alone", "folder = ~\n", true, true, "/home/ute", "" },
        { "below home, trailing comment", "folder=~/Tracks   # weekly\n", true, true, "/home/ute/Tracks", "" },
        { "another user's home is no home", "folder=~uta/GPS\n", true, true, "~uta/GPS", "" },
        { "a tilde inside stays", "folder=/tmp/~/x\n", true, true, "/tmp/~/x", "" },
        { "blanks inside kept", "folder= /my tracks/2026 \n", true, true, "/my tracks/2026", "" },
        { "empty: the working folder", "folder=\n", true, true, "", "" },
        { "quoted with hash and blanks", "folder=\"~/GPS #2 \"  # mine\n", true, true, "/home/ute/GPS #2 ", "" },
        { "escapes in quotes", "folder=\"/a\\\"b\\\\c\\nd\\x\"\n", true, true, "/a\"b\\c\nd\\x", "" },
        { "the last line counts", "folder=/one\nfolder=/two\n", true, true, "/two", "" },
        { "no closing quote", "folder=\"/media/card\n", false, false, "", "line 1: the value of folder has no closing quote" },
        { "text after the quote", "folder=\"/a\" /b\n", false, false, "",
            "line 1: \"folder=\"/a\" /b\" has text after its quoted value" },
        { "commented out", "# folder=/x\n", true, false, "", "" },
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        HoviSettings settings;
        std::string error;
        EXPECT_EQ(parseSettingsText(c.text, weekFixSettingProblem, &settings, &error), c.ok);
        // This flag separates "folder=", which is given with an empty path, from a commented-out
        // line, which gives nothing; folder is empty for both.
        EXPECT_EQ(settings.folderGiven, c.given);
        EXPECT_EQ(settings.folder, c.folder);
        EXPECT_EQ(error, c.error);
    }
}

// Whatever a folder chooser can return must read back as itself.
TEST(SettingsText, AFolderWrittenReadsBackUnchanged)
{
    ScopedEnvVar home("HOME", "/home/ute");
    // Paths that a bare value could not carry, with hash signs, quotes, line ends or blanks at
    // either end, next to near misses: /home/uta/Tracks shares "/home/ut" with the home folder but
    // does not lie below it.
    const char* folders[] = {
        "/media/card/GPS", "/home/ute", "/home/ute/Tracks", "/home/uta/Tracks", "/GPS #2", "/say \"hi\"",
        "/back\\slash", "/ends in blank ", " /starts with blank", "/new\nline", "/a=b", "/x\\\"y", "/\xC3\xA4rger",
    };
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        // The writer's text goes straight into a line for the parser, so the two must agree on
        // when to quote and what to escape.
        std::string text = "folder=" + folderSettingText(folder) + "\n";
        HoviSettings settings;
        std::string error;
        EXPECT_TRUE(parseSettingsText(text, weekFixSettingProblem, &settings, &error)) << text << error;
        EXPECT_EQ(settings.folder, folder) << text;
    }
    // A round trip would also succeed with every path quoted in full, so the written form is
    // pinned here: shortened to ~ where possible, and quoted where a bare " #" would start a
    // comment.
    EXPECT_EQ(folderSettingText("/home/ute/Tracks"), "~/Tracks");
    EXPECT_EQ(folderSettingText("/home/ute"), "~");
    EXPECT_EQ(folderSettingText("/home/ute/GPS #2"), "\"~/GPS #2\"");
    EXPECT_EQ(folderSettingText("/home/uta"), "/home/uta");
}

// The first line of the key takes the new value and later ones go. As the last line counts when
// reading, a remaining folder=/b would override the folder=/new written above it.
TEST(SettingsText, SettingAKeyKeepsEveryOtherLine)
{
    // A replaced line is written anew up to its comment: "folder = /old   # card" becomes
    // "folder=/new # card", with one blank before the comment. The literals with a byte order mark
    // are split because the f of folder would otherwise be read as another hex digit of \xBF.
    const struct {
        const char* what;
        const char* before;
        const char* after;
    } cases[] = {
        { "empty file", "", "folder=/new\n" },
        { "appended after the other keys and comments", "# my logger\nweek-fix=auto\n",
            "# my logger\nweek-fix=auto\nfolder=/new\n" },
        { "appended to a last line without line end", "week-fix=auto", "week-fix=auto\nfolder=/new\n" },
        { "replaced in place, comment and CR LF kept", "# top\r\nfolder = /old   # card\r\nweek-fix=off\r\n",
            "# top\r\nfolder=/new # card\r\nweek-fix=off\r\n" },
        { "later lines of the key dropped", "folder=/a\nweek-fix=off\nfolder=/b\n", "folder=/new\nweek-fix=off\n" },
        { "a refused line of the key replaced", "folder=\"/unclosed\nx y\n", "folder=/new\nx y\n" },
        { "commented-out and similar keys untouched", "#folder=/c\nfolders=/d\n", "#folder=/c\nfolders=/d\nfolder=/new\n" },
        { "byte order mark kept", "\xEF\xBB\xBF" "folder=/old\n", "\xEF\xBB\xBF" "folder=/new\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(withSettingsValue(c.before, "folder", "/new"), c.after);
    }
}

// The permission bits with set-id and sticky bits, without the file type. If stat fails, info
// stays zeroed and the result 0 matches none of the expected modes.
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(SettingsFile, SavingCreatesAPrivateFileInPrivateFoldersAndKeepsTheRest)
{
    TempDir dir;
    // Neither config nor hovi exists yet, so the save has two folders to create before it can
    // write the file.
    const std::string path = dir.file("config/hovi/hovi.conf");
    std::string error;
    ASSERT_TRUE(saveSettingsValue(path, "folder", "/media/card", &error)) << error;
    EXPECT_EQ(readFile(path), "folder=/media/card\n");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(dir.file("config")), 0700u);
    EXPECT_EQ(modeOf(dir.file("config/hovi")), 0700u);

    // An existing file: its other lines stay, it becomes private, no temporary
    // file is left, nor the one of a save that was killed.
    writeFile(dir.file("config/hovi/.hovi.conf.k3j9x2.tmp"), "folder=/med");
    writeFile(path, "# dates of my 2007 logger\nweek-fix = auto\nfolder=/media/card\n");
    // Readable by everyone beforehand, so the 0600 found after the save must come from the save
    // itself.
    chmod(path.c_str(), 0644);
    // The value is passed as file text, already quoted by folderSettingText. The line is therefore
    // expected with its quotes, and reading it back must give the bare path.
    ASSERT_TRUE(saveSettingsValue(path, "folder", folderSettingText("/GPS #2"), &error)) << error;
    EXPECT_EQ(readFile(path), "# dates of my 2007 logger\nweek-fix = auto\nfolder=\"/GPS #2\"\n");
    EXPECT_EQ(modeOf(path), 0600u);
    // One entry in the list proves two things: the stale temporary file was removed and the new
    // save left none of its own.
    EXPECT_EQ(listDir(dir.file("config/hovi")), std::vector<std::string> { "hovi.conf" });
    HoviSettings settings;
    EXPECT_EQ(readSettingsFile(path, weekFixSettingProblem, &settings, &error), SETTINGS_READ);
    EXPECT_EQ(settings.folder, "/GPS #2");
    EXPECT_EQ(settings.weekFix, "auto");
}

TEST(SettingsFile, ALinkedFileIsSavedWhereItLivesAndTheLinkStays)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("dotfiles").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("hovi").c_str(), 0700), 0);
    writeFile(dir.file("dotfiles/hovi.conf"), "week-fix=auto\n");
    // The relative target is resolved from the folder of the link, hovi, and not from the working
    // folder of the process.
    ASSERT_EQ(symlink("../dotfiles/hovi.conf", dir.file("hovi/hovi.conf").c_str()), 0);
    std::string error;
    ASSERT_TRUE(saveSettingsValue(dir.file("hovi/hovi.conf"), "folder", "/media/card", &error)) << error;
    struct stat entry {};
    // lstat describes the link itself; stat would follow it and report a regular file even if the
    // link were intact.
    ASSERT_EQ(lstat(dir.file("hovi/hovi.conf").c_str(), &entry), 0);
    EXPECT_TRUE(S_ISLNK(entry.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(readFile(dir.file("dotfiles/hovi.conf")), "week-fix=auto\nfolder=/media/card\n");
    EXPECT_EQ(listDir(dir.file("hovi")), std::vector<std::string> { "hovi.conf" });
}

TEST(SettingsFile, AFailedSaveLeavesTheFileAsItWas)
{
    TempDir dir;
    std::string error;
    // Its folder cannot be made: a file stands where it should be.
    writeFile(dir.file("blocked"), "x");
    // blocked is a regular file, so no folder of that name can be created and the save must fail
    // without touching it.
    EXPECT_FALSE(saveSettingsValue(dir.file("blocked/hovi.conf"), "folder", "/a", &error));
    EXPECT_NE(error.find(dir.file("blocked/hovi.conf")), std::string::npos) << error;
    EXPECT_EQ(readFile(dir.file("blocked")), "x");

    // A file that cannot be read is not replaced by one without its lines.
    writeFile(dir.file("huge.conf"), std::string(100 * 1024, '#'));
    // Saving one key means reading the others first. Had the oversized file been taken as empty,
    // the save would have replaced it by a single folder line.
    EXPECT_FALSE(saveSettingsValue(dir.file("huge.conf"), "folder", "/a", &error));
    EXPECT_NE(error.find("not saved"), std::string::npos) << error;
    EXPECT_EQ(readFile(dir.file("huge.conf")), std::string(100 * 1024, '#'));

    // Root is not held back by permission bits, so for root the save into the closed folder would
    // succeed and the check would mean nothing.
    if (geteuid() != 0) {
        // A folder closed to us: the old file stays whole, no temporary file appears.
        ASSERT_EQ(mkdir(dir.file("closed").c_str(), 0700), 0);
        writeFile(dir.file("closed/hovi.conf"), "week-fix=auto\n");
        // Done after the file was written: 0500 still allows listing and entering the folder,
        // which the checks below need, but no entry can be created, renamed or removed.
        chmod(dir.file("closed").c_str(), 0500);
        EXPECT_FALSE(saveSettingsValue(dir.file("closed/hovi.conf"), "folder", "/a", &error));
        EXPECT_EQ(readFile(dir.file("closed/hovi.conf")), "week-fix=auto\n");
        EXPECT_EQ(listDir(dir.file("closed")), std::vector<std::string> { "hovi.conf" });
    }
}

} // namespace
