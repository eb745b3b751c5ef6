// `cmake --install` into a temporary prefix: the files a desktop expects,
// each valid for the desktop's own checker, and the installed programs run.

#include "hovi_version.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// What one finished command left behind. The tests read both fields and print output as the
// failure message, so a failing check shows what the tool said.
struct CommandRun {
    // Stays -1 when the child could not be started, so a comparison with 0 fails in that case too.
    int exitCode = -1;
    std::string output;  // standard output and error together
};

// Runs argv (found on the PATH) through a shell that joins its error output to its output.
CommandRun runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env = {})
{
    // The last "sh" fills $0, so the entries of argv become $1 onwards and "$@" passes each one on
    // unsplit, blanks included. Because of exec the program replaces the shell, and the exit code
    // is its own. A program that isn't found makes the shell exit with 127, so a missing tool
    // fails the test.
    std::vector<std::string> shell { "/bin/sh", "-c", "exec \"$@\" 2>&1", "sh" };
    shell.insert(shell.end(), argv.begin(), argv.end());
    CommandRun run;
    ChildProcess child;
    if (!child.start(shell, env))
        return run;
    child.closeInput();
    std::string line;
    // The limit holds for each line, not for the whole run. Each line gets its newline back, so
    // output ends in one even if the program left out its last.
    while (child.readLine(&line, 60000))
        run.output += line + "\n";
    run.exitCode = child.wait(60000);
    return run;
}

// Lines of text that start with one of the prefixes.
std::string linesStartingWith(const std::string& text, const std::vector<std::string>& prefixes)
{
    // "E: a\nI: b\nW: c" with the prefixes "E:" and "W:" gives "E: a\nW: c\n": a last line without
    // a newline counts as well. A line that matches two prefixes is added twice.
    std::string found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        for (const std::string& prefix : prefixes)
            if (line.compare(0, prefix.size(), prefix) == 0)
                found += line + "\n";
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return found;
}

// Width and height from a PNG's header; 0, 0 when it is no PNG.
std::pair<unsigned, unsigned> pngSize(const std::string& bytes)
{
    const std::string signature = "\x89PNG\r\n\x1a\n";
    // The length test comes first because the reads below go up to byte 23: 8 bytes of signature,
    // 4 of chunk length, 4 of chunk type, then width at 16 and height at 20.
    if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return { 0, 0 };
    // The bytes 00 00 01 00 give 256. Without the cast to unsigned char, a byte of 0x80 or more
    // would be sign-extended where char is signed, and would spoil the higher bits.
    auto bigEndian = [&](std::size_t at) {
        unsigned value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return { bigEndian(16), bigEndian(20) };
}

// Asks for the execute bit of others, so a program that only its owner or group may run does not
// pass.
bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXOTH);
}

bool isFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

const char METAINFO[] = "share/metainfo/org.example.hovi.metainfo.xml";
const char DESKTOP_FILE[] = "share/applications/hovi.desktop";
const char GEOTAG_DESKTOP_FILE[] = "share/applications/hovi-geotag.desktop";

// Installs once for the whole suite, and the tests share that tree. They only read it, so they can
// run in any order.
class Installed : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Must come before the install, because prefix() dereferences dir_.
        dir_ = std::make_unique<TempDir>();
        install_ = runCommand({ HOVI_CMAKE_COMMAND, "--install", HOVI_BUILD_DIR, "--prefix", prefix() });
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // The install is judged here, before each test: a fatal failure in SetUp keeps the test body
    // from running on an incomplete tree.
    void SetUp() override { ASSERT_EQ(install_.exitCode, 0) << install_.output; }

    static std::string prefix() { return dir_->file("prefix"); }
    static std::string path(const std::string& relative) { return prefix() + "/" + relative; }

private:
    static std::unique_ptr<TempDir> dir_;
    static CommandRun install_;
};

std::unique_ptr<TempDir> Installed::dir_;
CommandRun Installed::install_;

TEST_F(Installed, ProgramsIconsAndDataStandWhereTheDesktopLooks)
{
    EXPECT_TRUE(isExecutableFile(path("bin/hovi")));
    EXPECT_TRUE(isExecutableFile(path("bin/hovi-logger-sim")));
    // The simulator goes on the PATH under its long name only.
    EXPECT_FALSE(isFile(path("bin/logger-sim")));

    for (const char* file : { DESKTOP_FILE, METAINFO, "share/man/man1/hovi.1", "share/man/man1/hovi-logger-sim.1",
             "share/icons/hicolor/scalable/apps/hovi.svg" })
        EXPECT_TRUE(isFile(path(file))) << file;

    // Each size folder holds a picture of that size.
    for (unsigned size : { 16u, 32u, 48u, 128u }) {
        // For 48 the file is 48x48/apps/hovi.png and its header must say 48 by 48. A missing or
        // broken picture can't pass, since pngSize gives 0, 0 for what is no PNG.
        std::string sizeName = std::to_string(size) + "x" + std::to_string(size);
        std::string icon = path("share/icons/hicolor/" + sizeName + "/apps/hovi.png");
        EXPECT_EQ(pngSize(readFile(icon)), std::make_pair(size, size)) << icon;
    }
}

