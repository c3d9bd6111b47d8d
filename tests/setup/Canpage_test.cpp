// The CAN setup page driven through its named controls: the module labels from the engine's published
// view, the live values, the rate buttons, and the valve test's posts into the engine's queue. The engine's
// thread does not run here: what the page posts stays in the queue for the test to count, and the test
// writes the published view as the thread would.
#include "Canpage.h"

#include "shell/ShellForms.h"

#include "CanViews.h"
#include "PageProgramFolder.h"

#include "CycleSleeper.h"
#include "GuideFlags.h"
#include "GuideThread.h"
#include "Process.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "UClock.h"
#include "UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using ProgramFolder = PageProgramFolder;

// Bases are constructed from left to right and destroyed the other way round, so the program
// folder is there before ShellForms and outlives it. Tests set the published view through Data()
// and call ShowPage() or UpdateDisplay() to have the page take it over.
class CanPage : private ProgramFolder, public ShellForms {
protected:
    CanPage() {
        system.LoadSettings();
        CANForm = new TCANForm;
        Start();
        EditNumberForm->InitPage();
        EditTextForm->InitPage();
        CANForm->InitPage();
    }
    ~CanPage() override {
        // Runs before the bases are torn down, so the page goes while the shell's other forms
        // still stand. The pointer is cleared so that nothing later finds the deleted page through
        // it.
        delete CANForm;
        CANForm = nullptr;
    }

    TCANForm& Page() { return *CANForm; }
    GuideData& Data() { return guide.Data(); }
    // Matches by type and object name at any depth, first under the valve panel, then under its
    // menu panel. A missing name fails the test and gives null, which Text() and Background()
    // dereference at once, so a name has to exist in one of the two.
    template <class T> T* Named(const char* name) {
        T* control = Page().ValvePanel->findChild<T*>(name);
        if (control == nullptr) control = Page().ValveMenuPanel->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QString Text(const char* name) { return Named<QLabel>(name)->text(); }
    QColor Background(const char* name) { return Named<QLabel>(name)->palette().color(QPalette::Window); }
    // The press goes to the TRGButton that Replacement() gives for the named TBitBtn, not to the
    // TBitBtn itself.
    void PressNamed(const char* name) { Press(Replacement(Named<TBitBtn>(name))); }
    // Nothing takes entries out here, so the count just grows; tests compare it with the count
    // before the action.
    uint32_t Queued() { return guide.Thread().Queue().Count(); }
    // Null when no page is current; otherwise the panel of the page on top, which is how the tests
    // tell where the shell is.
    QWidget* TopPanel() const {
        const UDisplayPage* top = system.CurrentPage();
        return top ? top->PageControl : nullptr;
    }
};

TEST_F(CanPage, OpensOnTheSideWithTheFullRateAndTheStopButtonShown) {
    TRGButton* stop = Replacement(Page().ValveStopButton);
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->isHidden()) << "hidden until the page refreshes";
    Page().ShowPage(1);
    EXPECT_EQ(TopPanel(), Page().ValvePanel);
    EXPECT_EQ(Named<QTabWidget>("VehicleImplementControl")->currentIndex(), 1);
    EXPECT_EQ(Page().Side(), 1);
    EXPECT_EQ(Named<QComboBox>("ValveRateCombo")->currentText(), "100");
    EXPECT_FALSE(stop->isHidden());
    EXPECT_EQ(Text("ValveLeftLabel"), "< L");
    EXPECT_EQ(Text("ValveRightLabel"), "R >");
}

// The steps run round past 100 instead of stopping: from 100 both +1 and +20 land on 1.
TEST_F(CanPage, RateButtons) {
    Page().ShowPage(0);
    QComboBox* rate = Named<QComboBox>("ValveRateCombo");
    PressNamed("ValveRate1Button");
    EXPECT_EQ(rate->currentText(), "1") << "+1 on 100";
    PressNamed("ValveRate1Button");
    EXPECT_EQ(rate->currentText(), "2");
    // Item 5 of the list is 100, so the next press starts from the top again.
    rate->setCurrentIndex(5);
    PressNamed("ValveRate20Button");
    EXPECT_EQ(rate->currentText(), "1") << "+20 on 100";
    PressNamed("ValveRate20Button");
    // From 1 the +20 button goes to 20, not to 21, which keeps its steps on multiples of 20.
    EXPECT_EQ(rate->currentText(), "20");
}

