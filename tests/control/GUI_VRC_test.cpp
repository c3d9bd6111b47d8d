// The variable-rate frames of the run screen: the frame list and its rows, the edit states they open and
// close, the flush they release, the section bar's and the lines frame's override cycles, the section
// numbers' heights, and chosen pixels of a drawn bin frame with its one alarm beep, on Mesa under Xvfb.

#include "shell/GLTestApplication.h"

#include "GUIView.h"
#include "GUI_VRC.h"
#include "GuideMain.h"
#include "GuideThread.h"
#include "RunModes.h"
#include "SoundPlayer.h"
#include "Spraypage.h"
#include "SystemManager.h"
#include "TempFolderTest.h"

#include <QOpenGLFramebufferObject>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Builds a run screen in memory, touches it with made-up events and checks what is left in the
// layout, the global flags and the settings. Give fills the current implement, hands it to the
// guide thread and lays the screen out; Touch then hits a frame by its place in that layout, so
// Give has to come first. Overrides and bin states exist twice, in the guide's own data and in the
// thread's running copy, and several tests read both to see the hand-over. Sounds stands in for
// the player and keeps the names it was asked to play, which lets the drawing test count beeps.
class Sounds : public SoundPlayer {
public:
    void Play(const QString& name) override { played.push_back(name.toStdString()); }
    std::vector<std::string> played;
};

// Sets bits 0 to n - 1, so First(4) is the mask of sections 1 to 4 and leaves the bits above them
// clear.
Bits256 First(uint32_t n) {
    Bits256 mask;
    for (uint16_t i = 0; i < n; ++i)
        mask.Set(i, true);
    return mask;
}

TEST(VrcRulesTest, RowHeightsAndNumberHeights) {
    // With the lines frame shown, the rows share what it leaves: (400 - 100) / 3 = 100. Without it
    // they share the full 400. A single row stays at 100 instead of growing to 300, and six rows
    // shrink to 300 / 6 = 50.
    EXPECT_FLOAT_EQ(VrcRules::RowHeight(400, 100, true, 3), 100);
    EXPECT_FLOAT_EQ(VrcRules::RowHeight(400, 100, false, 3), 400.0f / 3);
    EXPECT_FLOAT_EQ(VrcRules::RowHeight(400, 100, true, 1), 100);
    EXPECT_FLOAT_EQ(VrcRules::RowHeight(400, 100, true, 6), 50);
    // The number height falls in steps with the section count: half the bar height up to 10
    // sections, a quarter up to 20, and 0 from 21 on. Both sides of each limit are checked.
    EXPECT_FLOAT_EQ(GUI_VRC_SprayBar::NumberHeight(10, 40), 20);
    EXPECT_FLOAT_EQ(GUI_VRC_SprayBar::NumberHeight(11, 40), 10);
    EXPECT_FLOAT_EQ(GUI_VRC_SprayBar::NumberHeight(20, 40), 10);
    EXPECT_FLOAT_EQ(GUI_VRC_SprayBar::NumberHeight(21, 40), 0);
}

TEST(VrcRulesTest, OverrideCycles) {
    // A section takes two bits: mode says that it is overridden, demand says which way. Auto has
    // both clear, so the cycle also has to clear demand on its way back.
    Bits256 mode, demand;
    // Auto -> forced on -> forced off -> Auto.
    VrcRules::CycleSection(mode, demand, 2);
    EXPECT_TRUE(mode.Test(2) && demand.Test(2));
    VrcRules::CycleSection(mode, demand, 2);
    EXPECT_TRUE(mode.Test(2) && !demand.Test(2));
    VrcRules::CycleSection(mode, demand, 2);
    EXPECT_FALSE(mode.Any() || demand.Any());

    // Masks before and after one touch on the all-sections cycle. The last case has all four
    // sections overridden but not all demanded on; it goes to All On first, not to All Off.
    struct Case {
        const char* name;
        Bits256 mode, demand, modeAfter, demandAfter;
    };
    const Case cases[] = {
        {"Auto to All On", {}, {}, First(4), First(4)},
        {"All On to All Off", First(4), First(4), First(4), {}},
        {"All Off to All Auto", First(4), {}, {}, {}},
        {"some forced on to All On", First(4), Bits256(2u), First(4), First(4)},
    };
    for (const Case& c : cases) {
        Bits256 m = c.mode, d = c.demand;
        VrcRules::CycleAllSections(m, d, 4);
        EXPECT_EQ(m, c.modeAfter) << c.name;
        EXPECT_EQ(d, c.demandAfter) << c.name;
    }
}

