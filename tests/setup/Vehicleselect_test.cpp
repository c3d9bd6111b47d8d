// The vehicle and implement select page driven through its named controls: the lists, the editors'
// copies to and from the records, the settings file and the engine's copy after a save with hand-over.
#include "Vehicleselect.h"

#include "shell/ShellForms.h"

#include "PageProgramFolder.h"

#include "CycleSleeper.h"
#include "GuideFlags.h"
#include "GuideThread.h"
#include "Pcpage.h"
#include "Process.h"
#include "Sleeper.h"
#include "Tankpage.h"
#include "TimeSource.h"
#include "UAngle.h"
#include "UItem.h"
#include "VehicleTransferTables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using ProgramFolder = PageProgramFolder;

// The order of the bases matters: the program folder is built before the shell forms and destroyed
// after them, so it is there for as long as they are.
class VehicleSelect : private ProgramFolder, public ShellForms {
protected:
    // Settings are loaded first and the lists emptied afterwards, otherwise records from loading
    // would mix with those a test adds. The page and both keypads are initialised only after
    // Start.
    VehicleSelect() {
        system.LoadSettings();
        // The lists as the test makes them.
        Data().Vehicles.DeleteAll();
        Data().Implements.DeleteAll();
        VehicleSelectForm = new TVehicleSelectForm;
        Start();
        EditNumberForm->InitPage();
        EditTextForm->InitPage();
        VehicleSelectForm->InitPage();
    }
    // The engine is stopped before the page is deleted, so its thread does not run on while the
    // form goes. The global pointer is cleared because it would otherwise still point at the
    // deleted form.
    ~VehicleSelect() override {
        guide.Stop();
        guide.Thread().Stop(10000);
        delete VehicleSelectForm;
        VehicleSelectForm = nullptr;
    }

