// One tick of section control on the GUI thread: the look-ahead, sampling of 36 sections across a
// coverage image of covered and uncovered strips, the intermediate samples between ticks, the switches,
// the hold and the queue. The implement drives at 12 km/h across the strips at an angle, so sections
// change often. Each tick is timed by itself: median and 99th percentile in milliseconds.

#include "SectionControl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

// Strips 3 m wide, every other one covered, across the whole image.
class StripCoverage : public SectionCoverageSource {
public:
    bool IsBusy() const override { return false; }
    void Request(const UVector::Coord2& centre, double extent) override {
        centre_ = centre;
        if (image_.isNull() || extent != extent_) {
            extent_ = extent;
            image_ = Paint();
        }
    }
    // The render thread's image is ready-made: the strips repeat every 6 m, so one picture serves for
    // every centre moved to a whole period.
    void Take(QImage& image, UVector::Coord2& centre, uint32_t& records) override {
        image = image_;
        centre = UVector::Coord2(std::round(centre_.x / 6.0) * 6.0, centre_.y);
        records = 0;
    }
    bool Overlay(QImage&, const UVector::Coord2&, double, uint32_t) override { return true; }

private:
    QImage Paint() const {
        QImage image(512, 512, QImage::Format_RGB32);
        const double metres = extent_ / 512;
        for (int row = 0; row < 512; ++row) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
            for (int col = 0; col < 512; ++col) {
                const double x = (col - 256) * metres;
                line[col] = static_cast<int64_t>(std::floor(x / 3.0)) % 2 == 0 ? qRgb(0, 128, 0) : qRgb(255, 255, 255);
            }
        }
        return image;
    }

    UVector::Coord2 centre_;
    double extent_ = 0;
    QImage image_;
};

void BM_SectionTick(benchmark::State& state) {
    StripCoverage source;
    Bits256 sink;
    SectionControl control(source, [&sink](const Bits256& m) { sink = m; }, {});
    SectionInputs in;
    in.Width = 36;
    in.Boundaries.SetCount(37);
    for (uint16_t i = 0; i <= 36; ++i)
        in.Boundaries.Get(i) = static_cast<uint16_t>(std::lround(i * 128.0 / 36));
    in.Master = true;
    in.Run = true;
    in.SimulateCan = true;
    in.Speed = 12 / 3.6;
    in.Heading = 60;
    std::vector<double> ticks;
    for (auto _ : state) {
        in.Now += 50000;
        in.Position = LookAheadPoint(in.Position, in.Heading, in.Speed * 0.05);
        const auto start = std::chrono::steady_clock::now();
        control.Update(in);
        const auto end = std::chrono::steady_clock::now();
        ticks.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        benchmark::DoNotOptimize(sink);
    }
    std::sort(ticks.begin(), ticks.end());
    if (!ticks.empty()) {
        state.counters["median_ms"] = ticks[ticks.size() / 2];
        state.counters["p99_ms"] = ticks[std::min(ticks.size() - 1, ticks.size() * 99 / 100)];
    }
}
BENCHMARK(BM_SectionTick)->Unit(benchmark::kMicrosecond)->Iterations(20000);

} // namespace
