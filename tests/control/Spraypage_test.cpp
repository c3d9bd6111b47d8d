// The spray page: the section columns, the override touch, the test outputs it drives on the spray box
// and the engine, the flush, and the pulses-per-litre calibration, on the real form with the keypads.

#include "shell/Keypads.h"

#include "GuideThread.h"
#include "Merivane.h"
#include "RunModes.h"
#include "SprayRules.h"
#include "Spraypage.h"
#include "TPaintBox.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using SprayRules::Override;

// Checks the spray page in two layers: first the SprayRules functions alone, with tables of inputs
// and results, then the real form with mouse clicks and keypad entries. A touch on the form
// changes the guide's settings, reaches the engine's running copy and sets the flags and the valve
// command of the spray box, so the form tests compare these places with one another. RunHold and
// FlushActive are globals that the page switches; the fixture clears them before and after each
// test. Within a test the order of steps matters, since a message or panel left on top would stand
// in the way of the next button.
Bits256 Mask(std::initializer_list<uint16_t> bits) {
    Bits256 mask;
    for (uint16_t bit : bits)
        mask.Set(bit, true);
    return mask;
}

// All bits of the mask, also those above the sections in use. The all-sections column writes this
// mask, not one cut to the section count.
Bits256 All() {
    Bits256 mask;
    mask.SetAll(true);
    return mask;
}

