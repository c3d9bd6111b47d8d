// Load and save of a settings file of 20,000 values in nested sections (about 1 MB), against reading the
// same bytes and splitting them into lines.

#include "UDBFileText.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Times four ways of handling one generated settings tree: two plain line readers as yardsticks,
// then a full load and a full save. The first benchmark to run creates the sample file through a
// shared static, before its timed loop starts, and the later ones reuse it. Each benchmark reports
// throughput against that file's size, so their byte rates compare directly.
constexpr int kSections = 200;
constexpr int kGroups = 10;
constexpr int kValues = 10;

void BuildTree(UItem& root) {
    char key[64];
    for (int s = 0; s < kSections; ++s) {
        std::snprintf(key, sizeof key, "Section%03d", s);
        UItem& section = root.ChildByPath(UString(key));
        for (int g = 0; g < kGroups; ++g) {
            std::snprintf(key, sizeof key, "Group%02d", g);
            UItem& group = section.ChildByPath(UString(key));
            for (int v = 0; v < kValues; ++v) {
                std::snprintf(key, sizeof key, "ParameterName%02d", v);
                UItem& item = group.ChildByPath(UString(key));
                // With v from 0 to 9, each group gets four texts, three integers and three
                // doubles. The integer encodes its position: s = 12, g = 3, v = 4 gives 1203004.
                // The divisors 16 and 1024 are powers of two, so the doubles are exact in binary.
                switch (v % 3) {
                case 0:
                    item.SetText(UString("a setting text value of the record"));
                    break;
                case 1:
                    item.SetULong(static_cast<uint32_t>(s * 100000 + g * 1000 + v));
                    break;
                default:
                    item.SetDouble(s + g / 16.0 + v / 1024.0);
                    break;
                }
            }
        }
    }
}

// One file for the whole run, in a folder of its own.
struct Sample {
    Sample() {
        // mkdtemp writes the final name over the X's, so this must be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/settings-bench-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        dir = pattern;
        path = (dir / "Settings.ini").string();
        UDBFileText file{UString(path.c_str())};
        BuildTree(file);
        if (!file.Save()) std::abort();
        bytes = fs::file_size(path);
    }
    // Runs at program exit, as the one instance is static, and also takes away the file BM_Save
    // leaves in the folder.
    ~Sample() { fs::remove_all(dir); }

    fs::path dir;
    std::string path;
    uintmax_t bytes = 0;
};

Sample& TheSample() {
    static Sample sample;
    return sample;
}

void BM_ReadLinesGetline(benchmark::State& state) {
    const Sample& s = TheSample();
    for (auto _ : state) {
        std::ifstream in(s.path, std::ios::binary);
        std::vector<std::string> lines;
        // getline empties the string before filling it, so reusing the moved-from line is fine.
        for (std::string line; std::getline(in, line);)
            lines.push_back(std::move(line));
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}
BENCHMARK(BM_ReadLinesGetline)->Unit(benchmark::kMillisecond);

void BM_ReadLinesViews(benchmark::State& state) {
    const Sample& s = TheSample();
    for (auto _ : state) {
        std::string data;
        if (FILE* f = std::fopen(s.path.c_str(), "rb")) {
            data.resize(s.bytes);
            // Trims the buffer to the bytes actually read.
            data.resize(std::fread(data.data(), 1, data.size(), f));
            std::fclose(f);
        }
        // The views point into data, which must stay unchanged while they are in use.
        std::vector<std::string_view> lines;
        std::string_view rest(data);
        while (!rest.empty()) {
            const size_t lf = rest.find('\n');
            lines.push_back(rest.substr(0, lf));
            // "a\nb" gives "a" and "b"; a final line feed adds no empty line.
            rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
        }
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}
BENCHMARK(BM_ReadLinesViews)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    const Sample& s = TheSample();
    for (auto _ : state) {
        // A new object each round, so every load starts from an empty tree; building and
        // destroying it is timed too.
        UDBFileText file{UString(s.path.c_str())};
        if (!file.Load()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(file.Count());
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
    state.counters["file_bytes"] = static_cast<double>(s.bytes);
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

// The write itself, flushed to the disk and renamed over the old file.
void BM_Save(benchmark::State& state) {
    const Sample& s = TheSample();
    // Saves under a second name, leaving the file the other benchmarks read untouched. The tree is
    // built once, outside the timing.
    UDBFileText file{UString((s.dir / "Saved.ini").c_str())};
    BuildTree(file);
    for (auto _ : state)
        if (!file.Save()) state.SkipWithError("save failed");
    state.SetBytesProcessed(state.iterations() * s.bytes);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

} // namespace
