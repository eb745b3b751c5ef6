// Part files: written under a hidden locked name, published without replacing
// anything, replaced only on request, and cleaned up only when abandoned.

#include "output/part_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string NAME = "20090830_090000T.gpx";

TEST(PartFile, IsWrittenHiddenAndTakesItsNameOnlyWhenPublished)
{
    TempDir dir;
    PartFile part;
    ASSERT_TRUE(createPartFile(dir.path(), NAME, &part));
    std::fputs("whole\n", part.file);
    std::vector<std::string> during = listDir(dir.path());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(isTemporaryFileName(during[0], ".gpx", ".part")) << during[0];
    EXPECT_EQ(part.finalPath, dir.file(NAME));

    ASSERT_TRUE(finishPartFile(&part));
    EXPECT_EQ(publishPartFile(&part), PART_PUBLISHED);
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string> { NAME });
    EXPECT_EQ(readFile(dir.file(NAME)), "whole\n");
    EXPECT_EQ(part.lockFd, -1);
}

TEST(PartFile, PublishingNeverReplacesAFileThatAppearedMeanwhile)
{
    TempDir dir;
    PartFile part;
    ASSERT_TRUE(createPartFile(dir.path(), NAME, &part));
    std::fputs("new\n", part.file);
    ASSERT_TRUE(finishPartFile(&part));
    writeFile(dir.file(NAME), "someone else's\n");

    EXPECT_EQ(publishPartFile(&part), PART_NAME_TAKEN);
    EXPECT_EQ(readFile(dir.file(NAME)), "someone else's\n");
    // Asked for, the replacement is one rename.
    EXPECT_TRUE(replaceWithPartFile(&part));
    EXPECT_EQ(readFile(dir.file(NAME)), "new\n");
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string> { NAME });
}

TEST(PartFile, DiscardingLeavesNothing)
{
    TempDir dir;
    PartFile part;
    ASSERT_TRUE(createPartFile(dir.path(), NAME, &part));
    std::fputs("half", part.file);
    discardPartFile(&part);
    EXPECT_TRUE(listDir(dir.path()).empty());
}

TEST(PartFile, AFolderThatRefusesGivesFalseAndErrno)
{
    TempDir dir;
    PartFile part;
    errno = 0;
    EXPECT_FALSE(createPartFile(dir.file("missing"), NAME, &part));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(part.file, nullptr);
}

TEST(PartFile, CleanupRemovesOnlyAbandonedPartFilesOfItsKind)
{
    TempDir dir;
    // Being written: its writer holds the lock.
    PartFile live;
    ASSERT_TRUE(createPartFile(dir.path(), NAME, &live));
    std::string liveName = live.path.substr(live.path.rfind('/') + 1);
    // Left by a writer that is gone: same shape, nobody holds its lock.
    const std::string abandoned = ".20090830_100000T.gpx.k3j9x2.part";
    writeFile(dir.file(abandoned), "<?xml");
    // Not ours: other shapes and kinds stay.
    const std::vector<std::string> others = { "20090830_110000T.gpx", ".20090830_110000T.gpx.part",
        ".notes.txt.abc123.part", "x.gpx.abc123.part", ".20090830_120000T.gpx.ABC123.part" };
    for (const std::string& name : others)
        writeFile(dir.file(name), "keep\n");

    EXPECT_EQ(removeAbandonedPartFiles(dir.path(), ".gpx"), 1);
    std::vector<std::string> expected = others;
    expected.push_back(liveName);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listDir(dir.path()), expected);

    // Once its writer lets go, it is abandoned too.
    discardPartFile(&live);
    writeFile(dir.file(abandoned), "again");
    int held = open(dir.file(abandoned).c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_EQ(removeAbandonedPartFiles(dir.path(), ".gpx"), 0) << "a lock held by another process' writer";
    close(held);
    EXPECT_EQ(removeAbandonedPartFiles(dir.path(), ".gpx"), 1);
}

} // namespace
