// Opening the port: its line settings, exclusive hold, failures and close.
#include "serial/port_open.h"
#include "serial/serial_port.h"
#include "tests/serial/pty_fixture.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <string>
#include <unistd.h>

namespace {

// The lowest free descriptor number: it grows when an open one leaks.
int lowestFreeFd()
{
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(fd);
    return fd;
}

// The one descriptor of this process that is open on device (the port's,
// since the test holds only the master side); -1 when there is none or more.
int descriptorOn(const std::string& device)
{
    int found = -1;
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return -1;
    while (dirent* entry = readdir(fds)) {
        char target[PATH_MAX];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        target[length] = '\0';
        if (device == target) {
            found = std::atoi(entry->d_name);
            ++count;
        }
    }
    closedir(fds);
    return count == 1 ? found : -1;
}

// The device the port folder's COM<com> leads to.
std::string deviceOf(const PtyPort& pty, int com)
{
    char target[PATH_MAX];
    std::string link = pty.dir() + "/COM" + std::to_string(com);
    ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

} // namespace

TEST(OpenPort, SetsRaw8N1At57600WithoutFlowControl)
{
    PtyPort pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port = openPort(6, 57600, 100);
    ASSERT_TRUE(port.isOpen()) << strerror(errno);
    const int fd = descriptorOn(deviceOf(pty, 6));
    ASSERT_GE(fd, 0) << "the port holds no descriptor on " << deviceOf(pty, 6);

    struct termios tio;
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetispeed(&tio), B57600);
    EXPECT_EQ(cfgetospeed(&tio), B57600);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);

    int exclusive = 0;
    ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_NE(exclusive, 0);
    EXPECT_EQ(portReadTimeoutMs(port), 100);
    EXPECT_TRUE(closePort(port));
    EXPECT_EQ(descriptorOn(deviceOf(pty, 6)), -1) << "the close left the descriptor open";
}

TEST(OpenPort, ARefusedOpenLeavesAnotherProgramsDeviceAsItWas)
{
    // Another program holds the device by its lock alone, as many terminal
    // programs do: our refused open must not make it exclusive behind its back.
    PtyPort pty;
    ASSERT_TRUE(pty.ok());
    int held = open((pty.dir() + "/COM6").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0) << strerror(errno);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    errno = 0;
    EXPECT_FALSE(openPort(6, 57600, 100).isOpen());
    EXPECT_EQ(errno, EBUSY);
    int exclusive = 1;
    ASSERT_EQ(ioctl(held, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(held);
}

TEST(OpenPort, HoldsThePortUntilClosed)
{
    PtyPort pty;
    ASSERT_TRUE(pty.ok());
    SerialPort first = openPort(6, 57600, 100);
    ASSERT_TRUE(first.isOpen()) << strerror(errno);

    errno = 0;
    EXPECT_FALSE(openPort(6, 57600, 100).isOpen());
    EXPECT_EQ(errno, EBUSY);

    EXPECT_TRUE(closePort(first));
    EXPECT_EQ(portReadTimeoutMs(first), 0);
    SerialPort again = openPort(6, 57600, 3000);
    ASSERT_TRUE(again.isOpen()) << strerror(errno);
    EXPECT_EQ(portReadTimeoutMs(again), 3000);
    closePort(again);
}

TEST(OpenPort, OpensZeroAndNegativeNumbers)
{
    for (int number : {0, -3}) {
        PtyPort pty(number);
        ASSERT_TRUE(pty.ok());
        SerialPort port = openPort(number, 57600, 50);
        EXPECT_TRUE(port.isOpen()) << number << ": " << strerror(errno);
        closePort(port);
    }
}

TEST(OpenPort, FailsWithTheErrorOfTheFailingStepAndLeaksNothing)
{
    PtyPort pty(9);
    ASSERT_TRUE(pty.ok());
    writeFile(pty.dir() + "/COM7", "not a port");
    ASSERT_EQ(symlink("/dev/null", (pty.dir() + "/COM8").c_str()), 0);

    struct Case {
        int number;
        int baud;
        int timeoutMs;
        int error;
    } cases[] = {
        {5, 57600, 100, ENOENT},    // no such entry
        {7, 57600, 100, ENOTTY},    // a regular file
        {8, 57600, 100, ENOTTY},    // a character device that is no terminal
        {9, 12345, 100, EINVAL},    // a baud rate termios cannot express
        {9, 57600, -1, EINVAL},     // a negative time-out
    };
    int freeBefore = lowestFreeFd();
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_FALSE(openPort(c.number, c.baud, c.timeoutMs).isOpen()) << c.number;
        EXPECT_EQ(errno, c.error) << c.number << " " << c.baud;
    }
    EXPECT_EQ(lowestFreeFd(), freeBefore);
}

TEST(OpenPort, PortThatIsNotOpenIsRefusedWithEbadf)
{
    SerialPort none;
    EXPECT_TRUE(closePort(none));
    unsigned char byte = 0;
    errno = 0;
    EXPECT_EQ(readBytes(none, &byte, 1), 0);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_EQ(writeBytes(none, &byte, 1), 0);
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_FALSE(discardInput(none));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(portReadTimeoutMs(none), 0);
    EXPECT_FALSE(portLineLost(none));
}
