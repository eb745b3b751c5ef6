/*
 * Describes the commands to CLI11, parses argv once and hands the parsed options to the function
 * that runs the chosen command. The add functions bind the options to fields of one Commands
 * object, so the parse fills it and the dispatch only reads from it or completes it with folders
 * and week-fix modes. runCommandLine goes in stages: add the commands, parse, convert the week-fix
 * texts, dispatch. Commands that need no logger port return first; the four that talk to the
 * logger fall through to runLoggerCommand, which turns the port text into a device before it
 * starts one of them.
 */
#include "cli/command_line.h"

#include "cli/download_command.h"
#include "cli/erase_command.h"
#include "cli/exit_codes.h"
#include "cli/export_command.h"
#include "cli/first_contact.h"
#include "cli/geotag_command.h"
#include "cli/live_command.h"
#include "cli/logger_session.h"
#include "cli/logs_command.h"
#include "cli/map_command.h"
#include "cli/output_folder.h"
#include "cli/ports_command.h"
#include "cli/status_command.h"
#include "cli/sync_command.h"

#include "discovery/serial_devices.h"
#include "hovi_version.h"
#include "logger/log_archive.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>

namespace {

// The exit codes are promised to scripts here, so a change to what the functions below return has
// to be made in this text too.
constexpr const char* FOOTER = R"(PORT: a number n is COM<n> in the port folder ($HOVI_PORT_DIR, else
~/.config/hovi/ports); a value with '/' is a device path (/dev/ttyUSB0);
bt:ADDRESS (or bt:ALIAS) is a paired Bluetooth device.
Without -p: $HOVI_PORT, else 6.
Exit codes: 0 done, 1 the logger or the line failed (geotag: a photo was not placed), 2 usage,
3 the port cannot be opened or another download holds the log's archive,
4 a file could not be created or written.
Without a command, hovi opens its dialog.)";

} // namespace

bool commandLineRequested(int argc, char**)
{
    // argv[0] is the program's name, so a bare "hovi" has argc 1 and gets the dialog, while even
    // "hovi --help" has 2 and comes here.
    return argc > 1;
}

