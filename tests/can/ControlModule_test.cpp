/*
 * Pins down what the function interfaces answer when a driver does not override them, since
 * callers may ask a driver for something its hardware does not have. One object implements the
 * interfaces together, and the test looks at it through one interface at a time. The second test
 * checks the one answer that is computed, CanEngage, which follows from two other virtual
 * functions.
 */
#include "ControlModule.h"

#include "UItem.h"

#include <gtest/gtest.h>

namespace {

// A driver that overrides nothing answers with the interfaces' own answers.
class Plain : public ControlModule::Control,
              public ControlModule::Switch,
              public ControlModule::Angle_Sensor,
              public ControlModule::Spray,
              public ControlModule::VRC,
              public ControlModule::Temperature_Sensor,
              public ControlModule::Lightbar {
public:
    // One answer for the roots of every interface.
    void CopyTo(ControlModule::Base*& target) override { (void)target; }
    bool Start() override { return false; }
    bool Serialize(UItem& node, uint8_t write) override {
        (void)node;
        (void)write;
        return false;
    }
};

TEST(ControlModule, TheInterfacesOwnAnswers) {
    Plain plain;
    // Going through a reference to one interface keeps name lookup inside it, so functions of the
    // same name in the other bases cannot make a call ambiguous.
    ControlModule::Control& control = plain;
    EXPECT_FALSE(control.IsOutputOn());
    EXPECT_FALSE(control.IsOutput1On());
    EXPECT_FALSE(control.IsAnyOutputOn());
    EXPECT_FALSE(control.IsPowered());
    EXPECT_FALSE(control.IsEngaged(true));
    EXPECT_FALSE(control.IsFault());
    EXPECT_FALSE(control.IsUnavailable());
    EXPECT_FALSE(control.IsAuxiliaryOn());
    // This holds although nothing is powered or engaged: the default asks just for the absence of
    // a fault and of unavailability, and both answer false here.
    EXPECT_TRUE(control.CanEngage());
    EXPECT_FALSE(control.UsesEngageMode2());
    EXPECT_FALSE(control.IsModeActive());
    EXPECT_FALSE(control.SetEngage(3));
    EXPECT_FALSE(control.SetRate(50, false));
    EXPECT_FALSE(control.SetTarget(1000));
    // A missing reading is -1, so it can be told from a real 0. The angle value further down has
    // no such mark and is simply 0.
    EXPECT_EQ(control.Reading1(), -1.0);
    EXPECT_EQ(control.Reading2(), -1.0);

    ControlModule::Switch& input = plain;
    EXPECT_FALSE(input.IsEngageSwitchOn());
    EXPECT_FALSE(input.IsOverride());
    EXPECT_FALSE(input.IsInput3On());
    EXPECT_FALSE(input.IsInput4On());

    ControlModule::Angle_Sensor& angle = plain;
    EXPECT_EQ(angle.Value(), 0);
    EXPECT_FALSE(angle.State());
    EXPECT_FALSE(angle.HasOwnConversion());
    // The 0.0 is not a converted angle. HasOwnConversion has to be asked first, and it answers
    // false here.
    EXPECT_EQ(angle.ConvertAngle(12.5, true), 0.0);

    ControlModule::Spray& spray = plain;
    // The default setter drops the value, so the sections read back as 0 and not as 0xFF.
    spray.SetSections(0xFF);
    EXPECT_EQ(spray.Sections(), 0u);
    EXPECT_EQ(spray.SectionCount(), 0);
    ControlModule::VRC& rate = plain;
    EXPECT_EQ(rate.Value1(), 0.0);
    EXPECT_FALSE(rate.IsActive1());
    EXPECT_EQ(rate.Value2(), 0.0);
    EXPECT_FALSE(rate.IsActive2());
    EXPECT_EQ(static_cast<ControlModule::Temperature_Sensor&>(plain).Temperature(), -1.0);
    ControlModule::Lightbar& lightbar = plain;
    EXPECT_FALSE(lightbar.SetLeds(1));
    EXPECT_FALSE(lightbar.ShowDeviation(0.5));

    ControlModule::Base* target = nullptr;
    // The call reaches the override in Plain, which leaves the pointer untouched, so a caller that
    // starts with null still has null afterwards.
    static_cast<ControlModule::Control&>(plain).CopyTo(target);
    EXPECT_EQ(target, nullptr);
}

TEST(ControlModule, CanEngageAsksTheFaultAndAvailability) {
    // CanEngage itself is not overridden, so the interface's own version runs and has to reach
    // these two answers by virtual calls.
    struct Faulty : ControlModule::Control {
        bool fault = false, unavailable = false;
        bool IsFault() override { return fault; }
        bool IsUnavailable() override { return unavailable; }
    } controller;
    EXPECT_TRUE(controller.CanEngage());
    controller.fault = true;
    EXPECT_FALSE(controller.CanEngage());
    // The fault is cleared again so that unavailability alone must be enough to refuse.
    controller.fault = false;
    controller.unavailable = true;
    EXPECT_FALSE(controller.CanEngage());
}

} // namespace
