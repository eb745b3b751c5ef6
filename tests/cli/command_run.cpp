/*
 * Starts a program in a forked child, collects its stdout and stderr separately under one
 * deadline, and reports how it ended. Both public functions are thin fronts for one routine, which
 * completes the environment, opens the channels, forks, drains the output and only then reaps the
 * child. The temporary directories it makes last until it returns, so they outlive the child it
 * waits for.
 */
#include "tests/cli/command_run.h"

#include "tests/support/test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Steady clock, so a change of the system time can't stretch or shorten a deadline.
long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A null typed means stdin comes from /dev/null. A non-null one needs ErrorsTo::TERMINAL, because
// the keys are written to errRead, which accepts writes only as the pty's master side. If a
// channel or the fork fails, the result keeps its exitCode of -1.
CommandRun runChild(const std::vector<std::string>& argv, const std::vector<std::string>& givenEnv,
    const std::string& cwd, ErrorsTo errorsTo, const std::string* typed, int timeoutMs)
{
    CommandRun result;
    // A fresh log archive for each run, unless the caller names one.
    std::vector<std::string> env = givenEnv;
    std::unique_ptr<TempDir> dataHome;
    if (!setsVariable(env, "XDG_DATA_HOME")) {
        dataHome = std::make_unique<TempDir>();
        env.push_back("XDG_DATA_HOME=" + dataHome->path());
    }
    // No run looks for a logger among the machine's devices unless told where.
    std::unique_ptr<TempDir> devRoot;
    if (!setsVariable(env, "HOVI_DEV_ROOT")) {
        devRoot = std::make_unique<TempDir>();
        env.push_back("HOVI_DEV_ROOT=" + devRoot->path());
        // Nor among the machine's Bluetooth devices, unless a test's own BlueZ runs.
        if (!setsVariable(env, "DBUS_SYSTEM_BUS_ADDRESS") && !std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
            env.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + devRoot->path() + "/no-bus");
    }
    // Close-on-exec drops the original descriptors at execv, while the copies dup2 makes on 0, 1
    // and 2 stay open.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    int errRead = -1, errWrite = -1;
    if (errorsTo == ErrorsTo::TERMINAL) {
        // Raw, so the bytes arrive as the program wrote them.
        termios raw {};
        cfmakeraw(&raw);
        if (openpty(&errRead, &errWrite, nullptr, &raw, nullptr) != 0)
            return result;
        // openpty takes no close-on-exec flag, so it is set afterwards.
        fcntl(errRead, F_SETFD, FD_CLOEXEC);
        fcntl(errWrite, F_SETFD, FD_CLOEXEC);
    } else {
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0)
            return result;
        errRead = err[0];
        errWrite = err[1];
    }
    // These pointers borrow from argv's strings, and execv needs the closing null.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    std::signal(SIGPIPE, SIG_IGN);
    pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        int input = typed ? errWrite : open("/dev/null", O_RDONLY);
        dup2(input, 0);
        dup2(out[1], 1);
        dup2(errWrite, 2);
        for (const std::string& entry : env) {
            // Splits at the first '=', so "A=b=c" sets A to "b=c".
            std::size_t equals = entry.find('=');
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        // An ignored signal stays ignored across execv, so the default has to be restored here.
        std::signal(SIGPIPE, SIG_DFL);
        // execv does not search PATH, so argv[0] must be a path. A failed exec shows up as exit
        // code 127, a failed chdir as 126.
        execv(args[0], args.data());
        _exit(127);
    }
    // While the parent held these write ends, the reads below would never see the end of the
    // output.
    close(out[1]);
    close(errWrite);
    // Raw mode keeps the keys until the program reads them.
    if (typed && write(errRead, typed->data(), typed->size()) != static_cast<ssize_t>(typed->size()))
        kill(pid, SIGKILL);

    long long deadline = nowMs() + timeoutMs;
    pollfd fds[2] = { { out[0], POLLIN, 0 }, { errRead, POLLIN, 0 } };
    std::string* into[2] = { &result.out, &result.err };
    bool timedOut = false;
    // Both streams are drained together, so the child can't stall on one full channel while the
    // other is being read.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        long long left = deadline - nowMs();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        int ready = poll(fds, 2, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {  // a pipe's end, or EIO once the terminal's last user left
                close(fds[i].fd);
                // poll skips negative descriptors, and the loop ends once both are -1.
                fds[i].fd = -1;
            } else {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0)
            close(p.fd);
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by signal 9 gives 128 + 9 = 137; a timeout leaves -1.
    if (!timedOut)
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace

CommandRun runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
    const std::string& cwd, ErrorsTo errorsTo, int timeoutMs)
{
    return runChild(argv, env, cwd, errorsTo, nullptr, timeoutMs);
}

CommandRun runAtTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
    const std::string& cwd, const std::string& typed, int timeoutMs)
{
    return runChild(argv, env, cwd, ErrorsTo::TERMINAL, &typed, timeoutMs);
}
