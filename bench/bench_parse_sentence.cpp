// parseSentence over one second of the logger's output as it really comes:
// RMC, GGA, GSA, three GSV (not ours, dispatched away) and a line whose
// checksum was hit by noise. Reports sentences per second.
#include "nmea/sentence_parsers.h"

#include <benchmark/benchmark.h>

namespace {

const char* const MIX[] = {
    "$GPRMC,112911.000,A,4856.3328,N,01146.8259,E,35.75,108.51,050807,,,A*57",
    "$GPGGA,112911.000,4856.3328,N,01146.8259,E,1,06,2.0,353.1,M,47.5,M,,0000*50",
    "$GPGSA,A,3,27,28,10,29,08,26,,,,,,,3.2,2.0,2.5*3F",
    "$GPGSV,3,1,12,27,70,100,45,28,50,200,40,10,30,300,35,29,20,050,30*7A",
    "$GPGSV,3,2,12,08,15,120,28,26,60,240,42,05,10,010,,12,05,330,*76",
    "$GPGSV,3,3,12,15,02,180,,18,01,090,,21,00,270,,24,00,000,*7C",
    "$GPRMC,112912.000,A,4856.3330,N,01146.8263,E,35.81,108.47,050807,,,A*50",  // sum is 58
};
constexpr int MIX_SIZE = sizeof MIX / sizeof MIX[0];

void BM_ParseSentenceMix(benchmark::State& state)
{
    FixRecord record;
    initFixRecord(&record);
    int next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseSentence(MIX[next], &record));
        benchmark::ClobberMemory();
        if (++next == MIX_SIZE)
            next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseSentenceMix);

void BM_ParseSentenceEach(benchmark::State& state)
{
    const char* sentence = MIX[state.range(0)];
    FixRecord record;
    initFixRecord(&record);
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseSentence(sentence, &record));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseSentenceEach)->DenseRange(0, MIX_SIZE - 1);

} // namespace

BENCHMARK_MAIN();