TEST_F(CanPage, ATurnPostsItsDriveAndEveryWayOfEndingItStopsTheTest) {
    Page().ShowPage(0);
    // The combo is editable, so a rate outside its list can get in; the limit is applied when the
    // test starts, not while typing.
    Named<QComboBox>("ValveRateCombo")->setEditText("150");
    const uint32_t before = Queued();
    PressNamed("ValveRightButton");
    EXPECT_EQ(Queued(), before + 1);
    EXPECT_TRUE(Page().Test().Running());
    EXPECT_EQ(Page().Test().Rate(), 100) << "a typed 150 is used as 100";
    EXPECT_TRUE(Page().TestTimer->isActive());

    // The engine's thread does not answer here: the end stays due and the timer keeps sending it.
    PressNamed("ValveStopButton");
    EXPECT_FALSE(Page().Test().Running());
    EXPECT_TRUE(Page().Test().StopPending());
    EXPECT_TRUE(Page().TestTimer->isActive());

    // A new turn may start while the last one's end is still pending. Left is the negative
    // direction, and the typed 150 is limited to 100 here too.
    PressNamed("ValveLeftButton");
    EXPECT_EQ(Page().Test().Rate(), -100);
    // Tab 0 is the vehicle and the tabs after it are the implement's controllers, so tab 3 gives
    // side 1 and controller index 3 - 1 = 2.
    Named<QTabWidget>("VehicleImplementControl")->setCurrentIndex(3);
    EXPECT_FALSE(Page().Test().Running()) << "a tab change stops the test";
    EXPECT_EQ(Page().ControllerIndex(), 2);
    EXPECT_EQ(Page().Side(), 1);

    PressNamed("ValveLeftButton");
    // Without a running test the check after the tick would pass for nothing.
    ASSERT_TRUE(Page().Test().Running());
    // Leaving the page by another way than its back button: the next tick ends the test.
    system.Back();
    // The timer's handler is called directly, so the test needs no event loop and no waiting.
    Page().TestTimerTimer();
    EXPECT_FALSE(Page().Test().Running());

    Page().ShowPage(0);
    PressNamed("ValveRightButton");
    PressNamed("ValveBackButton");
    EXPECT_FALSE(Page().Test().Running());
    EXPECT_NE(TopPanel(), Page().ValvePanel);
}

// Covers the text for each kind of module and the background: red for a bound module that has
// timed out, the normal colour otherwise, also when nothing is bound.
TEST_F(CanPage, ModuleLabelsFollowThePublishedView) {
    using K = CanModuleView::Kind;
    CanView& can = Data().Can;
    can.Vehicle.Control = Module(K::Module, 0x1D01);
    // A combined module shows "^ Combined" in place of its node, though the node is set; the
    // time-out still colours it red.
    can.Vehicle.Switch = Module(K::Combined, 0x1D01, 0, true);
    can.Vehicle.Nav = Module(K::Korvex, 0x2A);
    // Node and ident hold the same number, 0x2A being 42, so the label "2a:0042" shows that the
    // node is printed in hex and the ident in decimal with four digits.
    can.Vehicle.Nav.Ident = 42;
    can.Implement.Control = Module(K::Module, 0x1E01, 0, true);
    Page().ShowPage(0);
    EXPECT_EQ(Text("CANVHydraulicLabel"), "0x1d01");
    EXPECT_EQ(Background("CANVHydraulicLabel"), QColor(Qt::white));
    EXPECT_EQ(Text("CANVSwitchLabel"), "^ Combined");
    EXPECT_EQ(Background("CANVSwitchLabel"), QColor(Qt::red));
    EXPECT_EQ(Text("CANNavLabel"), "2a:0042");
    EXPECT_EQ(Text("CANVAngleLabel"), "N/C");
    EXPECT_EQ(Background("CANVAngleLabel"), QColor(Qt::white)) << "nothing bound: normal background";
    EXPECT_EQ(Text("CANIHydraulicLabel"), "0x1e01");
    EXPECT_EQ(Background("CANIHydraulicLabel"), QColor(Qt::red));

    system.ColorMode = true;
    // Red for a time-out would hide the normal background, so the time-out is cleared before the
    // night colours are looked at: white text on black.
    can.Implement.Control.TimedOut = false;
    Page().UpdateDisplay();
    EXPECT_EQ(Background("CANIHydraulicLabel"), QColor(Qt::black)) << "night";
    EXPECT_EQ(Named<QLabel>("CANIHydraulicLabel")->palette().color(QPalette::WindowText), QColor(Qt::white));
}

