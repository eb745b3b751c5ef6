// The map page of a full logger memory (131,072 points in 16 tracks): how
// long hovi takes to make it, how large it is (goal: at most 4 MB), and how
// long headless Chromium takes from the start of loading it to the last
// line drawn (goal: 1.5 s), as the page itself reports it (data-draw-ms).

#include "output/map_content.h"
#include "output/map_page.h"
#include "tests/map/map_test_content.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

const MapContent& fullMemory()
{
    static const MapContent content = [] {
        std::vector<unsigned char> log = fullMemoryLog();
        MapContent made;
        made.title = "full memory";
        addRecordsToMap(log.data(), FULL_MEMORY_POINTS, nullptr, &made);
        return made;
    }();
    return content;
}

MapPageOptions fileOptions()
{
    MapPageOptions options;
    std::string error;
    if (!readLeaflet(LEAFLET_FOLDER, &options, &error))
        std::fprintf(stderr, "%s\n", error.c_str());
    options.kind = MAP_PAGE_FILE;
    return options;
}

void BM_MapPageOfAFullMemory(benchmark::State& state)
{
    const MapContent& content = fullMemory();
    MapPageOptions options = fileOptions();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string page = mapPageText(content, options);
        bytes = page.size();
        benchmark::DoNotOptimize(page);
    }
    state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MapPageOfAFullMemory)->Unit(benchmark::kMillisecond);

// Chromium, headless, from navigation to the last line drawn, in real time
// (no virtual time budget: the page's script runs before the load ends).
void BM_DrawnInChromium(benchmark::State& state)
{
    char folder[] = "/tmp/hovi-bench-map-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string page = std::string(folder) + "/full.html";
    std::ofstream(page) << mapPageText(fullMemory(), fileOptions());
    std::string command = "timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run "
                          "--disable-background-networking --user-data-dir="
        + std::string(folder) + "/profile --dump-dom file://" + page + " 2>/dev/null";
    double lastMs = -1;
    for (auto _ : state) {
        FILE* out = popen(command.c_str(), "r");
        std::string dom;
        char buffer[65536];
        for (size_t n; out && (n = fread(buffer, 1, sizeof buffer, out)) > 0;)
            dom.append(buffer, n);
        if (out)
            pclose(out);
        std::smatch drawn;
        if (!std::regex_search(dom, drawn, std::regex("data-draw-ms=\"([0-9]+)\""))) {
            state.SkipWithError("chromium gave no drawn page");
            break;
        }
        lastMs = std::stod(drawn[1].str());
        state.SetIterationTime(lastMs / 1000.0);
    }
    state.counters["draw_ms"] = lastMs;
    std::string cleanup = "rm -rf " + std::string(folder);
    if (std::system(cleanup.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", folder);
}
BENCHMARK(BM_DrawnInChromium)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
