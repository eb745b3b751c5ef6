// The command line's first contact: no -p, no $HOVI_PORT and no COM6 link,
// with a /dev of the test's own (HOVI_DEV_ROOT) whose serial/by-id links lead
// to logger-sim's pseudo-terminals.

#include "tests/cli/command_run.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs `hovi status` as a child process against a device tree and a port folder made for each
// test, and judges it by exit code, stdout and stderr. plugIn() starts a simulator and puts its
// pseudo-terminal behind a by-id symlink. status() then points the binary at the same folders
// through its environment, so a test plugs in first and asks afterwards. The fixture keeps the
// simulators until the test ends, so the links stay backed by them while the command runs.
class FirstContact : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(dev.file("serial").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dev.file("serial/by-id").c_str(), 0755), 0);
    }

    std::string plugIn(const std::string& name)
    {
        sims.push_back(std::make_unique<LoggerSim>());
        simPorts.push_back(std::make_unique<TempDir>());
        EXPECT_TRUE(sims.back()->start(simPorts.back()->path(), 1, { "--nmea-rate", "10" }));
        // readlink() writes no terminator: the zeroed buffer, with one byte held back from the
        // size, keeps the string ended.
        char pty[PATH_MAX] = {};
        EXPECT_GT(readlink(simPorts.back()->file("COM1").c_str(), pty, sizeof pty - 1), 0);
        const std::string path = dev.file("serial/by-id/" + name);
        EXPECT_EQ(symlink(pty, path.c_str()), 0);
        return path;
    }

    CommandRun status(const std::vector<std::string>& args = {}, const std::string& hoviPort = "")
    {
        std::vector<std::string> argv { binPath("hovi"), "status" };
        argv.insert(argv.end(), args.begin(), args.end());
        // HOVI_PORT is passed even when empty, so that a port set in the tester's own shell does
        // not decide the outcome.
        return runCommand(argv,
            { "HOVI_PORT_DIR=" + ports.path(), "HOVI_PORT=" + hoviPort, "HOVI_DEV_ROOT=" + dev.path() });
    }

    TempDir dev;
    TempDir ports;
    std::vector<std::unique_ptr<TempDir>> simPorts;
    // Declared last and so destroyed first, before the folders the simulators were started in.
    std::vector<std::unique_ptr<LoggerSim>> sims;
};

TEST_F(FirstContact, TheOneLoggerPresentServesThisRunWithoutALink)
{
    const std::string logger = plugIn("usb-Logger_A-if00");
    CommandRun run = status();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("points:"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "hovi: COM6 has no link; using " + logger + ", the one logger found (`hovi link 6 " + logger
            + "` keeps it)\n");
    EXPECT_TRUE(listDir(ports.path()).empty()) << "the command line writes no link";
}

TEST_F(FirstContact, SeveralLoggersGiveTheMessageOfAMissingLink)
{
    plugIn("usb-Logger_A-if00");
    plugIn("usb-Logger_B-if00");
    CommandRun run = status();
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err.find("using"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("hovi: cannot open " + ports.file("COM6") + ": There is no COM6 in "), std::string::npos)
        << run.err;
    EXPECT_TRUE(listDir(ports.path()).empty());
}

// A port the user named is used as named, even with one logger present.
TEST_F(FirstContact, APortGivenIsNeverReplaced)
{
    // With no port named, this one logger would be used and the exit code would be 0, so the 3
    // expected below shows that the named port was kept.
    plugIn("usb-Logger_A-if00");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string hoviPort;
    } cases[] = {
        { "-p 6", { "-p", "6" }, "" },
        { "-p 7", { "-p", "7" }, "" },
        { "HOVI_PORT=6", {}, "6" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandRun run = status(c.args, c.hoviPort);
        EXPECT_EQ(run.exitCode, 3) << run.err;
        EXPECT_EQ(run.err.find("using"), std::string::npos) << run.err;
    }
}

} // namespace
