#include "cli/command_line.h"

#include "cli/download_command.h"
#include "cli/erase_command.h"
#include "cli/exit_codes.h"
#include "cli/export_command.h"
#include "cli/first_contact.h"
#include "cli/live_command.h"
#include "cli/logger_session.h"
#include "cli/logs_command.h"
#include "cli/output_folder.h"
#include "cli/ports_command.h"
#include "cli/status_command.h"

#include "hovi_version.h"
#include "logger/log_archive.h"
#include "serial/port_discovery.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace {

constexpr const char* FOOTER = R"(PORT: a number n is COM<n> in the port folder ($HOVI_PORT_DIR, else
~/.config/hovi/ports); a value with '/' is a device path (/dev/ttyUSB0);
bt:ADDRESS (or bt:ALIAS) is a paired Bluetooth device.
Without -p: $HOVI_PORT, else 6.
Exit codes: 0 done, 1 the logger or the line failed, 2 usage,
3 the port cannot be opened or another download holds the log's archive,
4 a file could not be created or written.
Without a command, hovi opens its dialog.)";

} // namespace

bool commandLineRequested(int argc, char**)
{
    return argc > 1;
}

int runCommandLine(int argc, char** argv)
{
    CLI::App app { "hovi: get your tracks from a WBT201 GPS data logger", "hovi" };
    app.footer(FOOTER);
    app.set_version_flag("--version", std::string("hovi ") + HOVI_VERSION);
    app.require_subcommand(1);

    std::string portText = defaultPortText();
    auto addPort = [&](CLI::App* command) {
        command->add_option("-p,--port", portText, "COM number, device path or bt:ADDRESS of the logger");
    };

    CLI::App* ports = app.add_subcommand("ports",
        "list serial devices, COM links and Bluetooth devices; --probe listens for NMEA");
    bool probe = false, portsJson = false;
    ports->add_flag("--probe", probe, "listen on each serial device for up to 3 s (nothing is sent)");
    ports->add_flag("--json", portsJson, "print a JSON array");

    CLI::App* link = app.add_subcommand("link", "make COM<N> in the port folder point at DEVICE");
    int linkNumber = 0;
    std::string linkDevice;
    link->add_option("N", linkNumber, "the COM number")->required()->check(CLI::NonNegativeNumber);
    link->add_option("DEVICE", linkDevice, "the device, e.g. /dev/ttyUSB0 or bt:00:11:22:33:44:55")->required();

    CLI::App* status = app.add_subcommand("status", "show the logger's memory and versions");
    bool statusJson = false;
    addPort(status);
    status->add_flag("--json", statusJson, "print one JSON object");

    CLI::App* download = app.add_subcommand("download", "download the track log into GPX files");
    DownloadOptions downloadOptions;
    addPort(download);
    std::string downloadDir;
    CLI::Option* dirOption = download->add_option("-d,--dir", downloadDir,
        "folder for the files (default: folder= in hovi.conf, else the current one)");
    download->add_flag("--per-track", downloadOptions.perTrack, "one GPX file per track");
    download->add_flag("--erase-after", downloadOptions.eraseAfter,
        "erase the logger, only when every point was downloaded and written");
    download->add_flag("--json", downloadOptions.json, "print one JSON object");
    download->add_flag("--full", downloadOptions.fullFetch,
        "fetch every block from the logger, not only what the log archive lacks");
    download->add_flag("--no-archive", downloadOptions.noArchive, "neither use nor write the log archive");
    std::string downloadWeekFix = "auto";
    download->add_option("--week-fix", downloadWeekFix,
        "auto|off|WEEKS: correct dates of a logger past its GPS week window (default auto)");

    CLI::App* erase = app.add_subcommand("erase", "erase the logger's memory");
    bool yes = false;
    addPort(erase);
    erase->add_flag("--yes", yes, "erase without asking");

    CLI::App* live = app.add_subcommand("live", "show the live GPS data, one line per fix");
    LiveOptions liveOptions;
    addPort(live);
    live->add_flag("--log", liveOptions.log,
        "write the NMEA text log, as the dialog's Logfile does (into folder= of hovi.conf, else the current folder)");
    live->add_option("--count", liveOptions.count, "stop after N lines")->check(CLI::PositiveNumber);
    live->add_flag("--json", liveOptions.json, "one JSON object per line");
    std::string liveWeekFix = "auto";
    live->add_option("--week-fix", liveWeekFix, "auto|off|WEEKS: correct the dates as download does");

    CLI::App* logs = app.add_subcommand("logs",
        "list the logs kept in the archive ($XDG_DATA_HOME/hovi/logs), newest first");
    bool logsJson = false;
    logs->add_flag("--json", logsJson, "print a JSON array");

    CLI::App* exportLog = app.add_subcommand("export",
        "write the GPX files of an archived log again, without the logger");
    ExportOptions exportOptions;
    exportLog->add_option("LOG", exportOptions.log, "the log's name as hovi logs shows it (default: the newest)");
    std::string exportDir;
    CLI::Option* exportDirOption = exportLog->add_option("-d,--dir", exportDir,
        "folder for the files (default: folder= in hovi.conf, else the current one)");
    exportLog->add_flag("--per-track", exportOptions.perTrack, "one GPX file per track");
    exportLog->add_flag("--json", exportOptions.json, "print one JSON object");
    std::string exportWeekFix = "auto";
    exportLog->add_option("--week-fix", exportWeekFix,
        "auto|off|WEEKS: correct dates as the download did (auto: the logger's clock kept with the log)");

    // CLI11 would only say that a command is missing.
    if (argc > 1 && argv[1][0] != '-' && app.get_subcommands([&](CLI::App* command) {
            return command->get_name() == argv[1];
        }).empty()) {
        std::fprintf(stderr, "hovi: unknown command '%s'; the commands are ports, link, status, download, erase, "
                             "live, logs and export (hovi --help)\n", argv[1]);
        return EXIT_USAGE;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(error) == 0 ? EXIT_DONE : EXIT_FILE;  // --help, --version
        app.exit(error);
        return EXIT_USAGE;
    }

    if (ports->parsed())
        return runPortsCommand(deviceFolder(), probe, portsJson);
    if (link->parsed())
        return runLinkCommand(linkNumber, linkDevice);

    if (!parseWeekFixMode(downloadWeekFix.c_str(), &downloadOptions.weekFix)
        || !parseWeekFixMode(liveWeekFix.c_str(), &liveOptions.weekFix)
        || !parseWeekFixMode(exportWeekFix.c_str(), &exportOptions.weekFix)) {
        std::fprintf(stderr, "hovi: --week-fix takes auto, off or a number of weeks (0 to %d)\n", WEEK_FIX_MAX_WEEKS);
        return EXIT_USAGE;
    }
    if (logs->parsed())
        return runLogsCommand(logArchiveFolder(), logsJson);
    if (exportLog->parsed()) {
        exportOptions.archiveFolder = logArchiveFolder();
        exportOptions.folder = chooseOutputFolder(exportDir, exportDirOption->count() > 0);
        return runExportCommand(exportOptions);
    }
    std::string device;
    if (!portDevice(portText, &device)) {
        std::fprintf(stderr, "hovi: '%s' is no port: give a COM number such as 6, a device path such as /dev/ttyUSB0 "
                             "or bt:ADDRESS\n",
            portText.c_str());
        return EXIT_USAGE;
    }
    useSingleCandidate(status->count("--port") + download->count("--port") + erase->count("--port")
            + live->count("--port") > 0,
        portText, &device);
    if (status->parsed())
        return runStatusCommand(device, statusJson);
    if (download->parsed()) {
        chooseDownloadFolder(downloadDir, dirOption->count() > 0, &downloadOptions);
        return runDownloadCommand(device, downloadOptions);
    }
    if (erase->parsed())
        return runEraseCommand(device, yes);
    // The text log goes where the dialog's goes.
    if (liveOptions.log)
        liveOptions.folder = settingsOutputFolder();
    return runLiveCommand(device, liveOptions);
}
