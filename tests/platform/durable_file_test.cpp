// Files written whole or not at all, appended to, created empty and finished
// through a stream, and mkdir -p: real files in a temporary folder, each case
// checking what stands under the final name afterwards and which temporary
// files are left behind.

#include "platform/durable_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Follows symbolic links, so a link whose target is gone counts as absent.
bool fileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// The permission bits, with the set-id and sticky bits, and without the file type. A path that
// cannot be read gives -1, which equals no mode, so a comparison with an expected mode fails.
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
        // The random part of a temporary name cannot be predicted, so "*" asks for a comparison of
        // the beginning only.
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
        // The umask belongs to the process. A fixed one makes the result independent of the user's
        // setting, and it is put back before any check can end the test.
        mode_t old = umask(022);
        DurableResult result = writeFileWhole(dir.file(c.target), text, 0600);
        umask(old);
        EXPECT_EQ(result.step, c.step);
        EXPECT_EQ(result.error, c.error);
        // rfind with position 0 matches only at the start, so 0 means "begins with". The folder
        // "no" is written out here because just one row uses "*".
        if (c.failedPath == "*")
            EXPECT_EQ(result.path.rfind(dir.file("no/.f.conf."), 0), 0u) << result.path;
        else
            EXPECT_EQ(result.path, c.failedPath.empty() ? "" : dir.file(c.failedPath));
        // The whole folder is compared, so a temporary file left behind by a failed or finished
        // write shows up as an extra entry.
        EXPECT_EQ(listDir(dir.path()), c.after);
        // Rows without content end with no regular file under the name, so there is neither text
        // nor mode to check.
        if (!c.content.empty()) {
            EXPECT_EQ(readFile(dir.file(c.target)), c.content);
            EXPECT_EQ(modeOf(dir.file(c.target)), 0600);
        }
    }
}

// A limit on the file size stands in for the full disk: 1000 bytes against a limit of 100 fail
// with EFBIG, where a full device would give ENOSPC. The path reported is that of the temporary
// file, since the old one was not touched.
TEST(DurableFile, AFullDiskLeavesTheOldFileAndNoTemporaryOne)
{
    TempDir dir;
    writeFile(dir.file("f.json"), "old");
    DurableResult result;
    {
        // The limit lives only in this block, so it is gone before the checks run.
        FileSizeLimit limit(100);
        result = writeFileWhole(dir.file("f.json"), std::string(1000, 'x'), 0600);
    }
    EXPECT_EQ(result.step, DURABLE_WRITE_FAILED);
    EXPECT_EQ(result.error, EFBIG);
    EXPECT_EQ(result.path.rfind(dir.file(".f.json."), 0), 0u) << result.path;
    EXPECT_EQ(readFile(dir.file("f.json")), "old");
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string> { "f.json" });
}

// Walks a temporary file through its whole life: create, write, finish, publish. The rows cross a
// free or taken final name with both replace modes, and only a taken name that must be kept makes
// publishing fail.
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
        // The six characters in the middle are random, so the length and the beginning are checked
        // instead of the full name.
        EXPECT_EQ(name.size(), std::string(".t.gpx.xxxxxx.part").size()) << name;
        EXPECT_EQ(name.rfind(".t.gpx.", 0), 0u) << name;
        EXPECT_EQ(modeOf(file.path), 0644);
        ASSERT_EQ(writeTemporaryFile(&file, "new"), DURABLE_DONE);
        ASSERT_EQ(finishTemporaryFile(&file), DURABLE_DONE);

        DurableResult published = publishTemporaryFile(&file, c.replace);
        EXPECT_EQ(published.step, c.step);
        EXPECT_EQ(readFile(dir.file("t.gpx")), c.content);
        // A refused publish must lose nothing: the text stays in the temporary file and the lock
        // stays held, so the caller can publish again with DURABLE_REPLACE or discard it. Without
        // the discard here the folder check below would find two files.
        if (c.step == DURABLE_NAME_TAKEN) {
            EXPECT_EQ(published.error, EEXIST);
            EXPECT_EQ(published.path, dir.file("t.gpx"));
            EXPECT_EQ(readFile(file.path), "new") << "the temporary file is the caller's to discard";
            EXPECT_GE(file.lockFd, 0) << "and still locked by its writer";
            discardTemporaryFile(&file);
        }
        // Holds on both ways out, after a publish that worked and after the discard: the lock is
        // released and the field no longer names a descriptor.
        EXPECT_EQ(file.lockFd, -1);
        EXPECT_EQ(listDir(dir.path()), std::vector<std::string> { "t.gpx" });
    }
}

