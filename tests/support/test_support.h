#pragma once
// Helpers shared by the tests: temporary folders, files, child processes,
// the simulated logger and the scripted dialog driver.

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// A fresh folder under $TMPDIR, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
// How often part stands in text (overlapping ones too).
int occurrences(const std::string& text, const std::string& part);
// Names of the entries of a folder, sorted; empty when it does not exist.
std::vector<std::string> listDir(const std::string& path);
// The path of one of our executables (logger-sim, dialog-driver, hovi).
std::string binPath(const std::string& tool);
// The project's source folder.
std::string sourceDir();

// The GPX 1.1 schema: $HOVI_GPX_SCHEMA when set, else ../shared/schemas/gpx-1.1.xsd
// beside the source folder when it is there; empty when there is none.
std::string gpxSchemaPath();
// Expects the file at path to be valid GPX 1.1 (xmllint against the schema),
// what naming the file in a failure. When the check cannot run (no schema, no
// xmllint) it is left out, with its reason printed once per test program; the
// test's other assertions decide its result.
void expectValidGpx(const std::string& path, const std::string& what = "");

// Whether env ("NAME=VALUE" entries) sets name.
bool setsVariable(const std::vector<std::string>& env, const std::string& name);

// This process's environment with each "NAME=VALUE" of entries in place of NAME's own.
std::vector<std::string> environmentWith(const std::vector<std::string>& entries);

// The texts of strings as exec and spawn take them, ended by a null pointer;
// valid while strings lives unchanged.
std::vector<char*> execList(const std::vector<std::string>& strings);

// A child process with its standard input and output on pipes. Unless env
// names them, each start gets a fresh, empty XDG_DATA_HOME of its own (removed
// with the object), so that no run sees another's log archive, and an empty
// HOVI_DEV_ROOT, so that no run looks for a logger among the machine's devices.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // For the next start: files the child writes may not grow past bytes
    // (RLIMIT_FSIZE). SIGXFSZ is ignored, so such a write fails with EFBIG as
    // on a full card; or, with killed, the write kills the child (no core),
    // which dies in the middle of writing that file. 0: no limit.
    void limitFileSize(long long bytes, bool killed = false)
    {
        fileSizeLimit_ = bytes;
        killedAtLimit_ = killed;
    }
    // Starts argv[0] with argv; env entries "NAME=VALUE" are added to ours; cwd if not empty.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
        const std::string& cwd = "");
    bool writeText(const std::string& text);
    void closeInput();
    // The next line of its output (without "\n"); false at its end or after timeoutMs.
    bool readLine(std::string* line, int timeoutMs);
    // Waits for the exit; the exit code, 128 + signal, or -1 after timeoutMs (then it is killed).
    int wait(int timeoutMs);
    void signal(int sig);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    int exitCode_ = -1;
    long long fileSizeLimit_ = 0;
    bool killedAtLimit_ = false;
    std::unique_ptr<TempDir> dataHome_;
    std::unique_ptr<TempDir> devRoot_;
};

// logger-sim serving COM<com> in portDir; start() returns once it printed "ready".
class LoggerSim {
public:
    bool start(const std::string& portDir, int com, const std::vector<std::string>& options = {});
    // Stops it (SIGTERM) and waits.
    int stop();
    ChildProcess& process() { return process_; }

private:
    ChildProcess process_;
};

struct DriverRun {
    std::vector<std::string> events;  // every event line, in order
    int exitCode = -1;
};

// Runs dialog-driver with script on its input (closed afterwards), with
// HOVI_PORT_DIR=portDir, in the working folder cwd, read time-outs divided by
// divisor, files limited to fileSizeLimit bytes when that is not 0, env
// ("NAME=VALUE") added to its environment.
DriverRun runDriver(const std::string& script, const std::string& portDir, const std::string& cwd,
    int timeoutDivisor = 1, int timeoutMs = 60000, long long fileSizeLimit = 0,
    const std::vector<std::string>& env = {});
// Starts dialog-driver as runDriver does, leaving its input open.
bool startDriver(ChildProcess* driver, const std::string& portDir, const std::string& cwd, int timeoutDivisor,
    const std::vector<std::string>& env = {});

// The status line event of a job whose COM<com> has no link and that found no
// logger to link it to.
std::string comNotLinkedEvent(int com);

// The events of run that start with prefix, in order.
std::vector<std::string> eventsWithPrefix(const DriverRun& run, const std::string& prefix);
