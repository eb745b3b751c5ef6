// The GPS week correction end to end: the real hovi binary (command line and
// dialog-driver) against logger-sim playing a receiver past the end of its
// week window.

#include "platform/utc_calendar.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// Downloads a track from a simulated receiver whose week number has rolled over, and checks that
// the dates written are the real ones, or the early ones when correction is off. The reference is
// either the same track from an unrolled simulator, compared byte for byte, or the host's clock
// for live data. The fixture runs one simulator at a time on one port, so a test starts the kind
// it needs just before the runs that use it. Command line and dialog are both covered, and they
// differ in what they do without a setting.
constexpr int COM = 6;
constexpr int RUN_TIMEOUT_MS = 60000;
// The simulator's track as its rolled receiver logs it (an hour a track, the
// third after the rollover) and as an unrolled one logs the same track.
const std::vector<std::string> TRACK { "--tracks", "3", "--points-per-track", "50" };
const std::vector<std::string> ROLLED { "--rolled" };
// With an hour per track, the tracks start at 22:30, 23:30 and 00:30 the next day, which gives the
// three names below.
const std::vector<std::string> UNROLLED { "--log-start", "2026-06-20T22:30:00" };
// The files of that track with the real dates.
const std::vector<std::string> REAL_TRACK_FILES { "20260620_223000T.gpx", "20260620_233000T.gpx",
    "20260621_003000T.gpx" };

struct HoviRun {
    // Stays -1 when the program could not be started, so such a run never passes for a success.
    int exitCode = -1;
    std::vector<std::string> lines;  // standard output
};

// "yyyy-mm-dd" of seconds since 1970.
std::string isoDate(std::int64_t seconds)
{
    UtcDateTime t = utcDateTimeOf(seconds);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(t.year), t.month, t.day);
    return text;
}

// "ddmmyy", as an RMC carries a date.
std::string rmcDate(std::int64_t seconds)
{
    UtcDateTime t = utcDateTimeOf(seconds);
    char text[16];
    // Only the last two digits of the year are sent: 21 June 2026 becomes "210626".
    std::snprintf(text, sizeof text, "%02d%02d%02d", t.day, t.month, static_cast<int>(t.year % 100));
    return text;
}

// The GPS week number has ten bits and repeats after 1024 weeks, which is 7168 days or 619,315,200
// seconds.
constexpr std::int64_t WINDOW_SECONDS = 1024LL * 7 * 86400;

class WeekFixE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No settings file of the machine's user may reach the runs.
        setenv("XDG_CONFIG_HOME", noConfig_.path().c_str(), 1);
    }
    void TearDown() override
    {
        stopSim();
        unsetenv("XDG_CONFIG_HOME");
    }

    bool startSim(const std::vector<std::string>& options)
    {
        // The old simulator has to go first, as the new one uses the same port folder and COM
        // number.
        stopSim();
        sim_ = std::make_unique<LoggerSim>();
        std::vector<std::string> all { "--nmea-rate", "10" };
        all.insert(all.end(), TRACK.begin(), TRACK.end());
        all.insert(all.end(), options.begin(), options.end());
        return sim_->start(ports_.path(), COM, all);
    }
    void stopSim()
    {
        // There may be no simulator: startSim calls this before the first one exists, and the
        // usage error test never starts one.
        if (sim_)
            sim_->stop();
        sim_.reset();
    }

    // hovi with args and "-p 6", in cwd; files it writes limited to fileSizeLimit bytes (0: none).
    HoviRun hovi(std::vector<std::string> args, const std::string& cwd, long long fileSizeLimit = 0)
    {
        HoviRun run;
        ChildProcess child;
        // Set before the start, so that the limit is in place when the child begins to write.
        child.limitFileSize(fileSizeLimit);
        // The program goes to the front and the port to the end, so { "download" } runs as "hovi
        // download -p 6".
        args.insert(args.begin(), binPath("hovi"));
        args.insert(args.end(), { "-p", std::to_string(COM) });
        if (!child.start(args, { "HOVI_PORT_DIR=" + ports_.path() }, cwd)) {
            ADD_FAILURE() << "hovi did not start";
            return run;
        }
        child.closeInput();
        // Output is read to its end before waiting for the exit; a child blocked on a full pipe
        // would never finish.
        for (std::string line; child.readLine(&line, RUN_TIMEOUT_MS);)
            run.lines.push_back(line);
        run.exitCode = child.wait(RUN_TIMEOUT_MS);
        return run;
    }

    // The one JSON object a download printed.
    static nlohmann::json downloadJson(const HoviRun& run)
    {
        // A stray extra line on standard output counts as a failure too, because a caller of
        // --json expects nothing but the object.
        if (run.lines.size() != 1) {
            ADD_FAILURE() << "expected one line of JSON, got " << run.lines.size();
            return nlohmann::json::object();
        }
        // Exceptions are switched off, so malformed text gives a discarded value here instead of a
        // parse exception.
        return nlohmann::json::parse(run.lines[0], nullptr, false);
    }

    // Passes only if both folders have the same names and each file the same bytes. A failed
    // assertion leaves just this helper; the calling test goes on.
    static void expectSameFiles(const std::string& folder, const std::string& reference)
    {
        std::vector<std::string> names = listDir(reference);
        // Two empty folders would otherwise count as equal.
        ASSERT_FALSE(names.empty());
        ASSERT_EQ(listDir(folder), names);
        for (const std::string& name : names)
            EXPECT_EQ(readFile(folder + "/" + name), readFile(reference + "/" + name)) << name;
    }

    TempDir ports_;
    TempDir noConfig_;
    // Held by pointer because each start uses a fresh LoggerSim.
    std::unique_ptr<LoggerSim> sim_;
};

