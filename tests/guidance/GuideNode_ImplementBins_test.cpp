// The implement node's bin rates reach a multi-purpose controller on the virtual bus: the box, configured
// in a rate mode and entered into the implement's list, gets the node's target as its loop set-point.

#include "GuideNode_Implement.h"

#include "GuideFlags.h"
#include "GuideStandIns.h"
#include "modules/KorvexBox.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ImplementBins : public KorvexTest {
protected:
    ImplementBins() {
        modes_.Simulate(false);
        CAN::CurrentSetup::InstallImplementRecord(&node_);
    }
    ~ImplementBins() override { CAN::CurrentSetup::InstallImplementRecord(nullptr); }

    // A cycle: the node's update, then the bus's 20 ms.
    void Cycles(uint32_t milliseconds) {
        for (uint32_t done = 0; done < milliseconds; done += kCycleMs) {
            static_cast<GuideNode&>(node_).Update();
            Run(kCycleMs);
        }
    }

    RunModes modes_;
    GuideLayoutState layoutState_;
    GuideLayoutHold layoutHold_;
    GuideLayoutView view_{&layoutState_, &layoutHold_};
    StandInReceiver receiver_;
    GuideNode_Implement node_{view_, nullptr, &receiver_};
};

TEST_F(ImplementBins, TheBoxTakesTheTargetOfTheWorkingRateInItsUnits) {
    BinType& bin = node_.Applicator.Bins.At(0);
    BinSetup::OutputSetup& output = bin.Setup().Output;
    output.Mode = 2; // a valve
    output.Max = 1;
    bin.Setup().Rate.Area = 100;    // per hectare
    bin.Setup().Input.Ratio = 0.01; // 100 box units to one of the product
    CAN::Ordanix::Module_Korvex& box = Configured(3);
    ControlNode_Link<CAN::Module> link;
    link.Bind(&box);
    node_.Modules.KorvexList.Add(link);

    // 2 m/s over 6 m: 12 m² a second, 0.12 of the product, 12 box units; the mode sends tenths.
    ImplementSetup& setup = node_.Setup();
    setup.GuideMode = GuideNode_Implement::kSectionWidth;
    setup.Applicator.Widths.SetCount(2);
    setup.Applicator.Widths.Get(0) = setup.Applicator.Widths.Get(1) = 3;
    node_.State().Velocity.y = 2;
    node_.State().Applicator.ApplicationOn = 1;
    Taken.clear();
    Cycles(1000);
    EXPECT_NE(std::find(Taken.begin(), Taken.end(), RegisterPair{0x5000 | 827, 120, false}), Taken.end());
    EXPECT_NE(std::find(Taken.begin(), Taken.end(), RegisterPair{0x5000 | 826, 0xE803, false}), Taken.end());

    // Slowing below the working rate's threshold switches the loop off.
    node_.State().Velocity.y = 0.04;
    Taken.clear();
    Cycles(1000);
    EXPECT_FALSE(bin.State().RateOutput.Active);
    ASSERT_FALSE(Taken.empty());
    EXPECT_NE(std::find(Taken.begin(), Taken.end(), RegisterPair{0x5000 | 827, 0, false}), Taken.end());
    EXPECT_EQ(std::find(Taken.begin(), Taken.end(), RegisterPair{0x5000 | 827, 120, false}), Taken.end());
}

} // namespace
