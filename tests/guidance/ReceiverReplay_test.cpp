#include "ReceiverReplay.h"

#include "GPSReceiver.h"
#include "TimeSource.h"
#include "UClock.h"
#include "UFile.h"
#include "UString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kLog = std::string(ORDANIX_TEST_DATA) + "/gnss/nmea-rtk.log";

// Reports a fix for every GGA line, with the line's time of day, and nothing for any other line.
class GgaReceiver : public GPS::Receiver {
public:
    uint16_t Poll(uint16_t zone, const UString& text) override {
        EXPECT_EQ(zone, 0);
        ++lines;
        double seconds = 0;
        if (!GgaTime(text.NarrowText(), seconds)) return 0;
        const int whole = static_cast<int>(seconds);
        utc.UTimeOfDay::Set(static_cast<int8_t>(whole / 3600), static_cast<int8_t>(whole / 60 % 60),
                            static_cast<int8_t>(whole % 60),
                            static_cast<int16_t>(std::lround((seconds - whole) * 1000)));
        fixTimes.push_back(seconds);
        return ReceiverReplay::kNewFix;
    }

    // The UTC seconds of the day of a GGA line.
    static bool GgaTime(const std::string& line, double& seconds) {
        if (line.size() < 17 || line[0] != '$' || line.compare(3, 4, "GGA,") != 0) return false;
        const std::string t = line.substr(7, line.find(',', 7) - 7);
        seconds = std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(2, 2)) * 60 + std::stod(t.substr(4));
        return true;
    }

    int lines = 0;
    std::vector<double> fixTimes;
};

// The seconds of day of the log's fixes, in file order.
std::vector<double> FixTimesOfTheLog() {
    std::ifstream in(kLog);
    std::vector<double> times;
    std::string line;
    double seconds;
    while (std::getline(in, line))
        if (GgaReceiver::GgaTime(line, seconds)) times.push_back(seconds);
    return times;
}

class Replay : public ::testing::Test {
protected:
    void SetUp() override {
        // A wall clock far from the recording's time of day: only differences count.
        clock_.SetUtc({2026, 12, 17, 8, 15, 0, 0});
        ASSERT_TRUE(file_.Open(UString(kLog.c_str()), UFile::ModeRead | UFile::ModeText));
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
    UFile file_;
    GgaReceiver receiver_;
    ReceiverReplay replay_;
    std::vector<double> times_;
};

// The recording's fixes keep step with the fake wall clock, cycle by cycle.
TEST_F(Replay, FixesKeepStepWithTheWallClock) {
    EXPECT_FALSE(replay_.HasTimeBase());
    EXPECT_EQ(replay_.Step(file_, receiver_), ReceiverReplay::kNewFix);
    EXPECT_TRUE(replay_.HasTimeBase());
    EXPECT_EQ(receiver_.fixTimes.size(), 2u); // the first fix sets the base; the second runs ahead

    // Cycles 20 ms apart, starting 10 ms after the base so that no cycle meets a fix exactly.
    clock_.Advance(10000);
    double elapsed = 0.010;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        const size_t before = receiver_.fixTimes.size();
        replay_.Step(file_, receiver_);
        ASSERT_EQ(receiver_.fixTimes.size(), Allowed(elapsed)) << "at " << elapsed << " s";
        // Each fix is stamped as it is taken in.
        if (receiver_.fixTimes.size() > before) {
            EXPECT_EQ(receiver_.grid.time, static_cast<int32_t>(TickMicroseconds()));
        }
        clock_.Advance(20000);
        elapsed += 0.020;
    }
    // The recording pauses for ten minutes after its first part: the replay waits there.
    EXPECT_EQ(receiver_.fixTimes.size(), Allowed(elapsed - 0.020));
    EXPECT_LT(receiver_.fixTimes.size(), times_.size());
}

// A cycle long after the last one takes every fix that is due, and one more.
TEST_F(Replay, ALateCycleCatchesUpAtOnce) {
    replay_.Step(file_, receiver_);
    clock_.Advance(3'050'000);
    replay_.Step(file_, receiver_);
    EXPECT_EQ(receiver_.fixTimes.size(), Allowed(3.05));
    const int linesBefore = receiver_.lines;
    replay_.Step(file_, receiver_); // the clock has not moved: nothing more is read
    EXPECT_EQ(receiver_.lines, linesBefore);
}

TEST_F(Replay, TheEndOfTheFileEndsTheReplay) {
    clock_.Advance(1'000'000);
    replay_.Step(file_, receiver_);
    clock_.Advance(3600'000'000);
    replay_.Step(file_, receiver_);
    EXPECT_EQ(receiver_.fixTimes.size(), times_.size());
    EXPECT_TRUE(file_.AtEnd());
    const int lines = receiver_.lines;
    EXPECT_EQ(replay_.Step(file_, receiver_), 0);
    EXPECT_EQ(receiver_.lines, lines);
    file_.Close();
    EXPECT_EQ(replay_.Step(file_, receiver_), 0);
}

} // namespace
