/*
 * Times one record line of seven values formatted two ways, by UString::Format and by plain
 * snprintf into a stack buffer, with the same format string and values so that the two times
 * compare directly.
 */
#include "UString.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr const char* kPointLine = "%lf,%lf,%lf,%lu,%lf,%lf,%lf";

struct PointValues {
    double easting = 500123.456, northing = 6123456.789, height = 123.4;
    unsigned flags = 0x80000011u;
    double x = 12.5, y = 0.75, z = -3.25;
};

void BM_UStringFormatPointLine(benchmark::State& state) {
    PointValues v;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&v);
        UString line = UString::Format(kPointLine, v.easting, v.northing, v.height, v.flags, v.x, v.y, v.z);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_UStringFormatPointLine);

void BM_SnprintfPointLine(benchmark::State& state) {
    PointValues v;
    char buffer[256];
    for (auto _ : state) {
        // Handing out the address of v keeps the compiler from working out the text ahead from
        // constants.
        benchmark::DoNotOptimize(&v);
        // The cast matches %lu, which reads an unsigned long from the variable arguments.
        std::snprintf(buffer, sizeof buffer, kPointLine, v.easting, v.northing, v.height,
                      static_cast<unsigned long>(v.flags), v.x, v.y, v.z);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_SnprintfPointLine);

} // namespace