// Fixture with a full system and a GUI_VRC. The system is declared before the sounds and so
// outlives them, which is why TearDown has to take the player out of it.
class VrcTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The system goes in before the spray form is made, and TearDown deletes the form before
        // it takes the system out again.
        InstallSystem(&system, &guide);
        system.SetSoundPlayer(&sounds);
        SprayForm = new TSprayForm;
        // The bin selection is global and would otherwise carry over from an earlier test.
        VrcBinSelected = false;
        VrcSelectedBin = 0;
        vrc.LinesHeight = 100;
    }
    void TearDown() override {
        delete SprayForm;
        SprayForm = nullptr;
        // A test may end with a flush still on, so the global flags are cleared here for the next
        // one.
        RunHold = false;
        FlushActive = false;
        VrcBinSelected = false;
        system.SetSoundPlayer(nullptr);
        InstallSystem(nullptr, nullptr);
        TempFolderTest::TearDown();
    }

    ImplementTypeStatic& Implement() { return *guide.Data().CurrentImplement(); }
    // Bins and fans are added to those already there; a test that calls this twice must clear both
    // lists first. The rectangle is set last because that lays out the frames from the settings
    // just given.
    void Give(uint32_t mode, uint32_t bins, uint32_t fans, bool pressure = false) {
        Implement().Setup().GuideMode = mode;
        for (uint32_t i = 0; i < bins; ++i)
            Implement().Applicator.Bins.AddNew().Setup().Size = 1000;
        for (uint32_t i = 0; i < fans; ++i)
            Implement().Applicator.Fans.AddNew();
        Implement().Applicator.Setup().Pressure.Enable = pressure;
        // Copies the settings to the thread's side, so that the running copy has the same bins as
        // the guide's data.
        guide.Thread().ExchangeSettings(GuideThread::Direction::IntoThread);
        vrc.SetRect(0, 0, 200, 400);
    }
    // Clicks the centre of a frame as last laid out. The position is read before HitTest runs,
    // since a touch can change the edit state, and the event is returned for its handled and
    // redraw flags.
    GUIEvent Touch(uint32_t frame) {
        GUIEvent event;
        const GUI_VRC_Frame& f = vrc.Items.Get(frame);
        event.x = f.x + f.width / 2;
        event.y = f.y + f.height / 2;
        event.click = true;
        vrc.HitTest(event);
        return event;
    }
    void Flush(bool on) {
        // setChecked does not emit clicked, so the click handler is called by hand after it.
        SprayForm->FlushLine1Button->setChecked(on);
        SprayForm->FlushLine1ButtonClick(SprayForm->FlushLine1Button);
    }

    SystemManager system;
    GuideMain guide;
    Sounds sounds;
    GUI_VRC vrc;
};

TEST_F(VrcTest, TwoBinsAndSprayWithPressureGiveThreeRowsAndTheLinesFrame) {
    Give(GUI_VRC::kSpray, 2, 0, true);
    ASSERT_EQ(vrc.Items.Count(), 4u);
    // Rows stack from the bottom up: row 0 has its top at 300, row 1 at 200 and row 2 at 100,
    // which leaves 0 to 100 for the lines frame.
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(vrc.Items.Get(k).height, 100) << k;
        EXPECT_FLOAT_EQ(vrc.Items.Get(k).y, 400 - 100 * float(k + 1)) << k;
    }
    EXPECT_EQ(vrc.Items.Get(2).DrawWith, &GUI_VRC::DrawFanFrame);
    EXPECT_EQ(vrc.Items.Get(3).DrawWith, &GUI_VRC::DrawLinesFrame);
    EXPECT_FLOAT_EQ(vrc.Items.Get(3).y, 0);
    EXPECT_FLOAT_EQ(vrc.Items.Get(3).height, 100);
}

