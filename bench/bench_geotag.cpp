// hovi geotag beside exiftool -geotag, in one run: 500 small JPEGs against a
// day of points a second apart, the same copies of the photos and the same
// GPX file for both. Reports each one's time, hovi's as a share of
// exiftool's (the goal is 0.1 or less), and the largest difference between
// the positions the two wrote, as exiftool reads them back.

#include "platform/utc_calendar.h"
#include "tests/photos/photo_fixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int PHOTOS = 500;
constexpr std::int64_t DAY_UTC = 1717200000;  // 2024-06-01T00:00:00Z

std::string timeText(std::int64_t utc, const char* dateSep, const char* between, const char* end)
{
    UtcDateTime t = utcDateTimeOf(utc);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld%s%02d%s%02d%s%02d:%02d:%02d%s", static_cast<long long>(t.year), dateSep,
        t.month, dateSep, t.day, between, t.hour, t.minute, t.second, end);
    return text;
}

void writeDayGpx(const std::string& path)
{
    std::ofstream gpx(path);
    gpx << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    char line[200];
    for (int i = 0; i < 86400; ++i) {
        double lat = 47.5 + i * 3.1e-6 + std::sin(i / 300.0) * 1e-3;
        double lon = 10.5 + i * 4.3e-6 + std::cos(i / 450.0) * 1e-3;
        std::snprintf(line, sizeof line, "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>%s</time></trkpt>\n",
            lat, lon, 500 + 50 * std::sin(i / 1000.0), timeText(DAY_UTC + i, "-", "T", ".500Z").c_str());
        gpx << line;
    }
    gpx << "</trkseg></trk></gpx>\n";
}

double secondsOf(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> photosIn(const std::string& folder)
{
    std::vector<std::string> paths;
    for (int i = 0; i < PHOTOS; ++i)
        paths.push_back(folder + "/p" + std::to_string(1000 + i) + ".jpg");
    return paths;
}

void BM_GeotagBesideExiftool(benchmark::State& state)
{
    if (!exiftoolAvailable()) {
        state.SkipWithError("exiftool is missing (Debian: libimage-exiftool-perl)");
        return;
    }
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("hovi-bench-geotag-" + std::to_string(getpid()));
    fs::create_directories(root / "hovi");
    fs::create_directories(root / "exiftool");
    std::string gpx = (root / "day.gpx").string();
    writeDayGpx(gpx);
    // Photos through the day, at whole seconds (a second's fraction is not
    // read by every exiftool): half-way between two points, a half second
    // after each, so that both programs interpolate.
    std::vector<std::string> ours = photosIn((root / "hovi").string());
    std::vector<std::string> theirs = photosIn((root / "exiftool").string());
    for (int i = 0; i < PHOTOS; ++i) {
        writeTestPhoto(ours[static_cast<std::size_t>(i)],
            { timeText(DAY_UTC + 3600 + i * 163, ":", " ", ""), "", "+00:00", "" });
        fs::copy_file(ours[static_cast<std::size_t>(i)], theirs[static_cast<std::size_t>(i)]);
    }

    double hovi = 0, exiftool = 0;
    for (auto _ : state) {
        hovi = secondsOf("TZ=UTC '" HOVI_BIN_DIR "/hovi' geotag --gpx '" + gpx + "' -- '" + (root / "hovi").string()
            + "' >/dev/null");
        exiftool = secondsOf("TZ=UTC exiftool -q -q -overwrite_original -geotag '" + gpx + "' '"
            + (root / "exiftool").string() + "' >/dev/null");
        state.SetIterationTime(hovi);
    }
    std::vector<ReadPosition> a = exiftoolPositions(ours);
    std::vector<ReadPosition> b = exiftoolPositions(theirs);
    double worst = 0;
    int tagged = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (!a[i].tagged || !b[i].tagged) {
            worst = 360;
            continue;
        }
        ++tagged;
        worst = std::max({ worst, std::fabs(a[i].latitude - b[i].latitude), std::fabs(a[i].longitude - b[i].longitude) });
    }
    state.counters["hovi_s"] = hovi;
    state.counters["exiftool_s"] = exiftool;
    state.counters["ratio"] = hovi / exiftool;
    state.counters["both_tagged"] = tagged;
    state.counters["max_diff_deg"] = worst;
    fs::remove_all(root);
}

BENCHMARK(BM_GeotagBesideExiftool)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