TEST_F(Installed, DesktopEntryIsValidAndNamesTheInstalledProgramAndIcon)
{
    // Hints (suggestions of more categories) are allowed; errors and warnings are not.
    CommandRun check = runCommand({ "desktop-file-validate", path(DESKTOP_FILE) });
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // The text is searched as well as the exit code, so a warning fails the test even when the
    // validator exits with 0.
    EXPECT_EQ(check.output.find("error:"), std::string::npos) << check.output;
    EXPECT_EQ(check.output.find("warning:"), std::string::npos) << check.output;

    std::string entry = readFile(path(DESKTOP_FILE));
    // The newline at the end matters: "Exec=hovi\n" is not met by the action's "Exec=hovi map
    // --days 30\n".
    for (const char* line : { "Exec=hovi\n", "Icon=hovi\n", "Terminal=false\n", "Categories=Utility;Geography;\n",
             "[Desktop Action map-recent]\n", "Name=Map of recent tracks\n", "Exec=hovi map --days 30\n" })
        EXPECT_NE(entry.find(line), std::string::npos) << line;
}

TEST_F(Installed, PhotosOpenWithGeotaggingThatTellsTheDesktop)
{
    CommandRun check = runCommand({ "desktop-file-validate", path(GEOTAG_DESKTOP_FILE) });
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(check.output.find("error:"), std::string::npos) << check.output;
    EXPECT_EQ(check.output.find("warning:"), std::string::npos) << check.output;

    std::string entry = readFile(path(GEOTAG_DESKTOP_FILE));
    // %F hands all chosen files to one start of the program. The MimeType text has no newline, so
    // further types may follow.
    for (const char* line : { "Name=Geotag with hovi\n", "Exec=hovi geotag --notify %F\n", "NoDisplay=true\n",
             "MimeType=image/jpeg;" })
        EXPECT_NE(entry.find(line), std::string::npos) << line;
}

TEST_F(Installed, AppStreamDataIsValidAndCarriesThisRelease)
{
    CommandRun check = runCommand({ "appstreamcli", "validate", "--no-net", path(METAINFO) });
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_EQ(linesStartingWith(check.output, { "E:", "W:" }), "") << check.output;

    std::string metainfo = readFile(path(METAINFO));
    // HOVI_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
    // The tag is left open so that more attributes may follow the version.
    EXPECT_NE(metainfo.find("<release version=\"" HOVI_VERSION "\""), std::string::npos)
        << "no <release> for " HOVI_VERSION;
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">hovi.desktop</launchable>"), std::string::npos);
    EXPECT_NE(metainfo.find("<caption>"), std::string::npos);
}

TEST_F(Installed, LicenceIsTheBsdTwoClauseOfTheSourceEverywhere)
{
    std::string licence = readFile(HOVI_SOURCE_DIR "/LICENSE");
    ASSERT_EQ(licence.rfind("BSD 2-Clause License\n\nCopyright (c) 2026, The hovi developers\n", 0), 0u) << licence;

    // The package's copyright file carries the same terms, word for word, in
    // its own form: each line indented by a blank, an empty line as " .".
    std::size_t termsStart = licence.find("Redistribution and use");
    ASSERT_NE(termsStart, std::string::npos);
    std::string terms;
    std::size_t at = termsStart;
    while (at < licence.size()) {
        // On a last line without a newline end is npos; end - at is then still huge, and substr
        // stops at the end of the text. "a\n\nb" becomes " a\n .\n b\n".
        std::size_t end = licence.find('\n', at);
        std::string line = licence.substr(at, end - at);
        terms += line.empty() ? " .\n" : " " + line + "\n";
        at = end == std::string::npos ? licence.size() : end + 1;
    }
    std::string copyright = readFile(path("share/doc/hovi/copyright"));
    EXPECT_NE(copyright.find("Files: *\nCopyright: 2026 The hovi developers\nLicense: BSD-2-Clause\n"),
        std::string::npos) << copyright;
    // The terms must follow directly under a licence header that begins its own line.
    EXPECT_NE(copyright.find("\nLicense: BSD-2-Clause\n" + terms), std::string::npos)
        << "the terms differ from LICENSE:\n" << copyright;

    EXPECT_NE(readFile(path(METAINFO)).find("<project_license>BSD-2-Clause</project_license>"), std::string::npos);
}

TEST_F(Installed, ManPagesFormatWithoutWarnings)
{
    for (const char* page : { "share/man/man1/hovi.1", "share/man/man1/hovi-logger-sim.1" }) {
        // man prints the formatter's warnings on its error output; the page itself is dropped.
        CommandRun check = runCommand({ "/bin/sh", "-c", "man --warnings -l \"$0\" 2>&1 >/dev/null", path(page) },
            { "MANWIDTH=80", "LC_ALL=C.UTF-8" });
        EXPECT_EQ(check.exitCode, 0) << page << "\n" << check.output;
        EXPECT_EQ(check.output, "") << page;
    }
}

TEST_F(Installed, HoviShowsItsVersionWithoutADisplay)
{
    // With no display and the X11 platform forced, starting Qt would abort.
    CommandRun run = runCommand({ "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb",
        path("bin/hovi"), "--version" });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Compares the whole output, so a stray message on standard error fails the test too.
    EXPECT_EQ(run.output, "hovi " HOVI_VERSION "\n");
}

TEST_F(Installed, SimulatorRunsUnderItsInstalledName)
{
    CommandRun run = runCommand({ path("bin/hovi-logger-sim"), "--help" });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("--port-dir DIR"), std::string::npos) << run.output;
}

} // namespace