TEST_F(VrcTest, ASpreaderShowsAtMostTwoFanFrames) {
    struct Case {
        uint32_t bins;
        bool secondOpensBin;
    };
    // Three fans are given both times but only two frames appear. The second fan frame takes
    // touches only when there is a second bin.
    for (const Case& c : {Case{1, false}, Case{2, true}}) {
        // Give appends, so without these clears the second round would have three bins and six
        // fans.
        Implement().Applicator.Bins.Clear();
        Implement().Applicator.Fans.Clear();
        Give(GUI_VRC::kSpreader, c.bins, 3);
        ASSERT_EQ(vrc.Items.Count(), c.bins + 2);
        const GUI_VRC_Frame& second = vrc.Items.Get(c.bins + 1);
        EXPECT_EQ(second.DrawWith, &GUI_VRC::DrawFanFrame);
        EXPECT_EQ(second.Index, 1);
        EXPECT_EQ(second.TouchWith != nullptr, c.secondOpensBin) << c.bins;
    }
}

TEST_F(VrcTest, BinFramesOpenAndCloseTheBinEditAndReleaseTheFlush) {
    Give(GUI_VRC::kVariableRate, 2, 0);
    Flush(true);
    ASSERT_TRUE(FlushActive);
    // EditState 1 is a bin edit and 2 the fan and pressure edit; EditIndex is the bin. Opening a
    // bin releases the running flush.
    EXPECT_TRUE(Touch(1).handled);
    EXPECT_EQ(vrc.EditState, 1);
    EXPECT_EQ(vrc.EditIndex, 1);
    EXPECT_TRUE(VrcBinSelected);
    EXPECT_EQ(VrcSelectedBin, 1u);
    EXPECT_FALSE(SprayForm->FlushLine1Button->isChecked());
    EXPECT_FALSE(FlushActive);
    // Touching another bin moves the open edit to it directly; a second touch on the same bin
    // closes it.
    Touch(0);
    EXPECT_EQ(vrc.EditIndex, 0);
    Touch(0);
    EXPECT_EQ(vrc.EditState, 0);
    EXPECT_FALSE(VrcBinSelected);

    // The fan and pressure frame keeps a flush on while its edit is open.
    Touch(2);
    EXPECT_EQ(vrc.EditState, 2);
    Flush(true);
    Touch(2);
    EXPECT_EQ(vrc.EditState, 0);
    EXPECT_FALSE(SprayForm->FlushLine1Button->isChecked());

    // The bin of an open edit goes: the next layout closes it.
    Touch(1);
    // Edit index 1 no longer exists once the count is 1, so the layout has to drop the edit and
    // the global selection with it.
    Implement().Applicator.Bins.SetCount(1);
    vrc.Layout();
    EXPECT_EQ(vrc.EditState, 0);
    EXPECT_FALSE(VrcBinSelected);
}

TEST_F(VrcTest, WithoutBinsAnOpenFanEditClosesAtTheNextLayout) {
    // No bins and no fans still leave one frame, the one that opens edit state 2.
    Give(GUI_VRC::kVariableRate, 0, 0);
    ASSERT_EQ(vrc.Items.Count(), 1u);
    Touch(0);
    EXPECT_EQ(vrc.EditState, 2);
    vrc.Layout();
    EXPECT_EQ(vrc.EditState, 0);
}

