// Files written whole or not at all, and mkdir -p: real files in a temporary
// folder, each case checking what stands under the final name afterwards and
// that no temporary file is left behind.

#include "platform/durable_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int modeOf(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

TEST(DurableFile, WriteWholeReplacesOrLeavesTheOldFile)
{
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> before;  // what stands there first
        std::string target;                          // relative to the folder
        DurableStep step;
        int error;
        std::string failedPath;  // relative; "*" a temporary file beside the target
        std::vector<std::string> after;  // the folder's entries afterwards
        std::string content;             // of the target afterwards ("" when none is read)
    };
    const std::string text = "new text\n";
    const Case cases[] = {
        { "a new file", [](const TempDir&) {}, "f.conf", DURABLE_OK, 0, "", { "f.conf" }, text },
        { "an old file replaced", [](const TempDir& d) { writeFile(d.file("f.conf"), "old\n"); }, "f.conf",
            DURABLE_OK, 0, "", { "f.conf" }, text },
        { "a missing folder: nothing made", [](const TempDir&) {}, "no/f.conf", DURABLE_CREATE_FAILED, ENOENT,
            "*", {}, "" },
        { "a folder under the name: not replaced",
            [](const TempDir& d) { ASSERT_EQ(mkdir(d.file("f.conf").c_str(), 0700), 0); }, "f.conf",
            DURABLE_RENAME_FAILED, EISDIR, "f.conf", { "f.conf" }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.before(dir);
        mode_t old = umask(022);
        DurableResult result = writeFileWhole(dir.file(c.target), text, 0600);
        umask(old);
        EXPECT_EQ(result.step, c.step);
        EXPECT_EQ(result.error, c.error);
        if (c.failedPath == "*")
            EXPECT_EQ(result.path.rfind(dir.file("no/.f.conf."), 0), 0u) << result.path;
        else
            EXPECT_EQ(result.path, c.failedPath.empty() ? "" : dir.file(c.failedPath));
        EXPECT_EQ(listDir(dir.path()), c.after);
        if (!c.content.empty()) {
            EXPECT_EQ(readFile(dir.file(c.target)), c.content);
            EXPECT_EQ(modeOf(dir.file(c.target)), 0600);
        }
    }
}

TEST(DurableFile, AFullDiskLeavesTheOldFileAndNoTemporaryOne)
{
    TempDir dir;
    writeFile(dir.file("f.json"), "old");
    DurableResult result;
    {
        FileSizeLimit limit(100);
        result = writeFileWhole(dir.file("f.json"), std::string(1000, 'x'), 0600);
    }
    EXPECT_EQ(result.step, DURABLE_WRITE_FAILED);
    EXPECT_EQ(result.error, EFBIG);
    EXPECT_EQ(result.path.rfind(dir.file(".f.json."), 0), 0u) << result.path;
    EXPECT_EQ(readFile(dir.file("f.json")), "old");
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string> { "f.json" });
}

TEST(DurableFile, PublishReplacesOnlyWhenAsked)
{
    struct Case {
        const char* what;
        bool nameTaken;
        DurableReplace replace;
        DurableStep step;
        std::string content;  // of the final name afterwards
    };
    const Case cases[] = {
        { "free name, keep existing", false, DURABLE_KEEP_EXISTING, DURABLE_OK, "new" },
        { "free name, replace", false, DURABLE_REPLACE, DURABLE_OK, "new" },
        { "taken name, keep existing", true, DURABLE_KEEP_EXISTING, DURABLE_NAME_TAKEN, "old" },
        { "taken name, replace", true, DURABLE_REPLACE, DURABLE_OK, "new" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.nameTaken)
            writeFile(dir.file("t.gpx"), "old");
        TemporaryFile file;
        mode_t old = umask(022);
        ASSERT_EQ(createTemporaryFile(dir.file("t.gpx"), ".part", 0644, &file), DURABLE_DONE);
        umask(old);
        // Hidden, beside the target: ".t.gpx." six characters ".part".
        std::string name = file.path.substr(dir.path().size() + 1);
        EXPECT_EQ(name.size(), std::string(".t.gpx.xxxxxx.part").size()) << name;
        EXPECT_EQ(name.rfind(".t.gpx.", 0), 0u) << name;
        EXPECT_EQ(modeOf(file.path), 0644);
        ASSERT_EQ(writeTemporaryFile(&file, "new"), DURABLE_DONE);
        ASSERT_EQ(finishTemporaryFile(&file), DURABLE_DONE);

        DurableResult published = publishTemporaryFile(file, c.replace);
        EXPECT_EQ(published.step, c.step);
        EXPECT_EQ(readFile(dir.file("t.gpx")), c.content);
        if (c.step == DURABLE_NAME_TAKEN) {
            EXPECT_EQ(published.error, EEXIST);
            EXPECT_EQ(published.path, dir.file("t.gpx"));
            EXPECT_EQ(readFile(file.path), "new") << "the temporary file is the caller's to discard";
            discardTemporaryFile(&file);
        }
        EXPECT_EQ(listDir(dir.path()), std::vector<std::string> { "t.gpx" });
    }
}

