// Probing a device: logger-sim on a pseudo-terminal answers NMEA, silence,
// noise, a held port and a port the user may not open.
#include "discovery/port_probe.h"
#include "serial/port_open.h"
#include "serial/serial_port.h"
#include "tests/nmea/nmea_samples.h"
#include "tests/support/test_support.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Short enough to keep the tests quick, long enough for the simulator's first cycle.
constexpr int LISTEN_MS = 1500;

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

class PortProbeEndToEnd : public ::testing::Test {
protected:
    void startSim(const std::vector<std::string>& options)
    {
        ASSERT_TRUE(sim_.start(ports_.path(), 6, options));
    }
    std::string com() const { return ports_.file("COM6"); }
    // The pseudo-terminal behind COM6.
    std::string device() const
    {
        char real[PATH_MAX];
        return realpath(com().c_str(), real) ? real : "";
    }
    void TearDown() override { sim_.stop(); }

    TempDir ports_;
    TempDir files_;
    LoggerSim sim_;
};

} // namespace

TEST_F(PortProbeEndToEnd, FindsTheLoggersNmea)
{
    startSim({});
    EXPECT_EQ(probePort(com(), LISTEN_MS), (PortProbe { PROBE_NMEA, 0 }));
    // The probe let go of the port: the next one opens it again.
    EXPECT_EQ(probePort(com(), LISTEN_MS).state, PROBE_NMEA);
}

TEST_F(PortProbeEndToEnd, SilentLoggerIsSilent)
{
    startSim({ "--silent" });
    EXPECT_EQ(probePort(com(), 300), (PortProbe { PROBE_SILENT, 0 }));
}

TEST_F(PortProbeEndToEnd, SentencesWithBadChecksumsAreNotNmea)
{
    std::string bad = SAMPLE_RMC;
    bad[bad.size() - 1] = bad.back() == '0' ? '1' : '0';
    writeFile(files_.file("bad.txt"), bad + "\n" + std::string(SAMPLE_GGA).substr(0, 20) + "\n");
    startSim({ "--sentences", files_.file("bad.txt"), "--nmea-rate", "10" });
    EXPECT_EQ(probePort(com(), LISTEN_MS).state, PROBE_NO_NMEA);
}

TEST_F(PortProbeEndToEnd, EndlessNoiseEndsAtTheListeningTime)
{
    startSim({ "--garbage" });
    long long start = nowMs();
    EXPECT_EQ(probePort(com(), 500).state, PROBE_NO_NMEA);
    // Generous: only a probe that reads on past its time fails this.
    EXPECT_LT(nowMs() - start, 500 + 2000);
}

TEST_F(PortProbeEndToEnd, HeldPortIsBusy)
{
    startSim({});
    SerialPort held = openPortAtPath(device(), 57600, 100);
    ASSERT_TRUE(held.isOpen()) << strerror(errno);
    EXPECT_EQ(probePort(com(), LISTEN_MS), (PortProbe { PROBE_BUSY, EBUSY }));
    closePort(held);
    EXPECT_EQ(probePort(com(), LISTEN_MS).state, PROBE_NMEA);
}

TEST_F(PortProbeEndToEnd, PortTheUserMayNotOpenIsNoAccess)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to probe as the unprivileged user nobody";
    struct passwd* nobody = getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody on this system";
    startSim({});
    const std::string path = device();
    ASSERT_FALSE(path.empty());
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes: the probe's state, or 100 when the child could not drop root.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0 || getuid() == 0)
            _exit(100);
        PortProbe probe = probePort(path, 300);
        _exit(probe.error == EACCES ? static_cast<int>(probe.state) : 101);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100)
        GTEST_SKIP() << "could not become the user nobody";
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(PROBE_NO_ACCESS));
}

TEST(PortProbe, OpenFailuresHaveTheirStates)
{
    TempDir dir;
    ASSERT_EQ(symlink("/nonexistent/ttyUSB0", dir.file("COM6").c_str()), 0);
    EXPECT_EQ(probePort(dir.file("COM5"), 100), (PortProbe { PROBE_NOT_FOUND, ENOENT }));
    EXPECT_EQ(probePort(dir.file("COM6"), 100), (PortProbe { PROBE_NOT_FOUND, ENOENT }));
    EXPECT_EQ(probePort("/dev/null", 100), (PortProbe { PROBE_FAILED, ENOTTY }));
}
