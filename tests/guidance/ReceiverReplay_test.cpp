#include "ReceiverReplay.h"

#include "GPSOEM.h"
#include "GPSReceiver.h"
#include "TimeSource.h"
#include "UClock.h"
#include "UFile.h"
#include "UString.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kLog = TestPath("gnss") + "/logs/nmea-rtk.log";

// The UTC seconds of the day of a GGA line.
bool GgaTime(const std::string& line, double& seconds) {
    if (line.size() < 17 || line[0] != '$' || line.compare(3, 4, "GGA,") != 0) return false;
    const std::string t = line.substr(7, line.find(',', 7) - 7);
    seconds = std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(2, 2)) * 60 + std::stod(t.substr(4));
    return true;
}

// The recorded file, noting the time of each GGA line read from it.
class LogFile : public UFile {
public:
    UString ReadLine() override {
        const UString line = UFile::ReadLine();
        ++lines;
        double seconds;
        if (GgaTime(line.NarrowText(), seconds)) fixTimes.push_back(seconds);
        return line;
    }
    std::vector<double> fixTimes;
    int lines = 0;
};

// The seconds of day of the log's fixes, in file order.
std::vector<double> FixTimesOfTheLog() {
    std::ifstream in(kLog);
    std::vector<double> times;
    std::string line;
    double seconds;
    while (std::getline(in, line))
        if (GgaTime(line, seconds)) times.push_back(seconds);
    return times;
}

class Replay : public ::testing::Test {
protected:
    void SetUp() override {
        // A wall clock far from the recording's time of day: only differences count.
        clock_.SetUtc({2026, 12, 17, 8, 15, 0, 0});
        ASSERT_TRUE(file_.Open(UString(kLog.c_str()), UFile::ModeRead | UFile::ModeText));
        receiver_.SetPort(&port_);
        times_ = FixTimesOfTheLog();
        ASSERT_GT(times_.size(), 100u);
    }

    // The number of fixes the pacing allows after the wall clock has run elapsed seconds past the
    // first: every fix up to then, and the first one beyond it.
    size_t Allowed(double elapsed) const {
        size_t n = 0;
        while (n < times_.size() && times_[n] - times_[0] <= elapsed + 1e-6)
            ++n;
        return std::min(n + 1, times_.size());
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    LogFile file_;
    GPS::Port port_; // never opened: a replay goes past the port
    GPS::OEM receiver_;
    ReceiverReplay replay_;
    std::vector<double> times_;
};

// The recording's fixes keep step with the fake wall clock, cycle by cycle.
TEST_F(Replay, FixesKeepStepWithTheWallClock) {
    EXPECT_FALSE(replay_.HasTimeBase());
    EXPECT_TRUE(replay_.Step(file_, receiver_) & ReceiverReplay::kNewFix);
    EXPECT_TRUE(replay_.HasTimeBase());
    EXPECT_EQ(file_.fixTimes.size(), 2u); // the first fix sets the base; the second runs ahead

    // Cycles 20 ms apart, starting 10 ms after the base so that no cycle meets a fix exactly.
    clock_.Advance(10000);
    double elapsed = 0.010;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        const size_t before = file_.fixTimes.size();
        replay_.Step(file_, receiver_);
        ASSERT_EQ(file_.fixTimes.size(), Allowed(elapsed)) << "at " << elapsed << " s";
        // Each fix is stamped as it is taken in.
        if (file_.fixTimes.size() > before) {
            EXPECT_EQ(receiver_.grid.time, static_cast<int32_t>(TickMicroseconds()));
        }
        clock_.Advance(20000);
        elapsed += 0.020;
    }
    // The recording pauses for ten minutes after its first part: the replay waits there.
    EXPECT_EQ(file_.fixTimes.size(), Allowed(elapsed - 0.020));
    EXPECT_LT(file_.fixTimes.size(), times_.size());
}

// A cycle long after the last one takes every fix that is due, and one more.
TEST_F(Replay, ALateCycleCatchesUpAtOnce) {
    replay_.Step(file_, receiver_);
    clock_.Advance(3'050'000);
    replay_.Step(file_, receiver_);
    EXPECT_EQ(file_.fixTimes.size(), Allowed(3.05));
    const int linesBefore = file_.lines;
    replay_.Step(file_, receiver_); // the clock has not moved: nothing more is read
    EXPECT_EQ(file_.lines, linesBefore);
}

TEST_F(Replay, TheEndOfTheFileEndsTheReplay) {
    clock_.Advance(1'000'000);
    replay_.Step(file_, receiver_);
    clock_.Advance(3600'000'000);
    replay_.Step(file_, receiver_);
    EXPECT_EQ(file_.fixTimes.size(), times_.size());
    EXPECT_TRUE(file_.AtEnd());
    const int lines = file_.lines;
    EXPECT_EQ(replay_.Step(file_, receiver_), 0);
    EXPECT_EQ(file_.lines, lines);
    file_.Close();
    EXPECT_EQ(replay_.Step(file_, receiver_), 0);
}

} // namespace
