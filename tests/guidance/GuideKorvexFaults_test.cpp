// The multi-purpose controller steering the vehicle's role on the virtual bus, as the guidance cycle
// drives it (a target each cycle, the CAN service after it): a box that stops reporting is let go within
// about a second, with one failure beep, as the own controller is.

#include "GuideFlags.h"
#include "GuideStandIns.h"
#include "modules/KorvexBox.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class KorvexSteeringFaults : public KorvexTest {
protected:
    KorvexSteeringFaults() { modes_.Simulate(false); }

    // The box in steering mode, bound as the vehicle's controller, reporting loop 0 as it was told to
    // (every 200 ms): engaged while the terminal's loop command asks for it.
    CAN::Ordanix::Module_Korvex& Steering() {
        CAN::Ordanix::Module_Korvex& box = Configured(1);
        vehicle_.Modules.Control.Bind(&box);
        devices_ = [this] {
            Serve();
            for (const RegisterPair& pair : Taken)
                if (pair.reg == (0x5000 | 826)) engaged_ = (pair.value & 0x8000) != 0;
            Taken.clear();
            if (!Answering || NowMs() - reported_ < 200) return;
            reported_ = NowMs();
            const uint16_t status = engaged_ ? 0xC000 : 0x0000;
            const uint8_t bytes[4] = {0x00, 226, uint8_t(status >> 8), uint8_t(status)};
            device_.Send(CAN::Frame(CAN::ID(kFromKorvex), 0, 4, bytes));
        };
        return box;
    }
    // Cycles of the guidance thread: the steering law's target after each fix (10 a second), then the
    // CAN service.
    void Steer(uint32_t milliseconds) {
        for (uint32_t done = 0; done < milliseconds; done += kCycleMs) {
            if (vehicle_.IsEngaged(false) && NowMs() % 100 == 0) vehicle_.SetTarget(-200);
            Run(kCycleMs);
            moments_.push_back({NowMs(), vehicle_.IsEngaged(false)});
        }
    }
    // When the role first let go after the mark, ms; 0 when it never did.
    uint32_t LetGoAfter(uint32_t mark) const {
        for (const auto& [ms, engaged] : moments_)
            if (ms > mark && !engaged) return ms;
        return 0;
    }

    RunModes modes_;
    bool engaged_ = false;
    uint32_t reported_ = 0;
    std::vector<std::pair<uint32_t, bool>> moments_;
};

TEST_F(KorvexSteeringFaults, ABoxThatStopsReportingIsLetGoWithOneBeep) {
    CAN::Ordanix::Module_Korvex& box = Steering();
    ASSERT_TRUE(vehicle_.Engage(true, false));
    Steer(2000);
    ASSERT_TRUE(vehicle_.IsEngaged(false));
    ASSERT_TRUE(box.IsPowered());
    ASSERT_TRUE(box.IsEngaged(false));
    EXPECT_TRUE(beeps_.empty());

    // The box falls silent: it answers nothing and reports nothing.
    Answering = false;
    const uint32_t silent = NowMs();
    Steer(4000);
    const uint32_t off = LetGoAfter(silent);
    ASSERT_GT(off, 0u) << "still engaged 4 s after the box fell silent";
    EXPECT_GE(off - silent, 800u) << "a second after the last report";
    EXPECT_LE(off - silent, 1500u);
    EXPECT_FALSE(box.IsPowered());
    EXPECT_FALSE(box.IsEngaged(false));
    EXPECT_EQ(box.EngageModeWord(), 0) << "the box's demand is switched off";
    EXPECT_EQ(beeps_, std::vector<int>{ControlNode::kFailureBeep});
    for (const auto& [ms, engaged] : moments_)
        EXPECT_FALSE(ms >= off && engaged) << "engaged again at " << ms;
}

// An engage the box never confirms is let go once the confirmation is a second late.
TEST_F(KorvexSteeringFaults, AnEngageTheBoxNeverConfirmsIsLetGoAfterASecond) {
    CAN::Ordanix::Module_Korvex& box = Steering();
    devices_ = [this] { Serve(); };
    const uint32_t start = NowMs();
    ASSERT_TRUE(vehicle_.Engage(true, false));
    EXPECT_TRUE(box.IsModeActive());
    Steer(2000);
    const uint32_t off = LetGoAfter(start);
    ASSERT_GT(off, 0u);
    EXPECT_GE(off - start, 1000u);
    EXPECT_LE(off - start, 1000u + 2 * kCycleMs);
    EXPECT_FALSE(box.IsModeActive());
    EXPECT_EQ(beeps_, std::vector<int>{ControlNode::kFailureBeep});
}

} // namespace
