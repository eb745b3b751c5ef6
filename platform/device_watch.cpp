#include "platform/device_watch.h"

#include <cerrno>
#include <cstdint>
#include <pthread.h>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// A device node or link made, removed, renamed in or out, or its mode changed.
constexpr std::uint32_t DEVICE_EVENTS = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;

int addWatch(int fd, const std::string& path)
{
    return inotify_add_watch(fd, path.c_str(), DEVICE_EVENTS | IN_ONLYDIR);
}

} // namespace

DeviceWatch::~DeviceWatch()
{
    if (fd_ >= 0)
        close(fd_);
}

bool DeviceWatch::open(const std::string& devRoot)
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return false;
    root_ = devRoot;
    if (addWatch(fd_, devRoot) < 0) {
        int saved = errno;
        close(fd_);
        fd_ = -1;
        errno = saved;
        return false;
    }
    watchSubfolders();
    return true;
}

// A folder that came since is watched from now on; one that went takes its
// watch with it (inotify drops it), and is watched again when it comes back.
void DeviceWatch::watchSubfolders()
{
    serialWatch_ = addWatch(fd_, root_ + "/serial");
    byIdWatch_ = addWatch(fd_, root_ + "/serial/by-id");
}

DeviceWatchWait DeviceWatch::wait(int timeoutMs, bool (*stopAsked)())
{
    if (fd_ < 0) {
        errno = EBADF;
        return WATCH_FAILED;
    }
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int number : { SIGINT, SIGTERM, SIGHUP })
        sigaddset(&stops, number);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    if (stopAsked && stopAsked()) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return WATCH_INTERRUPTED;
    }
    sigset_t during = before;
    for (int number : { SIGINT, SIGTERM, SIGHUP })
        sigdelset(&during, number);
    pollfd watched { fd_, POLLIN, 0 };
    timespec limit { timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L };
    int ready = ppoll(&watched, 1, timeoutMs < 0 ? nullptr : &limit, &during);
    int saved = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (ready < 0) {
        errno = saved;
        if (saved != EINTR)
            return WATCH_FAILED;
        // Another signal: a look at the folders costs nothing.
        return stopAsked && stopAsked() ? WATCH_INTERRUPTED : WATCH_CHANGED;
    }
    if (ready == 0)
        return WATCH_TIMED_OUT;
    alignas(inotify_event) char events[4096];
    while (read(fd_, events, sizeof events) > 0) {
    }
    watchSubfolders();
    return WATCH_CHANGED;
}
