/*
 * Gives the tests temporary folders, file and path helpers, GPX schema checks and child processes
 * driven over pipes. ChildProcess::start() forks a program with its stdin and stdout on pipes,
 * writeText() and readLine() talk to it, and wait() collects its exit code. LoggerSim and
 * runDriver() build on that and find their programs through binPath(). A positive pid_ with a
 * negative exitCode_ stands for a child not yet reaped, and the methods that signal it check this
 * first.
 */
#include "tests/support/test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <algorithm>
#include <ftw.h>
#include <mutex>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    chmod(path, 0700);
    return remove(path);
}

} // namespace

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/hovi-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy. When it
    // fails path_ is not set, and the destructor then has nothing to remove.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()))
        path_ = name.data();
}

TempDir::~TempDir()
{
    if (!path_.empty()) {
        // Folders made read-only by a test must become writable to be emptied.
        nftw(path_.c_str(), [](const char* p, const struct stat* s, int type, struct FTW*) {
            if (type == FTW_D || type == FTW_DNR) chmod(p, 0700);
            (void)s;
            return 0;
        }, 16, FTW_PHYS);
        // Depth first, because a folder can be removed only once it is empty; the walk above goes
        // from the top down instead. FTW_PHYS keeps both from following symbolic links into
        // folders elsewhere.
        nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Matches may overlap, since the search resumes one character further: "aa" occurs twice in "aaa".
// An empty part matches at each position and at the end, so "ab" gives 3.
int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::vector<std::string> listDir(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(dir);
    }
    // readdir gives no fixed order; sorting lets tests compare whole lists. A folder that cannot
    // be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string binPath(const std::string& tool)
{
    const char* dir = std::getenv("HOVI_BIN_DIR");
    std::string path = std::string(dir ? dir : "build/bin") + "/" + tool;
    // Children may run in another working folder.
    if (char* absolute = realpath(path.c_str(), nullptr)) {
        path = absolute;
        std::free(absolute);
    }
    return path;
}

std::string sourceDir()
{
    const char* dir = std::getenv("HOVI_SOURCE_DIR");
    return dir ? dir : ".";
}

std::string gpxSchemaPath()
{
    // An explicit setting is taken as it stands: a wrong one fails loudly.
    if (const char* schema = std::getenv("HOVI_GPX_SCHEMA"); schema && *schema)
        return schema;
    std::string beside = sourceDir() + "/../shared/schemas/gpx-1.1.xsd";
    return access(beside.c_str(), R_OK) == 0 ? beside : "";
}

namespace {

// Empty when schema checks can run, else why not.
const std::string& whySchemaChecksCannotRun()
{
    static const std::string why = [] {
        if (gpxSchemaPath().empty())
            return "no GPX schema (HOVI_GPX_SCHEMA unset, no ../shared/schemas/gpx-1.1.xsd beside the sources)";
        if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
            return "xmllint is not installed";
        return "";
    }();
    return why;
}

// Whether xmllint finds path valid against the GPX 1.1 schema; xmllint's report
// (or why it could not run) goes into *report.
bool validatesAsGpx(const std::string& path, std::string* report)
{
    report->clear();
    std::string command = "xmllint --noout --nonet --schema '" + gpxSchemaPath() + "' '" + path + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *report = "cannot run xmllint";
        return false;
    }
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        report->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Without a schema or xmllint the check is left out rather than failed, and the reason is printed
// once per process. EXPECT_TRUE lets the calling test go on after a failure.
void expectValidGpx(const std::string& path, const std::string& what)
{
    if (const std::string& why = whySchemaChecksCannotRun(); !why.empty()) {
        static std::once_flag told;
        std::call_once(told, [&why] { std::printf("GPX schema checks left out: %s\n", why.c_str()); });
        return;
    }
    std::string report;
    EXPECT_TRUE(validatesAsGpx(path, &report)) << (what.empty() ? path : what) << ":\n" << report;
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0 && exitCode_ < 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0)
        close(input_);
    if (output_ >= 0)
        close(output_);
}

bool setsVariable(const std::vector<std::string>& env, const std::string& name)
{
    // The '=' is part of the comparison, so "HOVI_DEV_ROOT=/x" does not count as setting HOVI_DEV.
    for (const std::string& entry : env)
        if (entry.compare(0, name.size() + 1, name + "=") == 0)
            return true;
    return false;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& entries)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    for (const std::string& entry : entries) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos)
            continue;  // not an assignment: nothing to set
        const std::string prefix = entry.substr(0, equals + 1);
        // Replaces the old entry, as a name listed twice would leave it to the child which value
        // it sees. The last entry wins: "A=1" then "A=2" leaves A=2 alone.
        std::erase_if(environment, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
        environment.push_back(entry);
    }
    return environment;
}

