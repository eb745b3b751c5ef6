/*
 * Turns termination signals into one ordinary callback: the calling thread blocks them, and a
 * detached thread collects them with sigwait.
 */
#include "app/exit_signals.h"

#include <csignal>
#include <pthread.h>
#include <thread>

void takeExitSignals(std::function<void(int signalNumber)> onSignal)
{
    sigset_t exitSignals;
    sigemptyset(&exitSignals);
    sigaddset(&exitSignals, SIGTERM);
    sigaddset(&exitSignals, SIGHUP);
    sigaddset(&exitSignals, SIGINT);
    // Without the block, a signal's default action could end the process before sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &exitSignals, nullptr);
    std::thread([exitSignals, onSignal = std::move(onSignal)] {
        bool told = false;
        for (;;) {
            int number = 0;
            if (sigwait(&exitSignals, &number) != 0)
                continue;
            // A second signal changes nothing: the first one's deadline holds.
            if (!told) {
                told = true;
                // Called from an ordinary thread, so onSignal is not limited to async-signal-safe
                // functions.
                onSignal(number);
            }
        }
    }).detach();
}
