/*
 * Gathers tracks, photos, the Leaflet files and a tile source into one map page, then writes it to
 * a file or serves it until a signal or a long idle time. runMapCommand drives the steps in that
 * order and ends at the first one that fails, with a line on stderr. loadTracks fills the
 * MapContent that the later steps build on, and servePage blocks while the page is in use.
 */
#include "cli/map_command.h"

#include "cli/export_command.h"
#include "cli/interrupts.h"
#include "logger/archive_map.h"
#include "map/map_gpx.h"
#include "map/map_photos.h"
#include "map/map_server.h"
#include "map/tile_cache.h"
#include "map/tile_service.h"
#include "map/tile_source.h"
#include "output/map_page.h"
#include "platform/settings_file.h"
#include "platform/utc_text.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It must stay outside the unnamed namespace, where
// it would name a different variable.
extern char** environ;

namespace {

// 600000 ms, used unless HOVI_MAP_IDLE_MS gives a positive number. servePage's opening message
// spells out the 10 minutes, so the two belong together.
constexpr std::int64_t MAP_IDLE_MS = 10 * 60 * 1000;

// Local midnight of "YYYY-MM-DD" as UTC seconds; false when it is no date.
bool localDayStart(const std::string& date, std::int64_t* utc)
{
    int year, month, day;
    char end;
    // The %c catches text after the day: a fourth field makes the count 4 and the date is refused.
    // The length of 10 demands leading zeros, so "2024-5-1" fails although its three numbers are
    // read.
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &end) != 3 || date.size() != 10
        || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    std::tm tm {};
    // struct tm counts years from 1900 and months from 0: "2024-05-01" becomes 124, 4 and 1.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // -1 lets mktime work out whether summer time holds on that day; a fixed 0 would put midnight
    // an hour off in summer where clocks change.
    tm.tm_isdst = -1;
    std::time_t at = std::mktime(&tm);
    if (at == static_cast<std::time_t>(-1))
        return false;
    *utc = at;
    return true;
}

// Stops at the first file that cannot be used, leaving the earlier ones in content. files must not
// be empty, since the title is taken from front(); loadTracks checks that before the call.
ExitCode loadGpxFiles(const std::vector<std::string>& files, MapContent* content)
{
    for (const std::string& file : files) {
        std::string problem;
        MapGpxResult read = addGpxFileToMap(file, content, &problem);
        if (read == MAP_GPX_UNREADABLE) {
            std::fprintf(stderr, "hovi: cannot read %s: %s\n", file.c_str(), problem.c_str());
            return EXIT_FILE;
        }
        if (read == MAP_GPX_NOT_GPX) {
            std::fprintf(stderr, "hovi: %s is no GPX file (%s): give a GPX 1.0 or 1.1 file\n", file.c_str(),
                problem.c_str());
            return EXIT_FILE;
        }
    }
    // One file gives its name without the folder: in "tracks/day.gpx" the slash is at 6, so the
    // title starts at 7 with "day.gpx". Without a slash it starts at 0.
    std::size_t slash = files.front().find_last_of('/');
    content->title = files.size() == 1 ? files.front().substr(slash == std::string::npos ? 0 : slash + 1)
                                       : std::to_string(files.size()) + " GPX files";
    return EXIT_DONE;
}

// GPX files win over the archive, then days or since over a single log, and days over since. A
// malformed since is refused even when days is set, but from is read just for a single log.
ExitCode loadTracks(const MapOptions& options, MapContent* content)
{
    if (!options.gpxFiles.empty())
        return loadGpxFiles(options.gpxFiles, content);
    std::int64_t since = 0;
    if (!options.since.empty() && !localDayStart(options.since, &since)) {
        std::fprintf(stderr, "hovi: --since %s is no date: write it as YYYY-MM-DD\n", options.since.c_str());
        return EXIT_USAGE;
    }
    if (options.days > 0 || !options.since.empty()) {
        if (options.days > 0) {
            // Counts back from the present second, so 1 day means the last 24 hours, not since
            // midnight. The cast comes before the multiplication because 30000 days are 2592000000
            // seconds, too many for a 32-bit int.
            since = static_cast<std::int64_t>(std::time(nullptr)) - static_cast<std::int64_t>(options.days) * 86400;
            content->title = "the last " + std::to_string(options.days) + (options.days == 1 ? " day" : " days");
        } else {
            content->title = "since " + options.since;
        }
        for (const std::string& name : logArchiveNames(options.archiveFolder)) {
            LogArchive archive;
            ArchiveStatus opened = openLogArchive(options.archiveFolder, name, &archive);
            // One unusable archive is reported and skipped so that the others still reach the map.
            // A single chosen log that cannot be opened ends the command instead.
            if (!archiveUsable(opened)) {
                std::fprintf(stderr, "hovi: %s: left off the map\n", archiveStatusText(opened).c_str());
                continue;
            }
            addArchiveToMap(archive, since, content);
        }
        return EXIT_DONE;
    }
    // The lowest possible value stands for no lower limit when --from is not given.
    std::int64_t from = INT64_MIN;
    if (!options.from.empty() && !readUtcMoment(options.from, &from)) {
        std::fprintf(stderr, "hovi: --from %s is no time: write it as YYYY-MM-DDTHH:MM:SSZ (UTC)\n",
            options.from.c_str());
        return EXIT_USAGE;
    }
    std::string name;
    if (!chooseArchivedLog(options.archiveFolder, options.log, &name))
        return EXIT_USAGE;
    LogArchive archive;
    ArchiveStatus opened;
    if (ExitCode open = openArchivedLog(options.archiveFolder, name, &archive, &opened); open != EXIT_DONE)
        return open;
    content->title = options.from.empty() ? name : name + " from " + options.from;
    addArchiveToMap(archive, from, content);
    return EXIT_DONE;
}