// The pointers lead into the given strings, which have to stay alive and unchanged until the exec.
// The closing null is how execve and posix_spawn find the end.
std::vector<char*> execList(const std::vector<std::string>& strings)
{
    std::vector<char*> list;
    for (const std::string& text : strings)
        list.push_back(const_cast<char*>(text.c_str()));
    list.push_back(nullptr);
    return list;
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
    const std::string& cwd)
{
    if (pid_ > 0 && exitCode_ < 0)
        return false;  // still running: stop it first
    exitCode_ = -1;
    pending_.clear();
    if (input_ >= 0)
        close(input_);
    if (output_ >= 0)
        close(output_);
    input_ = output_ = -1;
    int in[2], out[2];
    // Close-on-exec keeps these ends out of other programs the tests start; one that held out's
    // write end would keep readLine from seeing the end of output. The child's dup2 copies do not
    // carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    std::vector<std::string> withDataHome = env;
    // Looks at env alone: a value inherited from the test's own environment is still replaced by a
    // fresh folder. Being a member, the folder outlives this call.
    if (!setsVariable(env, "XDG_DATA_HOME")) {
        dataHome_ = std::make_unique<TempDir>();
        withDataHome.push_back("XDG_DATA_HOME=" + dataHome_->path());
    }
    if (!setsVariable(env, "HOVI_DEV_ROOT")) {
        devRoot_ = std::make_unique<TempDir>();
        withDataHome.push_back("HOVI_DEV_ROOT=" + devRoot_->path());
        // Nor among the machine's Bluetooth devices, unless a test's own BlueZ runs.
        if (!setsVariable(env, "DBUS_SYSTEM_BUS_ADDRESS") && !std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
            withDataHome.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + devRoot_->path() + "/no-bus");
    }
    const std::vector<std::string> environment = environmentWith(withDataHome);
    std::vector<char*> args = execList(argv), envs = execList(environment);

    pid_ = fork();
    if (pid_ < 0)
        return false;
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        // Failures in the child show as exit codes from wait(), while start() returns true
        // regardless: 126 for the folder, 125 for the limits, 127 for the exec. _exit leaves the
        // test's exit handlers and buffered output alone.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        // With killedAtLimit_ a write past the limit kills the child by SIGXFSZ; otherwise the
        // write fails with EFBIG. The core limit of 0 matters for the first, as that signal dumps
        // core by default.
        if (fileSizeLimit_ > 0) {
            rlimit limit { static_cast<rlim_t>(fileSizeLimit_), static_cast<rlim_t>(fileSizeLimit_) };
            rlimit noCore { 0, 0 };
            // An ignored signal stays ignored across exec.
            if (std::signal(SIGXFSZ, killedAtLimit_ ? SIG_DFL : SIG_IGN) == SIG_ERR
                || setrlimit(RLIMIT_FSIZE, &limit) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0)
                _exit(125);
        }
        execve(args[0], args.data(), envs.data());
        _exit(127);
    }
    // The parent's copies of the child's ends must go: with out[1] still open here, read would not
    // report end of file after the child exits.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
    // Holds for the whole process: a write to a child that has ended then fails with EPIPE, and
    // writeText returns false, instead of the signal ending the test.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool ChildProcess::writeText(const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(input_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void ChildProcess::closeInput()
{
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

bool ChildProcess::readLine(std::string* line, int timeoutMs)
{
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        // Searched before the clock is looked at, so a line already received is returned even with
        // a timeout of 0. After "a\nb" arrives one call gives "a" and "b" stays in pending_, to be
        // returned as a last line if the output ends there.
        std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            *line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        if (output_ < 0)
            return false;
        long long left = deadline - nowMs();
        if (left <= 0)
            return false;
        pollfd p { output_, POLLIN, 0 };
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[4096];
        ssize_t n = read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(output_);
            output_ = -1;
            if (!pending_.empty()) {
                *line = pending_;
                pending_.clear();
                return true;
            }
            return false;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

int ChildProcess::wait(int timeoutMs)
{
    if (pid_ <= 0)
        return -1;
    if (exitCode_ >= 0)
        return exitCode_;
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // An exit with 3 gives 3; death by SIGTERM (15) gives 143.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exitCode_;
        }
        if (nowMs() >= deadline) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            // Marks the child as reaped, so that signal() and the destructor leave the pid alone.
            // This call returns -1, a later one 999.
            exitCode_ = 999;
            return -1;
        }
        usleep(2000);
    }
}

