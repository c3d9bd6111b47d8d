// The receiver parser on a long stream of real receivers' sentences (the shared fixture logs repeated to
// at least 100,000 lines, CR LF as they came), split into lines by the receiver port's line assembly,
// against a pass that only splits the lines and checks their checksums. Goal: at least 1,000,000
// sentences a second, and within 3 times of the checksum pass.
#include "GPSOEM.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The real receivers' logs kept with the tests.
fs::path FixtureLogs() {
    const fs::path logs = fs::path(__FILE__).parent_path().parent_path() / "tests" / "data" / "gnss" / "logs";
    return fs::exists(logs) ? logs : fs::path();
}

struct Stream {
    std::string bytes;
    int64_t lines = 0;
};

const Stream& TheStream() {
    static const Stream stream = [] {
        std::vector<std::string> one;
        const fs::path folder = FixtureLogs();
        for (const char* log : {"nmea-rtk.log", "ublox-zed-f9p-nmea.log", "bu353-glonass.log", "hemi.log",
                                "skytraq-dgps.log"}) {
            std::ifstream in(folder / log, std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty() && line[0] != '#') one.push_back(line);
            }
        }
        Stream all;
        while (!one.empty() && all.lines < 100000) {
            for (const std::string& line : one)
                all.bytes += line + "\r\n";
            all.lines += static_cast<int64_t>(one.size());
        }
        return all;
    }();
    return stream;
}

// Every line of the stream as the port hands it over.
template <typename Take> void Run(benchmark::State& state, Take take) {
    const Stream& stream = TheStream();
    if (stream.lines == 0) {
        state.SkipWithError("the fixture logs were not found");
        return;
    }
    GPS::LineAssembler lines;
    uint64_t sum = 0;
    for (auto _ : state) {
        for (const char byte : stream.bytes) {
            if (lines.Full() || lines.Take(static_cast<uint8_t>(byte))) {
                lines.End();
                sum += take(lines.Line());
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * stream.lines);
}

void BM_ChecksumPass(benchmark::State& state) {
    Run(state, [](char* line) { return GPS::NmeaChecksumOk(line) ? 1u : 0u; });
}
BENCHMARK(BM_ChecksumPass)->Unit(benchmark::kMillisecond);

void BM_ParseSentence(benchmark::State& state) {
    GPS::OEM receiver;
    receiver.Type = 0;
    Run(state, [&receiver](char* line) { return unsigned{receiver.ParseSentence(line, 0)}; });
}
BENCHMARK(BM_ParseSentence)->Unit(benchmark::kMillisecond);

} // namespace