TEST_F(WeekFixE2e, ARolledLoggerDownloadsAsTheSameTrackWithItsRealDates)
{
    for (bool perTrack : { false, true }) {
        SCOPED_TRACE(perTrack ? "a file per track" : "one file");
        std::vector<std::string> mode;
        if (perTrack)
            mode.push_back("--per-track");
        TempDir rolled;
        TempDir plain;

        ASSERT_TRUE(startSim(ROLLED));
        // No --week-fix is given, so this also shows that the command line corrects by default, in
        // mode "auto".
        std::vector<std::string> args { "download", "--json", "-d", rolled.path() };
        args.insert(args.end(), mode.begin(), mode.end());
        HoviRun run = hovi(args, rolled.path());
        EXPECT_EQ(run.exitCode, 0);
        nlohmann::json out = downloadJson(run);
        EXPECT_EQ(out.value("result", ""), "ok");
        EXPECT_EQ(out.value("points", 0), 150);
        // Only the third track lies after the rollover, so 50 of the 150 points move.
        EXPECT_EQ(out["week_fix"], nlohmann::json::parse(R"({"mode":"auto","device_rolled":true,"records_shifted":50})"));

        ASSERT_TRUE(startSim(UNROLLED));
        // Run without --json, so the text output can be searched for a correction message that an
        // unrolled logger must not cause.
        args = { "download", "-d", plain.path() };
        args.insert(args.end(), mode.begin(), mode.end());
        run = hovi(args, plain.path());
        EXPECT_EQ(run.exitCode, 0);
        for (const std::string& line : run.lines)
            EXPECT_EQ(line.find("Dates corrected"), std::string::npos) << line;

        expectSameFiles(rolled.path(), plain.path());
        // The name has the start of the first track; it ends in L for one file with everything and
        // in T for a file per track.
        if (perTrack)
            EXPECT_EQ(listDir(rolled.path()), REAL_TRACK_FILES);
        else
            EXPECT_EQ(listDir(rolled.path()), std::vector<std::string> { "20260620_223000L.gpx" });
    }
}

