#include "cli/interrupts.h"

#include "platform/monotonic_clock.h"
#include "serial/serial_port.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The first interrupt's number. Process-wide because the signal handlers
// reach nothing else; lock-free for that.
std::atomic<int> g_signalNumber { 0 };
static_assert(std::atomic<int>::is_always_lock_free);

// The hard deadline: the command did not get to its end in time.
void onDeadline(int)
{
    _exit(EXIT_STOPPED_BASE + g_signalNumber.load());
}

void onInterrupt(int number)
{
    int none = 0;
    // Only the first signal sets the clock; a second one changes nothing.
    if (!g_signalNumber.compare_exchange_strong(none, number))
        return;
    int saved = errno;
    cutPortWaitsAt(deadlineAfterMs(INTERRUPT_CUT_MS));
    struct itimerval deadline {};
    deadline.it_value.tv_sec = INTERRUPT_DEADLINE_MS / 1000;
    deadline.it_value.tv_usec = (INTERRUPT_DEADLINE_MS % 1000) * 1000;
    setitimer(ITIMER_REAL, &deadline, nullptr);
    errno = saved;
}

} // namespace

void catchInterrupts()
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onDeadline;
    sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = onInterrupt;
    for (int number : { SIGINT, SIGTERM, SIGHUP })
        sigaddset(&action.sa_mask, number);
    for (int number : { SIGINT, SIGTERM, SIGHUP })
        sigaction(number, &action, nullptr);
}

bool interrupted()
{
    return g_signalNumber.load() != 0;
}

ExitCode interruptExitCode()
{
    return static_cast<ExitCode>(EXIT_STOPPED_BASE + g_signalNumber.load());
}