TEST_F(VrcTest, SectionBarAndLinesFrameCycleTheOverridesAndHandThemOver) {
    Give(GUI_VRC::kSpray, 1, 0);
    Implement().Applicator.Setup().Widths.SetCount(4);
    GUI_VRC_SprayBar bar;
    // Four sections on 400 pixels give 100 each: section index 1 covers x from 100 to 199, and x =
    // 400 is the first pixel past the last section.
    bar.SetRect(0, 0, 400, 50);
    const auto touchBar = [&](float x) {
        GUIEvent event;
        event.x = x;
        event.y = 25;
        event.click = true;
        bar.HitTest(event);
        return event;
    };
    ApplicatorSetup& setup = Implement().Applicator.Setup();
    EXPECT_TRUE(touchBar(150).redraw);
    EXPECT_TRUE(setup.Manual.Mode.Test(1) && setup.Manual.Demand.Test(1));
    // The last and the first pixel of the same section carry on its cycle, to forced off and then
    // to Auto.
    touchBar(199);
    EXPECT_TRUE(setup.Manual.Mode.Test(1) && !setup.Manual.Demand.Test(1));
    touchBar(100);
    EXPECT_FALSE(setup.Manual.Mode.Any());
    // A touch past the last section is still taken by the bar, but it changes no override and asks
    // for no redraw.
    const GUIEvent past = touchBar(400);
    EXPECT_TRUE(past.handled);
    EXPECT_FALSE(past.redraw);
    EXPECT_FALSE(setup.Manual.Mode.Any());

    // The lines frame is the last item; from all Auto one touch forces all four sections on. The
    // demand is read from the thread's copy to show that the change was handed over.
    Touch(vrc.Items.Count() - 1);
    EXPECT_EQ(setup.Manual.Mode, First(4));
    EXPECT_EQ(guide.Thread().ImplementNode().Applicator.Setup().Manual.Demand, First(4));
}

// A press and release on a child of a panel, as the pointer gives them.
void Tap(GUIFrame& panel, const GUIObject& child) {
    // The press comes first without a click, then the release carries it. Child positions are used
    // as they are, in the panel's event coordinates.
    for (bool down : {true, false}) {
        GUIEvent event;
        event.x = child.x + child.width / 2;
        event.y = child.y + child.height / 2;
        event.down = down;
        event.click = !down;
        panel.HitTest(event);
    }
}

TEST_F(VrcTest, BinPanelStepsTheRateAndCyclesTheRunState) {
    Give(GUI_VRC::kVariableRate, 1, 0);
    GUI_VRC_Edit edit;
    edit.SetRect(0, 0, 200, 600);
    // The arguments are the edit state and the bin index, here the edit of bin 0, so only the bin
    // panel may show.
    edit.Show(1, 0);
    ASSERT_TRUE(edit.Bin.IsVisible());
    EXPECT_FALSE(edit.FanPressure.IsVisible());
    BinType& bin = Implement().Applicator.Bins.Get(0);
    bin.Setup().Rate.Area = 1.5;
    bin.Setup().Rate.Step = 1;
    Tap(edit.Bin, edit.Bin.PlusButton);
    EXPECT_DOUBLE_EQ(bin.Setup().Rate.Area, 2.5);
    // Goes 2.5, 1.5, 0.5 and then 0, where a plain subtraction would give -0.5.
    for (int i = 0; i < 3; ++i)
        Tap(edit.Bin, edit.Bin.MinusButton);
    EXPECT_DOUBLE_EQ(bin.Setup().Rate.Area, 0) << "never below 0";

    BinState& running = guide.Thread().ImplementNode().Applicator.Bins.Get(0).State();
    // Without a rate map the output toggles.
    Tap(edit.Bin, edit.Bin.RunButton);
    EXPECT_EQ(bin.State().On, 0);
    EXPECT_EQ(running.On, 0);
    Tap(edit.Bin, edit.Bin.RunButton);
    EXPECT_EQ(running.On, 1);
    // With one: off -> on (manual rate) -> following the map -> off.
    GPSField& field = *guide.Data().CurrentField();
    // The rate map belongs to the current job, so one is added when the field has none.
    if (field.Jobs.Count() == 0) field.Jobs.AddNew().SetName("Job1");
    ASSERT_NE(guide.Data().CurrentJob(), nullptr);
    guide.Data().CurrentJob()->Map.AddLayer();
    bin.State().On = 0;
    // Expected state after each tap. Switching off leaves PrescriptionEnabled at 1; On alone says
    // whether the bin runs.
    struct Step {
        uint8_t on, follow;
    };
    for (const Step step : {Step{1, 0}, Step{1, 1}, Step{0, 1}}) {
        Tap(edit.Bin, edit.Bin.RunButton);
        EXPECT_EQ(running.On, step.on);
        EXPECT_EQ(running.PrescriptionEnabled, step.follow);
        EXPECT_EQ(bin.State().PrescriptionEnabled, step.follow);
    }
}

