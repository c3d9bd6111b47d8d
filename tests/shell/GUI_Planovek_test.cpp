// The run screen's levelling widget: the offset and job buttons' texts and visibility, the grade pointer
// and its text, the tilt mode cycle and the preset tilt through the edit panel's real touches, the rows'
// values, and the widget's place on the main screen.

#include "GUI_Main.h"
#include "GUI_Planovek.h"
#include "ShellTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Checks the levelling widget from two sides: its free functions through tables of plain numbers,
// then the widget itself through touches. In the touch tests a tap enters at HitTest, or at
// PointerEvent for the whole screen, and its effect is read back from the guidance data, where the
// current job holds the design offset and the implement's setup holds the tilt and height
// settings. A setup field changed directly by a test reaches the widget on its next Refresh, so
// that call comes before visibility is checked.
std::string S(const UString& text) {
    return text.NarrowText();
}

TEST(PlanovekRules, OffsetStepTexts) {
    // The text is a hundred times the step, rounded to one decimal with a trailing .0 dropped:
    // 0.0104 gives 1.04 and reads "+1", while 0.0105 gives 1.05 and reads "+1.1".
    const struct {
        double min;
        const char* raise;
        const char* lower;
    } cases[] = {{0.01, "+1", "-1"},
                 {0.015, "+1.5", "-1.5"},
                 {0.02, "+2", "-2"},
                 {0.0104, "+1", "-1"},
                 {0.0105, "+1.1", "-1.1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.min);
        EXPECT_EQ(S(Planovek::SmallStepText(c.min, true)), c.raise);
        EXPECT_EQ(S(Planovek::SmallStepText(c.min, false)), c.lower);
    }
    EXPECT_EQ(S(Planovek::LargeStepText(0.1, true)), "+10");
    EXPECT_EQ(S(Planovek::LargeStepText(0.1, false)), "-10");
}

TEST(PlanovekRules, JobButtonsShowWhereThereIsAJobToGoTo) {
    // Next needs index + 1 < count and Previous needs index > 0. The empty list matters because
    // count is unsigned: a bound written as count - 1 would wrap at zero and show Next.
    const struct {
        bool jobButton;
        uint32_t index, count;
        bool next, previous;
    } cases[] = {
        {true, 1, 3, true, true},   {true, 2, 3, false, true},  {true, 0, 3, true, false},
        {true, 0, 1, false, false}, {true, 0, 0, false, false}, {false, 1, 3, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.jobButton << " " << c.index << "/" << c.count);
        const Planovek::JobButtons b = Planovek::JobButtonsShown(c.jobButton, c.index, c.count);
        EXPECT_EQ(b.Next, c.next);
        EXPECT_EQ(b.Previous, c.previous);
    }
}

TEST(PlanovekRules, TheGradePointerIsHeldAtTheEnds) {
    // The pointer sits at half the height plus error / scale times that half: 0.05 at scale 0.1
    // gives 50 + 0.5 * 50 = 75. With 0.001 the result is the same as at scale 1, so a tiny scale
    // is not divided by. Only the pointer is clamped; the text still reads "+200" or "-500", and
    // zero carries a plus.
    const struct {
        double error, scale, y;
        const char* text;
    } cases[] = {
        {2.0, 1.0, 100, "+200"}, {-5.0, 1.0, 0, "-500"},  {0.5, 1.0, 75, "+50"},
        {0.05, 0.1, 75, "+5"},   {0.5, 0.001, 75, "+50"}, {0.0, 1.0, 50, "+0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_NEAR(Planovek::GradePointer(c.error, c.scale, 100), c.y, 1e-9);
        EXPECT_EQ(S(Planovek::GradeText(c.error)), c.text);
    }
}

TEST(PlanovekRules, SlopesAndTiltsConvertThroughRadians) {
    // The angle is the arctangent of the slope, so 2 % is atan(0.02) = 1.1458 degrees and 45
    // degrees is 100 %.
    EXPECT_NEAR(Planovek::TiltDegrees(2), 1.1458, 1e-4);
    EXPECT_NEAR(Planovek::SlopePercent(1.1458), 2.0, 1e-4);
    EXPECT_NEAR(Planovek::SlopePercent(45), 100, 1e-9);
    EXPECT_EQ(Planovek::NextTiltMode(0), 1u);
    EXPECT_EQ(Planovek::NextTiltMode(1), 2u);
    EXPECT_EQ(Planovek::NextTiltMode(2), 0u);
    // A mode beyond the known three falls back to 0 instead of counting on.
    EXPECT_EQ(Planovek::NextTiltMode(255), 0u);
    EXPECT_EQ(Planovek::SlopeDirection(0.1), 1);
    // Slopes smaller than 0.1 either way count as level; 0.1 itself already has a direction.
    EXPECT_EQ(Planovek::SlopeDirection(0.09), 0);
    EXPECT_EQ(Planovek::SlopeDirection(-0.1), -1);
}

TEST(PlanovekRules, RowsShowOnlyValidValues) {
    PlanovekValues v;
    v.Offset = 0.25;
    v.Level.MeasuredHeight = 101.5;
    v.Level.Targets.TargetHeight = 101.25;
    v.Level.Targets.OriginalHeight = 101;
    // The design's tilt is in radians, unlike the setup's TiltTarget, which is in degrees.
    v.Level.Targets.TargetTilt = std::atan(-0.03);
    const UString captions[7] = {"Offset",  "Target",      "~ Original", "Blade",
                                 "~ Blade", "Target Tilt", "Actual Tilt"};
    // Six rows serve seven captions because "Blade" and "~ Blade" share row 2: the measured height
    // without a valid target, the difference from the target with one.
    Planovek::Row rows[6];
    v.Setup.TiltMode = 1;
    Planovek::Rows(v, 1.24, captions, rows);
    EXPECT_EQ(S(rows[0].Value), "1.2%");
    EXPECT_FALSE(rows[1].Shown) << "no valid design tilt";
    EXPECT_EQ(S(rows[2].Caption), "Blade");
    EXPECT_EQ(S(rows[2].Value), "101.500");
    EXPECT_FALSE(rows[3].Shown);
    EXPECT_FALSE(rows[4].Shown);
    EXPECT_EQ(S(rows[5].Value), "0.250");

    v.Level.Targets.HeightValid = v.Level.Targets.OriginalValid = v.Level.Targets.TiltValid = true;
    Planovek::Rows(v, 1.24, captions, rows);
    // The slope of -3 % is shown without its sign.
    EXPECT_EQ(S(rows[1].Value), "3.0%");
    EXPECT_EQ(S(rows[2].Caption), "~ Blade");
    // Measured less target: 101.5 - 101.25 = 0.250. The next row agrees with original less target,
    // 101 - 101.25 = -0.250.
    EXPECT_EQ(S(rows[2].Value), "0.250");
    EXPECT_EQ(S(rows[3].Value), "-0.250");
    EXPECT_EQ(S(rows[4].Value), "101.250");

    // A preset tilt shows always, whatever the design.
    v.Setup.TiltMode = 2;
    v.Setup.TiltTarget = Planovek::TiltDegrees(-2);
    v.Level.Targets.TiltValid = false;
    Planovek::Rows(v, 0, captions, rows);
    EXPECT_EQ(S(rows[1].Value), "2.0%");
}

// The widget on the guidance data of a façade, with a field of three jobs, the second current, and a
// levelling implement; its own rectangle 600 x 400, u = 100.
class PlanovekTest : public ShellTest {
protected:
    // The widget member is constructed before this runs, so the data is filled first and the
    // closing Refresh brings it in. Unit and rectangle are set before that too, since the taps aim
    // at the children's laid-out rectangles.
    void SetUp() override {
        ShellTest::SetUp();
        // An empty click handler keeps the taps silent. It is shared by the buttons, so TearDown
        // resets it for later tests.
        GUIButton::ClickSound() = [] {};
        GuideData& data = guide->Data();
        std::filesystem::create_directories(dir_ / "data");
        data.Farms.SetName(UString((dir_ / "data").string().c_str()).ConcatChars("\\Farm"));
        GPSFarm& farm = data.Farms.AddNew();
        farm.SetName("Home");
        GPSField& field = farm.Fields.AddNew();
        field.SetName("Paddock");
        for (int i = 0; i < 3; ++i) {
            GPSJob& job = field.Jobs.AddNew();
            job.SetName(UString::Format("Job%d", i + 1));
            job.Map.Type = kMapDesign;
        }
        // The middle job of three leaves a neighbour on both sides, so both job buttons start
        // visible.
        field.Jobs.SetCurrentIndex(1);
        ImplementSetup& setup = data.CurrentImplement()->Setup();
        setup.GuideMode = 0x4;
        setup.Levelling.OffsetAdjust.Min = 0.015;
        setup.Levelling.JobButton = true;
        setup.Levelling.TiltMode = 2;
        widget.SetUnit(100);
        widget.SetRect(0, 0, 600, 400);
        widget.Refresh();
    }
    void TearDown() override {
        GUIButton::ClickSound() = nullptr;
        ShellTest::TearDown();
    }
    // Returns a reference into the live setup: tests write through it and see what a tap changed
    // without fetching it again.
    ImplementSetup::LevellingSetup& Levelling() {
        return guide->Data().CurrentImplement()->Setup().Levelling;
    }
    // Dereferences the current field unchecked, so it is valid only once SetUp has added the farm
    // and field.
    GPSField& Field() { return *guide->Data().CurrentField(); }
    // A press and release on the middle of an object whose parents' offsets are given.
    void Tap(const GUIObject& o, float dx = 0, float dy = 0) {
        GUIEvent press;
        press.x = dx + o.x + o.width / 2;
        press.y = dy + o.y + o.height / 2;
        press.down = true;
        widget.HitTest(press);
        // The release is copied after the press has been through HitTest, so target and handled
        // are cleared to keep the first pass from deciding the second.
        GUIEvent release = press;
        release.down = false;
        release.click = true;
        release.target = nullptr;
        release.handled = false;
        widget.HitTest(release);
    }
    // The panel's offset is read at the moment of the tap, so the helper still hits after the
    // buttons have moved beside the edit panel.
    void TapButton(const GUIButton& b) { Tap(b, widget.Buttons.x, widget.Buttons.y); }
    void TapEdit(const GUIButton& b) { Tap(b, widget.Edit.x, widget.Edit.y); }

    GUI_Planovek widget;
};

TEST_F(PlanovekTest, OffsetButtonsMoveTheJobsDesignOffset) {
    GUI_PlanovekButtons& b = widget.Buttons;
    EXPECT_FALSE(b.LargeRaise.IsVisible());
    EXPECT_NEAR(b.y, 400 - 200, 1e-4);
    TapButton(b.SmallRaise);
    TapButton(b.SmallRaise);
    TapButton(b.SmallLower);
    // Two raises and one lower of 0.015 leave a net 0.015.
    EXPECT_NEAR(Field().Jobs.Current().Map.Offset.z, 0.015, 1e-12);
    // Saved with the job's record: a fresh job read from it has the offset.
    GPSJob reread(&Field().Jobs);
    // Index 1 was named from i + 1, hence "Job2"; the name has to be set before Load.
    reread.SetName("Job2");
    ASSERT_TRUE(reread.Load(true));
    EXPECT_NEAR(reread.Map.Offset.z, 0.015, 1e-12);

    Levelling().OffsetAdjust.MaxEnable = true;
    widget.Refresh();
    ASSERT_TRUE(b.LargeRaise.IsVisible());
    // The large pair doubles the column from two units to four, 200 to 400. With y growing
    // upwards, the large steps lie at its outer ends.
    EXPECT_NEAR(b.height, 400, 1e-4);
    EXPECT_GT(b.LargeRaise.y, b.SmallRaise.y);
    EXPECT_GT(b.SmallLower.y, b.LargeLower.y);
    TapButton(b.LargeLower);
    EXPECT_NEAR(Field().Jobs.Current().Map.Offset.z, 0.015 - 0.1, 1e-12);
}

TEST_F(PlanovekTest, JobButtonsStepThroughTheFieldsJobs) {
    GUI_PlanovekButtons& b = widget.Buttons;
    EXPECT_TRUE(b.NextJob.IsVisible());
    EXPECT_TRUE(b.PreviousJob.IsVisible());
    // Below the widget's rectangle: "Job ^" one unit down, "Job v" two.
    EXPECT_LT(b.NextJob.y, b.PreviousJob.y);
    EXPECT_LT(b.PreviousJob.y, 0);
    // The job buttons lie below y = 0, outside the widget's own rectangle, so this tap also shows
    // that HitTest reaches them there.
    TapButton(b.NextJob);
    EXPECT_EQ(Field().Jobs.CurrentIndex(), 2u);
    widget.Refresh();
    EXPECT_FALSE(b.NextJob.IsVisible());
    EXPECT_TRUE(b.PreviousJob.IsVisible());
    // Two steps back from the last job: index 2 to 1 to 0.
    TapButton(b.PreviousJob);
    TapButton(b.PreviousJob);
    EXPECT_EQ(Field().Jobs.CurrentIndex(), 0u);
}

TEST_F(PlanovekTest, TheEditPanelOpensFromTheHeightsAndSetsTiltControl) {
    // Closed, the widget is 1.5 units wide, 150 at u = 100; the open panel doubles that to 3
    // units.
    EXPECT_NEAR(widget.Width(), 150, 1e-9);
    EXPECT_FALSE(widget.Edit.IsVisible());
    Tap(widget.Heights);
    ASSERT_TRUE(widget.EditOpen);
    EXPECT_NEAR(widget.Width(), 300, 1e-9);
    EXPECT_TRUE(widget.Edit.IsVisible());
    EXPECT_NEAR(widget.Buttons.x, 300, 1e-4) << "the offset buttons move right of the panel";
    GUI_PlanovekHeights_Edit& e = widget.Edit;
    EXPECT_TRUE(e.PresetTilt.IsVisible());
    EXPECT_EQ(S(e.TiltState.Text), "Preset");

    // The preset: 2 % is stored as its angle.
    ASSERT_TRUE(e.TiltEntered(true, "2"));
    EXPECT_NEAR(Levelling().TiltTarget, 1.1458, 1e-4);
    // The widget's own copy already holds the new preset, with no Refresh in between.
    EXPECT_EQ(S(UString::Format("%.1lf%%", Planovek::SlopePercent(widget.Values.Setup.TiltTarget))), "2.0%");
    EXPECT_FALSE(e.TiltEntered(true, "150")) << "out of range keeps the keypad open";
    EXPECT_NEAR(Levelling().TiltTarget, 1.1458, 1e-4);
    TapEdit(e.PresetSign);
    EXPECT_NEAR(Levelling().TiltTarget, -1.1458, 1e-4);

    // Mode 2 steps to 0: the preset buttons hide.
    TapEdit(e.TiltMode);
    EXPECT_EQ(Levelling().TiltMode, 0u);
    // Layout applies the changed mode to the preset buttons' visibility and the state text, so it
    // precedes those checks.
    e.Layout();
    EXPECT_FALSE(e.PresetTilt.IsVisible());
    EXPECT_EQ(S(e.TiltState.Text), "Disabled");
    TapEdit(e.TiltMode);
    EXPECT_EQ(Levelling().TiltMode, 1u);

    TapEdit(e.Height);
    // The flag is inverted: true means height control is off, hence "Disabled" below.
    EXPECT_TRUE(Levelling().NoHeight);
    e.Layout();
    EXPECT_EQ(S(e.HeightState.Text), "Disabled");

    Tap(widget.Grade);
    EXPECT_FALSE(widget.EditOpen);
}

TEST_F(PlanovekTest, TheMainScreenPlacesTheMapBesideTheLeftPanel) {
    GUI_Main screen;
    // The mode source is set before SetViewRect because that call already lays the screen out. The
    // second screen below has no source and hides the widget.
    screen.GuideMode = [] { return uint32_t(0x4); };
    screen.SetViewRect(0, 0, 1000, 800, 800);
    EXPECT_TRUE(screen.Planovek.IsVisible());
    const double c = 107.8;
    EXPECT_NEAR(screen.Planovek.Unit(), c, 1e-3);
    // The map's edge is a truncated whole pixel: 1.5 * 107.8 = 161.7 gives 161, and with the panel
    // open 3 * 107.8 = 323.4 gives 323.
    EXPECT_EQ(screen.Last.MapLeft, int(1.5 * c));
    // A touch on the heights opens the edit panel; the map moves right of it.
    GUI_Planovek& w = screen.Planovek;
    const int x = int(w.x + w.Heights.x + w.Heights.width / 2);
    // PointerEvent counts y from the top of the page, the rectangles from the bottom, so y is
    // subtracted from the 800 height.
    const int y = int(800 - (w.y + w.Heights.y + w.Heights.height / 2));
    screen.PointerEvent(x, y, true, false);
    screen.PointerEvent(x, y, false, false);
    ASSERT_TRUE(w.EditOpen);
    EXPECT_EQ(screen.Last.MapLeft, int(3 * c));
    screen.View.Release();

    GUI_Main plain;
    plain.SetViewRect(0, 0, 1000, 800, 800);
    EXPECT_FALSE(plain.Planovek.IsVisible());
    plain.View.Release();
}

} // namespace
