// The owner's cycle, lap after lap, end to end: the real hovi binary against
// a logger-sim that records new tracks while it runs (--record-on-stdin), for
// both ways an erase leaves the pointers, through the command line and
// through hovi sync: record, download, erase, record more, download only the
// new points, nothing new, the ring wraps, export.

#include "tests/cli/command_run.h"
#include "tests/cli/download_report.h"
#include "tests/cli/folder_checks.h"
#include "tests/support/private_notifications.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// A ring of four blocks (1024 records): a few laps fill it. Two tracks of 100
// points to begin with, at the device's line speed so that the download
// times mean something.
const std::vector<std::string> LOGGER = { "--tracks", "2", "--points-per-track", "100", "--mem-end", "16384",
    "--baud", "57600", "--nmea-rate", "10", "--record-on-stdin" };

struct EraseModel {
    const char* name;
    std::vector<std::string> options;
};

const EraseModel MODELS[] = {
    { "erase to memEnd and memStart", {} },
    { "erase to equal pointers", { "--erase-to-equal" } },
};

// The <time> of every track point in the GPX files of folder, each as often as it stands there.
std::multiset<std::string> pointTimes(const std::string& folder)
{
    std::multiset<std::string> times;
    for (const std::string& name : listDir(folder)) {
        std::string text = readFile(folder + "/" + name);
        for (std::size_t at = text.find("<trkpt"); at != std::string::npos; at = text.find("<trkpt", at + 1)) {
            std::size_t from = text.find("<time>", at);
            std::size_t to = text.find("</time>", from);
            if (from == std::string::npos || to == std::string::npos)
                break;
            times.insert(text.substr(from + 6, to - from - 6));
        }
    }
    return times;
}

std::map<std::string, FileStamp> stampsOf(const std::string& folder)
{
    std::map<std::string, FileStamp> stamps;
    for (const std::string& name : listDir(folder))
        stamps.emplace(name, stampOf(folder + "/" + name));
    return stamps;
}

// The files of folder that are not among before.
std::vector<std::string> newFiles(const std::string& folder, const std::map<std::string, FileStamp>& before)
{
    std::vector<std::string> added;
    for (const std::string& name : listDir(folder))
        if (!before.count(name))
            added.push_back(name);
    return added;
}

