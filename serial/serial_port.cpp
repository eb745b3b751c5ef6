// Opening, configuring and closing the port: raw 8N1, no flow control, DTR
// and RTS raised, held exclusively.
#include "serial/serial_port.h"
#include "serial/port_timeouts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

speed_t speedOf(int baudRate)
{
    switch (baudRate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
#ifdef B460800
    case 460800: return B460800;
#endif
#ifdef B921600
    case 921600: return B921600;
#endif
    default: return B0;
    }
}

void makeRaw(struct termios* tio, speed_t speed)
{
    tio->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | INPCK | IXON | IXOFF | IXANY);
    tio->c_oflag &= ~OPOST;
    tio->c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio->c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // HUPCL drops DTR and RTS again at the last close: raised only while open.
    tio->c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
    // Reads return at once; poll() does the waiting against the time-out.
    tio->c_cc[VMIN] = 0;
    tio->c_cc[VTIME] = 0;
    cfsetispeed(tio, speed);
    cfsetospeed(tio, speed);
}

// tcsetattr succeeds when any one change took, so the result is checked.
bool tookSettings(const struct termios& got, speed_t speed)
{
    const tcflag_t cflagMask = CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD;
    const tcflag_t cflagWanted = CS8 | CLOCAL | CREAD;
    return cfgetispeed(&got) == speed && cfgetospeed(&got) == speed
        && (got.c_cflag & cflagMask) == cflagWanted
        && (got.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP)) == 0
        && (got.c_oflag & OPOST) == 0
        && (got.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0
        && got.c_cc[VMIN] == 0 && got.c_cc[VTIME] == 0;
}

int ioctlRetry(int fd, unsigned long request, void* arg)
{
    int result;
    do {
        result = ioctl(fd, request, arg);
    } while (result < 0 && errno == EINTR);
    return result;
}

// Returns 0 or the errno of the step that failed.
int configure(int fd, speed_t speed)
{
    if (ioctlRetry(fd, TIOCEXCL, nullptr) < 0)
        return errno;
    // TIOCEXCL does not stop a privileged second opener; the lock does.
    if (flock(fd, LOCK_EX | LOCK_NB) < 0)
        return errno == EWOULDBLOCK ? EBUSY : errno;

    struct termios tio;
    if (tcgetattr(fd, &tio) < 0)
        return errno;
    makeRaw(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) < 0)
        return errno;
    struct termios got;
    if (tcgetattr(fd, &got) < 0)
        return errno;
    if (!tookSettings(got, speed))
        return EINVAL;

    int lines = TIOCM_DTR | TIOCM_RTS;
    // A pseudo-terminal or an adapter without modem lines has nothing to raise.
    if (ioctlRetry(fd, TIOCMBIS, &lines) < 0 && errno != ENOTTY && errno != EINVAL)
        return errno;
    return 0;
}

} // namespace

SerialPort openPort(int portNumber, int baudRate, int readTimeoutMs)
{
    return openPortAtPath(portDevicePath(portNumber), baudRate, readTimeoutMs);
}

SerialPort openPortAtPath(const std::string& path, int baudRate, int readTimeoutMs)
{
    speed_t speed = speedOf(baudRate);
    if (speed == B0 || readTimeoutMs < 0) {
        errno = EINVAL;
        return INVALID_SERIAL_PORT;
    }
    int fd;
    do {
        fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return INVALID_SERIAL_PORT;

    int failure = configure(fd, speed);
    if (failure != 0) {
        close(fd);
        errno = failure;
        return INVALID_SERIAL_PORT;
    }
    rememberReadTimeout(fd, readTimeoutMs, baudRate);
    return fd;
}

bool closePort(SerialPort port)
{
    if (port == INVALID_SERIAL_PORT)
        return true;
    // Forget first: once closed, the number may be handed to another open.
    forgetReadTimeout(port);
    // A pseudo-terminal keeps its exclusive mode after our close, which would
    // lock out the next job of a user who is not root; release it first.
    ioctl(port, TIOCNXCL);
    // Linux frees the descriptor even when close reports EINTR; retrying could
    // close someone else's.
    return close(port) == 0 || errno == EINTR;
}

bool discardInput(SerialPort port)
{
    if (port < 0) {
        errno = EBADF;
        return false;
    }
    return tcflush(port, TCIFLUSH) == 0;
}