// Leaves a temporary file for finalPath as a writer killed in the middle of
// its write does; its path.
std::string temporaryOfAKilledWriter(const std::string& finalPath, const std::string& suffix)
{
    // The child picks a random name that the parent cannot know, so it sends the path back through
    // this pipe.
    int names[2];
    if (pipe(names) != 0)
        return "";
    pid_t writer = fork();
    if (writer == 0) {
        TemporaryFile file;
        // _exit leaves the child without running the exit handlers or flushing the stdio buffers
        // it copied from the test process.
        if (createTemporaryFile(finalPath, suffix, 0600, &file) != DURABLE_DONE)
            _exit(1);
        writeTemporaryFile(&file, "{\"cut");
        // The path has to be sent before the kill. It is far smaller than a pipe's buffer, so the
        // write does not wait for the reader.
        if (write(names[1], file.path.data(), file.path.size()) != static_cast<ssize_t>(file.path.size()))
            _exit(1);
        // SIGKILL cannot be caught, so no clean-up code runs: the file stays, while the kernel
        // closes the child's descriptors and with them lets go of the lock.
        raise(SIGKILL);
    }
    // While the parent holds this end open, the read loop below would never see the end of the
    // data.
    close(names[1]);
    std::string path;
    char buffer[256];
    for (ssize_t got; (got = read(names[0], buffer, sizeof buffer)) > 0;)
        path.append(buffer, static_cast<std::size_t>(got));
    close(names[0]);
    int status = 0;
    // Once the child has been waited for, its descriptors are closed, so the lock is surely free
    // when the path is returned. A child that left through _exit(1) fails the check that follows.
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return path;
}

