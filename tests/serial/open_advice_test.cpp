// What a user is told when the port does not open.
#include "serial/open_advice.h"
#include "serial/port_holders.h"
#include "serial/port_open.h"
#include "serial/serial_port.h"
#include "tests/support/pty_link.h"
#include "tests/support/test_support.h"

#include <cerrno>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A group other than root that neither this process nor its account is in.
bool foreignGroup(gid_t* gid, std::string* name)
{
    struct passwd* account = getpwuid(getuid());
    if (!account)
        return false;
    // Copied because the passwd entry lives in static storage that later account lookups may
    // overwrite.
    const std::string user = account->pw_name;
    const gid_t primary = account->pw_gid;
    for (const char* candidate : { "dialout", "uucp", "tty", "lp" }) {
        struct group* entry = getgrnam(candidate);
        if (!entry || entry->gr_gid == 0 || entry->gr_gid == getegid())
            continue;
        const gid_t wanted = entry->gr_gid;
        // Asking with size 0 returns just the number of groups. The extra element keeps the second
        // call's size above 0, so that it fills the list instead of counting again.
        std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)) + 1);
        int count = getgroups(static_cast<int>(groups.size()), groups.data());
        std::vector<gid_t> joined(256);
        int joinedCount = static_cast<int>(joined.size());
        // A negative result means the account has more than 256 groups. Membership can't be told
        // from a partial list, so this candidate is passed over.
        if (getgrouplist(user.c_str(), primary, joined.data(), &joinedCount) < 0)
            continue;
        bool member = false;
        for (int i = 0; i < count; ++i)
            member = member || groups[static_cast<std::size_t>(i)] == wanted;
        // The process's groups and the account's can differ, for example when the user was added
        // to a group after logging in, so both lists are searched.
        for (int i = 0; i < joinedCount; ++i)
            member = member || joined[static_cast<std::size_t>(i)] == wanted;
        // Looked up again by number, since the group calls in between may have overwritten the
        // static entry that getgrnam returned.
        entry = getgrgid(wanted);
        if (!member && entry) {
            *gid = entry->gr_gid;
            *name = entry->gr_name;
            return true;
        }
    }
    return false;
}

} // namespace

TEST(OpenAdvice, PermissionNamesTheDevicesGroupAndHowToJoinIt)
{
    gid_t gid;
    std::string group;
    if (!foreignGroup(&gid, &group))
        GTEST_SKIP() << "no group outside this process's groups to give the fake device";
    TempDir dir;
    writeFile(dir.file("ttyUSB0"), "");
    // An owner of -1 leaves the owner as it is. Giving a file to a group one is not in takes
    // privileges, so an ordinary user's run normally skips here.
    if (chown(dir.file("ttyUSB0").c_str(), static_cast<uid_t>(-1), gid) != 0)
        GTEST_SKIP() << "cannot give the fake device the group " << group << " (not root?)";
    // Group read and write make joining the group a real remedy; the next test takes them away
    // with 0600 and expects other advice.
    ASSERT_EQ(chmod(dir.file("ttyUSB0").c_str(), 0660), 0);
    ASSERT_EQ(symlink(dir.file("ttyUSB0").c_str(), dir.file("COM6").c_str()), 0);

    // The error is handed to openAdvice directly, so the outcome does not depend on a real open
    // failing, which it would not do for root.
    for (int error : { EACCES, EPERM }) {
        // Through the COM link the device's own group counts.
        const std::string advice = openAdvice(dir.file("COM6"), error);
        EXPECT_TRUE(contains(advice, dir.file("COM6"))) << advice;
        EXPECT_TRUE(contains(advice, "group " + group)) << advice;
        EXPECT_TRUE(contains(advice, "sudo usermod -aG " + group + " $USER")) << advice;
        EXPECT_TRUE(contains(advice, "log out and in again")) << advice;
        EXPECT_FALSE(contains(advice, "\n")) << advice;
    }
}

TEST(OpenAdvice, PermissionOnADeviceWithoutGroupAccessDoesNotSendTheUserToAGroup)
{
    TempDir dir;
    writeFile(dir.file("ttyUSB0"), "");
    // With 0600 the group has no access, so joining it would not help and usermod must not be
    // suggested.
    ASSERT_EQ(chmod(dir.file("ttyUSB0").c_str(), 0600), 0);
    const std::string advice = openAdvice(dir.file("ttyUSB0"), EACCES);
    EXPECT_FALSE(contains(advice, "usermod")) << advice;
    EXPECT_TRUE(contains(advice, "udev rule")) << advice;
}

