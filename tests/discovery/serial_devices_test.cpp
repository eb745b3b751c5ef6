// Listing devices and COM<n> entries over a fake /dev and port folder.
#include "discovery/serial_devices.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes target before path, as symlink does. The target is stored as written and need not exist,
// so a relative one is read from the link's own folder. A failed assertion here ends only this
// helper, and the calling test runs on.
void makeLink(const std::string& target, const std::string& path)
{
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

} // namespace

TEST(ListSerialPorts, ListsDevicesByIdLinksAndComEntriesInOrder)
{
    TempDir dev;
    TempDir ports;
    // Only ttyUSB10, ttyUSB2, ttyACM0 and rfcomm1 are expected back. A name without a number, with
    // a leading zero (ttyUSB02), a sign or a trailing letter is passed over.
    for (const char* name : { "ttyUSB10", "ttyUSB2", "ttyACM0", "rfcomm1", "ttyS0", "tty", "ttyUSB", "null",
             "ttyUSB02", "ttyUSB-1", "ttyACM1x" })
        writeFile(dev.file(name), "");
    ASSERT_EQ(mkdir(dev.file("serial").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dev.file("serial/by-id").c_str(), 0755), 0);
    makeLink("../../ttyUSB2", dev.file("serial/by-id/usb-Silicon_Labs_CP2102-if00-port0"));
    // ttyUSB9 is never created, so this link must come back as broken, not be dropped.
    makeLink("../../ttyUSB9", dev.file("serial/by-id/usb-FTDI_gone-if00-port0"));

    makeLink(dev.file("ttyUSB2"), ports.file("COM12"));
    // Two hops: COM6 to the by-id link to ttyUSB2. The expected target is the device at the end,
    // not the link between.
    makeLink(dev.file("serial/by-id/usb-Silicon_Labs_CP2102-if00-port0"), ports.file("COM6"));
    makeLink("/nonexistent/ttyUSB7", ports.file("COM3"));
    writeFile(ports.file("COM4"), "a plain file");
    // This entry and the next two must be left out: a leading zero, another name, and a COM name
    // inside a longer one.
    makeLink(dev.file("ttyACM0"), ports.file("COM06"));
    makeLink(dev.file("ttyACM0"), ports.file("notes"));
    makeLink(dev.file("ttyACM0"), ports.file(".COM5.new.99"));

    // realpath of the temporary folders, which may themselves sit behind a link.
    char real[PATH_MAX];
    ASSERT_NE(realpath(dev.path().c_str(), real), nullptr);
    const std::string devReal = real;

    // By-id links come first, then devices by kind, then COM entries. Numbers sort by value, so
    // ttyUSB2 precedes ttyUSB10 and COM6 precedes COM12. A working link's target is fully
    // resolved, while a broken one keeps its stored text.
    const std::vector<PortEntry> expected {
        { dev.file("serial/by-id/usb-FTDI_gone-if00-port0"), "../../ttyUSB9", std::nullopt, true },
        { dev.file("serial/by-id/usb-Silicon_Labs_CP2102-if00-port0"), devReal + "/ttyUSB2", std::nullopt, false },
        { dev.file("ttyUSB2"), "", std::nullopt, false },
        { dev.file("ttyUSB10"), "", std::nullopt, false },
        { dev.file("ttyACM0"), "", std::nullopt, false },
        { dev.file("rfcomm1"), "", std::nullopt, false },
        { ports.file("COM3"), "/nonexistent/ttyUSB7", 3, true },
        { ports.file("COM4"), "", 4, false },
        { ports.file("COM6"), devReal + "/ttyUSB2", 6, false },
        { ports.file("COM12"), devReal + "/ttyUSB2", 12, false },
    };
    const std::vector<PortEntry> found = listSerialPorts(dev.path(), ports.path());
    // Must stop the test on a mismatch, since the loop indexes found by the size of expected.
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i].path, expected[i].path) << i;
        EXPECT_EQ(found[i].target, expected[i].target) << i;
        EXPECT_EQ(found[i].comNumber, expected[i].comNumber) << i;
        EXPECT_EQ(found[i].broken, expected[i].broken) << i;
    }
}

TEST(ListSerialPorts, MissingFoldersGiveNothing)
{
    TempDir empty;
    EXPECT_TRUE(listSerialPorts(empty.file("no-dev"), empty.file("no-ports")).empty());
    EXPECT_TRUE(listSerialPorts(empty.path(), empty.path()).empty());
}

TEST(ListSerialPorts, TrailingSlashesMakeNoDoubleSlash)
{
    TempDir dev;
    TempDir ports;
    // There is no serial/by-id folder here, and the device is still listed.
    writeFile(dev.file("ttyUSB0"), "");
    ASSERT_EQ(symlink(dev.file("ttyUSB0").c_str(), ports.file("COM1").c_str()), 0);
    const std::vector<PortEntry> found = listSerialPorts(dev.path() + "/", ports.path() + "/");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, dev.file("ttyUSB0"));
    EXPECT_EQ(found[1].path, ports.file("COM1"));
}
