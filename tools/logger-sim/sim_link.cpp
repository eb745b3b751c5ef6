/*
 * Creates a pseudo-terminal, publishes it under a COM link and tracks through inotify whether
 * another program holds the terminal side open. openPtyLink fills a PtyLink step by step and
 * returns at the first failure, leaving what it has opened so far in the struct, where
 * closePtyLink can release it. readLinkEvents keeps the openers count that portIsOpen reports, so
 * that answer is only as fresh as the last call.
 */
#include "tools/logger-sim/sim_link.h"

#include "platform/durable_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

int fail(std::string* error, const std::string& what)
{
    *error = what + ": " + std::strerror(errno);
    return 1;
}

// Raw from the start: with the default line discipline our NMEA would be
// echoed back to us as if the host had sent it.
int makeRaw(int fd)
{
    struct termios tio;
    if (tcgetattr(fd, &tio) < 0)
        return -1;
    cfmakeraw(&tio);
    cfsetispeed(&tio, B57600);
    cfsetospeed(&tio, B57600);
    tio.c_cflag |= CLOCAL | CREAD;
    return tcsetattr(fd, TCSANOW, &tio);
}

// Replaces an existing link of that name in one step.
int placeLink(const std::string& target, const std::string& linkPath)
{
    // The process id keeps two running simulators from sharing a temporary name. The unlink clears
    // a leftover from an earlier process with the same id, since symlink refuses an existing name.
    std::string temporary = linkPath + ".new." + std::to_string(getpid());
    unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) < 0)
        return -1;
    if (rename(temporary.c_str(), linkPath.c_str()) < 0) {
        // The unlink may change errno, which the caller's fail() still turns into the message.
        int saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        return -1;
    }
    return 0;
}

} // namespace

int openPtyLink(PtyLink* link, const std::string& dir, int com, std::string* error)
{
    link->master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (link->master < 0)
        return fail(error, "posix_openpt");
    if (grantpt(link->master) < 0 || unlockpt(link->master) < 0)
        return fail(error, "grantpt/unlockpt");
    char name[PATH_MAX];
    if (ptsname_r(link->master, name, sizeof name) != 0)
        return fail(error, "ptsname");
    link->terminalPath = name;

    // Held before the watch starts, so our own open is no event.
    link->hold = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (link->hold < 0)
        return fail(error, "open " + link->terminalPath);
    if (makeRaw(link->hold) < 0)
        return fail(error, "tcsetattr");

    link->events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (link->events < 0)
        return fail(error, "inotify_init1");
    if (inotify_add_watch(link->events, name, IN_OPEN | IN_CLOSE) < 0)
        return fail(error, "inotify_add_watch " + link->terminalPath);

    DurableResult made = makeFolders(dir, 0777);
    if (made.step != DURABLE_OK) {
        // fail() reads errno, so the error of the folder step has to be carried over first.
        errno = made.error;
        return fail(error, "mkdir " + made.path);
    }
    link->linkPath = dir + "/COM" + std::to_string(com);
    if (placeLink(link->terminalPath, link->linkPath) < 0)
        return fail(error, "symlink " + link->linkPath);
    return 0;
}

int readLinkEvents(PtyLink* link)
{
    // The bits add up over all pending events: an open followed by a close returns both, 3, with
    // openers back at 0.
    int changes = 0;
    alignas(struct inotify_event) char buffer[8192];
    for (;;) {
        ssize_t length = read(link->events, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return changes;
        for (char* at = buffer; at < buffer + length;) {
            const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(at);
            // Events vary in length: len bytes of name may follow the fixed part.
            at += sizeof(struct inotify_event) + event->len;
            bool wasOpen = link->openers > 0;
            if (event->mask & IN_OPEN)
                ++link->openers;
            // The floor of 0 matters after an overflow reset, when closes of descriptors counted
            // earlier can still arrive.
            if ((event->mask & IN_CLOSE) && link->openers > 0)
                --link->openers;
            // Lost events leave the count unknown; a port seen as closed costs
            // at most one lost cycle, stale data would cost a whole job.
            if (event->mask & IN_Q_OVERFLOW)
                link->openers = 0;
            if (!wasOpen && link->openers > 0)
                changes |= LINK_OPENED;
            if (wasOpen && link->openers == 0)
                changes |= LINK_CLOSED;
        }
    }
}

bool portIsOpen(const PtyLink& link)
{
    return link.openers > 0;
}

void dropUnread(PtyLink* link)
{
    tcflush(link->hold, TCIFLUSH);
}

void resetClosedPort(PtyLink* link)
{
    dropUnread(link);
    // An exclusive mode left set would make the next ordinary open fail with EBUSY; our hold keeps
    // the terminal alive, so the mode does not vanish with its last outside holder.
    ioctl(link->hold, TIOCNXCL);
}

int unreadBytes(const PtyLink& link)
{
    int count = 0;
    if (ioctl(link.hold, FIONREAD, &count) < 0)
        return 0;
    return count;
}

void closePtyLink(PtyLink* link)
{
    if (!link->linkPath.empty()) {
        char target[PATH_MAX];
        // readlink writes no terminating zero, hence the length. A link that now points to another
        // terminal stays in place.
        ssize_t length = readlink(link->linkPath.c_str(), target, sizeof target - 1);
        if (length >= 0 && std::string(target, static_cast<std::size_t>(length)) == link->terminalPath)
            unlink(link->linkPath.c_str());
    }
    // With the descriptors set to -1, a second call closes nothing.
    for (int* fd : { &link->events, &link->hold, &link->master }) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}
