// The home folder in paths, and whether a folder takes files.

#include "platform/folder_state.h"
#include "platform/home_path.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs each path both ways. "/home/ute2" only begins with the same letters as the home folder, so
// it stays whole, and "~uta" is not looked up as another user's home. With "/" as home the way
// back differs: "~/GPS" becomes "/GPS" and is shown like that.
TEST(HomePath, TildeExpandsAndShortensOnlyAtAFolderBoundary)
{
    const struct {
        const char* home;
        const char* written;   // as in hovi.conf
        const char* expanded;
        const char* shown;     // homeShortened(expanded)
    } cases[] = {
        { "/home/ute", "~", "/home/ute", "~" },
        { "/home/ute", "~/GPS", "/home/ute/GPS", "~/GPS" },
        { "/home/ute/", "~/GPS", "/home/ute/GPS", "~/GPS" },
        { "/home/ute", "~uta/GPS", "~uta/GPS", "~uta/GPS" },
        { "/home/ute", "/home/uta/GPS", "/home/uta/GPS", "/home/uta/GPS" },
        { "/home/ute", "/home/ute2", "/home/ute2", "/home/ute2" },
        { "/home/ute", "/tmp/~", "/tmp/~", "/tmp/~" },
        { "/", "~/GPS", "/GPS", "/GPS" },
    };
    const char* old = std::getenv("HOME");
    // Copied because setenv may make the pointer from getenv invalid.
    std::string saved = old ? old : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.home) + " " + c.written);
        setenv("HOME", c.home, 1);
        EXPECT_EQ(expandHome(c.written), c.expanded);
        EXPECT_EQ(homeShortened(c.expanded), c.shown);
    }
    // A variable that was not set before is removed again, since an empty one is not the same as
    // none.
    if (old)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

// A path below a plain file counts as missing, while the file itself is not a folder.
TEST(FolderState, TellsWritableMissingAndNonFolders)
{
    TempDir dir;
    writeFile(dir.file("file"), "x");
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
    const struct {
        std::string path;
        FolderState state;
    } cases[] = {
        { dir.path(), FOLDER_WRITABLE },
        { dir.file("sub"), FOLDER_WRITABLE },
        { dir.file("absent"), FOLDER_MISSING },
        { dir.file("absent/deeper"), FOLDER_MISSING },
        { dir.file("file"), FOLDER_NOT_A_FOLDER },
        { dir.file("file/below"), FOLDER_MISSING },
    };
    for (const auto& c : cases)
        EXPECT_EQ(folderState(c.path), c.state) << c.path;

    // Root may write whatever the mode bits say, so the check would fail for that user.
    if (geteuid() != 0) {
        // 0500 leaves reading and entering allowed and takes away only writing.
        chmod(dir.file("sub").c_str(), 0500);
        EXPECT_EQ(folderState(dir.file("sub")), FOLDER_NOT_WRITABLE);
    }
}

} // namespace
