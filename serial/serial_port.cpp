// Opening, configuring and closing the port: a terminal raw 8N1, no flow
// control, DTR and RTS raised, held exclusively; or a connected socket.
#include "serial/serial_port.h"
#include "serial/port_state.h"
#include "serial/stream_socket.h"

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
    // The lock first: a device another program holds is left as it found it.
    // TIOCEXCL then keeps out openers that take no lock (not a privileged one).
    if (flock(fd, LOCK_EX | LOCK_NB) < 0)
        return errno == EWOULDBLOCK ? EBUSY : errno;
    if (ioctlRetry(fd, TIOCEXCL, nullptr) < 0)
        return errno;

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

// Closes the descriptor once and lets the socket's keeper go; true when the
// close reported no error.
bool releasePort(PortState* state)
{
    if (state->fd < 0)
        return true;
    bool closed;
    if (state->transport == PortTransport::Terminal) {
        // A pseudo-terminal keeps its exclusive mode after our close, which would
        // lock out the next job of a user who is not root; release it first.
        ioctl(state->fd, TIOCNXCL);
        closed = closeDescriptor(state->fd);
    } else {
        closed = closeSocket(state->fd);
    }
    state->fd = -1;
    state->keeper.reset();
    return closed;
}

} // namespace

SerialPort::SerialPort() = default;
SerialPort::SerialPort(std::unique_ptr<PortState> state) : state_(std::move(state)) {}
SerialPort::SerialPort(SerialPort&& other) noexcept = default;

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept
{
    if (this != &other) {
        if (state_)
            releasePort(state_.get());
        state_ = std::move(other.state_);
    }
    return *this;
}

SerialPort::~SerialPort()
{
    if (state_)
        releasePort(state_.get());
}

SerialPort openTerminalPort(const std::string& path, int baudRate, int readTimeoutMs)
{
    speed_t speed = speedOf(baudRate);
    if (speed == B0 || readTimeoutMs < 0) {
        errno = EINVAL;
        return SerialPort();
    }
    int fd;
    do {
        fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return SerialPort();

    int failure = configure(fd, speed);
    if (failure != 0) {
        close(fd);
        errno = failure;
        return SerialPort();
    }
    auto state = std::make_unique<PortState>();
    state->transport = PortTransport::Terminal;
    state->fd = fd;
    state->baudRate = baudRate;
    state->readTimeoutMs = readTimeoutMs;
    return PortInsides::made(std::move(state));
}

SerialPort openSocketPort(int socketFd, int readTimeoutMs, std::unique_ptr<SocketKeeper> keeper)
{
    if (socketFd < 0 || readTimeoutMs < 0 || !makeSocketNonBlocking(socketFd)) {
        int failure = socketFd < 0 || readTimeoutMs < 0 ? EINVAL : errno;
        if (socketFd >= 0)
            closeSocket(socketFd);
        errno = failure;
        return SerialPort();
    }
    auto state = std::make_unique<PortState>();
    state->transport = PortTransport::Socket;
    state->fd = socketFd;
    state->readTimeoutMs = readTimeoutMs;
    state->keeper = std::move(keeper);
    return PortInsides::made(std::move(state));
}

bool closePort(SerialPort& port)
{
    bool closed = port.isOpen() ? releasePort(PortInsides::of(port)) : true;
    port = SerialPort();
    return closed;
}

PortTransport portTransport(const SerialPort& port)
{
    return port.isOpen() ? PortInsides::of(port)->transport : PortTransport::Terminal;
}

int portReadTimeoutMs(const SerialPort& port)
{
    return port.isOpen() ? PortInsides::of(port)->readTimeoutMs : 0;
}

bool portLineLost(const SerialPort& port)
{
    return port.isOpen() && PortInsides::of(port)->lost;
}