TEST_F(WeekFixE2e, TheWeekFixOptionDecidesTheDatesWritten)
{
    // With "off" the third track stays 1024 weeks early, on 5 November 2006, and so comes first in
    // the sorted list. "auto" moves that track alone. "1024" moves every point, which puts the two
    // tracks that were already right into February 2046.
    struct {
        const char* option;
        int shifted;
        std::vector<std::string> files;
        std::string dateInThird;  // a time of the third track's file
        std::string printed;      // the line of the text output about it, "" for none
    } cases[] = {
        { "off", 0, { "20061105_003000T.gpx", "20260620_223000T.gpx", "20260620_233000T.gpx" }, "2006-11-05T00:30:00Z", "" },
        { "auto", 50, REAL_TRACK_FILES, "2026-06-21T00:30:00Z",
            "Dates corrected for the GPS week rollover: 50 of 150 points moved (the logger's clock is rolled)." },
        { "1024", 150, { "20260621_003000T.gpx", "20460203_223000T.gpx", "20460203_233000T.gpx" },
            "2026-06-21T00:30:00Z", "Dates corrected for the GPS week rollover: 150 of 150 points moved." },
    };
    ASSERT_TRUE(startSim(ROLLED));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        TempDir json;
        HoviRun run = hovi({ "download", "--per-track", "--json", "--week-fix", c.option, "-d", json.path() }, json.path());
        EXPECT_EQ(run.exitCode, 0);
        nlohmann::json out = downloadJson(run);
        EXPECT_EQ(out["week_fix"].value("mode", ""), c.option);
        // The default of -1 matches no expected count, so a missing field fails even where 0 is
        // expected.
        EXPECT_EQ(out["week_fix"].value("records_shifted", -1), c.shifted);
        EXPECT_EQ(listDir(json.path()), c.files);
        // The third track's file goes by its uncorrected name in the "off" case, where it is the
        // first in the list.
        std::string third = readFile(json.file(c.dateInThird.substr(0, 4) == "2006" ? c.files[0] : "20260621_003000T.gpx"));
        EXPECT_NE(third.find("<time>" + c.dateInThird + "</time>"), std::string::npos);

        TempDir text;
        run = hovi({ "download", "--per-track", "--week-fix", c.option, "-d", text.path() }, text.path());
        EXPECT_EQ(run.exitCode, 0);
        // Stays empty when no such line is printed, which is what the "off" case expects.
        std::string said;
        for (const std::string& line : run.lines)
            if (line.rfind("Dates corrected", 0) == 0)
                said = line;
        EXPECT_EQ(said, c.printed);
        // The output format must not affect the files written.
        expectSameFiles(text.path(), json.path());
    }
}

TEST_F(WeekFixE2e, AWriteFailureOfACorrectedDownloadLeavesNoFile)
{
    ASSERT_TRUE(startSim(ROLLED));
    TempDir folder;
    // The limit of 4000 bytes is too small for 150 points, so writing fails partway.
    HoviRun run = hovi({ "download", "--json", "-d", folder.path() }, folder.path(), 4000);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(downloadJson(run).value("result", ""), "file write");
    // The partly written file must be gone as well, not just reported.
    EXPECT_EQ(listDir(folder.path()), std::vector<std::string> {});
}

TEST_F(WeekFixE2e, LiveShowsTheRealDateWhileTheSentencesStayAsSent)
{
    struct {
        const char* option;
        int weeks;
        // The rolled receiver sends dates 1024 weeks behind the host's clock. Both "auto" and
        // "1024" make up for that, leaving a shift of 0, while "off" shows the early date.
        std::int64_t shownShift;  // from the host's clock to the date shown
    } cases[] = {
        { "auto", 1024, 0 },
        { "off", 0, -WINDOW_SECONDS },
        { "1024", 1024, 0 },
    };
    ASSERT_TRUE(startSim(ROLLED));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        TempDir folder;
        // The clock is read on both sides of the run, since midnight UTC may pass during it;
        // either date is then accepted.
        std::int64_t before = std::time(nullptr);
        HoviRun run = hovi({ "live", "--count", "2", "--json", "--log", "--week-fix", c.option }, folder.path());
        std::int64_t after = std::time(nullptr);
        EXPECT_EQ(run.exitCode, 0);
        ASSERT_EQ(run.lines.size(), 2u);
        for (const std::string& line : run.lines) {
            nlohmann::json fix = nlohmann::json::parse(line, nullptr, false);
            std::string date = fix.value("date", "");
            EXPECT_TRUE(date == isoDate(before + c.shownShift) || date == isoDate(after + c.shownShift)) << line;
            EXPECT_EQ(fix["week_fix"].value("weeks", -1), c.weeks) << line;
            EXPECT_EQ(fix["week_fix"].value("mode", ""), c.option) << line;
            // Only "auto" is held to reporting a rolled device; the fixed choices are not checked
            // for it.
            if (std::string(c.option) == "auto") {
                EXPECT_EQ(fix["week_fix"].value("device_rolled", false), true) << line;
            }
        }
        // The NMEA text log has the receiver's own, early dates.
        std::vector<std::string> logs = listDir(folder.path());
        ASSERT_EQ(logs.size(), 1u);
        std::string log = readFile(folder.file(logs[0]));
        std::size_t rmc = log.find("$GPRMC,");
        ASSERT_NE(rmc, std::string::npos);
        std::string sentence = log.substr(rmc, log.find('\n', rmc) - rmc);
        std::size_t field = 0;
        // Steps to the ninth comma, after which an RMC sentence has its date. The test for npos
        // ends the loop when commas run out; otherwise npos + 1 would wrap to 0 and the search
        // would start over.
        for (int commas = 0; commas < 9 && field != std::string::npos; ++commas)
            field = sentence.find(',', field + 1);
        ASSERT_NE(field, std::string::npos) << sentence;
        std::string date = sentence.substr(field + 1, 6);
        // The same early date is expected for all three options, as correction must not touch the
        // logged sentences.
        EXPECT_TRUE(date == rmcDate(before - WINDOW_SECONDS) || date == rmcDate(after - WINDOW_SECONDS)) << sentence;
    }
}

