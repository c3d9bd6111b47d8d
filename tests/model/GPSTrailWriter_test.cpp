#include "GPSTrailWriter.h"

#include "GPSTrail.h"
#include "Sleeper.h"
#include "TempFolderTest.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kBound = 5s; // for the writer thread, which the test cannot tell when to run

// Pauses held until the test opens the gate; each ends with the fake clock at least where the pause
// would have ended, as the real clock would be, whatever the test moved it by meanwhile.
class GateSleeper : public platform::Sleeper {
public:
    explicit GateSleeper(platform::FakeTimeSource& clock) : clock_(clock) {}

    void Sleep(uint32_t milliseconds) override {
        const uint64_t end = clock_.MonotonicMicroseconds() + uint64_t{milliseconds} * 1000u;
        std::unique_lock<std::mutex> guard(lock_);
        requests_.push_back(milliseconds);
        changed_.notify_all();
        changed_.wait_for(guard, kBound, [&] { return open_; });
        if (clock_.MonotonicMicroseconds() < end) clock_.SetMonotonicMicroseconds(end);
    }

    void Close() {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = false;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool WaitRequests(size_t count) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, kBound, [&] { return requests_.size() >= count; });
    }
    std::vector<uint32_t> Requests() {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }

private:
    platform::FakeTimeSource& clock_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<uint32_t> requests_;
    bool open_ = true;
};

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

GPSPoint At(double x, bool joined) {
    GPSPoint p(UVector::Coord3(x, 6000000.0, 0.0));
    p.Second.x = 6.0;
    p.Sections.SetAll(true);
    p.SetConnected(joined);
    return p;
}

class TrailWriterTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // A fresh thread that pauses through this test's sleeper.
        Writer().Close();
        Writer().Stop();
        field_.SetName(PathOf("Field"));
    }
    void TearDown() override {
        gate_.Open();
        Writer().Close();
        Writer().Stop(); // before the clock and the sleeper go
        TempFolderTest::TearDown();
    }
    static GPSTrailWriter& Writer() { return GPSTrailWriter::Instance(); }
    uint64_t NowMs() const { return clock_.MonotonicMicroseconds() / 1000u; }

    platform::FakeTimeSource clock_;
    GateSleeper gate_{clock_};
    platform::ScopedTimeSource time_{clock_};
    platform::ScopedSleeper sleeper_{gate_};
    GPSTreeType field_;
};

// A recorded point is durable once the writer's pause, at most the bound, has passed on the clock; what
// comes during the pause shares its sync.
TEST_F(TrailWriterTest, PointsAreDurableWithinAQuarterSecond) {
    GPSTrail trail(&field_);
    gate_.Close();
    const uint64_t start = NowMs();
    ASSERT_TRUE(trail.AddPoint(At(500000, false), false));
    ASSERT_TRUE(gate_.WaitRequests(1));
    EXPECT_FALSE(Writer().WaitDurable(0ms)); // not before its pause has passed
    clock_.Advance(60000);
    ASSERT_TRUE(trail.AddPoint(At(500010, true), false));
    gate_.Open();
    ASSERT_TRUE(Writer().WaitDurable(kBound));
    EXPECT_EQ(gate_.Requests(), std::vector<uint32_t>{GPSTrailWriter::kSyncDelayMilliseconds});
    EXPECT_LE(NowMs() - start, 250u);

    // A point that comes when nothing waits gets a pause of its own; so does a trail switched from.
    GPSTreeType other;
    other.SetName(PathOf("Other"));
    GPSTrail second(&other);
    ASSERT_TRUE(trail.AddPoint(At(500020, true), false));
    ASSERT_TRUE(second.AddPoint(At(500000, false), false));
    ASSERT_TRUE(Writer().WaitDurable(kBound));
    const std::vector<uint32_t> pauses = gate_.Requests();
    ASSERT_GE(pauses.size(), 2u);
    for (uint32_t pause : pauses)
        EXPECT_LE(pause, 250u);
    EXPECT_EQ(ReadBytes(dir_ / "Field/Job/Job.path").size(),
              3 * ReadBytes(dir_ / "Other/Job/Job.path").size());
}

// Closing makes everything durable on the closing thread: it does not wait for the writer's pause.
TEST_F(TrailWriterTest, ClosingMakesEverythingDurableAtOnce) {
    gate_.Close();
    const UString name = PathOf("Job.path");
    ASSERT_TRUE(Writer().Append(name, "1.000\n"));
    ASSERT_TRUE(gate_.WaitRequests(1)); // the writer is held in its pause
    ASSERT_TRUE(Writer().Append(name, "2.000\n"));
    EXPECT_TRUE(GPSTrail::CloseAppendFile());
    EXPECT_FALSE(Writer().IsOpen());
    EXPECT_TRUE(Writer().WaitDurable(0ms));
    EXPECT_EQ(ReadBytes(dir_ / "Job.path"), "1.000\r\n2.000\r\n");
    EXPECT_TRUE(GPSTrail::CloseAppendFile()); // nothing left
}

// A point whose line does not reach the file is refused and counts for nothing; the next opens it afresh.
TEST_F(TrailWriterTest, PointThatCannotBeWrittenIsRefused) {
    GPSTrail trail(&field_);
    ASSERT_TRUE(trail.AddPoint(At(500000, false), false));
    ASSERT_TRUE(trail.AddPoint(At(500010, true), false));
    const double area = trail.CoveredArea();
    ASSERT_TRUE(GPSTrail::CloseAppendFile());
    const fs::path file = dir_ / "Field/Job/Job.path";
    fs::rename(file, dir_ / "kept.path");
    fs::create_symlink("/dev/full", file); // a disk with no room left

    EXPECT_FALSE(trail.AddPoint(At(500020, true), false));
    EXPECT_FALSE(Writer().IsOpen());
    EXPECT_EQ(trail.Count(), 2u);
    EXPECT_EQ(trail.CoveredArea(), area);

    fs::remove(file);
    fs::rename(dir_ / "kept.path", file);
    ASSERT_TRUE(trail.AddPoint(At(500020, true), false));
    EXPECT_EQ(trail.Count(), 3u);
    EXPECT_NEAR(trail.CoveredArea(), area + 60.0, 1e-9);
    ASSERT_TRUE(GPSTrail::CloseAppendFile());
    GPSTrail reloaded(&field_);
    ASSERT_TRUE(reloaded.Load(false));
    EXPECT_EQ(reloaded.Count(), 3u);
}

} // namespace