// Fills the implement's role and state with values that show each label's format: width, sign,
// leading zeros and rounding. The flags then decide which labels are hidden.
TEST_F(CanPage, LiveValuesOfTheSide) {
    CanRoleView& role = Data().Can.Implement;
    role.Status = 0x4021;
    role.StatusWords[0] = 12;
    // Lies exactly between 41.2 and 41.3 and has an exact binary form, so the expected "41.2"
    // depends on the formatting rounding a tie to the even digit.
    role.Temperature = 41.25;
    role.SupplyVolts = 13.456;
    // A negative voltage stands for no sensor and hides its label; the 4.5 further down brings it
    // back.
    role.SensorVolts = -1;
    role.Output1On = true;
    role.Override = true;
    role.EngageSwitch = true;
    Data().CurrentImplement()->State().Measured.Angle = -3.14;
    // Shown times 100 with three leading digits and one decimal: 0.123 becomes "012.3".
    Data().CurrentImplement()->State().XTrack = 0.123;
    Page().ShowPage(1);
    EXPECT_EQ(Text("ValveStatusLabel"), "0x4021");
    EXPECT_EQ(Text("Label30"), "    12");
    EXPECT_EQ(Text("ValveWheelLabel"), "-03.1");
    EXPECT_EQ(Text("ValveXTrackLabel"), "012.3");
    EXPECT_EQ(Text("ValveTempLabel"), QString("41.2") + QChar(0x00B0));
    EXPECT_EQ(Text("ValveVoltLabel"), "13.46V");
    EXPECT_TRUE(Named<QLabel>("ValveSensorLabel")->isHidden()) << "no sensor voltage";
    EXPECT_FALSE(Named<QLabel>("ValveEngagedLabel")->isHidden()) << "an output is on";
    EXPECT_TRUE(Named<QLabel>("ValveLeftLabel")->isHidden());
    EXPECT_FALSE(Named<QLabel>("ValveRightLabel")->isHidden());
    // EngageSwitch and Override are both set, and their texts are joined in one label.
    EXPECT_EQ(Text("ValveSwitchLabel"), "Engage | Manual");

    role.SensorVolts = 4.5;
    role.Output1On = false;
    Page().UpdateDisplay();
    EXPECT_FALSE(Named<QLabel>("ValveSensorLabel")->isHidden());
    EXPECT_EQ(Text("ValveSensorLabel"), "4.50V");
    EXPECT_TRUE(Named<QLabel>("ValveEngagedLabel")->isHidden());
}

TEST_F(CanPage, ResetCanbusPostsTheModuleReset) {
    Page().ShowPage(0);
    const uint32_t before = Queued();
    PressNamed("CANSetupButton");
    EXPECT_EQ(Queued(), before + 1);
    // The tank page's service panel calls it too.
    Page().CANSetupButtonClick(nullptr);
    // Each call posts its own entry; the second is not merged with the first, which is still
    // waiting. The handler also takes a null sender.
    EXPECT_EQ(Queued(), before + 2);
}

} // namespace