    TVehicleSelectForm& Page() { return *VehicleSelectForm; }
    GuideData& Data() { return guide.Data(); }
    // The three panels are searched in turn and the first match is taken. An unknown name is
    // reported as a failure with that name and comes back as null.
    template <class T> T* Named(const char* name) {
        // The page stack moves the shown panel into the main window.
        T* control = nullptr;
        for (QWidget* panel : {Page().VehiclePanel, Page().ImplementPanel, Page().SelectPanel})
            if (control == nullptr) control = panel->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QLineEdit* Edit(const char* name) { return Named<QLineEdit>(name); }
    QComboBox* Combo(const char* name) { return Named<QComboBox>(name); }
    QCheckBox* Check(const char* name) { return Named<QCheckBox>(name); }
    QString LabelText(const char* name) { return Named<QLabel>(name)->text(); }
    // A row chosen as the operator does, with the change handler.
    void Choose(const char* name, int row) {
        // Setting the index from code does not emit activated, which Qt sends only for a choice by
        // the user, so it is emitted by hand to run the page's handler. Row -1 stands for no
        // choice.
        QComboBox* combo = Combo(name);
        combo->setCurrentIndex(row);
        emit combo->activated(row);
    }
    void PressButton(TBitBtn* button) { Press(Replacement(button)); }
    void PressNamed(const char* name) { PressButton(Named<TBitBtn>(name)); }
    // Gives null when no page is open, so comparisons with a panel simply fail.
    QWidget* TopPanel() const {
        const UDisplayPage* top = system.CurrentPage();
        return top ? top->PageControl : nullptr;
    }
    bool TabShown(QTabWidget* tabs, QWidget* sheet) { return tabs->isTabVisible(tabs->indexOf(sheet)); }
    // A value typed on the open numeric keypad, then Accept.
    void TypeNumber(const char* text) {
        // A failed assertion here leaves only this helper, not the calling test. It guards against
        // typing into a keypad that never opened.
        ASSERT_EQ(TopPanel(), EditNumberForm->Panel) << "no numeric keypad open";
        EditNumberForm->ValueEdit->setText(text);
        PressButton(EditNumberForm->AcceptButton);
        // Queued events are run so that the caller sees everything the accepted number sets off.
        QCoreApplication::processEvents();
    }
    // The file is read afresh on each call, so tests see what is on disk and not what is in
    // memory. A file that cannot be opened gives an empty string, in which a search finds nothing.
    std::string Settings() {
        std::ifstream in(ToQString(system.MainSettingsPath()).toStdString(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The current record is looked up on each call, so after a change of selection this refers to
    // another vehicle.
    VehicleSetup& Vehicle() { return Data().CurrentVehicle()->Setup(); }
    ImplementSetup& Implement() { return Data().CurrentImplement()->Setup(); }
    // Replaces the whole list; the titles are in list order, so the first one has index 0.
    void AddVehicles(std::initializer_list<const char*> titles) {
        Data().Vehicles.DeleteAll();
        for (const char* t : titles) Data().Vehicles.AddNew().Setup().Title = t;
    }

};

// Every setting in the tree a record writes, one "path = value" a line.
template <class R> std::string Tree(R& record) {
    // Serialize with 1 writes the record into the node; with 0 it reads, as the test of absent
    // keys does. Comparing two such texts compares all settings that are saved, while a field that
    // is not serialized goes unnoticed.
    UValue node;
    record.Serialize(node, 1);
    return node.ToPathText(UString()).NarrowText();
}

} // namespace

// Runs the same steps for vehicles (0) and implements (1): show the empty list, add, look at the
// opened editor, cancel. The record made by Add is in the list before the editor opens, so Cancel
// closes the editor but does not take it away again.
TEST_F(VehicleSelect, AddingToAnEmptyListMakesTheDefaultCurrentAndOpensItsEditor) {
    for (const int kind : {0, 1}) {
        Page().ShowPage(kind);
        // Whatever asks for the current record makes one, as the main window does while the page is
        // pushed: emptied here, then shown again.
        Data().Vehicles.DeleteAll();
        Data().Implements.DeleteAll();
        Page().RefreshList();
        ASSERT_EQ(TopPanel(), Page().SelectPanel);
        // Visibility is asked relative to the panel, so the answer does not depend on whether the
        // window around it is shown.
        EXPECT_FALSE(Replacement(Page().SelectEditButton)->isVisibleTo(Page().SelectPanel)) << "empty list";
        Page().SelectAddButtonClick(Replacement(Page().SelectAddButton));
        const bool implements = kind == 1;
        EXPECT_EQ(implements ? Data().Implements.Count() : Data().Vehicles.Count(), 1u);
        EXPECT_EQ(Page().SelectGrid->item(0, 0)->text(), "Default");
        EXPECT_EQ(Page().SelectGrid->currentRow(), 0);
        EXPECT_EQ(TopPanel(), implements ? Page().ImplementPanel : Page().VehiclePanel);
        EXPECT_EQ(Edit(implements ? "I_TitleEdit" : "V_TitleEdit")->text(), "Default");
        PressButton(Page().CancelButton);
        EXPECT_EQ(TopPanel(), Page().SelectPanel);
        EXPECT_TRUE(Replacement(Page().SelectEditButton)->isVisibleTo(Page().SelectPanel));
        // Leaves the select page so that the second kind starts from the same page stack.
        system.Back();
    }
}

// Kinds 2, 3 and 4 go straight to the implement editor on its levelling, spray or bins tab. They
// need a record to edit, so with an empty list the page stack must stay as it was.
TEST_F(VehicleSelect, TheEditorModesOpenNothingOnAnEmptyList) {
    QWidget* before = TopPanel();
    for (const int kind : {2, 3, 4}) {
        // Emptied on each pass because asking for the current record creates one.
        Data().Implements.DeleteAll();
        Page().ShowPage(kind);
        EXPECT_EQ(TopPanel(), before) << kind;
    }
    Data().Implements.AddNew();
    Page().ShowPage(4);
    EXPECT_EQ(TopPanel(), Page().ImplementPanel);
    EXPECT_EQ(Page().ImplementControl->currentWidget(), Page().I_BinSheet);
    Page().ShowPage(9);
    EXPECT_TRUE(Page().ImplementMode()) << "past the modes: the implement list";
    EXPECT_EQ(TopPanel(), Page().SelectPanel);
}

TEST_F(VehicleSelect, DeletingAsksThenKeepsTheCurrentRecord) {
    AddVehicles({"A", "B", "C", "D"});
    // The last row, D, is current when the page opens, so it is the one the delete button acts on.
    Data().Vehicles.SetCurrentIndex(3);
    Page().ShowPage(0);
    PressButton(Page().SelectDeleteButton);
    EXPECT_EQ(PCForm->NotifyLabel->text(),
              "Confirm Delete Vehicle? (This will remove all this vehicle's settings)");
    PressButton(PCForm->NotifyCancelButton);
    EXPECT_EQ(Data().Vehicles.Count(), 4u) << "no";

    PressButton(Page().SelectDeleteButton);
    PressButton(PCForm->NotifyAcceptButton);
    ASSERT_EQ(Data().Vehicles.Count(), 3u);
    // No record follows D, so the choice falls back to the first row instead of an index past the
    // end.
    EXPECT_EQ(Data().Vehicles.CurrentIndex(), 0) << "the last row went";
    EXPECT_EQ(Page().SelectGrid->rowCount(), 3);

    // The first row goes while the last is current (as when the index was set elsewhere): the
    // current record stays current.
    Page().SelectGrid->selectRow(0);
    // The index is set after the row is selected, so grid and list disagree when the answer
    // arrives: A is selected, C is current. Deleting A moves C from index 2 to 1, and the index
    // must follow it.
    Data().Vehicles.SetCurrentIndex(2);
    // The answer is given directly, without the question, to test the deletion for a chosen state.
    Page().OnDeleteAnswer(true);
    ASSERT_EQ(Data().Vehicles.Count(), 2u);
    EXPECT_EQ(Vehicle().Title, UString("C"));
    EXPECT_EQ(Data().Vehicles.CurrentIndex(), 1);

    // The selected row is the current one: the record after it becomes current.
    Page().SelectGrid->selectRow(0);
    // B goes and C moves up into its place, so C is current whether it is found by index or by
    // record.
    Page().OnDeleteAnswer(true);
    ASSERT_EQ(Data().Vehicles.Count(), 1u);
    EXPECT_EQ(Vehicle().Title, UString("C"));

    Page().OnDeleteAnswer(true);
    EXPECT_EQ(Data().Vehicles.Count(), 0u);
    EXPECT_FALSE(Replacement(Page().SelectDeleteButton)->isVisibleTo(Page().SelectPanel));
    // A late yes on an empty list must change nothing; the count is unsigned and must not run
    // below 0.
    Page().OnDeleteAnswer(true);
    EXPECT_EQ(Data().Vehicles.Count(), 0u) << "nothing selected, nothing deleted";
}

// The arrows change the current index in the data at once, but the file and the engine's copy wait
// for the back button. The presses go 0, 1, 2, stay at 2, then back to 1, so B is what the engine
// must hold in the end.
TEST_F(VehicleSelect, ArrowsChooseAtOnceAndTheEngineGetsTheChoiceWhenThePageIsLeft) {
    AddVehicles({"A", "B", "C"});
    ASSERT_TRUE(system.StartGuidance());
    Page().ShowPage(0);
    PressButton(Page().SelectDownButton);
    EXPECT_EQ(Data().Vehicles.CurrentIndex(), 1);
    PressButton(Page().SelectDownButton);
    PressButton(Page().SelectDownButton);
    EXPECT_EQ(Data().Vehicles.CurrentIndex(), 2) << "no row after the last";
    PressButton(Page().SelectUpButton);
    EXPECT_EQ(Data().Vehicles.CurrentIndex(), 1);
    // This relies on the key being absent from the file until the first save, so its presence
    // alone shows that one took place.
    EXPECT_EQ(Settings().find("VehicleNo"), std::string::npos) << "nothing saved yet";

    PressButton(Page().MenuBackButton);
    EXPECT_NE(Settings().find("VehicleNo"), std::string::npos);
    // The engine's own copy is read only after its thread has ended, since it belongs to that
    // thread while it runs.
    guide.Stop();
    ASSERT_TRUE(guide.Thread().Stop(10000));
    EXPECT_EQ(guide.Thread().VehicleNode().Setup().Title, UString("B"));
}

// Follows one edit through its stages: keypad to control, control to record on Accept, then the
// list row, the settings file and the engine's copy. Each stage is checked where it ends, so a
// failure shows which step lost the value.
TEST_F(VehicleSelect, AcceptStoresSavesAndHandsTheVehicleOver) {
    AddVehicles({"A"});
    ASSERT_TRUE(system.StartGuidance());
    Page().ShowPage(0);
    PressButton(Page().SelectEditButton);
    // Through the real keypad.
    QTest::mouseClick(Edit("V_WidthEdit"), Qt::LeftButton);
    TypeNumber("3.25");
    EXPECT_EQ(Edit("V_WidthEdit")->text(), "3.25");
    EXPECT_EQ(Vehicle().Width, 2.0) << "the keypad changes only the control";
    QTest::mouseClick(Edit("V_TitleEdit"), Qt::LeftButton);
    Type("Tractor");
    PressButton(Page().AcceptButton);
    EXPECT_EQ(TopPanel(), Page().SelectPanel);
    EXPECT_EQ(Vehicle().Width, 3.25);
    EXPECT_EQ(Page().SelectGrid->item(0, 0)->text(), "Tractor");
    EXPECT_NE(Settings().find("Tractor"), std::string::npos);
    guide.Stop();
    ASSERT_TRUE(guide.Thread().Stop(10000));
    EXPECT_EQ(guide.Thread().VehicleNode().Setup().Width, 3.25);
    EXPECT_EQ(guide.Thread().VehicleNode().Setup().Title, UString("Tractor"));
}

// The record is loaded into the controls, reset behind the open editor and written back by Accept.
// A setting the editor fails to carry would be left at its default and show up as a difference in
// the tree. A key not set here compares default with default and proves nothing.
TEST_F(VehicleSelect, VehicleEditorRoundTripOverEveryKey) {
    AddVehicles({"A"});
    VehicleSetup& v = Vehicle();
    v.Title = "Round";
    v.Color = 4;
    v.DisplayMode = 2;
    v.WhippyLine = true;
    v.Hitch.AssertedDown = true;
    v.Speed.Curve = 35;
    v.Type = 3;
    v.Width = 2.75;
    v.Length = 3.5;
    v.HitchLength = 1.25;
    v.GPSOffset = {0.25, 1.5, 3.25};
    v.SteerType = 12;
    v.Speed.Max = 18.5;
    v.Speed.Min = 1.5;
    v.Speed.MinTime = 2.5;
    v.Hitch.DisengageUp = true;
    v.Nav.NoTilt = true;
    v.Nav.NoYaw = true;
    v.ReverseEnable = false;
    v.ReverseSwap = true;
    const std::string before = Tree(v);
    Page().ShowPage(0);
    PressButton(Page().SelectEditButton);
    EXPECT_FALSE(Check("V_TiltCheck")->isChecked()) << "NoTilt inverted";
    EXPECT_FALSE(Check("V_YawCheck")->isChecked()) << "NoYaw inverted";
    // With reverse off the swap box is disabled but keeps its tick; Accept must still store it, or
    // the round trip would lose ReverseSwap.
    EXPECT_FALSE(Check("V_ReverseSwapCheck")->isEnabled());
    EXPECT_TRUE(Check("V_ReverseSwapCheck")->isChecked());
    // Assigns through the reference into the list's record, so from here the values exist only in
    // the controls.
    v = VehicleSetup();
    PressButton(Page().AcceptButton);
    EXPECT_EQ(Tree(Vehicle()), before);
    EXPECT_TRUE(RunTransfers(VehicleTransfers(), Vehicle(), Page().VehiclePanel, false).empty());
}

// A new record and a record read from a file without the keys have different defaults: the top
// speed is 30 in the first and 25 in the second, the curve warning 1 and 20. The editor has to
// show whichever the record holds and not a default of its own.
TEST_F(VehicleSelect, VehicleEditorShowsNewAndMissingKeyDefaults) {
    const struct {
        const char* what;
        bool fromEmptyNode;
        const char *maxSpeed, *curve, *antennaY, *title;
        int steer;
    } cases[] = {
        {"new record", false, "30.0", "1", "0.75", "Default", 1},
        {"keys missing", true, "25.0", "20", "0.00", "", 1},
    };
    for (const auto& c : cases) {
        Data().Vehicles.DeleteAll();
        VehicleSetup& v = Data().Vehicles.AddNew().Setup();
        if (c.fromEmptyNode) {
            // Reading from an empty node finds no key, so each setting takes the default used for
            // reading.
            UValue empty;
            v.Serialize(empty, 0);
        }
        Page().ShowPage(0);
        PressButton(Page().SelectEditButton);
        EXPECT_EQ(Edit("V_SpeedMaxEdit")->text(), c.maxSpeed) << c.what;
        EXPECT_EQ(Edit("V_CurveWarnEdit")->text(), c.curve) << c.what;
        EXPECT_EQ(Edit("V_GPSPosYEdit")->text(), c.antennaY) << c.what;
        EXPECT_EQ(Edit("V_TitleEdit")->text(), c.title) << c.what;
        EXPECT_EQ(Combo("V_SteerTypeCombo")->currentIndex(), c.steer) << c.what;
        EXPECT_TRUE(Check("V_TiltCheck")->isChecked()) << c.what;
        EXPECT_TRUE(Check("V_YawCheck")->isChecked()) << c.what;
        EXPECT_TRUE(Check("V_ReverseCheck")->isChecked()) << c.what;
        EXPECT_FALSE(Named<QWidget>("V_AutosteerPanel")->isHidden()) << c.what;
        PressButton(Page().CancelButton);
        system.Back();
    }
}

// Mode 7 lies past the display list and is shown as row 0. Cancel leaves the 7 alone, but Accept
// stores the row that is shown, so it turns into 0. A combo with no row chosen stores nothing,
// which is how the colour 3 survives.
TEST_F(VehicleSelect, VehicleCombosStoreOnlyAChosenRowAndShowRow0PastTheirRows) {
    AddVehicles({"A"});
    Vehicle().DisplayMode = 7;
    Vehicle().Color = 3;
    Vehicle().SteerType = 0;
    Page().ShowPage(0);
    PressButton(Page().SelectEditButton);
    EXPECT_EQ(Combo("V_DisplayCombo")->currentIndex(), 0);
    EXPECT_TRUE(Named<QWidget>("V_AutosteerPanel")->isHidden()) << "no steer kit";
    Choose("V_SteerTypeCombo", 2);
    EXPECT_FALSE(Named<QWidget>("V_AutosteerPanel")->isHidden());
    EXPECT_EQ(Vehicle().DisplayMode, 7) << "unchanged until accepted";
    PressButton(Page().CancelButton);
    EXPECT_EQ(Vehicle().DisplayMode, 7);

    PressButton(Page().SelectEditButton);
    Combo("V_ColorCombo")->setCurrentIndex(-1);
    PressButton(Page().AcceptButton);
    EXPECT_EQ(Vehicle().DisplayMode, 0);
    EXPECT_EQ(Vehicle().Color, 3) << "no row chosen";
}

// The captions change on choosing a type, before Accept. No choice (-1) gives the same texts as
// type 0. The table ends with those two so that both must replace the captions of another type.
TEST_F(VehicleSelect, VehicleCaptionsFollowTheTypeAtOnce) {
    AddVehicles({"A"});
    Page().ShowPage(0);
    PressButton(Page().SelectEditButton);
    const struct {
        int row;
        const char *antenna, *length;
    } cases[] = {
        {1, "Distance in front of centre of tracks", "Track length"},
        {2, "Distance in front of front axle", "Between axles"},
        {3, "Distance in front of front axle", "Between axles"},
        {0, "Distance in front of rear axle", "Between axles"},
        {-1, "Distance in front of rear axle", "Between axles"},
    };
    for (const auto& c : cases) {
        Choose("V_TypeCombo", c.row);
        EXPECT_EQ(LabelText("V_GPSPosYLabel"), c.antenna) << c.row;
        EXPECT_EQ(LabelText("V_LengthLabel"), c.length) << c.row;
    }
    // Reverse is ticked on a new vehicle, so the first click turns it off and the second turns it
    // on again.
    Check("V_ReverseCheck")->click();
    EXPECT_FALSE(Check("V_ReverseSwapCheck")->isEnabled());
    Check("V_ReverseCheck")->click();
    EXPECT_TRUE(Check("V_ReverseSwapCheck")->isEnabled());
}

namespace {
// Starts each test with exactly one implement holding its defaults, which has four sections of
// width 0. That matters for Accept, which refuses such a boom in the section mode.
class ImplementEditor : public VehicleSelect {
protected:
    ImplementEditor() {
        Data().Implements.DeleteAll();
        Data().Implements.AddNew();
    }
    // Kind 1 goes through the list and its edit button and leaves the select page below the
    // editor. The other kinds open the editor directly on one tab.
    void Open(int kind = 1) {
        Page().ShowPage(kind);
        if (kind == 1) PressButton(Page().SelectEditButton);
        ASSERT_EQ(TopPanel(), Page().ImplementPanel);
    }
    void Accept() {
        PressButton(Page().AcceptButton);
        QCoreApplication::processEvents();
    }
    // Fills the cells directly instead of through the keypad, so the totals have to be updated by
    // hand. The grid takes ownership of the items. Tests that Accept in the section mode call this
    // first to get a boom with some width.
    void Sections(std::initializer_list<const char*> widths) {
        QTableWidget* grid = Page().IS_SectionGrid;
        grid->setRowCount(int(widths.size()));
        int r = 0;
        for (const char* w : widths) grid->setItem(r++, 0, new QTableWidgetItem(w));
        Page().UpdateSectionTotals();
    }
    ApplicatorSetup& Spray() { return Implement().Applicator; }
};
} // namespace

// Bit 1 of the mode is the Vostrel box and another bit picks the row: 8, 4, 16 and 128 are rows 1
// to 4. So 9 = 8 + 1 loads as row 1 with the box ticked, and row 2 with the box stores 4 + 1 = 5.
TEST_F(ImplementEditor, ModeAndCoverageBitsBothWays) {
    const struct {
        uint32_t mode, record;
        // With several coverage bits set one of them decides the row: 9 = 8 + 1 shows row 4 and 3
        // = 2 + 1 shows row 1.
        int modeRow, coverageRow;
        bool vostrel;
    } loads[] = {{9, 4, 1, 3, true}, {4, 9, 2, 4, false}, {17, 3, 3, 1, true}, {128, 2, 4, 2, false}, {1, 0, 0, 0, true}};
    for (const auto& c : loads) {
        Implement().GuideMode = c.mode;
        Implement().RecordMode = c.record;
        Open();
        EXPECT_EQ(Combo("I_ModeCombo")->currentIndex(), c.modeRow) << c.mode;
        EXPECT_EQ(Check("I_VostrelCheck")->isChecked(), c.vostrel) << c.mode;
        EXPECT_EQ(Combo("I_CoverageCombo")->currentIndex(), c.coverageRow) << c.record;
        PressButton(Page().CancelButton);
        system.Back();
    }
    const struct {
        int modeRow;
        bool vostrel;
        int coverageRow;
        uint32_t mode, record;
    } stores[] = {{2, true, 3, 5, 4}, {3, false, 4, 16, 8}, {4, true, 1, 129, 1}, {0, false, -1, 0, 0}};
    // The rows leave out row 1, the section mode, so the zero sections of the new implement do not
    // stop Accept. The last case has no coverage row, and that stores 0 over the 1 of the case
    // before, unlike combos that keep the old value.
    for (const auto& c : stores) {
        Open();
        Choose("I_ModeCombo", c.modeRow);
        Check("I_VostrelCheck")->setChecked(c.vostrel);
        Combo("I_CoverageCombo")->setCurrentIndex(c.coverageRow);
        Accept();
        EXPECT_EQ(Implement().GuideMode, c.mode) << c.modeRow;
        EXPECT_EQ(Implement().RecordMode, c.record) << c.coverageRow;
        system.Back();
    }
}

// The mode decides which tabs and fields can be seen. In row 1 the width is made from the
// sections, so its edit is disabled, its button appears and the coverage list is hidden. The
// Vostrel box adds the control tab and the antenna group but not the levelling tab.
TEST_F(ImplementEditor, TabsFollowTheControlMode) {
    const struct {
        int row;
        bool vostrel;
        bool spray, bins, spreader, rate, control, level, antenna, coverage, widthEnabled;
    } cases[] = {
        {0, false, false, false, false, false, false, false, false, true, true},
        {0, true, false, false, false, false, true, false, true, true, true},
        {1, false, true, true, false, false, false, false, false, false, false},
        {2, false, false, false, false, false, true, true, true, true, true},
        {3, false, false, true, false, true, false, false, false, true, true},
        {4, false, false, true, true, true, false, false, false, true, true},
    };
    Open();
    QTabWidget* tabs = Page().ImplementControl;
    for (const auto& c : cases) {
        // The box is set before the mode is chosen, so that the handler run by Choose sees both
        // values of the case.
        Check("I_VostrelCheck")->setChecked(c.vostrel);
        Choose("I_ModeCombo", c.row);
        EXPECT_EQ(TabShown(tabs, Page().I_SpraySheet), c.spray) << c.row;
        EXPECT_EQ(TabShown(tabs, Page().I_BinSheet), c.bins) << c.row;
        EXPECT_EQ(TabShown(tabs, Page().I_SpreaderSheet), c.spreader) << c.row;
        EXPECT_EQ(TabShown(tabs, Page().I_VRCSheet), c.rate) << c.row;
        EXPECT_EQ(TabShown(tabs, Page().I_ControlSheet), c.control) << c.row;
        EXPECT_EQ(TabShown(tabs, Page().I_LevelSheet), c.level) << c.row;
        EXPECT_EQ(!Named<QWidget>("I_GPSPosGroup")->isHidden(), c.antenna) << c.row;
        EXPECT_EQ(!Combo("I_CoverageCombo")->isHidden(), c.coverage) << c.row;
        EXPECT_EQ(Edit("I_WidthEdit")->isEnabled(), c.widthEnabled) << c.row;
        EXPECT_EQ(!Replacement(Page().I_WidthButton)->isHidden(), c.row == 1) << c.row;
    }
    Choose("I_HitchCombo", 3);
    EXPECT_FALSE(Edit("I_ArticulationEdit")->isHidden());
    Choose("I_HitchCombo", 2);
    EXPECT_TRUE(Edit("I_ArticulationEdit")->isHidden());
    Choose("I_SteerTypeCombo", 0);
    EXPECT_FALSE(Edit("I_LevelDeadbandEdit")->isEnabled()) << "no kit: no height dead band";
    EXPECT_TRUE(Named<QWidget>("I_AutosteerPanel")->isHidden());
}

// The tab shows centimetres and slope in percent while the record holds metres and degrees. The
// first half checks what is stored, the second what the stored values look like when loaded again.
TEST_F(ImplementEditor, LevellingUnitsTiltModeAndPrimeTimeout) {
    Implement().GuideMode = 4;
    Implement().Levelling.TiltMode = 2;
    Implement().Applicator.Flush.Duration = 12.5;
    Open(2);
    EXPECT_EQ(Page().ImplementControl->currentWidget(), Page().I_LevelSheet);
    // A duration of 12.5 is not in the list, so it appears as Continuous and Accept turns it into
    // 0. The 4 used further down is in the list and is shown as it is.
    EXPECT_EQ(Combo("I_ManualRunCombo")->currentText(), "Continuous");
    EXPECT_EQ(Combo("I_ManualRunCombo1")->currentIndex(), 0);
    EXPECT_EQ(Edit("I_LevelOffsetAdjustMin")->text(), "1.0") << "centimetres";
    Edit("I_LevelDeadbandTiltEdit")->setText("1");
    Edit("I_LevelDeadbandEdit")->setText("-2");
    Edit("I_LevelOverrideHEdit")->setText("-3");
    Combo("I_LevelTiltCombo")->setCurrentIndex(-1);
    Accept();
    // A slope of 1 percent is atan(0.01), about 0.573 degrees.
    EXPECT_NEAR(Implement().Levelling.DeadbandTilt, std::atan(0.01) * 180 / UPi, 1e-12);
    // The sign of a dead band is dropped, so -2 cm becomes 0.02 m. The height override below keeps
    // its sign, so -3 cm becomes -0.03 m.
    EXPECT_DOUBLE_EQ(Implement().Levelling.Deadband, 0.02);
    EXPECT_DOUBLE_EQ(Implement().Levelling.Override.Z, -0.03);
    EXPECT_EQ(Implement().Levelling.TiltMode, 2u) << "no row chosen keeps the stored mode";
    EXPECT_EQ(Implement().Applicator.Flush.Duration, 0.0);

    Implement().Applicator.Flush.Duration = 4;
    Implement().Levelling.TiltMode = 3;
    Open(2);
    EXPECT_EQ(Edit("I_LevelDeadbandTiltEdit")->text(), "1.00");
    EXPECT_EQ(Edit("I_LevelDeadbandEdit")->text(), "2.0");
    EXPECT_EQ(Combo("I_ManualRunCombo1")->currentText(), "4");
    // Tilt mode 3 has no row in the list and is shown as row 0.
    EXPECT_EQ(Combo("I_LevelTiltCombo")->currentIndex(), 0);
}

TEST_F(ImplementEditor, TheFanListFollowsItsSpinner) {
    Implement().GuideMode = 128;
    // The row is the number of fans. The order makes the list shrink from 2 to 1 to 0 and then
    // grow again from empty.
    for (const int row : {2, 1, 0, 2}) {
        Open();
        Choose("I_SpreaderSpinnerCombo", row);
        Accept();
        EXPECT_EQ(Data().CurrentImplement()->Applicator.Fans.Count(), uint32_t(row));
        system.Back();
    }
    Open();
    EXPECT_EQ(Combo("I_SpreaderSpinnerCombo")->currentIndex(), 2);
}

// The boom's sections decide the implement's width: four of 3 m make 12 m, which replaces the
// stored width on Accept. Both total labels and the section count must follow the grid at once,
// even though only one of the two groups is in use.
TEST_F(ImplementEditor, SectionsMakeTheWidthInTheSectionMode) {
    Open(3);
    EXPECT_EQ(Page().ImplementControl->currentWidget(), Page().I_SpraySheet);
    EXPECT_EQ(Page().IS_SectionGrid->rowCount(), 4) << "a new implement's four sections";
    Sections({"3", "3", "3", "3"});
    EXPECT_EQ(LabelText("IS_SectionTotalLabel"), "12.000 m (Total)");
    EXPECT_EQ(LabelText("ISJ_SectionTotalLabel"), "12.000 m (Total)");
    EXPECT_EQ(Edit("ISJ_SectionCountEdit")->text(), "4");
    Accept();
    EXPECT_EQ(Implement().Width, 12.0);
    EXPECT_EQ(Spray().Widths.Count(), 4u);
    EXPECT_EQ(Spray().TotalWidth(), 12.0);
}

// The check is on the total, not on each section. Four zeros are refused and nothing is stored, so
// the width keeps its default of 6. Then 2 m and a text that counts as 0 are accepted, since
// together they make 2 m.
TEST_F(ImplementEditor, ABoomOfNoWidthIsRefused) {
    Open();
    Accept();
    EXPECT_EQ(TopPanel(), PCForm->NotifyPanel) << "four sections of 0";
    EXPECT_EQ(Implement().Width, 6.0) << "nothing stored";
    // Closes only the notice; the editor below it is still open with its contents.
    system.Back();
    EXPECT_EQ(TopPanel(), Page().ImplementPanel) << "still editing";
    Sections({"2", "abc"});
    Accept();
    EXPECT_EQ(Implement().Width, 2.0);
    ASSERT_EQ(Spray().Widths.Count(), 2u);
    EXPECT_EQ(Spray().Widths.At(1), 0.0) << "text without a number";
}

TEST_F(ImplementEditor, SectionGridButtons) {
    Open(3);
    Sections({"1", "2"});
    Page().IS_SectionGrid->selectRow(0);
    PressNamed("IS_SectionAddButton");
    EXPECT_EQ(Page().IS_SectionGrid->rowCount(), 3);
    // Adding a section opens the keypad for its width, so the new row counts as soon as the 4 is
    // accepted: 1 + 2 + 4 = 7.
    TypeNumber("4");
    EXPECT_EQ(LabelText("IS_SectionTotalLabel"), "7.000 m (Total)");
    PressNamed("IS_SectionUpButton");
    // The new 4 stands last and Up moves the choice to the 2 above it. Deleting that leaves 1 + 4
    // = 5, which shows that Up changes the selection and not the order of the sections.
    PressNamed("IS_SectionDeleteButton");
    EXPECT_EQ(LabelText("IS_SectionTotalLabel"), "5.000 m (Total)");
    PressNamed("IS_SectionDeleteButton");
    PressNamed("IS_SectionDeleteButton");
    EXPECT_EQ(Page().IS_SectionGrid->rowCount(), 1) << "the last section stays";
}

// The expected states come from the feature table itself, so this checks that the page follows the
// table for all nine types, not that the table is right. The uniform group and the free section
// grid take each other's place.
TEST_F(ImplementEditor, SprayTypeFeaturesOnTheTab) {
    Open(3);
    QTabWidget* tabs = Page().IS_SprayControl;
    for (int row = 0; row < 9; ++row) {
        Choose("IS_TypeCombo", row);
        const SprayFeatures f = SprayTypeFeatures(row);
        EXPECT_EQ(TabShown(tabs, Page().IS_PressureSheet), f.Pressure) << row;
        EXPECT_EQ(TabShown(tabs, Page().IS_Line2Sheet), f.Pressure) << row;
        EXPECT_EQ(!Named<QWidget>("IS_ValveCombo")->isHidden(), f.Pressure) << row;
        EXPECT_EQ(!Named<QWidget>("IS_SpeedPanel")->isHidden(), f.Pressure) << row;
        EXPECT_EQ(!Check("IS_FeedbackCheck")->isHidden(), f.Feedback) << row;
        EXPECT_EQ(!Named<QWidget>("SectionWidthJactoGroup")->isHidden(), f.Uniform) << row;
        EXPECT_EQ(Named<QWidget>("SectionWidthGroup")->isHidden(), f.Uniform) << row;
    }
    EXPECT_EQ(Combo("IS_TypeCombo")->itemText(8), "Custom Unit");
}

// Type 2 has a pressure sensor and type 1 has none. Changing the type must clear both flags on
// Accept although their controls still hold the old values, since a slow hold by pressure needs
// the sensor.
TEST_F(ImplementEditor, PressureAndSlowHoldAreForcedOffForOtherTypes) {
    Spray().Type = 2;
    Spray().Pressure.Enable = true;
    Spray().SlowHoldMode = true;
    Spray().Line2.StepMode = 1;
    Open(3);
    EXPECT_TRUE(Check("IS_PressureCheck")->isChecked());
    EXPECT_EQ(LabelText("IS_Line2StepOnLabel"), "kPa");
    EXPECT_EQ(LabelText("IS_Line2StepOffLabel"), "kPa");
    EXPECT_EQ(LabelText("IS_SpeedHoldLabel1"), "kPa");
    Sections({"1"});
    Choose("IS_TypeCombo", 1);
    Accept();
    EXPECT_EQ(Spray().Type, 1);
    EXPECT_FALSE(Spray().Pressure.Enable);
    EXPECT_FALSE(Spray().SlowHoldMode) << "the speed tab's row does not bring it back";

    Spray().Type = 5;
    Spray().Pressure.Enable = false;
    Spray().SlowHoldMode = true;
    Open();
    // There has been no Accept yet: opening the editor has already changed the record.
    EXPECT_FALSE(Spray().SlowHoldMode) << "forced on load when the sensor is off";
}

// Row 0 means no dump valve and row n means output n - 1, so output 19 is row 20. A disabled valve
// shows row 0 whatever its output, and so does an output past the list such as 25. Storing row 0
// clears both the flag and the output.
TEST_F(ImplementEditor, DumpValveRows) {
    const struct {
        bool enable;
        uint8_t output;
        int row;
    } loads[] = {{false, 4, 0}, {true, 0, 1}, {true, 19, 20}, {true, 25, 0}};
    for (const auto& c : loads) {
        Spray().Dump.Enable = c.enable;
        Spray().Dump.Output = c.output;
        Open(3);
        EXPECT_EQ(Combo("IS_DumpCombo")->currentIndex(), c.row) << int(c.output);
        PressButton(Page().CancelButton);
    }
    const struct {
        int row;
        bool enable;
        uint8_t output;
    } stores[] = {{0, false, 0}, {3, true, 2}, {20, true, 19}};
    for (const auto& c : stores) {
        Open(3);
        Sections({"1"});
        Combo("IS_DumpCombo")->setCurrentIndex(c.row);
        Accept();
        EXPECT_EQ(Spray().Dump.Enable, c.enable) << c.row;
        EXPECT_EQ(Spray().Dump.Output, c.output) << c.row;
    }
}

// For a uniform type the count and the single width rebuild the record's sections as soon as they
// are typed: 5 of 0.5 m make 2.5 m. Cancel therefore cannot take them back, unlike edits in the
// ordinary section grid.
TEST_F(ImplementEditor, UniformBoomWritesTheRecordAtOnceAndCancelKeepsIt) {
    Spray().Type = 6;
    Open(3);
    QTest::mouseClick(Edit("ISJ_SectionCountEdit"), Qt::LeftButton);
    TypeNumber("5");
    QTest::mouseClick(Edit("ISJ_SectionWidthEdit"), Qt::LeftButton);
    TypeNumber("0.5");
    ASSERT_EQ(Page().IS_SectionGrid->rowCount(), 5);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(Page().IS_SectionGrid->item(r, 0)->text(), "0.500");
    EXPECT_EQ(Edit("I_WidthEdit")->text(), "2.500");
    EXPECT_EQ(LabelText("ISJ_SectionTotalLabel"), "2.500 m (Total)");
    PressButton(Page().CancelButton);
    ASSERT_EQ(Spray().Widths.Count(), 5u);
    EXPECT_EQ(Spray().TotalWidth(), 2.5);

    Open(3);
    QTest::mouseClick(Edit("ISJ_SectionCountEdit"), Qt::LeftButton);
    // The refused count leaves the five sections untouched, and the edit must go back to 5 instead
    // of showing a number that was not taken.
    TypeNumber("300");
    EXPECT_EQ(TopPanel(), PCForm->NotifyPanel) << "more sections than the section sets hold";
    EXPECT_EQ(Spray().Widths.Count(), 5u);
    system.Back();
    EXPECT_EQ(Edit("ISJ_SectionCountEdit")->text(), "5");
}

// RunTransfers returns the names it could not find under the panel, so an empty result means that
// the table and the form agree. When a control is renamed, its table entry has to change with it.
// The first name found wrong is put in the message.
TEST_F(ImplementEditor, EveryTransferNamesAControlOfTheEditor) {
    ImplementTypeStatic& implement = *Data().CurrentImplement();
    for (const auto* table :
         {&ImplementMeasureTransfers(), &ImplementModeTransfers(), &SprayTypeTransfers(), &SprayTransfers(),
          &SprayPressureTransfers(), &SprayLineTransfers(), &SpraySpeedTransfers(), &RateSpeedTransfers(),
          &ImplementControlTransfers(), &LevelTransfers(), &SpreaderTransfers()}) {
        const auto missing = RunTransfers(*table, implement, Page().ImplementPanel, false);
        EXPECT_TRUE(missing.empty()) << (missing.empty() ? "" : missing[0]);
    }
}

// Works like the vehicle round trip, over the whole implement with its fans. The values pass
// through the text of the controls, so they need few enough decimals to survive being shown, and
// the list values must be ones the lists can show.
TEST_F(ImplementEditor, ImplementRoundTripOverItsKeys) {
    ImplementSetup& s = Implement();
    s.Title = "Boom";
    s.HitchMode = 3;
    s.OverlapWidth = 0.125;
    s.Length = 4.5;
    s.Length1 = 1.5;
    s.Offset = -0.25;
    s.GPSOffset = {0.5, -1.25, 2};
    s.ImplementSteer = {true, true, 0.75};
    // 8 + 1 is the section mode with the Vostrel box. In that mode Accept makes the width from the
    // sections.
    s.GuideMode = 9;
    s.RecordMode = 4;
    s.StaticStart = true;
    s.ControlType = 3;
    s.Speed.Max = 12.5;
    s.Speed.Min = 2.5;
    s.Speed.MinTime = 1.5;
    s.Hitch.DisengageUp = true;
    s.Nav.NoTilt = true;
    ApplicatorSetup& a = s.Applicator;
    // A type with a pressure sensor is needed, and the sensor is enabled below, or slow hold would
    // be cleared on loading and the trees would differ.
    a.Type = 5;
    a.Widths.SetCount(3);
    for (uint32_t i = 0; i < 3; ++i) a.Widths.At(i) = 1.5 + i;
    // The sections are 1.5, 2.5 and 3.5 m. The width must already be their sum, 7.5, because
    // Accept will write that sum.
    s.Width = a.TotalWidth();
    a.RecordOnFlush = true;
    a.ShowFeedback = true;
    a.BypassValve = true;
    a.Dump = {true, 7};
    a.OnTime = 2.5;
    a.OffTime = 1.5;
    a.Overlap = 0.5;
    a.CtrlTime = 4.5;
    a.PulsesPerLitre = 320.5;
    a.Action.OverlapGap = 25;
    a.Invert = true;
    a.Pressure.Enable = true;
    a.Pressure.UnitPSI = true;
    a.Pressure.HighAlarm = 450.5;
    a.Pressure.LowAlarm = 50.5;
    a.Pressure.Offset = 2.5;
    a.Line2 = {2, 4, true, 300.5, 150.5, 6};
    a.Line1.OutputNo = 3;
    a.SlowSpeed = 1.5;
    a.SlowHoldMode = true;
    a.SlowHold = 3.5;
    a.StartSpeed = 4.5;
    a.Flush.Duration = 7;
    s.Levelling.AdvanceTime = 0.5;
    s.Levelling.DisplayScaleX = 50;
    s.Levelling.DisplayScaleY = 0.25;
    // Centimetre values whose metres survive the factor 0.01.
    s.Levelling.OffsetAdjust = {0.02, 0.08, true, true};
    s.Levelling.Override.Z = 0.04;
    s.Levelling.JobButton = true;
    s.Levelling.NoHeight = true;
    s.Levelling.TiltMode = 2;
    s.Levelling.Differential = true;
    s.Levelling.XY_GPS = true;
    s.Levelling.Deadband = 0.02;
    // The field shows percent, so the angle is made from a percentage that reads as a short
    // number.
    s.Levelling.DeadbandTilt = TiltDegrees(2.5);
    Data().CurrentImplement()->Applicator.Fans.SetCount(1);
    Data().CurrentImplement()->Applicator.Fans.At(0);
    // Taken before the editor opens, so a change made by loading would be caught as well as one
    // made by storing.
    const std::string before = Tree(*Data().CurrentImplement());
    Open();
    *Data().CurrentImplement() = ImplementTypeStatic();
    Accept();
    EXPECT_EQ(Tree(*Data().CurrentImplement()), before);
}

// The unit depends on both the step mode and the sensor: modes 1 and 2 show kPa and modes 3 and 4
// show L/min with other prefixes. No choice (-1) reads like mode 0.
TEST_F(ImplementEditor, StepPointAndSlowHoldCaptions) {
    Spray().Type = 2;
    Spray().Pressure.Enable = true;
    Open(3);
    const struct {
        int step;
        const char *unit, *on, *off;
    } cases[] = {
        {0, "km/h", "On:", "Off:"},  {1, "kPa", "On:", "Off:"},   {2, "kPa", "On:", "Off:"},
        {3, "L/min", "1+2:", "1:"}, {4, "L/min", "1+2:", "2:"}, {-1, "km/h", "On:", "Off:"},
    };
    for (const auto& c : cases) {
        Choose("IS_Line2StepCombo", c.step);
        EXPECT_EQ(LabelText("IS_Line2StepOnLabel"), c.unit) << c.step;
        EXPECT_EQ(LabelText("IS_Line2StepOffLabel"), c.unit) << c.step;
        EXPECT_EQ(LabelText("IS_Line2StepOnLabel1"), c.on) << c.step;
        EXPECT_EQ(LabelText("IS_Line2StepOffLabel1"), c.off) << c.step;
    }
    Choose("IS_SpeedHoldCombo", 1);
    EXPECT_EQ(LabelText("IS_SpeedHoldLabel"), "Slow-Hold Pressure:");
    // The sensor turned off shows nothing new until the step mode is chosen again.
    Check("IS_PressureCheck")->click();
    EXPECT_EQ(LabelText("IS_SpeedHoldLabel1"), "kPa");
    // Choosing the same row as before is enough. Mode 1 gave kPa with the sensor on and gives km/h
    // now that it is off.
    Choose("IS_Line2StepCombo", 1);
    EXPECT_EQ(LabelText("IS_Line2StepOnLabel"), "km/h");
    Choose("IS_SpeedHoldCombo", 1);
    EXPECT_EQ(LabelText("IS_SpeedHoldLabel"), "Slow-Hold Speed:");
    EXPECT_EQ(LabelText("IS_SpeedHoldLabel1"), "km/h");

    Choose("IS_Line2ModeCombo", 0);
    EXPECT_TRUE(Named<QWidget>("IS_Line2Panel")->isHidden());
    Choose("IS_Line2ModeCombo", 2);
    EXPECT_FALSE(Named<QWidget>("IS_Line2Panel")->isHidden());
}

namespace {
// The implement editor with the tank page, whose bin panel the bins tab shows. The engine's thread does
// not run: the running copy is served on the test's thread at each access, so the running bins are the
// test's to set and read.
class BinsTab : public ImplementEditor {
protected:
    // The tank form is made after the editor's base is complete, and it must exist before the
    // editor opens because the bins tab borrows its panel.
    BinsTab() {
        TankForm = new TTankForm;
        TankForm->InitPage();
    }
    ~BinsTab() override {
        // A panel still in the editor's tab goes back to its form, which deletes it.
        TankForm->BinPanel->setParent(TankForm);
        // This destructor runs before those of the bases, so the editor's form still exists while
        // the panel is taken back from it.
        delete TankForm;
        TankForm = nullptr;
    }
    // The record's bins, which the editor works on; the running bins below are the engine's
    // separate copy.
    BinList& Bins() { return Data().CurrentImplement()->Applicator.Bins; }
    BinList& RunningBins() { return guide.Thread().ImplementNode().Applicator.Bins; }
    // Gives each bin its own size and level, so a mix-up of indexes shows. Three bins from level
    // 10 hold 10, 11 and 12 with sizes 1000, 1100 and 1200.
    static void Give(BinList& bins, uint32_t count, double firstLevel) {
        bins.DeleteAll();
        for (uint32_t i = 0; i < count; ++i) {
            BinType& bin = bins.AddNew();
            bin.Setup().Size = 1000 + 100 * i;
            bin.State().Content = firstLevel + i;
        }
    }
    bool PanelInTab() { return TankForm->BinPanel->parentWidget() == Page().I_BinSheet; }
};
} // namespace

// The levels the record's bins hold on Accept reach the running bins of the same index, as many as both
// lists have; the panel is detached.
TEST_F(BinsTab, AcceptCopiesBinLevels) {
    // Covers more, fewer and equally many bins on each side, and either side empty. With 3 and 2,
    // the running bins become 10 and 11. With 2 and 3, they become 10 and 11 while the third keeps
    // its 502.
    const struct {
        uint32_t bins, running;
    } cases[] = {{3, 2}, {2, 3}, {2, 2}, {0, 2}, {2, 0}};
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.bins) + " bins, " + std::to_string(c.running) + " running";
        Give(Bins(), c.bins, 10);
        Give(RunningBins(), c.running, 500);
        Open();
        ASSERT_TRUE(PanelInTab()) << name;
        EXPECT_EQ(TankForm->ShownList(), &Bins()) << name;
        EXPECT_TRUE(TabShown(Page().ImplementControl, Page().I_BinSheet)) << name;
        // Without a section width Accept would be refused and no level would be copied.
        Sections({"3"});
        Accept();
        ASSERT_EQ(TopPanel(), Page().SelectPanel) << name;
        // Only levels are copied: neither list may gain or lose a bin.
        ASSERT_EQ(RunningBins().Count(), c.running) << name;
        for (uint32_t i = 0; i < c.running; ++i)
            EXPECT_EQ(RunningBins().Get(i).State().Content, i < c.bins ? 10.0 + i : 500.0 + i)
                << name << ", bin " << i;
        EXPECT_EQ(Bins().Count(), c.bins) << name;
        // The tank page must let go of the record's list and get its panel back, or the next
        // opening would start from a panel that is still in use.
        EXPECT_EQ(TankForm->ShownList(), nullptr) << name;
        EXPECT_EQ(TankForm->BinPanel->parentWidget(), TankForm) << name;
    }
    // What the page reads of the running bins through the lock shows the copy too.
    Give(Bins(), 1, 42);
    Give(RunningBins(), 1, 7);
    Open();
    Sections({"3"});
    Accept();
    GuideMain::RunningAccess running = guide.Running();
    EXPECT_EQ(running.Mirror().Bins.Get(0).State().Content, 42.0);
}

// Edits through the panel change the record's own bins at once and stay after Cancel; the editor's
// other controls are not stored. The vehicle editor's Cancel leaves the tank page's list alone.
TEST_F(BinsTab, CancelKeepsDirectBinEdits) {
    Give(Bins(), 2, 10);
    Open(4);
    EXPECT_EQ(Page().ImplementControl->currentWidget(), Page().I_BinSheet);
    ASSERT_TRUE(PanelInTab());
    // Bin 1 is chosen so that edits falling on bin 0 by mistake would be seen.
    TankForm->BinControl->setCurrentIndex(1);
    QTest::mouseClick(TankForm->SizeEdit, Qt::LeftButton, {}, QPoint(4, 4));
    TypeNumber("4321");
    QTest::mouseClick(TankForm->LevelEdit, Qt::LeftButton, {}, QPoint(4, 4));
    TypeNumber("250");
    // Adding a bin writes to the record as well, so three bins are expected after Cancel. The
    // title typed below is an ordinary control and must be dropped.
    PressButton(TankForm->addNewButton);
    ASSERT_EQ(TopPanel(), Page().ImplementPanel) << "still editing";
    Edit("I_TitleEdit")->setText("Changed");
    PressButton(Page().CancelButton);
    ASSERT_EQ(Bins().Count(), 3u);
    EXPECT_EQ(Bins().Get(1).Setup().Size, 4321);
    EXPECT_EQ(Bins().Get(1).State().Content, 250.0);
    EXPECT_EQ(Bins().Get(0).Setup().Size, 1000) << "only the chosen bin";
    EXPECT_NE(Implement().Title, UString("Changed"));
    EXPECT_EQ(TankForm->ShownList(), nullptr);
    EXPECT_EQ(TankForm->BinPanel->parentWidget(), TankForm);

    // The tank page's own list, shown while a vehicle is edited and cancelled, stays shown.
    AddVehicles({"A"});
    // The panel now belongs to the tank page itself. Only an implement editor may detach it, so
    // cancelling a vehicle has to leave the shown list in place.
    TankForm->ShowImplementBins(0, true);
    Page().ShowPage(0);
    PressButton(Page().SelectEditButton);
    PressButton(Page().CancelButton);
    EXPECT_EQ(TankForm->ShownList(), &Bins());
}