void expectAllUntouched(const std::string& folder, const std::map<std::string, FileStamp>& before)
{
    for (const auto& [name, stamp] : before)
        expectUntouched(stamp, folder + "/" + name);
}

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class LapE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(dev.file("serial").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dev.file("serial/by-id").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(config.file("hovi").c_str(), 0700), 0);
    }

    void settings(const std::string& more) { writeFile(config.file("hovi/hovi.conf"), "folder=" + folder + "\n" + more); }

    // A fresh logger of the model, with a files folder and a log archive of its own.
    void startLap(const EraseModel& model)
    {
        if (!pty.empty())
            unplug();
        ++lap;
        folder = out.file("lap" + std::to_string(lap));
        dataHome = data.file("lap" + std::to_string(lap));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dataHome.c_str(), 0700), 0);
        settings("");
        plugIn(model.options);
    }

    void plugIn(const std::vector<std::string>& model)
    {
        std::vector<std::string> options = LOGGER;
        options.insert(options.end(), model.begin(), model.end());
        options.insert(options.end(), { "--transcript", transcript() });
        ASSERT_TRUE(sim.start(simPorts.path(), 1, options));
        char target[PATH_MAX] = {};
        ASSERT_GT(readlink(simPorts.file("COM1").c_str(), target, sizeof target - 1), 0);
        pty = target;
        ASSERT_EQ(symlink(pty.c_str(), dev.file("serial/by-id/usb-Lap_Logger-if00").c_str()), 0);
    }

    void unplug()
    {
        unlink(dev.file("serial/by-id/usb-Lap_Logger-if00").c_str());
        sim.stop();
        pty.clear();
    }

    std::string transcript() const { return scratch.file("transcript.txt"); }

    // The logger records a new track of points; back once it is in its memory.
    void record(int points)
    {
        ASSERT_TRUE(sim.process().writeText("record " + std::to_string(points) + "\n"));
        std::string line;
        ASSERT_TRUE(sim.process().readLine(&line, 10000));
        ASSERT_EQ(line, "recorded " + std::to_string(points));
    }

    std::vector<std::string> env() const
    {
        return { "HOVI_DEV_ROOT=" + dev.path(), "HOVI_PORT_DIR=" + ports.path(), "HOVI_PORT=",
            "XDG_CONFIG_HOME=" + config.path(), "XDG_DATA_HOME=" + dataHome, "HOME=" + work.path(), sessionBus };
    }

    CommandRun hovi(std::vector<std::string> args)
    {
        args.insert(args.begin(), binPath("hovi"));
        return runCommand(args, env(), work.path());
    }

    // The logger's point count as hovi status --json gives it.
    int loggerPoints()
    {
        CommandRun status = hovi({ "status", "-p", pty, "--json" });
        EXPECT_EQ(status.exitCode, 0) << status.err;
        return json::parse(status.out, nullptr, false).value("points", -1);
    }

    // The points of the newest archived log, as hovi logs counts them.
    int newestLogPoints()
    {
        CommandRun logs = hovi({ "logs", "--json" });
        json list = json::parse(logs.out, nullptr, false);
        return list.is_array() && !list.empty() ? list[0].value("points", -1) : -1;
    }

    int archivedLogs()
    {
        json list = json::parse(hovi({ "logs", "--json" }).out, nullptr, false);
        return list.is_array() ? static_cast<int>(list.size()) : -1;
    }

    // The newest log exported into a fresh folder: every point it holds, once.
    void expectExportHoldsEveryPointOnce(const std::multiset<std::string>& downloaded)
    {
        TempDir exported;
        CommandRun run = hovi({ "export", "-d", exported.path(), "--per-track" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::multiset<std::string> times = pointTimes(exported.path());
        EXPECT_EQ(std::set<std::string>(times.begin(), times.end()).size(), times.size()) << "a point exported twice";
        EXPECT_EQ(times, downloaded) << "the export differs from what the downloads of the log brought";
        EXPECT_EQ(newestLogPoints(), static_cast<int>(downloaded.size()));
        for (const std::string& name : listDir(exported.path()))
            expectValidGpx(exported.file(name), name);
    }

    TempDir dev, ports, out, config, data, work, scratch, simPorts;
    std::string sessionBus = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + scratch.file("no-bus");
    LoggerSim sim;
    std::string pty;
    int lap = 0;
    std::string folder;    // where this lap's files go
    std::string dataHome;  // this lap's XDG_DATA_HOME, with its log archive
};

// The points of folder's files that no file of before held.
std::multiset<std::string> addedTimes(const std::multiset<std::string>& now, const std::multiset<std::string>& before)
{
    std::multiset<std::string> added = now;
    for (const std::string& time : before)
        if (auto found = added.find(time); found != added.end())
            added.erase(found);
    return added;
}

TEST_F(LapE2e, TheCommandLineCycleHoldsForBothEraseModels)
{
    for (const EraseModel& model : MODELS) {
        SCOPED_TRACE(model.name);
        startLap(model);
        auto download = [&](std::vector<std::string> more = {}) {
            std::vector<std::string> args { "download", "-p", pty, "-d", folder, "--per-track", "--json" };
            args.insert(args.end(), more.begin(), more.end());
            return hovi(args);
        };

        // Lap one: the two tracks it holds.
        CommandRun first = download();
        ASSERT_EQ(first.exitCode, 0) << first.err;
        EXPECT_EQ(reportOf(first).value("points", -1), 200);
        EXPECT_EQ(fileStates(reportOf(first)), (std::vector<std::string> { "new", "new" }));
        CommandRun erased = hovi({ "erase", "-p", pty, "--yes" });
        ASSERT_EQ(erased.exitCode, 0) << erased.err;
        EXPECT_NE(erased.out.find("erased"), std::string::npos) << erased.out;
        EXPECT_EQ(loggerPoints(), 0);

        // Lap two: recorded after the erase, only the new points, into a file of their own.
        record(300);
        EXPECT_EQ(loggerPoints(), 300);
        std::map<std::string, FileStamp> before = stampsOf(folder);
        std::multiset<std::string> timesBefore = pointTimes(folder);
        const Clock::time_point started = Clock::now();
        CommandRun second = download();
        const long long tookMs = msSince(started);
        ASSERT_EQ(second.exitCode, 0) << second.err;
        EXPECT_EQ(reportOf(second).value("result", ""), "ok");
        EXPECT_EQ(reportOf(second).value("points", -1), 300);
        std::vector<std::string> added = newFiles(folder, before);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0].substr(0, 13), "20090830_0900");
        EXPECT_EQ(addedTimes(pointTimes(folder), timesBefore).size(), 300u);
        expectAllUntouched(folder, before);
        expectValidGpx(folder + "/" + added[0], added[0]);
        // 300 records, 4800 bytes, ten bits a byte at 57600 baud.
        std::printf("[ figure ] %s: lap download of 300 new points: %lld ms; their bytes on the line: %.0f ms\n",
            model.name, tookMs, 4800 * 10 * 1000.0 / 57600);

        // Nothing new: the same files, untouched; after an erase no points, no file, no archive entry.
        before = stampsOf(folder);
        CommandRun again = download();
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(fileStates(reportOf(again)), (std::vector<std::string> { "unchanged" }));
        expectAllUntouched(folder, before);
        ASSERT_EQ(hovi({ "erase", "-p", pty, "--yes" }).exitCode, 0);
        const int logs = archivedLogs();
        const std::size_t requestsBefore = transcriptBlockRequests(transcript()).size();
        const Clock::time_point emptyStarted = Clock::now();
        CommandRun empty = hovi({ "download", "-p", pty, "-d", folder, "--per-track" });
        const long long emptyMs = msSince(emptyStarted);
        EXPECT_EQ(empty.exitCode, 0) << empty.err;
        EXPECT_NE(empty.out.find("The logger holds no points"), std::string::npos) << empty.out;
        EXPECT_EQ(empty.err, "");
        EXPECT_EQ(listDir(folder).size(), before.size());
        EXPECT_EQ(archivedLogs(), logs);
        const std::size_t requests = transcriptBlockRequests(transcript()).size() - requestsBefore;
        // Equal pointers take one block to tell erased flash from a full ring; the ring's ends none.
        EXPECT_EQ(requests, model.options.empty() ? 0u : 1u) << "an erased logger is known from one block at most";
        std::printf("[ figure ] %s: download of the erased logger: %zu block request(s), %lld ms\n", model.name,
            requests, emptyMs);
        CommandRun emptyJson = download();
        EXPECT_EQ(emptyJson.exitCode, 0);
        EXPECT_EQ(reportOf(emptyJson).value("result", ""), "no points");

        // Laps without an erase until the ring wraps: every point once in the export.
        std::multiset<std::string> logTimes;
        before = stampsOf(folder);
        timesBefore = pointTimes(folder);
        record(700);
        ASSERT_EQ(download().exitCode, 0);
        record(400);  // 1100 records in a ring of 1024: the oldest sector goes
        EXPECT_LT(loggerPoints(), 1100);
        CommandRun wrapped = download();
        EXPECT_EQ(wrapped.exitCode, 0) << wrapped.err;
        logTimes = addedTimes(pointTimes(folder), timesBefore);
        EXPECT_EQ(logTimes.size(), 1100u) << "every point recorded since the erase, once";
        expectExportHoldsEveryPointOnce(logTimes);
    }
}

