// logger-sim: a simulated WBT201 GPS data logger on a pseudo-terminal.

#include "tools/logger-sim/sim_link.h"
#include "tools/logger-sim/sim_log_memory.h"
#include "tools/logger-sim/sim_nmea.h"
#include "tools/logger-sim/sim_options.h"
#include "tools/logger-sim/sim_output.h"
#include "tools/logger-sim/sim_protocol.h"
#include "tools/logger-sim/sim_week_window.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

// After a port opens, its holder sets up the line before it reads.
const double SETTLE_SECONDS = 0.02;
// How long a hang-up waits for the holder to read the half block first.
const double HANGUP_DRAIN_SECONDS = 2.0;
const double HANGUP_SETTLE_SECONDS = 0.05;
// A line the host sends is a short command; longer input is junk.
const std::size_t MAX_COMMAND_LINE = 1024;
// --garbage without --baud streams at the logger's own line speed.
const double GARBAGE_BYTES_PER_SECOND = 57600.0 / 10.0;
const std::size_t GARBAGE_CHUNK = 64;

int g_stopPipe[2] = { -1, -1 };

void onStopSignal(int)
{
    int saved = errno;
    char byte = 1;
    ssize_t ignored = write(g_stopPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double utcNowSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int readWholeFile(const std::string& path, std::string* content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 1;
    content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return 0;
}

// The non-empty lines of the file, each ended by CR LF, as one cycle.
int loadSentences(const std::string& path, std::string* cycle, std::string* firstTwo)
{
    std::string content;
    if (readWholeFile(path, &content) != 0)
        return 1;
    std::istringstream lines(content);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        *cycle += line + "\r\n";
        if (count++ < 2)
            *firstTwo += line + "\r\n";
    }
    return 0;
}

struct Simulator {
    SimOptions options;
    PtyLink link;
    LogMemory memory;
    ProtocolState protocol;
    OutputQueue output;
    std::FILE* transcript = nullptr;

    std::string fileCycle;     // --sentences: the cycle from the file
    std::string fileFirstTwo;  // and its first two lines
    double startMono = 0.0;
    double startUtc = 0.0;
    double nextCycleAt = 0.0;
    long long cyclesSent = 0;

    std::string inputLine;
    bool inputOverflow = false;

    // --record-on-stdin: the control input, and when its next track starts (UTC).
    int controlFd = -1;
    std::string controlLine;
    long long nextTrackUtc = 0;

    bool hangingUp = false;
    double hangupDeadline = 0.0;
    std::mt19937 random { 201 };
};

bool sendsNmea(const Simulator& sim)
{
    return !sim.options.silent && !sim.options.garbage
        && (sim.options.nmeaCycles < 0 || sim.cyclesSent < sim.options.nmeaCycles);
}

// --silent wins over --garbage: nothing at all.
bool sendsGarbage(const Simulator& sim)
{
    return sim.options.garbage && !sim.options.silent;
}

bool answers(const Simulator& sim)
{
    return !sim.options.silent && !sim.options.garbage;
}

SimFix fixAt(const Simulator& sim, double mono)
{
    double utc = sim.startUtc + (mono - sim.startMono);
    return syntheticFix(utc - static_cast<double>(receiverLagSeconds(sim.options, utc)), mono - sim.startMono);
}

std::string cycleText(const Simulator& sim, double at)
{
    return sim.options.sentencesFile.empty() ? nmeaCycle(fixAt(sim, at)) : sim.fileCycle;
}

std::string faultNmea(const Simulator& sim, double now)
{
    return sim.options.sentencesFile.empty() ? nmeaPair(fixAt(sim, now)) : sim.fileFirstTwo;
}

void recordTranscript(Simulator* sim, const std::string& line)
{
    if (!sim->transcript)
        return;
    std::fputs(line.c_str(), sim->transcript);
    std::fputc('\n', sim->transcript);
    std::fflush(sim->transcript);
}

void handleLine(Simulator* sim, const std::string& line, double now)
{
    recordTranscript(sim, line);
    // A line that is being cut answers nothing more.
    if (!answers(*sim) || sim->hangingUp)
        return;
    bool wasCommandMode = sim->protocol.commandMode;
    CommandAnswer answer = answerCommand(&sim->protocol, line, faultNmea(*sim, now));
    if (wasCommandMode && !sim->protocol.commandMode)
        sim->nextCycleAt = now + 1.0 / sim->options.nmeaRate;
    // Commands still take effect on a closed port; only their answers are lost.
    if (!portIsOpen(sim->link))
        return;
    enqueueOutput(&sim->output, answer.bytes, now);
    if (answer.hangUpAfter) {
        sim->hangingUp = true;
        sim->hangupDeadline = 0.0;
    }
}

// The complete lines received so far.
std::vector<std::string> readInput(Simulator* sim)
{
    std::vector<std::string> lines;
    char buffer[4096];
    for (;;) {
        ssize_t length = read(sim->link.master, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return lines;
        for (ssize_t i = 0; i < length; ++i) {
            char c = buffer[i];
            if (c != '\n') {
                if (sim->inputLine.size() < MAX_COMMAND_LINE)
                    sim->inputLine += c;
                else
                    sim->inputOverflow = true;
                continue;
            }
            std::string line;
            line.swap(sim->inputLine);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!sim->inputOverflow)
                lines.push_back(line);
            sim->inputOverflow = false;
        }
    }
}

void onPortOpened(Simulator* sim, double now)
{
    resetClosedPort(&sim->link);
    clearOutput(&sim->output);
    sim->protocol.commandMode = false;
    sim->nextCycleAt = now + SETTLE_SECONDS;
}

// keepPartialLine: the unfinished line was read after the close came to light, so it is the new holder's.
void onPortClosed(Simulator* sim, bool keepPartialLine)
{
    // A real line loses what nobody reads; the next holder starts afresh.
    clearOutput(&sim->output);
    resetClosedPort(&sim->link);
    sim->protocol.commandMode = false;
    if (!keepPartialLine) {
        sim->inputLine.clear();
        sim->inputOverflow = false;
    }
}

void handleLinkEvents(Simulator* sim, double now, bool afterInput)
{
    int changes = readLinkEvents(&sim->link);
    if (changes & LINK_CLOSED)
        onPortClosed(sim, afterInput);
    if ((changes & LINK_OPENED) && portIsOpen(sim->link))
        onPortOpened(sim, now);
}

void produceNmea(Simulator* sim, double now)
{
    if (!portIsOpen(sim->link) || sim->protocol.commandMode || !sendsNmea(*sim) || now < sim->nextCycleAt)
        return;
    double period = 1.0 / sim->options.nmeaRate;
    // A cycle the line has no room for is lost, as on a real line, rather than queued up.
    if (pendingBytes(sim->output) == 0) {
        // A holder that stopped reading finds the latest cycle, not an old one, when it
        // reads again or when it closes and reopens faster than we can drop what it left.
        if (now - sim->output.lastWrite >= std::min(period / 2.0, 0.5) && unreadBytes(sim->link) > 0)
            dropUnread(&sim->link);
        enqueueOutput(&sim->output, cycleText(*sim, sim->nextCycleAt), now);
        ++sim->cyclesSent;
    }
    sim->nextCycleAt += period;
    if (sim->nextCycleAt <= now)
        sim->nextCycleAt += std::ceil((now - sim->nextCycleAt) / period) * period;
    if (sim->nextCycleAt <= now)
        sim->nextCycleAt = now + period;
}

void produceGarbage(Simulator* sim, double now)
{
    if (!sendsGarbage(*sim) || !portIsOpen(sim->link) || pendingBytes(sim->output) >= GARBAGE_CHUNK)
        return;
    std::string bytes(GARBAGE_CHUNK, '\0');
    std::uniform_int_distribution<int> byte(0, 254);
    for (char& c : bytes) {
        int value = byte(sim->random);
        // Every value but '$': shift the ones from '$' on up by one.
        c = static_cast<char>(value >= '$' ? value + 1 : value);
    }
    enqueueOutput(&sim->output, bytes, now);
}

// The next moment at which something is due; a negative value means none.
double nextDeadline(const Simulator& sim, double now)
{
    double deadline = -1.0;
    auto consider = [&deadline](double at) {
        if (deadline < 0.0 || at < deadline)
            deadline = at;
    };
    if (portIsOpen(sim.link)) {
        if (pendingBytes(sim.output) > 0)
            consider(nextWriteTime(sim.output, now));
        if (!sim.protocol.commandMode && sendsNmea(sim))
            consider(sim.nextCycleAt);
        if (sendsGarbage(sim) && pendingBytes(sim.output) < GARBAGE_CHUNK)
            consider(now);
    }
    if (sim.hangingUp)
        consider(now + 0.01);
    return deadline;
}

// True once the hang-up fault has finished: the half block is out and read, or waited for long enough.
bool hangupDone(Simulator* sim, double now)
{
    if (!sim->hangingUp)
        return false;
    if (portIsOpen(sim->link) && pendingBytes(sim->output) > 0)
        return false;
    if (sim->hangupDeadline == 0.0)
        sim->hangupDeadline = now + HANGUP_DRAIN_SECONDS;
    // Written bytes reach the terminal's input a moment later, so "nothing unread" only counts after a while.
    bool settled = now - sim->output.lastWrite >= HANGUP_SETTLE_SECONDS;
    return !portIsOpen(sim->link) || (settled && unreadBytes(sim->link) == 0) || now >= sim->hangupDeadline;
}

// One control line: "record N" logs a new track of N points.
void handleControl(Simulator* sim, const std::string& line)
{
    long long points = 0;
    char rest = 0;
    if (std::sscanf(line.c_str(), "record %lld %c", &points, &rest) != 1 || points < 1 || points > 1000000) {
        std::printf("error: unknown control line (want \"record N\", N from 1 to 1000000): %s\n", line.c_str());
        std::fflush(stdout);
        return;
    }
    SimOptions track = sim->options;
    track.tracks = 1;
    track.pointsPerTrack = static_cast<int>(points);
    track.logStartUtc = sim->nextTrackUtc;
    std::vector<std::uint8_t> data;
    std::string error;
    if (syntheticLog(track, &data, &error) != 0 || appendLogRecords(&sim->memory, data, &error) != 0) {
        std::printf("error: %s\n", error.c_str());
        std::fflush(stdout);
        return;
    }
    sim->nextTrackUtc += 3600 * ((points + 3599) / 3600);
    std::printf("recorded %lld\n", points);
    std::fflush(stdout);
}

// Reads what the control input holds; at its end it is no longer watched.
void readControl(Simulator* sim)
{
    char buffer[256];
    ssize_t got = read(sim->controlFd, buffer, sizeof buffer);
    if (got <= 0) {
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            sim->controlFd = -1;
        return;
    }
    for (ssize_t i = 0; i < got; ++i) {
        if (buffer[i] != '\n') {
            if (sim->controlLine.size() < MAX_COMMAND_LINE)
                sim->controlLine += buffer[i];
            continue;
        }
        std::string line;
        line.swap(sim->controlLine);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            handleControl(sim, line);
    }
}

int run(Simulator* sim)
{
    for (;;) {
        double now = monotonicSeconds();
        double deadline = nextDeadline(*sim, now);
        // Nanoseconds, not poll's milliseconds: pieces a millisecond apart must not slip by one.
        struct timespec timeout;
        double wait = std::max(0.0, deadline - now);
        timeout.tv_sec = static_cast<time_t>(wait);
        timeout.tv_nsec = static_cast<long>((wait - static_cast<double>(timeout.tv_sec)) * 1e9);
        bool wantWrite = portIsOpen(sim->link) && writableBytes(sim->output, now) > 0;

        struct pollfd fds[4] = {
            { g_stopPipe[0], POLLIN, 0 },
            { sim->link.events, POLLIN, 0 },
            { sim->link.master, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0 },
            { sim->controlFd, POLLIN, 0 },  // a negative descriptor is not watched
        };
        if (ppoll(fds, 4, deadline < 0.0 ? nullptr : &timeout, nullptr) < 0 && errno != EINTR) {
            std::perror("logger-sim: poll");
            return 1;
        }
        now = monotonicSeconds();
        if (fds[0].revents & POLLIN)
            return 0;
        if (fds[3].revents & (POLLIN | POLLHUP | POLLERR))
            readControl(sim);

        // Opens and closes first: data written for a port that has since closed must not reach the next holder.
        handleLinkEvents(sim, now, false);
        std::vector<std::string> lines = readInput(sim);
        // A holder opens before it writes, so once its bytes are in, so is its open:
        // a command is never taken for one sent to a closed port.
        if (!lines.empty() || !sim->inputLine.empty())
            handleLinkEvents(sim, now, true);
        for (const std::string& line : lines)
            handleLine(sim, line, now);
        produceNmea(sim, now);
        produceGarbage(sim, now);
        if (portIsOpen(sim->link) && flushOutput(&sim->output, sim->link.master, now) < 0) {
            std::perror("logger-sim: write");
            return 1;
        }
        if (hangupDone(sim, now))
            return 0;
    }
}

int writeDump(const std::string& path, const LogMemory& memory)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 1;
    std::vector<std::uint8_t> bytes = loggedBytes(memory);
    size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    return (std::fclose(file) != 0 || written != bytes.size()) ? 1 : 0;
}

