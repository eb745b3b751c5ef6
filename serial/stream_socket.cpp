#include "serial/stream_socket.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

bool makeSocketNonBlocking(int fd)
{
    // Only what is missing is set: a socket made with both flags costs no more calls.
    int flags = fcntl(fd, F_GETFL);
    int fdFlags = fcntl(fd, F_GETFD);
    return flags >= 0 && fdFlags >= 0
        && ((flags & O_NONBLOCK) || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0)
        && ((fdFlags & FD_CLOEXEC) || fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0);
}

bool closeSocket(int fd)
{
    shutdown(fd, SHUT_RDWR);
    return closeDescriptor(fd);
}

bool closeDescriptor(int fd)
{
    return close(fd) == 0 || errno == EINTR;
}