TEST(SprayRulesTest, SectionBoundsHaveEqualColumns) {
    // Bounds are percentages rounded down: three columns give 0, 33, 66 and 100, and the
    // all-sections column makes it four of 25. With no sections there is one column of full width,
    // with or without the all-sections column.
    struct Case {
        uint32_t sections;
        bool withAll;
        std::vector<uint16_t> bounds;
    };
    const Case cases[] = {
        {0, false, {0, 100}},
        {0, true, {0, 100}},
        {1, true, {0, 50, 100}},
        {3, false, {0, 33, 66, 100}},
        {3, true, {0, 25, 50, 75, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SprayRules::SectionBounds(c.sections, c.withAll), c.bounds) << c.sections << c.withAll;
}

// Three sections on a 400 x 90 box: columns of 100 pixels, the last the all-sections column; rows of 30.
TEST(SprayRulesTest, OverrideTouchTable) {
    const std::vector<uint16_t> bounds = SprayRules::SectionBounds(3, true);
    // The rows from the top are Off (y 0 to 29), Auto (30 to 59) and On (60 to 89). The result is
    // true only when a bit changed, so a touch on the box already selected gives false just as a
    // touch outside does. The right and lower edges, x = 400 and y = 90, count as outside.
    struct Case {
        const char* name;
        Bits256 mode, demand;
        int x, y;
        bool changed;
        Bits256 modeAfter, demandAfter;
    };
    const Case cases[] = {
        {"Off 1", {}, {}, 10, 5, true, Mask({0}), {}},
        {"On 2", {}, {}, 150, 80, true, Mask({1}), Mask({1})},
        {"Auto 3 from On", Mask({2}), Mask({2}), 250, 45, true, {}, {}},
        {"Off 3 from On", Mask({2}), Mask({2}), 299, 0, true, Mask({2}), {}},
        {"All On sets every bit", Mask({0}), {}, 399, 89, true, All(), All()},
        {"All Auto clears every bit", All(), Mask({1, 200}), 350, 45, true, {}, {}},
        {"All Off", {}, Mask({4}), 300, 10, true, All(), {}},
        {"a box already so", Mask({0}), {}, 10, 5, false, Mask({0}), {}},
        {"left of the box", {}, {}, -1, 45, false, {}, {}},
        {"above the box", {}, {}, 10, -1, false, {}, {}},
        {"right of the box", {}, {}, 400, 45, false, {}, {}},
        {"below the box", {}, {}, 10, 90, false, {}, {}},
    };
    for (const Case& c : cases) {
        Bits256 mode = c.mode;
        Bits256 demand = c.demand;
        EXPECT_EQ(SprayRules::TouchOverride(mode, demand, bounds, c.x, c.y, 400, 90), c.changed) << c.name;
        EXPECT_EQ(mode, c.modeAfter) << c.name;
        EXPECT_EQ(demand, c.demandAfter) << c.name;
    }
    // Demand means something only with the mode bit set: a demand bit left without it still reads
    // as Auto.
    EXPECT_EQ(SprayRules::OverrideOf(Mask({0}), {}, 0), Override::Off);
    EXPECT_EQ(SprayRules::OverrideOf(Mask({0}), Mask({0}), 0), Override::On);
    EXPECT_EQ(SprayRules::OverrideOf({}, Mask({0}), 0), Override::Auto);
}

TEST(SprayRulesTest, ValveCommandPrecedence) {
    // Close full wins over close, close over open, and open over open full. The commands are 4, 2,
    // 1 and 3 in that order, and 0 when no button is down.
    struct Case {
        bool closeFull, close, open, openFull;
        uint8_t command;
    };
    const Case cases[] = {
        {false, false, false, false, 0}, {false, false, false, true, 3}, {false, false, true, true, 1},
        {false, true, true, true, 2},    {true, true, true, true, 4},    {true, false, false, false, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SprayRules::ValveCommand(c.closeFull, c.close, c.open, c.openFull), c.command);
}

TEST(SprayRulesTest, PulsesPerLitreStayInRange) {
    // By tank, the old figure is scaled by measured over actual: 650 x 105 / 100 = 682.5. By flush
    // it is the pulses over the litres: 6825 / 10 = 682.5. An empty result would turn into 0 and
    // fail the comparison.
    EXPECT_DOUBLE_EQ(SprayRules::PulsesByTank(105, 100, 650).value_or(0), 682.5);
    EXPECT_DOUBLE_EQ(SprayRules::PulsesByFlush(6825, 10).value_or(0), 682.5);
    // Nothing counted or nothing measured would store 0; an actual volume below 1 L adjusts nothing.
    EXPECT_EQ(SprayRules::PulsesByFlush(0, 10), std::nullopt);
    // Below the range: 5 / 10 gives 0.5 pulses per litre. The next line is above it, with ten
    // million.
    EXPECT_EQ(SprayRules::PulsesByFlush(5, 10), std::nullopt);
    EXPECT_EQ(SprayRules::PulsesByFlush(1e8, 10), std::nullopt);
    EXPECT_EQ(SprayRules::PulsesByTank(0, 100, 650), std::nullopt);
    EXPECT_EQ(SprayRules::PulsesByTank(105, 0.5, 650), std::nullopt);
    // Text that is no number reads as 0, which the calculations then refuse; blanks around a
    // number are ignored.
    EXPECT_EQ(SprayRules::NumberOf("abc"), 0);
    EXPECT_EQ(SprayRules::NumberOf(" 12.5 "), 12.5);
}

// Fixture with the real spray form, three sections and a spray box on the serial link. SprayForm
// and page_ point to the same form, which the fixture owns.
class SprayPageTest : public KeypadTest {
protected:
    SprayPageTest() {
        SprayForm = page_ = new TSprayForm;
        page_->InitPage();
        box_ = new Merivane::Module_Lunvesk;
        // The link takes over the box, so the destructor deletes only the page and box_ serves for
        // looking at flags and command.
        guide.Thread().SerialBoxLink().AddModule(box_);
        Settings().Widths.SetCount(3);
        RunHold = false;
        FlushActive = false;
    }
    ~SprayPageTest() override {
        delete page_;
        SprayForm = nullptr;
        RunHold = false;
        FlushActive = false;
    }

    ApplicatorSetup& Settings() { return guide.Data().CurrentImplement()->Applicator.Setup(); }
    ApplicatorState& State() { return guide.Data().CurrentImplement()->Applicator.State(); }
    // The engine's own applicator (its thread does not run: the running copy is served at each access).
    ApplicatorSetup& RunningSetup() { return guide.Thread().ImplementNode().Applicator.Setup(); }
    ApplicatorState& RunningState() { return guide.Thread().ImplementNode().Applicator.State(); }
    // Sets the button and calls its handler by hand, because setChecked does not emit clicked.
    void Flush(bool on) {
        page_->FlushLine1Button->setChecked(on);
        page_->FlushLine1ButtonClick(page_->FlushLine1Button);
    }
    // A release on the override box at the centre of a column and row.
    void TouchOverride(int column, int row) {
        TPaintBox* box = page_->ControlTestPaintBox;
        // One column more than there are sections, for the all-sections column. With three
        // sections, column 3 is clicked at 7/8 of the width and row 2 at 5/6 of the height;
        // multiplying before dividing keeps the integer result near the centre.
        const int columns = int(Settings().Widths.Count()) + 1;
        QTest::mouseClick(box, Qt::LeftButton, {},
                          QPoint(box->width() * (2 * column + 1) / (2 * columns), box->height() * (2 * row + 1) / 6));
    }

    TSprayForm* page_ = nullptr;
    Merivane::Module_Lunvesk* box_ = nullptr; // the link's
};

TEST_F(SprayPageTest, FlushDrivesTheBoxAndItsReleaseHoldsSpraying) {
    // One button sets off the whole chain: both line buttons go down, flush and application go on
    // in both states, and box flags 1 and 2 open the lines.
    Flush(true);
    EXPECT_TRUE(page_->Testing());
    EXPECT_TRUE(RunHold);
    EXPECT_TRUE(FlushActive);
    EXPECT_TRUE(page_->TestLine1Button->isChecked() && page_->TestLine2Button->isChecked());
    EXPECT_TRUE(RunningState().Flush && RunningState().ApplicationOn);
    EXPECT_TRUE(State().Flush && State().ApplicationOn);
    EXPECT_FALSE(box_->Flag(0));
    EXPECT_TRUE(box_->Flag(1) && box_->Flag(2));
    EXPECT_FALSE(box_->Flag(3));

    // The engine's automatic release comes through the installed flush sink.
    ASSERT_NE(SprayFlushSink(), nullptr);
    // Has to undo all that the button did, without a click on the page: button, globals, running
    // state, box flags and valve command.
    SprayFlushSink()->FlushLine1Released();
    EXPECT_FALSE(page_->FlushLine1Button->isChecked());
    EXPECT_FALSE(page_->Testing());
    EXPECT_FALSE(RunHold);
    EXPECT_FALSE(FlushActive);
    EXPECT_FALSE(RunningState().Flush || RunningState().ApplicationOn);
    for (uint8_t flag = 0; flag < 4; ++flag)
        EXPECT_FALSE(box_->Flag(flag)) << int(flag);
    EXPECT_EQ(box_->Command(), 0);
}

TEST_F(SprayPageTest, FlowMeterPageOpensFullAndValvesAreOneGroup) {
    // A count left from before, to show that opening the test panel starts again from 0.
    RunningState().FlowPulses = 500;
    Settings().Widths.SetCount(3);
    guide.Data().CurrentImplement()->Applicator.Bins.AddNew().Setup().Size = 1200;
    State().TotalQuantity = 1150.25;
    // Opening the panel presses Open Full by itself, hence command 3 with no click on a valve
    // button.
    page_->TestButtonClick(nullptr);
    EXPECT_EQ(Top(), page_->TestPanel);
    EXPECT_EQ(RunningState().FlowPulses, 0);
    EXPECT_EQ(box_->Command(), 3);
    EXPECT_TRUE(RunHold && FlushActive);
    // Lines up: the flush flag is on, the box's lines stay shut.
    EXPECT_FALSE(box_->Flag(1) || box_->Flag(2));
    EXPECT_EQ(page_->TestVolumeActualLabel->text().toStdString(), "1200.0");
    // 1150.25 lies exactly halfway between two tenths, and the label is expected to show the lower
    // one. The actual volume above comes from the bin size.
    EXPECT_EQ(page_->TestVolumeMeasuredLabel->text().toStdString(), "1150.2");

    // Pressing Close lets go of Open Full. A second press lets go of Close as well, so the group
    // may have no button down and the command returns to 0.
    QTest::mouseClick(page_->TestCloseButton, Qt::LeftButton);
    EXPECT_FALSE(page_->TestOpenFullButton->isChecked());
    EXPECT_EQ(box_->Command(), 2);
    QTest::mouseClick(page_->TestCloseButton, Qt::LeftButton);
    EXPECT_EQ(box_->Command(), 0);
    QTest::mouseClick(page_->TestLine2Button, Qt::LeftButton);
    EXPECT_TRUE(box_->Flag(2));
    EXPECT_FALSE(box_->Flag(1));

    // Leaving the panel ends the test: the open line is shut and the hold and flush flags fall.
    Push(page_->TestBackButton);
    EXPECT_NE(Top(), page_->TestPanel);
    EXPECT_FALSE(RunHold || FlushActive || page_->Testing());
    EXPECT_FALSE(box_->Flag(2));
}

TEST_F(SprayPageTest, OverrideReleaseSwitchesSprayingOnOnlyWhenItChangedSomething) {
    // Bit 40 lies far above the three sections; it shows what a touch does to overrides that have
    // no column on the page.
    Settings().Manual.Mode = Mask({40});
    Settings().Manual.Demand = Mask({40});
    // All On of three sections.
    TouchOverride(3, 2);
    EXPECT_EQ(Settings().Manual.Mode, All());
    EXPECT_EQ(RunningSetup().Manual.Mode, All());
    EXPECT_EQ(RunningSetup().Manual.Demand, All());
    EXPECT_TRUE(RunHold);
    EXPECT_TRUE(RunningState().ApplicationOn);

    // Spraying on hold again: a touch on the box already selected, and one off the box, keep it so.
    RunHold = false;
    RunningState().ApplicationOn = 0;
    TouchOverride(3, 2);
    // The handler is called directly, since a real click could not land at x = -5 on the box.
    page_->ControlTestPaintBoxMouseUp(nullptr, -5, 3);
    EXPECT_FALSE(RunHold);
    EXPECT_FALSE(RunningState().ApplicationOn);

    // Auto for section 2 leaves section 41's override where it was before All On.
    TouchOverride(1, 1);
    EXPECT_FALSE(RunningSetup().Manual.Mode.Test(1));
    EXPECT_TRUE(RunningSetup().Manual.Mode.Test(40));
    // Going back to Auto is a change too, so it switches spraying on just as a forced section
    // does.
    EXPECT_TRUE(RunHold);
}

TEST_F(SprayPageTest, PulsesPerLitreKeypadsAndCalculations) {
    Push(page_->TestPPLEditButton);
    KeyNumber("700");
    EXPECT_EQ(Settings().PulsesPerLitre, 700);
    EXPECT_EQ(page_->TestPPLLabel->text().toStdString(), "700");

    // Nothing counted: 0 pulses per litre is refused with a message.
    State().FlowPulses = 0;
    Push(page_->TestPPLCalcButton);
    KeyNumber("10");
    // Lets queued events run before the top panel is looked at.
    QCoreApplication::processEvents();
    EXPECT_EQ(Settings().PulsesPerLitre, 700);
    EXPECT_EQ(Top(), PCForm->NotifyPanel);
    // The message has to go before the next button on the page can be pushed.
    system.Back(false);

    // The same entry of 10 litres now has pulses to go with it: 6825 / 10 = 682.5.
    State().FlowPulses = 6825;
    Push(page_->TestPPLCalcButton);
    KeyNumber("10");
    EXPECT_DOUBLE_EQ(Settings().PulsesPerLitre, 682.5);

    // By the tank: 105 L measured against 100 L actual.
    Settings().PulsesPerLitre = 650;
    Push(page_->TestVolumeActualButton);
    KeyNumber("100");
    Push(page_->TestVolumeMeasuredButton);
    KeyNumber("105");
    Push(page_->TestVolumeCalcButton);
    EXPECT_DOUBLE_EQ(Settings().PulsesPerLitre, 682.5);

    // Entries that must leave 682.5 in place: an actual volume below 1 L, a measured text that
    // reads as 0, and a measured 0.
    struct Case {
        const char* actual;
        const char* measured;
    };
    for (const Case& c : {Case{"0.5", "105"}, Case{"100", "abc"}, Case{"100", "0"}}) {
        // Written straight into the labels, so that a text such as "abc" gets to the calculation
        // without the keypad.
        page_->TestVolumeActualLabel->setText(c.actual);
        page_->TestVolumeMeasuredLabel->setText(c.measured);
        Push(page_->TestVolumeCalcButton);
        EXPECT_DOUBLE_EQ(Settings().PulsesPerLitre, 682.5) << c.actual << " " << c.measured;
        // Closes a message only if one came up, so that the next round finds the page on top.
        if (Top() == PCForm->NotifyPanel) system.Back(false);
    }
}

} // namespace