// hovi sync --once with sync-erase=after: what it does on each plug-in.
class LapSync : public LapE2e {
protected:
    void SetUp() override
    {
        LapE2e::SetUp();
        startNotifications(&notifications);
        sessionBus = notifications.addressEntry();
    }

    // The download event of a sync --once, and that it ended with exit 0.
    json syncOnce()
    {
        CommandRun run = hovi({ "sync", "--once", "--json" });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        json download;
        std::size_t from = 0;
        for (std::size_t end = run.out.find('\n'); end != std::string::npos; end = run.out.find('\n', from)) {
            json event = json::parse(run.out.substr(from, end - from), nullptr, false);
            from = end + 1;
            EXPECT_NE(event.value("event", ""), "failure") << run.out;
            if (event.value("event", "") == "download")
                download = event;
        }
        return download;
    }

    PrivateNotifications notifications;
};

TEST_F(LapSync, TheCycleUnderSyncHoldsForBothEraseModels)
{
    for (const EraseModel& model : MODELS) {
        SCOPED_TRACE(model.name);
        startLap(model);
        settings("sync-erase=after\n");
        const std::size_t toldBefore = notifications.notices().size();

        json first = syncOnce();
        EXPECT_EQ(first.value("result", ""), "ok");
        EXPECT_EQ(first.value("points", -1), 200);
        EXPECT_EQ(first.value("erased", false), true);
        EXPECT_TRUE(waitUntil([&] { return notifications.notices().size() == toldBefore + 1; }, 10000));

        record(300);
        std::map<std::string, FileStamp> before = stampsOf(folder);
        std::multiset<std::string> timesBefore = pointTimes(folder);
        json second = syncOnce();
        EXPECT_EQ(second.value("result", ""), "ok");
        EXPECT_EQ(second.value("points", -1), 300);
        EXPECT_EQ(second.value("erased", false), true);
        EXPECT_EQ(newFiles(folder, before).size(), 1u);
        EXPECT_EQ(addedTimes(pointTimes(folder), timesBefore).size(), 300u);
        expectAllUntouched(folder, before);
        EXPECT_TRUE(waitUntil([&] { return notifications.notices().size() == toldBefore + 2; }, 10000));

        // Plugged in again with nothing recorded: no file, exit 0, nothing told.
        before = stampsOf(folder);
        const int logs = archivedLogs();
        json nothing = syncOnce();
        EXPECT_EQ(nothing.value("result", ""), "no points");
        EXPECT_EQ(listDir(folder).size(), before.size());
        expectAllUntouched(folder, before);
        EXPECT_EQ(archivedLogs(), logs);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(notifications.notices().size(), toldBefore + 2) << "nothing new, nothing told";

        // Without the erase, until the ring wraps; then the export.
        settings("sync-erase=never\n");
        timesBefore = pointTimes(folder);
        record(700);
        EXPECT_EQ(syncOnce().value("result", ""), "ok");
        record(400);
        EXPECT_EQ(syncOnce().value("result", ""), "ok");
        std::multiset<std::string> logTimes = addedTimes(pointTimes(folder), timesBefore);
        EXPECT_EQ(logTimes.size(), 1100u);
        expectExportHoldsEveryPointOnce(logTimes);

        // No logger: one line says so.
        unplug();
        CommandRun none = hovi({ "sync", "--once", "--json" });
        EXPECT_EQ(none.exitCode, 0) << none.err;
        json event = json::parse(none.out, nullptr, false);
        EXPECT_EQ(event.value("event", ""), "no logger") << none.out;
        CommandRun noneText = hovi({ "sync", "--once" });
        EXPECT_EQ(std::count(noneText.out.begin(), noneText.out.end(), '\n'), 1) << noneText.out;
        EXPECT_NE(noneText.out.find("No logger found"), std::string::npos) << noneText.out;
    }
}

} // namespace