int prepareLog(Simulator* sim, std::string* error)
{
    std::vector<std::uint8_t> data;
    if (!sim->options.logFile.empty()) {
        std::string content;
        if (readWholeFile(sim->options.logFile, &content) != 0) {
            *error = "cannot read --log-file " + sim->options.logFile;
            return 1;
        }
        data.assign(content.begin(), content.end());
    } else {
        long long bytes = static_cast<long long>(sim->options.tracks) * sim->options.pointsPerTrack * SIM_RECORD_SIZE;
        long long ring = sim->options.memEnd - sim->options.memStart;
        if (bytes > std::max(ring, 0LL)) {
            *error = "the synthetic log does not fit into the ring";
            return 1;
        }
        if (syntheticLog(sim->options, &data, error) != 0)
            return 1;
    }
    if (initLogMemory(&sim->memory, sim->options, data, error) != 0)
        return 1;
    sim->nextTrackUtc = sim->options.logStartUtc + 3600LL * std::max(sim->options.tracks, 0)
        + 3600LL * ((std::max(sim->options.pointsPerTrack, 0) - 1) / 3600);
    if (!sim->options.dumpLog.empty() && writeDump(sim->options.dumpLog, sim->memory) != 0) {
        *error = "cannot write --dump-log " + sim->options.dumpLog;
        return 1;
    }
    return 0;
}