TEST_F(VrcTest, FanPanelRunsAndHoldsTheFlush) {
    Give(GUI_VRC::kSpray, 0, 0, true);
    GUI_VRC_Edit edit;
    edit.SetRect(0, 0, 200, 600);
    // Edit state 2 shows the fan and pressure panel; the index has no bin to point to here.
    edit.Show(2, 0);
    ASSERT_TRUE(edit.FanPressure.IsVisible());
    Tap(edit.FanPressure, edit.FanPressure.RunManualButton);
    EXPECT_TRUE(SprayForm->FlushLine1Button->isChecked());
    EXPECT_TRUE(FlushActive);
    // Run Manual and Hold share their place: drawn with the flush on, Hold shows.
    edit.FanPressure.RunManualButton.SetVisible(false);
    edit.FanPressure.HoldButton.SetVisible(true);
    Tap(edit.FanPressure, edit.FanPressure.HoldButton);
    EXPECT_FALSE(SprayForm->FlushLine1Button->isChecked());
    EXPECT_FALSE(FlushActive || RunHold);
}

class VrcDrawTest : public VrcTest {
protected:
    // Draws one bin frame off screen and returns its pixels. The context has to be current before
    // the framebuffer is made, and the framebuffer, declared after the view, is destroyed while
    // the view still exists.
    QImage DrawFrame(uint8_t index) {
        GUIViewWidget window;
        window.resize(200, 100);
        window.show();
        GUIView view;
        EXPECT_TRUE(view.Create(&window));
        view.MakeCurrent();
        QOpenGLFramebufferObject fbo(200, 100);
        EXPECT_TRUE(fbo.bind());
        view.SetViewport(0, 0, 200, 100, 100);
        view.SetProjection();
        view.Clear(false);
        vrc.DrawBinFrame(&view, 0, 0, 200, 100, index);
        glFinish();
        QImage image = fbo.toImage();
        fbo.release();
        return image;
    }
};

TEST_F(VrcDrawTest, ABinFrameShowsItsAlarmsAndLevelAndBeepsOncePerNewAlarm) {
    Give(GUI_VRC::kVariableRate, 1, 0);
    BinType& bin = Implement().Applicator.Bins.Get(0);
    bin.Setup().Color = 0x00FF00; // blue, red lowest
    bin.State().Content = 500;    // half full
    bin.State().RateAlarm.Active = 1;
    // The beep latch is set in the thread's copy, while the Active flags and the content are set
    // in the guide's data. Drawing takes the latch, so it reads 0 at the end.
    guide.Thread().ImplementNode().Applicator.Bins.Get(0).State().LowAlarm.Raised = 1;

    QImage image = DrawFrame(0);
    SaveArtefact(image, "vrc-bin-frame");
    // Rate alarm: red background below the bar; the bar's left half in the bin colour, its right grey.
    EXPECT_TRUE(PixelNear(image, 150, 60, QColor(255, 0, 0)));
    // Content 500 of size 1000 fills 100 of the 200 pixels: x = 50 lies in the filled half and x =
    // 150 in the empty one.
    EXPECT_TRUE(PixelNear(image, 50, 10, QColor(0, 255, 0)));
    EXPECT_TRUE(PixelNear(image, 150, 10, QColor(128, 128, 128)));
    EXPECT_EQ(std::count(sounds.played.begin(), sounds.played.end(), "SoundDisengage"), 1);

    // Drawn again: the latch was taken, no second beep. A level alarm paints the bar red.
    bin.State().LowAlarm.Active = 1;
    image = DrawFrame(0);
    EXPECT_TRUE(PixelNear(image, 50, 10, QColor(255, 0, 0)));
    EXPECT_TRUE(PixelNear(image, 150, 10, QColor(128, 0, 0)));
    EXPECT_EQ(std::count(sounds.played.begin(), sounds.played.end(), "SoundDisengage"), 1);
    EXPECT_EQ(guide.Thread().ImplementNode().Applicator.Bins.Get(0).State().LowAlarm.Raised, 0);
}

} // namespace