TEST(OpenAdvice, TheProgramWhoseLockKeepsUsOutIsNamedFirst)
{
    // A /proc of two processes with the device open; the later one holds a
    // lock on it, and a third waits for one.
    TempDir proc;
    TempDir dev;
    const std::string device = dev.file("ttyUSB0");
    writeFile(device, "");
    struct stat file;
    ASSERT_EQ(stat(device.c_str(), &file), 0);
    // Each fake process gets the two things a holder is found by: an fd link to the device and a
    // comm file, whose name ends in a newline as in the real /proc.
    for (const char* pid : { "100", "200", "300" }) {
        ASSERT_EQ(mkdir(proc.file(pid).c_str(), 0755), 0);
        ASSERT_EQ(mkdir(proc.file(std::string(pid) + "/fd").c_str(), 0755), 0);
        ASSERT_EQ(symlink(device.c_str(), proc.file(std::string(pid) + "/fd/3").c_str()), 0);
        writeFile(proc.file(std::string(pid) + "/comm"), std::string("p") + pid + "\n");
    }
    // The form /proc/locks uses: device numbers in hex, the inode in decimal. Device 8:1 with
    // inode 4242 gives 08:01:4242.
    char inode[96];
    std::snprintf(inode, sizeof inode, "%02x:%02x:%llu", major(file.st_dev), minor(file.st_dev),
        static_cast<unsigned long long>(file.st_ino));
    // Process 200 holds the lock, 100 only waits for it (the arrow), and 300 has a lock on some
    // other file. So 200 comes first and the other two follow by pid.
    writeFile(proc.file("locks"), std::string("1: FLOCK  ADVISORY  WRITE 200 ") + inode + " 0 EOF\n"
        + "1: -> FLOCK  ADVISORY  WRITE 100 " + inode + " 0 EOF\n"
        + "2: POSIX  ADVISORY  WRITE 300 00:01:999 0 EOF\n");
    EXPECT_EQ(findPortHolders(device, proc.path()),
        (std::vector<PortHolder> { { 200, "p200" }, { 100, "p100" }, { 300, "p300" } }));

    // Without a lock among them, by pid.
    writeFile(proc.file("locks"), "");
    EXPECT_EQ(findPortHolders(device, proc.path()),
        (std::vector<PortHolder> { { 100, "p100" }, { 200, "p200" }, { 300, "p300" } }));
}

TEST(OpenAdvice, BusyNamesTheProgramThatHoldsThePort)
{
    TempDir dir;
    PtyLink pty;
    ASSERT_TRUE(pty.open(dir.path(), 6));
    // Opened through the COM6 link, while the second open below uses the device's own path: the
    // port must count as busy by either name.
    SerialPort held = openPortAtPath(dir.file("COM6"), 57600, 100);
    ASSERT_TRUE(held.isOpen()) << strerror(errno);

    // Cleared so that the EBUSY checked below can only come from this second open.
    errno = 0;
    EXPECT_FALSE(openPortAtPath(pty.slavePath(), 57600, 100).isOpen());
    EXPECT_EQ(errno, EBUSY);

    // Searches the real /proc this time, where the test process itself is the one holder.
    const std::vector<PortHolder> holders = findPortHolders(dir.file("COM6"));
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, getpid());
    const std::string comm = readFile("/proc/self/comm");
    // The file ends in a newline that the holder's name lacks, hence the one added for the
    // comparison.
    EXPECT_EQ(holders[0].name + "\n", comm);

    const std::string advice = openAdvice(dir.file("COM6"), EBUSY);
    EXPECT_TRUE(contains(advice, holders[0].name + " (pid " + std::to_string(getpid()) + ")")) << advice;
    EXPECT_TRUE(contains(advice, pty.slavePath())) << advice;
    // Must come before the checks below, which need the device to have no holder left.
    closePort(held);

    // Once let go, nobody holds it: the usual suspects are named instead.
    EXPECT_TRUE(findPortHolders(dir.file("COM6")).empty());
    // The same EBUSY is passed although the port is free now, which leads to the advice for a
    // holder that can't be found.
    const std::string unknown = openAdvice(dir.file("COM6"), EBUSY);
    EXPECT_TRUE(contains(unknown, "another program")) << unknown;
    EXPECT_TRUE(contains(unknown, "ModemManager")) << unknown;
    EXPECT_TRUE(contains(unknown, "57600 baud")) << unknown;
    EXPECT_TRUE(contains(unknown, "sudo systemctl stop ModemManager")) << unknown;
    EXPECT_TRUE(contains(unknown, "ENV{ID_MM_DEVICE_IGNORE}=\"1\"")) << unknown;
    EXPECT_TRUE(contains(unknown, "brltty")) << unknown;
    EXPECT_TRUE(contains(unknown, "CP210x, CH340 and FTDI")) << unknown;
    EXPECT_TRUE(contains(unknown, "sudo apt remove brltty")) << unknown;
}

TEST(OpenAdvice, MissingEntryTellsHowToLinkIt)
{
    TempDir ports;
    // A dangling link: COM7 exists as an entry but its device does not, unlike COM6, which has no
    // entry at all.
    ASSERT_EQ(symlink("/nonexistent/ttyUSB3", ports.file("COM7").c_str()), 0);
    struct Case {
        std::string path;
        std::vector<std::string> parts;
        // Texts that must not appear: a plain device path has no COM number, so advice to link it
        // would make no sense.
        std::vector<std::string> absent;
    } cases[] = {
        { ports.file("COM6"), { "There is no COM6 in " + ports.path(), "`hovi link 6 /dev/ttyUSB0`", "`hovi ports`" }, {} },
        { ports.file("COM7"), { "points at /nonexistent/ttyUSB3", "`hovi link 7 DEVICE`", "`hovi ports`" }, {} },
        { "/nonexistent/ttyUSB3", { "/nonexistent/ttyUSB3 does not exist", "`hovi ports`" }, { "hovi link" } },
    };
    // The number in the suggested command follows the entry's name: COM6 gives "link 6", COM7
    // gives "link 7".
    for (const Case& c : cases) {
        const std::string advice = openAdvice(c.path, ENOENT);
        for (const std::string& part : c.parts)
            EXPECT_TRUE(contains(advice, part)) << advice;
        for (const std::string& part : c.absent)
            EXPECT_FALSE(contains(advice, part)) << advice;
    }
}

TEST(OpenAdvice, NotATerminalSaysSo)
{
    // /dev/null exists but is no terminal; the ENOTTY is supplied by hand, so no open is tried by
    // the test itself.
    const std::string advice = openAdvice("/dev/null", ENOTTY);
    EXPECT_TRUE(contains(advice, "/dev/null is not a serial device")) << advice;
}