namespace {

// Adds access to the setup panel. Its edits and checks are looked up under ValveSetupPanel, which
// Named() does not search.
class ValvePanel : public CanPage {
protected:
    QLineEdit* Edit(const char* name) {
        auto* edit = Page().ValveSetupPanel->findChild<QLineEdit*>(name);
        EXPECT_NE(edit, nullptr) << name;
        return edit;
    }
    QCheckBox* Check(const char* name) {
        auto* check = Page().ValveSetupPanel->findChild<QCheckBox*>(name);
        EXPECT_NE(check, nullptr) << name;
        return check;
    }
    // A click on an edit, then a value typed on the numeric keypad and Accept.
    void TypeInto(const char* name, const char* text) {
        Page().EditClick(Edit(name));
        // A failed ASSERT returns from this helper but not from the calling test, which then goes
        // on.
        ASSERT_EQ(TopPanel(), EditNumberForm->Panel) << "no numeric keypad open";
        EditNumberForm->ValueEdit->setText(text);
        Press(Replacement(EditNumberForm->AcceptButton));
        QCoreApplication::processEvents();
    }
    // Reads the file from disk at each call, so it sees what has been written and not what the
    // program holds in memory. A file that cannot be opened gives an empty string.
    std::string Settings() {
        std::ifstream in(ToQString(system.MainSettingsPath()).toStdString(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Follows the setup from the role's view into the edits, through the keypad and into the one
// download that Accept posts. The output is held in 16-bit counts and edited in volts, with 65535
// counts for 12 V, about 5461 a volt.
TEST_F(ValvePanel, TheControllersSetupIsEditedAndSentOnAccept) {
    CanRoleView& role = Data().Can.Vehicle;
    role.Control = Module(CanModuleView::Kind::Module, 0x1D01);
    role.OwnController = true;
    role.CanReverseInput = true;
    // 60000 / 65535 * 12 = 10.987, shown as "10.99"; the offset of -13653 counts comes out as
    // -2.50 V in the same way.
    role.ControllerSetup.Output.Max = 60000;
    role.ControllerSetup.Output.Offset = -13653;
    role.ControllerSetup.Limit = 900;
    Page().ShowPage(0);
    PressNamed("ValveSetupButton");
    ASSERT_EQ(TopPanel(), Page().ValveSetupPanel);
    EXPECT_EQ(Edit("V_MaxEdit")->text(), "10.99");
    EXPECT_EQ(Edit("V_OffsetEdit")->text(), "-2.50");
    // The span is not set above, so this is the value the setup held beforehand. It is shown as a
    // plain number, not in volts.
    EXPECT_EQ(Edit("V_SpanEdit")->text(), "1280");
    EXPECT_EQ(Edit("V_OverrideEdit")->text(), "900");
    // The check has no field of its own here: a limit other than 0 shows as enabled.
    EXPECT_TRUE(Check("V_OverrideCheck")->isChecked());
    EXPECT_TRUE(Check("V_ReverseCheck")->isEnabled());
    EXPECT_EQ(Page().V_VoltageControl->tabText(0), "Normal");

    // 13 V does not fit the 16-bit output: the keypad refuses it and the edit keeps its value.
    Page().EditClick(Edit("V_MaxEdit"));
    EditNumberForm->ValueEdit->setText("13");
    Press(Replacement(EditNumberForm->AcceptButton));
    EXPECT_EQ(Edit("V_MaxEdit")->text(), "10.99");
    EXPECT_NE(TopPanel(), Page().ValveSetupPanel) << "the keypad stays open with its range message";
    // Steps back past the range message and the keypad. The limit of three lets the test fail at
    // the next line instead of looping for ever if the panel is never reached.
    for (int i = 0; i < 3 && TopPanel() != Page().ValveSetupPanel; ++i)
        system.Back();
    ASSERT_EQ(TopPanel(), Page().ValveSetupPanel);
    EXPECT_EQ(Edit("V_MaxEdit")->text(), "10.99");
    TypeInto("V_MaxEdit", "12");
    // After an edit the field keeps the text as typed; the two decimals appear when the panel
    // fills it from counts.
    EXPECT_EQ(Edit("V_MaxEdit")->text(), "12");
    TypeInto("V_OffsetEdit", "-2.5");
    TypeInto("V_SpanEdit", "1500");
    Check("V_ReverseCheck")->click();

    // Clearing the override's Enable writes 0, whatever the edit held.
    Check("V_OverrideCheck")->click();
    EXPECT_EQ(Edit("V_OverrideEdit")->text(), "0");
    EXPECT_FALSE(Edit("V_OverrideEdit")->isEnabled());

    const uint32_t before = Queued();
    Press(Replacement(Page().ValveAcceptButton));
    EXPECT_EQ(TopPanel(), Page().ValvePanel);
    EXPECT_EQ(Queued(), before + 1) << "the download posted for the vehicle's side";
    const ControlModule::Control::Setup& sent = Page().WorkingSetup();
    // 12 V is the top of the range and gives exactly the largest 16-bit value; 13 V would need
    // about 70996.
    EXPECT_EQ(sent.Output.Max, 65535);
    // Typing -2.5 gives -2.5 * 5461.25 = -13653.1, so the count the panel opened with survives the
    // way through volts.
    EXPECT_EQ(sent.Output.Offset, -13653);
    EXPECT_EQ(sent.Output.ErrorSpan, 1500);
    EXPECT_EQ(sent.Limit, 0);
    EXPECT_TRUE(sent.InputReverse);
    EXPECT_FALSE(Settings().empty());
}

TEST_F(ValvePanel, AKorvexSetupIsStoredInTheImplementsListItemOfTheTab) {
    CanRoleView& role = Data().Can.Implement;
    role.Control = Module(CanModuleView::Kind::Korvex, 0x2A);
    role.OwnController = true;
    role.KorvexController = true;
    // Starts from an empty list, so that opening the panel has to make the items itself.
    Data().CurrentImplement()->Setup().Control.DeleteAll();
    Page().ShowPage(1);
    // Tab 2 is the implement's second controller, item 1 of the list; two items have to be made to
    // reach it.
    Page().VehicleImplementControl->setCurrentIndex(2);
    PressNamed("ValveSetupButton");
    ASSERT_EQ(TopPanel(), Page().ValveSetupPanel);
    EXPECT_EQ(Data().CurrentImplement()->Setup().Control.Count(), 2u) << "made on first use";
    EXPECT_EQ(Edit("V_MaxEdit")->text(), "12.00") << "the defaults";
    TypeInto("V_MinEdit1", "1");
    const uint32_t before = Queued();
    Press(Replacement(Page().ValveAcceptButton));
    EXPECT_EQ(Queued(), before + 1) << "the download posted for the implement's side";
    // 1 V is 65535 / 12 = 5461 counts. The value is read from the implement's own setup, so Accept
    // stored it there as well as posting it.
    EXPECT_EQ(Data().CurrentImplement()->Setup().Control.At(1).Output1.Min, 5461);
}

// No module is bound in the vehicle's role, so the setup button leads to a question first. The
// panel can still be opened and accepted, but Accept then posts nothing.
TEST_F(ValvePanel, WithoutAControllerThePanelOpensOnlyWhenConfirmed) {
    Page().ShowPage(0);
    PressNamed("ValveSetupButton");
    EXPECT_NE(TopPanel(), Page().ValveSetupPanel);
    EXPECT_EQ(PCForm->NotifyLabel->text(), "Hydraulic module not powered/connected");
    // The message page asks; its confirming button opens the panel.
    Press(Replacement(PCForm->NotifyAcceptButton));
    EXPECT_EQ(TopPanel(), Page().ValveSetupPanel);
    const uint32_t before = Queued();
    Press(Replacement(Page().ValveAcceptButton));
    EXPECT_EQ(Queued(), before) << "nothing to send without a controller";
}

} // namespace

namespace {

// Opens the temperature panel on the vehicle's table, emptied first so that each test begins
// without points. The buttons act on that live table, which Table() returns by reference, so tests
// compare it directly with the grid.
class TempPanel : public ValvePanel {
protected:
    TempPanel() {
        Table().SetCount(0);
        Page().ShowPage(0);
        Page().ValveTempButtonClick(nullptr);
    }
    ControlModule::Control::TempList& Table() { return Data().CurrentVehicle()->Setup().ValveTemp; }
    QTableWidget* Grid() { return Page().TempGrid; }
    // isHidden() tells whether the button itself was hidden, whatever the state of its parents, so
    // the answer does not depend on a window being on the screen.
    bool Shown(TBitBtn* button) { return !Replacement(button)->isHidden(); }
    QString Cell(int row, int column) { return Grid()->item(row, column)->text(); }
};

TEST_F(TempPanel, AddOnAnEmptyTableShowsTheEditButtons) {
    ASSERT_EQ(TopPanel(), Page().TempSetupPanel);
    EXPECT_TRUE(Grid()->isHidden());
    EXPECT_TRUE(Shown(Page().TempAddButton));
    for (TBitBtn* b :
         {Page().TempEditTempButton, Page().TempDeleteButton, Page().TempMoveUpButton, Page().TempUpButton})
        EXPECT_FALSE(Shown(b)) << b->objectName().toStdString();
    Press(Replacement(Page().TempAddButton));
    // The remaining checks read row 0, so the test stops here if no point was made. A new point
    // starts at 0 degrees and 0 percent and becomes the selected row.
    ASSERT_EQ(Table().Count(), 1u);
    EXPECT_FALSE(Grid()->isHidden());
    EXPECT_EQ(Cell(0, 0), QString("0.0") + QChar(0x00B0));
    EXPECT_EQ(Cell(0, 1), "0.0%");
    EXPECT_TRUE(Shown(Page().TempEditPercentButton));
    EXPECT_EQ(Grid()->currentRow(), 0);
}

TEST_F(TempPanel, EditsInsertMoveAndDeleteActOnTheTableAtOnce) {
    Press(Replacement(Page().TempAddButton));
    Press(Replacement(Page().TempEditTempButton));
    ASSERT_EQ(TopPanel(), EditNumberForm->Panel);
    EditNumberForm->ValueEdit->setText("35");
    Press(Replacement(EditNumberForm->AcceptButton));
    Press(Replacement(Page().TempEditPercentButton));
    EditNumberForm->ValueEdit->setText("90");
    Press(Replacement(EditNumberForm->AcceptButton));
    EXPECT_EQ(Table().Get(0).Percent, 0) << "outside 0..80: refused";
    // The refused 90 leaves the keypad open; this goes back to the panel in at most three steps
    // before the next edit.
    for (int i = 0; i < 3 && TopPanel() != Page().TempSetupPanel; ++i)
        system.Back();
    Press(Replacement(Page().TempEditPercentButton));
    EditNumberForm->ValueEdit->setText("25");
    Press(Replacement(EditNumberForm->AcceptButton));
    ASSERT_EQ(TopPanel(), Page().TempSetupPanel);
    EXPECT_EQ(Table().Get(0).Temperature, 35);
    EXPECT_EQ(Table().Get(0).Percent, 25);
    EXPECT_EQ(Cell(0, 0), QString("35.0") + QChar(0x00B0));
    EXPECT_EQ(Cell(0, 1), "25.0%");

    // A new point goes after the selected one; the moves stop at the ends.
    Press(Replacement(Page().TempAddButton));
    EXPECT_EQ(Grid()->currentRow(), 1);
    Press(Replacement(Page().TempMoveDownButton));
    EXPECT_EQ(Table().Get(1).Temperature, 0) << "the last point stays last";
    // Swaps the selected point with the one above: temperatures 35, 0 become 0, 35, and the
    // selection goes from row 1 to row 0 along with its point.
    Press(Replacement(Page().TempMoveUpButton));
    EXPECT_EQ(Table().Get(0).Temperature, 0);
    EXPECT_EQ(Table().Get(1).Temperature, 35);
    EXPECT_EQ(Grid()->currentRow(), 0) << "the selection follows the point";
    Press(Replacement(Page().TempMoveUpButton));
    EXPECT_EQ(Table().Get(0).Temperature, 0) << "the first point stays first";
    // TempDownButton moves the selection and leaves the points alone, unlike TempMoveDownButton.
    // It stops at the last row.
    Press(Replacement(Page().TempDownButton));
    EXPECT_EQ(Grid()->currentRow(), 1);
    Press(Replacement(Page().TempDownButton));
    EXPECT_EQ(Grid()->currentRow(), 1);

    // Deleting asks first; deleting the last point hides all but "=AddNew".
    Press(Replacement(Page().TempDeleteButton));
    EXPECT_EQ(PCForm->NotifyLabel->text(), "Delete Temperature Point?");
    Press(Replacement(PCForm->NotifyCancelButton));
    EXPECT_EQ(Table().Count(), 2u);
    // Each deletion asks again, so each pass presses both buttons. The second pass relies on a row
    // still being selected after the first deletion.
    for (int i = 0; i < 2; ++i) {
        Press(Replacement(Page().TempDeleteButton));
        Press(Replacement(PCForm->NotifyAcceptButton));
    }
    EXPECT_EQ(Table().Count(), 0u);
    EXPECT_TRUE(Grid()->isHidden());
    EXPECT_FALSE(Shown(Page().TempDeleteButton));
    EXPECT_TRUE(Shown(Page().TempAddButton));
}

TEST_F(TempPanel, AcceptLeavesThePanelAndWritesTheTable) {
    Press(Replacement(Page().TempAddButton));
    // Goes straight into the table, past the keypad and the grid, so finding 42.5 in the file
    // shows that Accept writes the table itself.
    Table().At(0).Temperature = 42.5;
    Press(Replacement(Page().TempAcceptButton));
    EXPECT_NE(TopPanel(), Page().TempSetupPanel);
    EXPECT_NE(Settings().find("42.5"), std::string::npos);
}

} // namespace
