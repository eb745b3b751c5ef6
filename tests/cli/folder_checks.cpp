/*
 * Compares a folder with a reference, and shows that a file was left alone by stamping it before
 * the action under test and again after it.
 */
#include "tests/cli/folder_checks.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

void expectSameFolders(const std::string& actual, const std::string& expected)
{
    std::vector<std::string> names = listDir(expected);
    ASSERT_FALSE(names.empty()) << "nothing to compare in " << expected;
    // A missing or extra file ends the check here, so the loop reads only names both folders have.
    ASSERT_EQ(listDir(actual), names);
    for (const std::string& name : names)
        EXPECT_TRUE(readFile(actual + "/" + name) == readFile(expected + "/" + name)) << name << " differs";
}

FileStamp stampOf(const std::string& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return { readFile(path), status.st_ino, status.st_mtim };
}

void expectUntouched(const FileStamp& before, const std::string& path)
{
    FileStamp after = stampOf(path);
    EXPECT_TRUE(after.bytes == before.bytes) << path << " changed";
    // Replacing the file with an identical copy would show here.
    EXPECT_EQ(after.inode, before.inode) << path;
    EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec) << path;
    EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec) << path;
}
