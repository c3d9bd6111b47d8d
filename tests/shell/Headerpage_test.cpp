/*
 * Checks when the distance warning sounds and how the store of levelling profile points grows. An
 * alert first goes through LatchFor, which decides from its text, distance and slow-down flag
 * whether the latch should be on. Set then keeps that state and sounds when it changes from clear
 * to set. The latch remembers the previous refresh, so the order of the calls within a test
 * matters.
 */
#include "ShellForms.h"

#include "DistanceWarning.h"
#include "GuideEvents.h"
#include "Headerlevelpage.h"
#include "Headerpage.h"

namespace {

class DistanceWarningTest : public ShellForms {
protected:
    // A null text makes an alert that is not active. The slow-down flag is separate from that, and
    // LatchFor heeds it even on an inactive alert.
    static GuideAlert Alert(const char* text, double distance, bool slowDown = false) {
        GuideAlert alert;
        alert.Active = text != nullptr;
        if (text != nullptr) alert.Text = UString(text);
        alert.Distance = distance;
        alert.TurnAhead = slowDown;
        return alert;
    }
    // One refresh of the header's warning step; whether it sounded.
    bool Refresh(const GuideAlert& alert, bool warningOn = true, int triggerMode = 0) {
        // The warning distance is 20, and the limit itself still counts: an alert at 20 latches,
        // one at 25 does not.
        const bool latched = DistanceWarning::LatchFor(alert, warningOn, 20.0);
        return latch.Set(latched, warningOn, triggerMode);
    }
    // Each test gets a new latch, apart from the program's shared one.
    DistanceWarning latch;
};

TEST_F(DistanceWarningTest, TheLatchOfEachAlert) {
    struct Case {
        GuideAlert alert;
        bool warningOn;
        bool latched;
    };
    // The text matters as well as the distance: the start of a line does not latch even at 5,
    // while leaving the boundary does at 3. The slow-down flag overrides text, distance and the
    // warning switch.
    const Case cases[] = {
        {Alert("End of Line", 15), true, true},       {Alert("End of Line", 20), true, true},
        {Alert("End of Line", 25), true, false},      {Alert("End of Line", 15), false, false},
        {Alert("Start of Line", 5), true, false},     {Alert("Exit Boundary", 3), true, true},
        {Alert(nullptr, 5, true), true, true},        {Alert(nullptr, 500, true), false, true},
        {Alert("Start of Line", 500, true), false, true}, {Alert(nullptr, 5), true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DistanceWarning::LatchFor(c.alert, c.warningOn, 20.0), c.latched)
            << c.alert.Text.NarrowText() << " " << c.alert.Distance << " " << c.warningOn;
}

TEST_F(DistanceWarningTest, SoundsOnceWhenTheLatchIsSet) {
    EXPECT_TRUE(Refresh(Alert("End of Line", 15)));
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"SoundDisengage"}));
    EXPECT_FALSE(Refresh(Alert("End of Line", 12)));
    EXPECT_FALSE(Refresh(Alert("End of Line", 8)));
    EXPECT_EQ(sounds.played.size(), 1u);
    // Only after the latch has cleared does it sound again.
    EXPECT_FALSE(Refresh(Alert(nullptr, 0)));
    EXPECT_FALSE(latch.Latched());
    EXPECT_TRUE(Refresh(Alert("End of Line", 15)));
    EXPECT_EQ(sounds.played.size(), 2u);
}

TEST_F(DistanceWarningTest, SilentWithTheWarningOffOrAnotherTriggerMode) {
    // The slow-down flag latches whatever the distance, but sounds only with the warning on and mode 0.
    EXPECT_FALSE(Refresh(Alert(nullptr, 900, true), false));
    EXPECT_TRUE(latch.Latched());
    // Clearing the latch first makes the next refresh a real change from clear to set, so its
    // silence can only come from trigger mode 3.
    Refresh(Alert(nullptr, 0));
    EXPECT_FALSE(Refresh(Alert("End of Line", 10), true, 3));
    EXPECT_TRUE(latch.Latched());
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(DistanceWarningTest, TheHeaderRefreshKeepsTheProgramsOneLatch) {
    // With no field and no alert the refresh clears the shared latch.
    TheDistanceWarning().Set(true, false, 0);
    HeaderForm = new THeaderForm;
    EXPECT_TRUE(HeaderForm->Panel->isHidden());
    // The panel is hidden, yet the refresh must still update the latch.
    HeaderForm->UpdateDisplay();
    EXPECT_FALSE(TheDistanceWarning().Latched());
    delete HeaderForm;
    HeaderForm = nullptr;
}

TEST(LevellingProfileStore, ElementsAreMadeOnFirstAccessAndGoWithTheCount) {
    THeaderLevelForm store;
    EXPECT_EQ(store.ProfilePoints.Count(), 0u);
    EXPECT_FALSE(store.ProfileFlag);
    // Asking for index 4 of an empty store makes elements 0 to 4. A new one has no triangle,
    // marked by -1 since 0 would be a valid index.
    ApplicationMap_Point& point = store.ProfilePoints.At(4);
    EXPECT_EQ(store.ProfilePoints.Count(), 5u);
    EXPECT_EQ(point.Stamp, 0u);
    EXPECT_EQ(point.Triangle, -1);
    EXPECT_FALSE(point.Valid || point.SurfaceFound || point.Inside);
    store.ProfileFlag = true;
    store.ProfilePoints.SetCount(0);
    EXPECT_EQ(store.ProfilePoints.Count(), 0u);
    // Emptying the points leaves the flag alone, so whoever clears the profile has to reset it
    // separately.
    EXPECT_TRUE(store.ProfileFlag);
}

} // namespace