void ChildProcess::signal(int sig)
{
    if (pid_ > 0 && exitCode_ < 0)
        ::kill(pid_, sig);
}

bool LoggerSim::start(const std::string& portDir, int com, const std::vector<std::string>& options)
{
    std::vector<std::string> argv { binPath("logger-sim"), "--port-dir", portDir, "--com", std::to_string(com) };
    argv.insert(argv.end(), options.begin(), options.end());
    if (!process_.start(argv))
        return false;
    std::string line;
    // Lines before "ready" are skipped. The 10 seconds count anew for each line, and the loop also
    // ends when the simulator closes its output.
    while (process_.readLine(&line, 10000))
        if (line == "ready")
            return true;
    return false;
}

int LoggerSim::stop()
{
    process_.signal(SIGTERM);
    return process_.wait(10000);
}

bool startDriver(ChildProcess* driver, const std::string& portDir, const std::string& cwd, int timeoutDivisor,
    const std::vector<std::string>& env)
{
    std::vector<std::string> all { "HOVI_PORT_DIR=" + portDir };
    all.insert(all.end(), env.begin(), env.end());
    return driver->start({ binPath("dialog-driver"), "--timeout-divisor", std::to_string(timeoutDivisor) }, all, cwd);
}

DriverRun runDriver(const std::string& script, const std::string& portDir, const std::string& cwd,
    int timeoutDivisor, int timeoutMs, long long fileSizeLimit, const std::vector<std::string>& env)
{
    DriverRun run;
    ChildProcess driver;
    driver.limitFileSize(fileSizeLimit);
    if (!startDriver(&driver, portDir, cwd, timeoutDivisor, env))
        return run;
    driver.writeText(script);
    driver.closeInput();
    // One deadline covers both reading and waiting: of 5000 ms, events that end after 4200 leave
    // 800 for the exit. The max gives each call at least 1 ms, so a line already waiting is still
    // collected after the deadline.
    long long deadline = nowMs() + timeoutMs;
    std::string line;
    while (driver.readLine(&line, static_cast<int>(std::max(1LL, deadline - nowMs()))))
        run.events.push_back(line);
    run.exitCode = driver.wait(static_cast<int>(std::max(1LL, deadline - nowMs())));
    return run;
}

std::string comNotLinkedEvent(int com)
{
    const std::string name = "COM" + std::to_string(com);
    return "text 4003 COM Open Failed! " + name + " is not linked: plug the logger in (or pair it) and switch it on, "
        "or choose its device with the arrow.";
}

// Keeps the events' order and repeats. An event shorter than the prefix does not match, and an
// empty prefix matches each event.
std::vector<std::string> eventsWithPrefix(const DriverRun& run, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& e : run.events)
        if (e.compare(0, prefix.size(), prefix) == 0)
            found.push_back(e);
    return found;
}