bool readTileSource(TileSource* source)
{
    HoviSettings settings;
    std::string error;
    // A bad settings file is reported but does not end the command: the lookup goes on with what
    // was read. A map-tiles value that tileSourceOf refuses does end it.
    if (readSettingsFile(settingsFilePath(), nullptr, &settings, &error) == SETTINGS_BAD)
        std::fprintf(stderr, "hovi: %s\n", error.c_str());
    auto given = settings.otherKeys.find("map-tiles");
    std::string value = given == settings.otherKeys.end() ? "" : given->second;
    if (!tileSourceOf(value, source, &error)) {
        std::fprintf(stderr, "hovi: %s (in %s)\n", error.c_str(), settingsFilePath().c_str());
        return false;
    }
    return true;
}

// xdg-open, its output away from the terminal; not waited for.
pid_t openInBrowser(const std::string& address)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // The list must end with a null pointer. The const_cast fits the parameter type of
    // posix_spawnp, which does not change the strings.
    const char* argv[] = { "xdg-open", address.c_str(), nullptr };
    if (posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        std::fprintf(stderr, "hovi: could not start xdg-open: open the address above in a browser\n");
        // After a failed spawn the content of pid is unspecified, so it is set back to the value
        // servePage takes as no browser.
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// atoll gives 0 for text that is no number, so such text, 0 and negative values all fall back to
// MAP_IDLE_MS; "5000" gives five seconds.
std::int64_t idleMs()
{
    const char* text = std::getenv("HOVI_MAP_IDLE_MS");
    long long value = text ? std::atoll(text) : 0;
    return value > 0 ? value : MAP_IDLE_MS;
}

ExitCode servePage(const MapOptions& options, const MapPageOptions& page, const MapContent& content,
    TileService* tiles)
{
    MapServerSetup setup;
    setup.page = mapPageText(content, page);
    setup.photos = content.photos;
    setup.tiles = page.tileServer.empty() ? nullptr : tiles;
    setup.port = options.port;
    MapServer server;
    std::string error;
    // Comes before the server starts, so that a Ctrl-C from here on is seen by serveMap's check
    // and ends in interruptExitCode.
    catchInterrupts();
    if (!startMapServer(std::move(setup), &server, &error)) {
        std::fprintf(stderr, "hovi: %s\n", error.c_str());
        return EXIT_PORT;
    }
    // Asked after the start because port 0 means any free port, so the real number is not known
    // earlier. setup has been moved from by now and must not be read again.
    std::string address = mapServerAddress(server);
    std::printf("Map: %s\n", address.c_str());
    // Into a pipe stdout is buffered in blocks, and serveMap does not return for a long time:
    // without the flush a reader would wait for the address.
    std::fflush(stdout);
    std::fprintf(stderr, "Serving the map until Ctrl-C, or 10 minutes after the page last asked for anything.\n");
    pid_t browser = options.noOpen ? -1 : openInBrowser(address);
    MapServerEnd end = serveMap(&server, idleMs(), [] { return interrupted(); });
    // Collects xdg-open if it has ended, without waiting for one still running. The test matters
    // because waitpid with -1 would mean any child.
    if (browser > 0)
        waitpid(browser, nullptr, WNOHANG);
    if (end == MAP_END_IDLE) {
        std::fprintf(stderr, "The map went unused for %lld minutes: stopped serving it.\n",
            static_cast<long long>(idleMs() / 60000));
        return EXIT_DONE;
    }
    return interruptExitCode();
}

} // namespace

ExitCode runMapCommand(const MapOptions& options)
{
    MapContent content;
    if (ExitCode loaded = loadTracks(options, &content); loaded != EXIT_DONE)
        return loaded;
    // Photo problems are warnings: the map is still made with the photos that could be read.
    std::vector<std::string> problems;
    content.photos = readMapPhotos(options.photoFolders, &problems);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "hovi: %s\n", problem.c_str());

    MapPageOptions page;
    std::string error;
    if (!readLeaflet(LEAFLET_FOLDER, &page, &error)) {
        std::fprintf(stderr, "hovi: %s\n", error.c_str());
        return EXIT_FILE;
    }
    TileSource source;
    if (!readTileSource(&source))
        return EXIT_USAGE;
    page.tileServer = source.address;
    page.openStreetMap = source.openStreetMap;

    if (!options.outputFile.empty()) {
        // kind has to be set before mapPageText builds the text from page, here and for the served
        // page below.
        page.kind = MAP_PAGE_FILE;
        DurableResult written = writeMapPage(options.outputFile, mapPageText(content, page));
        if (written.step != DURABLE_OK) {
            std::fprintf(stderr, "hovi: could not write the map page %s: %s; check the folder and the free space\n",
                written.path.c_str(), std::strerror(written.error));
            return EXIT_FILE;
        }
        std::printf("Map page written: %s\n", options.outputFile.c_str());
        return std::fflush(stdout) == 0 ? EXIT_DONE : EXIT_FILE;
    }
    page.kind = MAP_PAGE_SERVED;
    // Lives in this function because the server keeps a pointer to it; servePage returns after
    // serving has ended, so the pointer stays valid throughout.
    TileService tiles;
    setUpTileService(&tiles, source, tileCacheFolder());
    return servePage(options, page, content, &tiles);
}
