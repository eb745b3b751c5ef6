#include "fuzz/fuzz_line.h"

#include "fuzz/virtual_clock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

extern "C" ssize_t __real_send(int fd, const void* buffer, size_t length, int flags);
extern "C" int __real_poll(struct pollfd* fds, nfds_t count, int timeoutMs);

// The logger's side: what it has still to send, and the descriptors.
struct FuzzLine::FarEnd {
    const std::uint8_t* data = nullptr;
    std::vector<FuzzPart> parts;
    std::size_t nextPart = 0;  // the next part a command brings
    std::string unsent;        // bytes of parts brought that the line has not taken yet
    int nearFd = -1;           // the port's end, for the wraps to know it
    int farFd = -1;            // -1 once hung up
    // A wait for input found nothing and no byte went out since: the port's
    // end stays as it is until the logger sends again, so the next wait need
    // not ask the system.
    bool nearQuiet = false;

    // Sends what the line takes; hangs up once every part is sent.
    void push()
    {
        while (!unsent.empty() && farFd >= 0) {
            ssize_t n = write(farFd, unsent.data(), unsent.size());
            if (n <= 0)
                break;
            unsent.erase(0, static_cast<std::size_t>(n));
            nearQuiet = false;
        }
        if (unsent.empty() && nextPart == parts.size() && farFd >= 0) {
            close(farFd);
            farFd = -1;
            nearQuiet = false;
        }
    }

    void bringNextPart()
    {
        if (nextPart == parts.size())
            return;
        const FuzzPart& part = parts[nextPart++];
        unsent.append(reinterpret_cast<const char*>(data) + part.begin, part.end - part.begin);
    }

    // The program wrote bytes: each command line in them brings the next part.
    void heard(const void* bytes, std::size_t count)
    {
        const char* text = static_cast<const char*>(bytes);
        for (std::size_t i = 0; i < count; ++i)
            if (text[i] == '\n')
                bringNextPart();
        push();
    }
};

namespace {

FuzzLine::FarEnd* g_far = nullptr;

} // namespace

std::vector<FuzzPart> fuzzParts(const std::uint8_t* data, std::size_t size, FuzzTurns turns)
{
    std::vector<FuzzPart> parts;
    std::size_t begin = 0;
    if (turns == FuzzTurns::PER_COMMAND) {
        const std::string_view mark = FUZZ_TURN_MARK;
        while (const void* found = memmem(data + begin, size - begin, mark.data(), mark.size())) {
            std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
            parts.push_back({ begin, end });
            begin = end + mark.size();
        }
    }
    parts.push_back({ begin, size });
    return parts;
}

std::string fuzzLineBytes(const std::uint8_t* data, std::size_t size, FuzzTurns turns)
{
    std::string bytes;
    bytes.reserve(size);
    for (const FuzzPart& part : fuzzParts(data, size, turns))
        bytes.append(reinterpret_cast<const char*>(data) + part.begin, part.end - part.begin);
    return bytes;
}

FuzzLine::FuzzLine(const std::uint8_t* data, std::size_t size, FuzzTurns turns, int readTimeoutMs)
    : far_(std::make_unique<FarEnd>())
{
    int ends[2];
    if (g_far != nullptr || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        std::abort();
    resetVirtualClock();
    far_->data = data;
    far_->parts = fuzzParts(data, size, turns);
    far_->nearFd = ends[0];
    far_->farFd = ends[1];
    g_far = far_.get();
    far_->bringNextPart();
    far_->push();
    port_ = openSocketPort(ends[0], readTimeoutMs);
    if (!port_.isOpen())
        std::abort();
}

FuzzLine::~FuzzLine()
{
    closePort(port_);
    if (far_->farFd >= 0)
        close(far_->farFd);
    g_far = nullptr;
}

// A send on the port's end while the logger is there reaches it whole
// without the round trip through the socket, which the logger would only
// drain; once it has hung up, the real send fails as on a lost line.
extern "C" ssize_t __wrap_send(int fd, const void* buffer, size_t length, int flags)
{
    if (g_far == nullptr || fd != g_far->nearFd || g_far->farFd < 0)
        return __real_send(fd, buffer, length, flags);
    g_far->heard(buffer, length);
    return static_cast<ssize_t>(length);
}

// A wait on the port's end: what the logger has left to send goes out first;
// when nothing is there then, nothing comes before the program's next
// command, so the wait runs out at once.
extern "C" int __wrap_poll(struct pollfd* fds, nfds_t count, int timeoutMs)
{
    if (g_far == nullptr || count != 1 || fds[0].fd != g_far->nearFd || timeoutMs < 0)
        return __real_poll(fds, count, timeoutMs);
    g_far->push();
    const bool forInput = fds[0].events == POLLIN;
    int ready = 0;
    if (forInput && g_far->nearQuiet)
        fds[0].revents = 0;
    else
        ready = __real_poll(fds, count, 0);
    if (ready == 0) {
        g_far->nearQuiet = forInput;
        passVirtualTime(static_cast<int64_t>(timeoutMs) * 1000000);
    }
    return ready;
}
