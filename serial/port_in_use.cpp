#include "serial/port_in_use.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

PortUse portUse(const std::string& path)
{
    int fd;
    do {
        fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == EBUSY ? PORT_HELD : PORT_UNREACHABLE;

    PortUse use = PORT_FREE;
#ifdef TIOCGEXCL
    // Root opens an exclusive terminal all the same; asking tells.
    int exclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        use = PORT_HELD;
#endif
    // Our lock, if we got it, goes with our close.
    if (use == PORT_FREE && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        use = PORT_HELD;
    close(fd);
    return use;
}