namespace {

// Every command's options as parsed, and the commands themselves.
struct Commands {
    // The CLI::App that the commands are added to owns these objects. The pointers are null until
    // the add functions have run, and runCommandLine asks each for parsed() without a null test,
    // so a new command must be added before the dispatch.
    CLI::App* ports = nullptr;
    CLI::App* link = nullptr;
    CLI::App* status = nullptr;
    CLI::App* download = nullptr;
    CLI::App* erase = nullptr;
    CLI::App* live = nullptr;
    CLI::App* logs = nullptr;
    CLI::App* exportLog = nullptr;
    CLI::App* sync = nullptr;
    SyncOptions syncOptions;
    CLI::App* geotag = nullptr;
    GeotagCommandOptions geotagOptions;
    CLI::App* map = nullptr;
    MapOptions mapOptions;
    // One text serves every command with -p, since a command line runs a single command. It starts
    // as the default and is overwritten by the parse only when -p is given.
    std::string portText = defaultPortText();
    bool probe = false, portsJson = false;
    int linkNumber = 0;
    std::string linkDevice;
    bool statusJson = false;
    DownloadOptions downloadOptions;
    std::string downloadDir;
    // Kept for its count(), which tells whether -d was given at all. downloadDir alone cannot tell
    // that: it is empty both without -d and after -d "".
    CLI::Option* dirOption = nullptr;
    // Week-fix values stay text through the parse and become a mode in runCommandLine. The default
    // "auto" takes the same way as a typed value.
    std::string downloadWeekFix = "auto";
    bool yes = false;
    LiveOptions liveOptions;
    std::string liveWeekFix = "auto";
    bool logsJson = false;
    bool logsTracks = false;
    std::string logsLog;
    ExportOptions exportOptions;
    std::string exportDir;
    CLI::Option* exportDirOption = nullptr;
    std::string exportWeekFix = "auto";
};

void addPort(CLI::App* command, Commands* c)
{
    // runLoggerCommand looks this option up by its long name, "--port", in each of the four logger
    // commands, so the name must stay the same in both places.
    command->add_option("-p,--port", c->portText, "COM number, device path or bt:ADDRESS of the logger");
}

// The files' layout; split= and waypoints= of hovi.conf when not given.
void addLayoutFlags(CLI::App* command, bool* perTrack, bool* perDay, bool* waypoints)
{
    CLI::Option* track = command->add_flag("--per-track", *perTrack, "one GPX file per track");
    CLI::Option* day = command->add_flag("--per-day", *perDay,
        "one GPX file per local day, a track kept in the day it began");
    // With both flags the parse fails as a usage error, so the command never has to choose between
    // the two layouts. Neither flag is needed: both may stay false.
    track->excludes(day);
    command->add_flag("--waypoints", *waypoints, "marked points also as GPX waypoints, before the tracks");
}

void addPortCommands(CLI::App& app, Commands* c)
{
    c->ports = app.add_subcommand("ports",
        "list serial devices, COM links and Bluetooth devices; --probe listens for NMEA");
    c->ports->add_flag("--probe", c->probe, "listen on each serial device for up to 3 s (nothing is sent)");
    c->ports->add_flag("--json", c->portsJson, "print a JSON array");

    c->link = app.add_subcommand("link", "make COM<N> in the port folder point at DEVICE");
    // 0 passes the check, so COM0 can be made; a negative number is a usage error.
    c->link->add_option("N", c->linkNumber, "the COM number")->required()->check(CLI::NonNegativeNumber);
    c->link->add_option("DEVICE", c->linkDevice, "the device, e.g. /dev/ttyUSB0 or bt:00:11:22:33:44:55")->required();
}

void addLoggerCommands(CLI::App& app, Commands* c)
{
    c->status = app.add_subcommand("status", "show the logger's memory and versions");
    addPort(c->status, c);
    c->status->add_flag("--json", c->statusJson, "print one JSON object");

    CLI::App* download = c->download = app.add_subcommand("download", "download the track log into GPX files");
    // A reference, not a copy: the parse writes through the addresses bound here, so they have to
    // be those of the fields in c, which runCommandLine reads later.
    DownloadOptions& options = c->downloadOptions;
    addPort(download, c);
    c->dirOption = download->add_option("-d,--dir", c->downloadDir,
        "folder for the files (default: folder= in hovi.conf, else the current one)");
    addLayoutFlags(download, &options.perTrack, &options.perDay, &options.waypoints);
    download->add_flag("--erase-after", options.eraseAfter,
        "erase the logger, only when every point was downloaded and written");
    download->add_flag("--json", options.json, "print one JSON object");
    download->add_flag("--full", options.fullFetch,
        "fetch every block from the logger, not only what the log archive lacks");
    download->add_flag("--no-archive", options.noArchive, "neither use nor write the log archive");
    download->add_option("--week-fix", c->downloadWeekFix,
        "auto|off|WEEKS: correct dates of a logger past its GPS week window (default auto)");

    c->erase = app.add_subcommand("erase", "erase the logger's memory");
    addPort(c->erase, c);
    c->erase->add_flag("--yes", c->yes, "erase without asking");

    CLI::App* live = c->live = app.add_subcommand("live", "show the live GPS data, one line per fix");
    addPort(live, c);
    live->add_flag("--log", c->liveOptions.log,
        "write the NMEA text log, as the dialog's Logfile does (into folder= of hovi.conf, else the current folder)");
    // 0 is refused here, so a count that was given is at least one line.
    live->add_option("--count", c->liveOptions.count, "stop after N lines")->check(CLI::PositiveNumber);
    live->add_flag("--json", c->liveOptions.json, "one JSON object per line");
    live->add_option("--week-fix", c->liveWeekFix, "auto|off|WEEKS: correct the dates as download does");
}

void addArchiveCommands(CLI::App& app, Commands* c)
{
    c->logs = app.add_subcommand("logs",
        "list the logs kept in the archive ($XDG_DATA_HOME/hovi/logs), newest first");
    c->logs->add_flag("--json", c->logsJson, "print a JSON array");
    c->logs->add_flag("--tracks", c->logsTracks,
        "a line per track of LOG: start, end, points, duration, distance, top speed, marked points, box");
    // CLI11 also takes LOG without --tracks; runCommandLine refuses that pair after the parse,
    // because it is a rule that one option needs another to make sense.
    c->logs->add_option("LOG", c->logsLog, "with --tracks: the log's name (default: the newest)");

    CLI::App* exportLog = c->exportLog = app.add_subcommand("export",
        "write the GPX files of an archived log again, without the logger");
    ExportOptions& options = c->exportOptions;
    exportLog->add_option("LOG", options.log, "the log's name as hovi logs shows it (default: the newest)");
    c->exportDirOption = exportLog->add_option("-d,--dir", c->exportDir,
        "folder for the files (default: folder= in hovi.conf, else the current one)");
    addLayoutFlags(exportLog, &options.perTrack, &options.perDay, &options.waypoints);
    exportLog->add_flag("--json", options.json, "print one JSON object");
    exportLog->add_option("--week-fix", c->exportWeekFix,
        "auto|off|WEEKS: correct dates as the download did (auto: the logger's clock kept with the log)");
}

void addSyncCommand(CLI::App& app, Commands* c)
{
    // Has no -p, unlike the logger commands: it looks for the logger among the devices itself, and
    // its dispatch never reaches runLoggerCommand.
    c->sync = app.add_subcommand("sync",
        "download what is new whenever the logger appears, until stopped (a user service)");
    c->sync->add_flag("--once", c->syncOptions.once, "look once at the devices present, then end");
    c->sync->add_flag("--json", c->syncOptions.json, "one JSON object per event");
    c->sync->add_flag("--per-day", c->syncOptions.perDay,
        "one GPX file per local day, a track kept in the day it began");
    c->sync->add_flag("--waypoints", c->syncOptions.waypoints, "marked points also as GPX waypoints, before the tracks");
}

void addGeotagCommand(CLI::App& app, Commands* c)
{
    CLI::App* geotag = c->geotag = app.add_subcommand("geotag",
        "give photos the positions of the tracks at the times they were taken");
    GeotagCommandOptions& options = c->geotagOptions;
    geotag->add_option("PHOTO_OR_FOLDER", options.paths, "photos, and folders of photos")->required();
    CLI::Option* log = geotag->add_option("--log", options.log,
        "the tracks of one archived log (default: every log in the archive)");
    // One --gpx takes one file or more, as in "--gpx a.gpx b.gpx". It shuts out --log because the
    // tracks come either from files or from the archive.
    geotag->add_option("--gpx", options.gpx, "the tracks of GPX files instead of the archive")
        ->excludes(log)
        ->expected(1, -1);
    geotag->add_option("--tz", options.tz,
        "the camera's zone where a photo does not say: auto, a name such as Europe/Berlin, or +02:00 "
        "(default: the computer's zone on the photo's date)");
    geotag->add_option("--offset", options.offset, "GPS time minus camera time, [-][[H:]M:]S");
    geotag->add_option("--clock", options.clock,
        "PHOTO=TIME: a photo of a clock showing GPS time (UTC) and the time it showed; the offset follows");
    geotag->add_option("--max-gap", options.maxGapSeconds,
        "seconds between track points (and beyond a track's ends) still bridged (default 1800)");
    geotag->add_flag("--overwrite", options.overwrite, "replace a position a photo has");
    geotag->add_flag("--dry-run", options.dryRun, "write nothing; print what would be done");
    geotag->add_flag("-r,--recursive", options.recursive, "the photos of sub-folders too");
    geotag->add_flag("--xmp", options.xmp,
        "write an XMP sidecar (NAME.EXT.xmp) for every photo; raw files always get one");
    geotag->add_flag("--json", options.json, "one JSON object per photo and a closing one");
    geotag->add_flag("--notify", options.notify, "tell the result through the desktop's notifications");
}

void addMapCommand(CLI::App& app, Commands* c)
{
    MapOptions& options = c->mapOptions;
    c->map = app.add_subcommand("map",
        "show the tracks, marked places and photos on a map in the browser (served on 127.0.0.1)");
    CLI::Option* log = c->map->add_option("LOG", options.log, "an archived log's name (default: the newest)");
    CLI::Option* since = c->map->add_option("--since", options.since,
        "the tracks of every archived log from this local day on (YYYY-MM-DD)");
    CLI::Option* days = c->map->add_option("--days", options.days, "the tracks of the last N days")
                            ->check(CLI::Range(1, 100000));
    CLI::Option* gpx = c->map->add_option("--gpx", options.gpxFiles, "GPX files to show instead of archived logs")
                           ->expected(1, -1);
    CLI::Option* from = c->map->add_option("--from", options.from,
        "of the log, only the tracks that begin at this UTC time or later (YYYY-MM-DDTHH:MM:SSZ)");
    // The four sources of tracks shut each other out. Three lines cover all six pairs, because an
    // exclusion set on one option holds for the other as well; a fifth source would need an
    // exclusion with each of these four.
    log->excludes(since)->excludes(days)->excludes(gpx);
    since->excludes(days)->excludes(gpx);
    days->excludes(gpx);
    // --from narrows the tracks of a single log, so it goes with LOG, or alone with the newest
    // log, and with none of the other sources.
    from->excludes(since)->excludes(days)->excludes(gpx);
    c->map->add_option("--photos", options.photoFolders, "folders of photos: those with a position go on the map")
        ->expected(1, -1);
    c->map->add_flag("--no-open", options.noOpen, "print the address, open no browser");
    // 0 is refused; leaving the option out is the way to ask for any free port.
    c->map->add_option("--port", options.port, "the port on 127.0.0.1 (default: any free one)")
        ->check(CLI::Range(1, 65535));
    c->map->add_option("-o,--output", options.outputFile,
        "write the page as one file instead (tiles may be missing when it is opened from the file)");
}

// None when argv parses into a command to run; otherwise what to exit with
// (--help and --version, or a usage error said).
std::optional<ExitCode> parseCommandLine(CLI::App& app, int argc, char** argv)
{
    // CLI11 would only say that a command is missing.
    if (argc > 1 && argv[1][0] != '-' && app.get_subcommands([&](CLI::App* command) {
            // The filter sees every command added, before anything is parsed, so an empty result
            // means that the name is unknown. A first argument that begins with '-' skips this
            // test and is left to the parser.
            return command->get_name() == argv[1];
        }).empty()) {
        // The names are written out by hand: a new command has to be put into this message as well
        // as into an add function.
        std::fprintf(stderr, "hovi: unknown command '%s'; the commands are ports, link, status, download, erase, "
                             "live, logs, export, sync, geotag and map (hovi --help)\n", argv[1]);
        return EXIT_USAGE;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 throws for --help and --version too, with the code of success. exit() then prints
        // the help or version text, and the command line is done without running a command.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(error) == 0 ? EXIT_DONE : EXIT_FILE;  // --help, --version
        // exit() prints the error, and the number it returns is dropped: CLI11 has its own numbers
        // for its kinds of error, while the footer promises a single one for wrong usage.
        app.exit(error);
        return EXIT_USAGE;
    }
    return std::nullopt;
}

// The commands that talk to the logger, once its port is known.
int runLoggerCommand(Commands& c)
{
    // Filled by portDevice from the port text and possibly changed by useSingleCandidate, so both
    // have to run before a command gets it. For "hovi download -p 7" the text is "7", the port
    // counts below add up to 1, and the download starts with the resulting device.
    std::string device;
    if (!portDevice(c.portText, &device)) {
        std::fprintf(stderr, "hovi: '%s' is no port: give a COM number such as 6, a device path such as /dev/ttyUSB0 "
                             "or bt:ADDRESS\n",
            c.portText.c_str());
        return EXIT_USAGE;
    }
    // Only the command that was parsed can have a count above 0, so the sum tells whether -p was
    // given, whichever command it was. count() throws for an option a command does not have, so
    // all four need their addPort call.
    useSingleCandidate(c.status->count("--port") + c.download->count("--port") + c.erase->count("--port")
            + c.live->count("--port") > 0,
        c.portText, &device);
    if (c.status->parsed())
        return runStatusCommand(device, c.statusJson);
    if (c.download->parsed()) {
        chooseDownloadFolder(c.downloadDir, c.dirOption->count() > 0, &c.downloadOptions);
        return runDownloadCommand(device, c.downloadOptions);
    }
    if (c.erase->parsed())
        return runEraseCommand(device, c.yes);
    // The text log goes where the dialog's goes.
    if (c.liveOptions.log)
        c.liveOptions.folder = settingsOutputFolder();
    // Needs no test of its own: the other commands have returned by now, here or in
    // runCommandLine. A new logger command needs its own branch above, or it would run as live.
    return runLiveCommand(device, c.liveOptions);
}

} // namespace