// Puts three kinds of file side by side: one whose writer was killed, one whose writer still runs,
// and look-alikes. After another .json file has been written to the folder, only the first may be
// gone.
TEST(DurableFile, TheNextWriterOfAFolderRemovesTemporaryFilesOfItsKindWhoseWriterIsGone)
{
    TempDir dir;
    const std::string killed = temporaryOfAKilledWriter(dir.file("a.json"), ".tmp");
    ASSERT_FALSE(killed.empty());
    ASSERT_EQ(readFile(killed), "{\"cut");
    TemporaryFile running;
    ASSERT_EQ(createTemporaryFile(dir.file("b.json"), ".tmp", 0600, &running), DURABLE_DONE);
    // Shapes that are not an abandoned temporary file of a .json file stay.
    const std::vector<std::string> others = { ".c.conf.k3j9x2.tmp", ".c.json.k3j9x2.part", "c.json.k3j9x2.tmp",
        ".c.json.K3J9X2.tmp", ".c.json.tmp", "c.json" };
    for (const std::string& name : others)
        writeFile(dir.file(name), "keep");

    ASSERT_EQ(writeFileWhole(dir.file("d.json"), "{}", 0600), DURABLE_DONE);

    std::vector<std::string> expected = others;
    // The running writer's name holds a random tag, so it is taken from the object, and the list
    // is sorted once it is in.
    expected.push_back(running.path.substr(dir.path().size() + 1));
    expected.push_back("d.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listDir(dir.path()), expected) << "removed: " << killed;

    // Its writer done, the one that ran is published and leaves nothing behind.
    ASSERT_EQ(writeTemporaryFile(&running, "{}"), DURABLE_DONE);
    ASSERT_EQ(finishTemporaryFile(&running), DURABLE_DONE);
    ASSERT_EQ(publishTemporaryFile(&running, DURABLE_REPLACE), DURABLE_DONE);
    // Publishing renamed the last temporary file, so the cleaner finds nothing to remove.
    EXPECT_EQ(removeAbandonedTemporaryFiles(dir.path(), ".json", ".tmp"), 0);
    EXPECT_EQ(readFile(dir.file("b.json")), "{}");
}

// The lock, not the state of the content, tells the cleaner whether a writer is alive. It has to
// last from creation through finishing and even through a refused publish, or a cleaner running in
// between would delete a complete file before it gets its name.
TEST(DurableFile, ATemporaryFileIsFreeForTheCleanerOnlyOnceItsWriterLetsGo)
{
    struct Case {
        const char* what;
        std::function<void(TemporaryFile*)> step;  // after create and write
        int removed;                               // by a cleaner afterwards
    };
    const Case cases[] = {
        { "being written", [](TemporaryFile*) {}, 0 },
        { "finished, not yet published", [](TemporaryFile* f) { ASSERT_EQ(finishTemporaryFile(f), DURABLE_DONE); },
            0 },
        { "the name taken: still the writer's to replace",
            [](TemporaryFile* f) {
                ASSERT_EQ(finishTemporaryFile(f), DURABLE_DONE);
                writeFile(f->finalPath, "old");
                ASSERT_EQ(publishTemporaryFile(f, DURABLE_KEEP_EXISTING).step, DURABLE_NAME_TAKEN);
            },
            0 },
        // A writer whose lock is gone while its file stays is one that died.
        { "finished, its lock let go",
            [](TemporaryFile* f) {
                ASSERT_EQ(finishTemporaryFile(f), DURABLE_DONE);
                // Closing the descriptor releases the lock, as the death of the process would. The
                // field is then set to -1 so that the later discard does not close a number that
                // may by then belong to another file.
                close(f->lockFd);
                f->lockFd = -1;
            },
            1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TemporaryFile file;
        ASSERT_EQ(createTemporaryFile(dir.file("t.gpx"), ".part", 0644, &file), DURABLE_DONE);
        ASSERT_EQ(writeTemporaryFile(&file, "half"), DURABLE_DONE);
        c.step(&file);
        // Cleaner and writer share one process here, so the lock must also hold between two
        // descriptors of the same process. POSIX record locks would not, as they never conflict
        // within a process.
        EXPECT_EQ(removeAbandonedTemporaryFiles(dir.path(), ".gpx", ".part"), c.removed);
        EXPECT_EQ(fileExists(file.path), c.removed == 0);
        // Also called after the cleaner has removed the file, so discarding has to cope with a
        // path that is gone.
        discardTemporaryFile(&file);
    }
}

// The name alone decides, no file is needed. It must read as a dot, a name that is not empty, the
// final ending, a dot, six digits or lower-case letters, and the temporary ending. In
// ".gpx.k3j9x2.part" nothing is left between the first dot and "gpx", so it does not count.
TEST(DurableFile, TemporaryFileNames)
{
    struct Case {
        const char* name;
        bool taken;  // as a temporary file of a .gpx file, ending in .part
    };
    const Case cases[] = {
        { ".20090830_100000T.gpx.k3j9x2.part", true },
        { ".x.gpx.000000.part", true },
        { ".gpx.k3j9x2.part", false },                  // of a file named "gpx"
        { "20090830_100000T.gpx.k3j9x2.part", false },  // not hidden
        { ".20090830_100000T.gpx.K3J9X2.part", false }, // a tag we never make
        { ".20090830_100000T.gpx.k3j9x.part", false },  // a tag too short
        { ".20090830_100000T.gpx.k3j9x2.tmp", false },  // another temporary kind
        { ".notes.txt.k3j9x2.part", false },            // another final kind
        { ".20090830_100000T.gpx.part", false },
        { ".part", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isTemporaryFileName(c.name, ".gpx", ".part"), c.taken) << c.name;
}

TEST(DurableFile, CreateEmptyAndWriteAtKeepEveryByteTheyReport)
{
    TempDir dir;
    const std::string bin = dir.file("x.bin");
    ASSERT_EQ(createEmptyFile(bin, 0600), DURABLE_DONE);
    EXPECT_EQ(modeOf(bin), 0600);
    EXPECT_EQ(readFile(bin), "");
    EXPECT_EQ(createEmptyFile(bin, 0600), (DurableResult { DURABLE_CREATE_FAILED, EEXIST, bin }))
        << "a file there is never truncated";

    // The span only points into the text and copies nothing, so the string must outlive its use. A
    // temporary string passed in a call lives until that whole statement ends, which is long
    // enough.
    auto bytes = [](const std::string& text) {
        return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    };
    struct Case {
        const char* what;
        std::int64_t offset;
        std::string bytes;
        std::string after;  // the whole file
    };
    // The rows build on one another and must stay in this order: each writes to the file the row
    // before left. Writing "XY" at 2 into "abcdefgh" gives "abXY", because the file ends where the
    // written block ends.
    const Case cases[] = {
        { "onto an empty file", 0, "abcdef", "abcdef" },
        { "appended at the end", 6, "gh", "abcdefgh" },
        { "a block rewritten: what followed it is cut", 2, "XY", "abXY" },
        { "a longer block over the last", 2, "XYZW", "abXYZW" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(writeFileAt(bin, c.offset, bytes(c.bytes)), DURABLE_DONE);
        EXPECT_EQ(readFile(bin), c.after);
    }

    const std::string gone = dir.file("gone.bin");
    EXPECT_EQ(writeFileAt(gone, 0, bytes("x")), (DurableResult { DURABLE_WRITE_FAILED, ENOENT, gone }));
    EXPECT_FALSE(fileExists(gone)) << "writing at never creates";
    EXPECT_EQ(createEmptyFile(dir.file("no/x.bin"), 0600).error, ENOENT);
    DurableResult full;
    {
        FileSizeLimit limit(100);
        // This call writes into the file itself and not beside it, so the path reported is the
        // file's own. What the file holds after the failure is left unchecked.
        full = writeFileAt(bin, 0, bytes(std::string(1000, 'x')));
    }
    EXPECT_EQ(full, (DurableResult { DURABLE_WRITE_FAILED, EFBIG, bin }));
}

TEST(DurableFile, FinishingAStreamTellsWhetherEverythingWrittenIsOnTheDevice)
{
    TempDir dir;
    const std::string path = dir.file("log.txt");
    const std::string data(10000, 'x');  // more than one stdio buffer
    struct Case {
        const char* what;
        const char* mode;  // how the stream onto the file is opened
        bool finished;
    };
    const Case cases[] = {
        { "every write went through", "w", true },
        // Writing into a stream opened for reading fails as a full card does:
        // the stream keeps its error until it is closed.
        { "a write failed", "r", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file has to exist before it can be opened with "r", and starting empty shows that
        // the failed row wrote nothing.
        writeFile(path, "");
        std::FILE* file = std::fopen(path.c_str(), c.mode);
        ASSERT_NE(file, nullptr);
        std::fwrite(data.data(), 1, data.size(), file);
        // The failed fwrite may already have set errno. Clearing it here means that the value
        // checked below comes from finishStream alone.
        errno = 0;
        EXPECT_EQ(finishStream(file), c.finished);
        EXPECT_EQ(errno != 0, !c.finished) << "errno tells the failure";
        EXPECT_EQ(readFile(path), c.finished ? data : "");
    }

    // /dev/full takes no byte: the buffered write seems fine until the flush.
    if (std::FILE* full = std::fopen("/dev/full", "w")) {
        EXPECT_EQ(std::fputs("<gpx>\n", full), 1);
        EXPECT_FALSE(finishStream(full));
        EXPECT_EQ(errno, ENOSPC);
    }
    // A null stream counts as a failure, so the result of a failed fopen can be passed on
    // unchecked.
    EXPECT_FALSE(finishStream(nullptr));
}

// Each row makes a path in a fresh folder. Folders made on the way get the requested mode less the
// umask, one already there keeps its own, and a file in the way is reported by its own path: for
// "a/b" with a file "a", the path is "a".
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
        // Read from the row's description, so the word "already" there is part of the test:
        // rewording that row would change the mode expected.
        bool existed = std::string(c.what).find("already") != std::string::npos;
        // Climbs from the full path to its first folder: "a/b/c", "a/b", "a".
        for (std::string part = c.path;; part = part.substr(0, part.rfind('/'))) {
            EXPECT_EQ(modeOf(dir.file(part)), existed ? 0711 : static_cast<int>(c.mode & ~022)) << part;
            // Without a slash, rfind gives npos and substr would return the same text again, so
            // the loop has to end here.
            if (part.find('/') == std::string::npos)
                break;
        }
    }
    // An empty path names no folder and fails with ENOENT instead of passing as nothing to do.
    EXPECT_EQ(makeFolders("", 0700), (DurableResult { DURABLE_FOLDER_FAILED, ENOENT, "" }));
}

// A file system that has no sync for folders counts as success, but a path that is missing or not
// a folder is still an error.
TEST(DurableFile, FolderSyncTakesFileSystemsThatRefuseIt)
{
    TempDir dir;
    EXPECT_EQ(syncFolder(dir.path()), DURABLE_DONE);
    // proc cannot sync a folder (EINVAL): that is no failure.
    EXPECT_EQ(syncFolder("/proc"), DURABLE_DONE);
    EXPECT_EQ(syncFolder(dir.file("gone")), (DurableResult { DURABLE_SYNC_FAILED, ENOENT, dir.file("gone") }));
    writeFile(dir.file("file"), "x");
    EXPECT_EQ(syncFolder(dir.file("file")), (DurableResult { DURABLE_SYNC_FAILED, ENOTDIR, dir.file("file") }));
    // A bare file name gives "." and a file in the root gives "/", so the result is never empty
    // and can be opened as a folder.
    EXPECT_EQ(folderOfPath("a.gpx"), ".");
    EXPECT_EQ(folderOfPath("/a.gpx"), "/");
    EXPECT_EQ(folderOfPath("/x/y/a.gpx"), "/x/y");
}

} // namespace