int prepare(Simulator* sim, std::string* error)
{
    if (!sim->options.sentencesFile.empty()
        && loadSentences(sim->options.sentencesFile, &sim->fileCycle, &sim->fileFirstTwo) != 0) {
        *error = "cannot read --sentences " + sim->options.sentencesFile;
        return 1;
    }
    if (prepareLog(sim, error) != 0)
        return 1;
    if (!sim->options.transcript.empty()) {
        sim->transcript = std::fopen(sim->options.transcript.c_str(), "a");
        if (!sim->transcript) {
            *error = "cannot open --transcript " + sim->options.transcript;
            return 1;
        }
    }
    if (sim->options.baud > 0)
        sim->output.bytesPerSecond = static_cast<double>(sim->options.baud) / 10.0;
    else if (sim->options.garbage)
        sim->output.bytesPerSecond = GARBAGE_BYTES_PER_SECOND;
    sim->output.pieceSeconds = sim->options.pieceMs / 1000.0;
    sim->protocol.options = &sim->options;
    sim->protocol.memory = &sim->memory;
    if (sim->options.recordOnStdin) {
        sim->controlFd = STDIN_FILENO;
        fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    }
    return 0;
}

int installSignals()
{
    if (pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) < 0)
        return 1;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGTERM, &action, nullptr) < 0 || sigaction(SIGINT, &action, nullptr) < 0)
        return 1;
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    static Simulator sim;
    std::string error;
    if (!parseSimOptions(argc, argv, &sim.options, &error)) {
        std::fprintf(stderr, "logger-sim: %s\n(see logger-sim --help)\n", error.c_str());
        return 2;
    }
    if (sim.options.help) {
        std::fputs(simUsageText(), stdout);
        return 0;
    }
    if (prepare(&sim, &error) != 0) {
        std::fprintf(stderr, "logger-sim: %s\n", error.c_str());
        return 2;
    }
    if (installSignals() != 0) {
        std::perror("logger-sim: signals");
        return 1;
    }
    if (openPtyLink(&sim.link, sim.options.portDir, sim.options.com, &error) != 0) {
        std::fprintf(stderr, "logger-sim: %s\n", error.c_str());
        closePtyLink(&sim.link);
        return 1;
    }
    sim.startMono = monotonicSeconds();
    sim.startUtc = utcNowSeconds();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    int result = run(&sim);
    closePtyLink(&sim.link);
    if (sim.transcript)
        std::fclose(sim.transcript);
    return result;
}