int runCommandLine(int argc, char** argv)
{
    CLI::App app { "hovi: get your tracks from a WBT201 GPS data logger", "hovi" };
    app.footer(FOOTER);
    app.set_version_flag("--version", std::string("hovi ") + HOVI_VERSION);
    // Exactly one command has to be given, so at most one parsed() below is true, and a line with
    // options but no command ends as a usage error.
    app.require_subcommand(1);
    // CLI11 keeps references to the fields of c, so c must stay in place, neither moved nor
    // replaced, from the first add call until the parse is over.
    Commands c;
    addPortCommands(app, &c);
    addLoggerCommands(app, &c);
    addArchiveCommands(app, &c);
    addSyncCommand(app, &c);
    addGeotagCommand(app, &c);
    addMapCommand(app, &c);
    if (std::optional<ExitCode> done = parseCommandLine(app, argc, argv))
        return *done;

    if (c.ports->parsed())
        return runPortsCommand(deviceFolder(), c.probe, c.portsJson);
    if (c.link->parsed())
        return runLinkCommand(c.linkNumber, c.linkDevice);
    // All three texts are converted whatever the command; those not given still hold "auto", so
    // only a typed value can fail. This has to come before export, download and live are started,
    // as they read the resulting modes.
    if (!parseWeekFixMode(c.downloadWeekFix.c_str(), &c.downloadOptions.weekFix)
        || !parseWeekFixMode(c.liveWeekFix.c_str(), &c.liveOptions.weekFix)
        || !parseWeekFixMode(c.exportWeekFix.c_str(), &c.exportOptions.weekFix)) {
        std::fprintf(stderr, "hovi: --week-fix takes auto, off or a number of weeks (0 to %d)\n", WEEK_FIX_MAX_WEEKS);
        return EXIT_USAGE;
    }
    if (c.sync->parsed())
        return runSyncCommand(c.syncOptions);
    if (c.geotag->parsed()) {
        c.geotagOptions.archiveFolder = logArchiveFolder();
        return runGeotagCommand(c.geotagOptions);
    }
    if (c.map->parsed()) {
        c.mapOptions.archiveFolder = logArchiveFolder();
        return runMapCommand(c.mapOptions);
    }
    if (c.logs->parsed()) {
        // Without this the name would be ignored and the whole list printed, as if LOG had been a
        // filter.
        if (!c.logsTracks && !c.logsLog.empty()) {
            std::fprintf(stderr, "hovi: a LOG is for hovi logs --tracks LOG\n");
            return EXIT_USAGE;
        }
        return c.logsTracks ? runLogTracksCommand(logArchiveFolder(), c.logsLog, c.logsJson)
                            : runLogsCommand(logArchiveFolder(), c.logsJson);
    }
    if (c.exportLog->parsed()) {
        c.exportOptions.archiveFolder = logArchiveFolder();
        // The count is passed along with the text, so that a folder given with -d can be told from
        // none given; only then do the settings of hovi.conf have a say.
        c.exportOptions.folder = chooseOutputFolder(c.exportDir, c.exportDirOption->count() > 0);
        return runExportCommand(c.exportOptions);
    }
    // What is left is status, download, erase or live. A new command that needs no port must be
    // dispatched above this line, or it would be treated as one of these.
    return runLoggerCommand(c);
}
