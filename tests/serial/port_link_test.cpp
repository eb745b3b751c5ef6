// Making COM<n> point at a device: created, replaced, refused.
#include "serial/port_link.h"
#include "tests/support/test_support.h"

#include <cerrno>
#include <climits>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string linkTextOf(const std::string& path)
{
    char text[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // missing entry and one that is not a link both give an empty string.
    ssize_t length = readlink(path.c_str(), text, sizeof text - 1);
    return length < 0 ? std::string() : std::string(text, static_cast<std::size_t>(length));
}

enum Before { NOTHING, LINK_TO_OLD, BROKEN_LINK, PLAIN_FILE, FOLDER };

} // namespace

TEST(LinkComPort, CreatesReplacesAndRefusesAsTheEntryRequires)
{
    // The state of COM6 and the presence of the device together decide the result. A missing
    // device is refused even where an old link could have been replaced.
    struct Case {
        const char* what;
        Before before;
        bool deviceExists;
        LinkResult result;
    } cases[] = {
        { "new link", NOTHING, true, LINK_CREATED },
        { "link to another device", LINK_TO_OLD, true, LINK_REPLACED },
        { "link to nothing", BROKEN_LINK, true, LINK_REPLACED },
        { "a plain file", PLAIN_FILE, true, LINK_NOT_A_LINK },
        { "a folder", FOLDER, true, LINK_NOT_A_LINK },
        { "missing device, no link", NOTHING, false, LINK_NO_DEVICE },
        { "missing device, old link", LINK_TO_OLD, false, LINK_NO_DEVICE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dev;
        TempDir ports;
        writeFile(dev.file("ttyUSB0"), "");
        writeFile(dev.file("ttyUSB1"), "");
        const std::string com = ports.file("COM6");
        switch (c.before) {
        case NOTHING: break;
        case LINK_TO_OLD: ASSERT_EQ(symlink(dev.file("ttyUSB1").c_str(), com.c_str()), 0); break;
        // A dangling link still occupies the name, although a check that follows links would
        // report nothing there. It has to count as replaced, not created.
        case BROKEN_LINK: ASSERT_EQ(symlink("/nonexistent/ttyUSB5", com.c_str()), 0); break;
        case PLAIN_FILE: writeFile(com, "keep me"); break;
        case FOLDER: ASSERT_EQ(mkdir(com.c_str(), 0755), 0); break;
        }
        // ttyUSB7 is never written, so it stands for a device that is not plugged in.
        const std::string device = c.deviceExists ? dev.file("ttyUSB0") : dev.file("ttyUSB7");

        EXPECT_EQ(linkComPort(ports.path(), 6, device), c.result);

        struct stat info;
        if (c.result == LINK_CREATED || c.result == LINK_REPLACED) {
            // The text of the link is compared because both fake devices are empty files, and
            // reading through the link could not tell them apart.
            EXPECT_EQ(linkTextOf(com), device);
        } else if (c.before == PLAIN_FILE) {
            EXPECT_EQ(readFile(com), "keep me");
        } else if (c.before == FOLDER) {
            // lstat does not follow links, so a link to a folder put in place of the real one
            // would fail the check below.
            ASSERT_EQ(lstat(com.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
        } else if (c.before == LINK_TO_OLD) {
            // A refused call must leave the earlier link working, so it still has to name ttyUSB1.
            EXPECT_EQ(linkTextOf(com), dev.file("ttyUSB1"));
        } else {
            // What remains is the missing device with no entry before. lstat must fail here, which
            // also rules out a new link that dangles.
            EXPECT_NE(lstat(com.c_str(), &info), 0);
        }
        // Nothing but COM6 is left behind: no temporary link.
        std::vector<std::string> expectedNames;
        // COM6 is expected if it was there before or has just been created, which leaves the
        // folder empty only for a missing device without an old link.
        if (c.before != NOTHING || c.result == LINK_CREATED)
            expectedNames.push_back("COM6");
        EXPECT_EQ(listDir(ports.path()), expectedNames);
    }
}

TEST(LinkComPort, CreatesTheMissingFolderWithItsParents)
{
    TempDir base;
    writeFile(base.file("ttyUSB0"), "");
    // None of the three levels config, hovi and ports exists yet, so making just the last one
    // would fail.
    const std::string folder = base.file("config/hovi/ports");
    EXPECT_EQ(linkComPort(folder, 3, base.file("ttyUSB0")), LINK_CREATED);
    EXPECT_EQ(linkTextOf(folder + "/COM3"), base.file("ttyUSB0"));
}

TEST(LinkComPort, StoresARelativeDeviceAsAbsoluteAndKeepsLinksInIt)
{
    TempDir dev;
    TempDir ports;
    writeFile(dev.file("ttyUSB0"), "");
    // The device is itself a link. Only the folder in front of it may be made absolute: resolving
    // the whole path would store ttyUSB0 and lose the chosen name.
    ASSERT_EQ(symlink("ttyUSB0", dev.file("by-id-logger").c_str()), 0);
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dev.path().c_str()), 0);
    LinkResult result = linkComPort(ports.path(), 6, "by-id-logger");
    // The working directory is restored before the result is checked, since a failed assertion
    // would otherwise leave later tests running in a temporary folder.
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(result, LINK_CREATED);
    char real[PATH_MAX];
    ASSERT_NE(realpath(dev.path().c_str(), real), nullptr);
    // getcwd reports the folder with its links resolved.
    EXPECT_EQ(linkTextOf(ports.file("COM6")), std::string(real) + "/by-id-logger");
}

TEST(LinkComPort, FailsWhenTheFolderCannotBeMade)
{
    TempDir base;
    writeFile(base.file("ttyUSB0"), "");
    // A plain file in the middle of the path stops the folder from being made even for root, whom
    // missing permissions would not stop.
    writeFile(base.file("file"), "");
    errno = 0;
    EXPECT_EQ(linkComPort(base.file("file/ports"), 6, base.file("ttyUSB0")), LINK_FAILED);
    EXPECT_EQ(errno, ENOTDIR);
}

TEST(ComNumberOf, TakesOnlyNamesThatPortNumbersProduce)
{
    // A name counts only if writing its number back gives the same name. COM06 and COM-0 would
    // come back as COM6 and COM0, so they are refused. 2147483647 is the largest int and passes,
    // while one more does not fit and yields no number.
    struct Case {
        const char* name;
        std::optional<int> number;
    } cases[] = {
        { "COM6", 6 }, { "COM0", 0 }, { "COM-3", -3 }, { "COM2147483647", 2147483647 },
        { "COM", std::nullopt }, { "COM06", std::nullopt }, { "com6", std::nullopt },
        { "COM6.bak", std::nullopt }, { "COMx", std::nullopt }, { "COM-0", std::nullopt },
        { "COM-", std::nullopt }, { "COM2147483648", std::nullopt }, { ".COM6.new.12", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(comNumberOf(c.name), c.number) << c.name;
}