TEST_F(WeekFixE2e, AWeekFixThatIsNoneOfTheChoicesIsAUsageError)
{
    // No simulator: a usage error comes before any port is opened.
    const std::vector<std::vector<std::string>> cases {
        { "download", "--week-fix", "x" },
        { "download", "--week-fix", "-1" },
        { "download", "--week-fix", "10241" },
        { "download", "--week-fix", "" },
        { "live", "--week-fix", "x" },
        { "live", "--week-fix", "1024x" },
    };
    TempDir folder;
    for (const auto& args : cases) {
        HoviRun run = hovi(args, folder.path());
        EXPECT_EQ(run.exitCode, 2) << args[0] << " " << args[2];
        // Standard output stays empty, so a script reading it gets no half result.
        EXPECT_TRUE(run.lines.empty()) << args[0] << " " << args[2];
    }
    EXPECT_TRUE(listDir(folder.path()).empty());
}

// "Get Log" of the dialog, a file per track, with read time-outs of 300 ms.
DriverRun getLogPerTrack(const std::string& portDir, const std::string& cwd)
{
    // Control 4042 is checked before the download starts, as it selects the file per track that
    // the callers compare.
    return runDriver("check 4042 1\npress 4023\nwait 4044 Ready 60000\n", portDir, cwd, 10, RUN_TIMEOUT_MS);
}

// Unlike the command line, the dialog leaves dates alone when nothing is set: no settings file
// gives the same files as week-fix=off.
TEST_F(WeekFixE2e, TheDialogCorrectsDatesOnlyWhenTheSettingsFileSaysSo)
{
    TempDir reference;
    ASSERT_TRUE(startSim(UNROLLED));
    // The reference comes from the command line, so the corrected case also shows that dialog and
    // command line write identical files.
    ASSERT_EQ(hovi({ "download", "--per-track", "-d", reference.path() }, reference.path()).exitCode, 0);

    struct {
        const char* what;
        const char* settings;  // nullptr: no settings file
        bool corrected;
    } cases[] = {
        { "week-fix=auto", "week-fix=auto\n", true },
        { "no settings file", nullptr, false },
        { "week-fix=off", "week-fix=off\n", false },
    };
    ASSERT_TRUE(startSim(ROLLED));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir config;
        TempDir work;
        if (c.settings) {
            // The program looks for hovi/hovi.conf below the settings folder, so the subfolder is
            // needed before the file can be written.
            ASSERT_EQ(system(("mkdir -p '" + config.path() + "/hovi'").c_str()), 0);
            writeFile(config.file("hovi/hovi.conf"), c.settings);
        }
        // Replaces the empty folder set by SetUp; without a settings file this new folder is just
        // as empty.
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        DriverRun run = getLogPerTrack(ports_.path(), work.path());
        EXPECT_EQ(run.exitCode, 0);
        std::vector<std::string> results = eventsWithPrefix(run, "text 4040 ");
        ASSERT_FALSE(results.empty());
        // The last event counts, since the text of 4040 may change during a download. The totals
        // are the same with and without correction.
        EXPECT_EQ(results.back(), "text 4040 OK: 150 Points 3 Tracks");
        if (c.corrected) {
            expectSameFiles(work.path(), reference.path());
        } else {
            EXPECT_EQ(listDir(work.path()),
                (std::vector<std::string> { "20061105_003000T.gpx", "20260620_223000T.gpx", "20260620_233000T.gpx" }));
        }
    }
}

} // namespace