TEST(DurableFile, MakeFoldersMakesTheMissingOnesWithTheMode)
{
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> before;
        std::string path;  // relative to the folder
        mode_t mode;
        DurableStep step;
        int error;
        std::string failedPath;  // relative
    };
    const Case cases[] = {
        { "all missing", [](const TempDir&) {}, "a/b/c", 0700, DURABLE_OK, 0, "" },
        { "all missing, another mode", [](const TempDir&) {}, "a/b/c", 0755, DURABLE_OK, 0, "" },
        { "there already, its mode kept",
            [](const TempDir& d) { ASSERT_EQ(mkdir(d.file("a").c_str(), 0711), 0); }, "a", 0700, DURABLE_OK, 0,
            "" },
        { "a file on the way", [](const TempDir& d) { writeFile(d.file("a"), "x"); }, "a/b", 0700,
            DURABLE_FOLDER_FAILED, ENOTDIR, "a" },
        { "a file at the end", [](const TempDir& d) { writeFile(d.file("a"), "x"); }, "a", 0700,
            DURABLE_FOLDER_FAILED, ENOTDIR, "a" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.before(dir);
        mode_t old = umask(022);
        DurableResult made = makeFolders(dir.file(c.path), c.mode);
        umask(old);
        EXPECT_EQ(made.step, c.step);
        EXPECT_EQ(made.error, c.error);
        EXPECT_EQ(made.path, c.failedPath.empty() ? "" : dir.file(c.failedPath));
        if (c.step != DURABLE_OK)
            continue;
        bool existed = std::string(c.what).find("already") != std::string::npos;
        for (std::string part = c.path;; part = part.substr(0, part.rfind('/'))) {
            EXPECT_EQ(modeOf(dir.file(part)), existed ? 0711 : static_cast<int>(c.mode & ~022)) << part;
            if (part.find('/') == std::string::npos)
                break;
        }
    }
    EXPECT_EQ(makeFolders("", 0700), (DurableResult { DURABLE_FOLDER_FAILED, ENOENT, "" }));
}

TEST(DurableFile, FolderSyncTakesFileSystemsThatRefuseIt)
{
    TempDir dir;
    EXPECT_EQ(syncFolder(dir.path()), DURABLE_DONE);
    // proc cannot sync a folder (EINVAL): that is no failure.
    EXPECT_EQ(syncFolder("/proc"), DURABLE_DONE);
    EXPECT_EQ(syncFolder(dir.file("gone")), (DurableResult { DURABLE_SYNC_FAILED, ENOENT, dir.file("gone") }));
    writeFile(dir.file("file"), "x");
    EXPECT_EQ(syncFolder(dir.file("file")), (DurableResult { DURABLE_SYNC_FAILED, ENOTDIR, dir.file("file") }));
    EXPECT_EQ(folderOfPath("a.gpx"), ".");
    EXPECT_EQ(folderOfPath("/a.gpx"), "/");
    EXPECT_EQ(folderOfPath("/x/y/a.gpx"), "/x/y");
}

} // namespace
