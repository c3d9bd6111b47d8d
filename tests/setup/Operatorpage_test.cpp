// The operator page driven through its named controls: the operator list and editor over the system
// manager's list and the settings file, and the other set-up page over the system settings, the language
// with its restart and the camera choice.
#include "Operatorpage.h"

#include "shell/ShellForms.h"

#include "PageProgramFolder.h"

#include "ControlClick.h"
#include "GuideCounters.h"
#include "Language.h"
#include "OperatorType.h"
#include "SetupOtherRules.h"
#include "TestPaths.h"
#include "UDBFileText.h"
#include "UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

using ProgramFolder = PageProgramFolder;

// The build's button glyphs in the test's program folder, read only, so that the pictures show them.
struct BuildGlyphs {
    explicit BuildGlyphs(const std::filesystem::path& root) {
        // Failures go into the error code instead of being thrown, and it is not examined: without
        // the glyphs the tests still run, only the pictures lack them.
        std::error_code error;
        // The build's Data folder is looked for beside the running test program, so the working
        // directory does not matter.
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        std::filesystem::create_directories(root / "Data", error);
        std::filesystem::create_directory_symlink(self.parent_path() / "Data" / "glyphs",
                                                  root / "Data" / "glyphs", error);
    }
};

// Bases are constructed in the order written here: the program folder must exist before the glyphs
// are linked into it, and both must be ready before the shell's forms are made. The order in the
// constructor's initialiser list would not change this.
class OperatorPage : private ProgramFolder, private BuildGlyphs, public ShellForms {
protected:
    OperatorPage() : BuildGlyphs(root) {
        system.LoadSettings();
        // Whatever operators the settings brought are dropped, so that each test starts from an
        // empty list and adds its own.
        system.Operators.SetCount(0);
        OperatorForm = new TOperatorForm;
        // The cameras are read when the page asks for them, not now, so a test can fill them in
        // after construction. An empty list is reported as a failed enumeration.
        Page().EnumerateInputs = [this](std::vector<VideoStreamSetup>& inputs) {
            inputs = cameras;
            return !cameras.empty();
        };
        Start();
        // The number and text pages are set up as well, because a touch on an edit of the operator
        // page opens one of them.
        EditNumberForm->InitPage();
        EditTextForm->InitPage();
        OperatorForm->InitPage();
    }
    ~OperatorPage() override {
        delete OperatorForm;
        OperatorForm = nullptr;
    }

    TOperatorForm& Page() { return *OperatorForm; }
    FrameList<OperatorType>& Operators() { return system.Operators; }
    // The page's buttons are replaced by owner-drawn ones, so the press goes to the replacement,
    // as an operator's touch would.
    void PressButton(TBitBtn* button) { Press(Replacement(button)); }
    // Gives null when no page is shown, so that comparing it with a panel fails instead of
    // crashing.
    QWidget* TopPanel() const {
        const UDisplayPage* top = system.CurrentPage();
        return top ? top->PageControl : nullptr;
    }
    // Replaces the whole list. The current index is set last, once the operators it can refer to
    // exist. The grid is not told, so a page already open needs UpdateOperatorList.
    void AddOperators(std::initializer_list<const char*> names, uint16_t current) {
        Operators().SetCount(0);
        for (const char* name : names)
            Operators().AddNew().Title = UString(name);
        Operators().SetCurrentIndex(current);
    }
    std::string CurrentName() { return Operators().Current().Title.NarrowText(); }
    // The settings as the next start reads them.
    std::unique_ptr<SystemManagerSetup> Stored() {
        // Reads the file into a fresh setup object, so a setting that was changed in memory but
        // not saved is noticed.
        UDBFileText file(system.MainSettingsPath());
        // An ASSERT cannot be used here, because it returns without a value and this function has
        // one to return.
        EXPECT_TRUE(file.Load());
        auto stored = std::make_unique<SystemManagerSetup>();
        stored->Read(file);
        return stored;
    }
    void AnswerMessage(bool yes) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(TopPanel(), PCForm->NotifyPanel) << "no question shown";
        PressButton(yes ? PCForm->NotifyAcceptButton : PCForm->NotifyCancelButton);
    }

    // Finds a control by object name and type within the other set-up panel. A name that is not
    // there, or has another type, is reported by its name.
    template <class T> T* Other(const char* name) {
        T* control = Page().SetupOtherPanel->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    void OpenOther() {
        // Calls the handler directly because the page's own button for this is hidden.
        Page().SetupOtherButtonClick(PCForm);
        ASSERT_EQ(TopPanel(), Page().SetupOtherPanel);
    }
    void Accept() { PressButton(Page().SetupOtherAcceptButton); }
    void ChooseLanguage(int row) { Page().OP_LanguageCombo->setCurrentIndex(row); }
    // A value typed on the keypad that a touch on the edit opens, then Accept.
    void TypeNumber(const char* edit, const char* text) {
        QLineEdit* box = Other<QLineEdit>(edit);
        ControlClick::Run(box);
        ASSERT_EQ(TopPanel(), EditNumberForm->Panel) << "no numeric keypad open";
        // The text is put into the edit without pressing keys, so a test can enter what is no
        // proper number, such as "7.5x".
        EditNumberForm->ValueEdit->setText(text);
        PressButton(EditNumberForm->AcceptButton);
        // Lets events posted while the keypad closed run before the test goes on.
        QCoreApplication::processEvents();
    }
    std::vector<std::string> Items(QListWidget* list) {
        std::vector<std::string> items;
        for (int row = 0; row < list->count(); ++row)
            items.push_back(list->item(row)->text().toStdString());
        return items;
    }
    // Each stream is written as device=title, for example "usb-0=Rear", so one comparison covers
    // order, device and title.
    std::vector<std::string> Streams() {
        std::vector<std::string> streams;
        for (std::size_t i = 0; i < system.Videos.Count(); ++i)
            streams.push_back(std::string(system.Videos.Item(i).Device.NarrowText()) + "=" +
                              system.Videos.Item(i).Title.NarrowText());
        return streams;
    }

    // The inputs the page is offered. Tests fill this before opening the other set-up page.
    std::vector<VideoStreamSetup> cameras;
};

TEST_F(OperatorPage, AddOpensTheEditorOnUnnamedAndAcceptNamesAndSavesIt) {
    AddOperators({"Ann"}, 0);
    // With the argument 1 the page adds an operator and goes straight to the editor; without it,
    // only the list opens.
    Page().ShowPage(1);
    ASSERT_EQ(TopPanel(), Page().OperatorEditPanel);
    // Three pages are stacked: the one open at the start, the list and the editor. Accept or
    // Cancel therefore returns to the list, and Back from there leaves one page.
    EXPECT_EQ(system.PageCount(), 3u) << "the list lies below the editor";
    ASSERT_EQ(Operators().Count(), 2u);
    EXPECT_EQ(Operators().CurrentIndex(), 1);
    EXPECT_EQ(Page().O_TitleEdit->text(), "Unnamed");
    EXPECT_EQ(Page().OperatorGrid->rowCount(), 2);
    EXPECT_EQ(Page().OperatorGrid->currentRow(), 1);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(Page().OperatorTimeGrid->item(row, 1)->text(), "0");

    // The name goes through the text keyboard.
    ControlClick::Run(Page().O_TitleEdit);
    // The typed text replaces "Unnamed" instead of being added to it.
    Type("Bo");
    EXPECT_EQ(Page().O_TitleEdit->text(), "Bo");
    PressButton(Page().OperatorEditAcceptButton);
    EXPECT_EQ(TopPanel(), Page().OperatorListPanel);
    EXPECT_EQ(CurrentName(), "Bo");
    EXPECT_EQ(Page().OperatorGrid->item(1, 0)->text(), "Bo");
    // Accept alone has to save: the list page is still open when the file is read.
    auto stored = Stored();
    ASSERT_EQ(stored->Operators.Count(), 2u);
    EXPECT_STREQ(stored->Operators.At(1).Title.NarrowText(), "Bo");
    EXPECT_EQ(stored->Operators.CurrentIndex(), 1);

    // Cancel in the editor leaves the name.
    PressButton(Page().EditButton);
    ASSERT_EQ(TopPanel(), Page().OperatorEditPanel);
    // The new text is only in the edit at this point. Cancel must drop it without touching the
    // operator.
    Page().O_TitleEdit->setText("Changed");
    PressButton(Page().OperatorEditCancelButton);
    EXPECT_EQ(TopPanel(), Page().OperatorListPanel);
    EXPECT_EQ(CurrentName(), "Bo");
    PressButton(Page().MenuBackButton);
    EXPECT_EQ(system.PageCount(), 1u);
}

TEST_F(OperatorPage, TheEditorShowsTheHoursAndTheGridChoosesTheCurrentOperator) {
    AddOperators({"Ann", "Bo", "Cy"}, 0);
    // The fractions show that hours are cut and not rounded: 7.6 appears as 7, and 0.2 as 0.
    Operators().At(1).TotalTime = 12.4;
    Operators().At(1).EngagedTime = 7.6;
    Operators().At(1).ApplicationTime = 0.2;
    Page().ShowPage();
    ASSERT_EQ(TopPanel(), Page().OperatorListPanel);
    EXPECT_EQ(Page().OperatorGrid->currentRow(), 0);
    PressButton(Page().SelectDownButton);
    EXPECT_EQ(CurrentName(), "Bo");
    PressButton(Page().EditButton);
    // Whole hours, cut as the system's number format cuts them.
    const char* expected[3][2] = {{"Elapsed", "12"}, {"Engaged", "7"}, {"Applied", "0"}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Page().OperatorTimeGrid->item(row, 0)->text(), expected[row][0]);
        EXPECT_EQ(Page().OperatorTimeGrid->item(row, 1)->text(), expected[row][1]);
    }
    PressButton(Page().OperatorEditCancelButton);
    // Moving the grid's cell is enough to change the current operator; no button has to confirm
    // it.
    Page().OperatorGrid->setCurrentCell(2, 0);
    EXPECT_EQ(CurrentName(), "Cy");
    // Three presses from row 2 go to 1, to 0 and then stay at 0: the selection stops at the top
    // and does not wrap round to the last row.
    PressButton(Page().SelectUpButton);
    PressButton(Page().SelectUpButton);
    PressButton(Page().SelectUpButton);
    EXPECT_EQ(CurrentName(), "Ann");
    PressButton(Page().MenuBackButton);
    // The choice made in the list is in the file once Back has closed the page.
    EXPECT_EQ(Stored()->Operators.CurrentIndex(), 0);
}

TEST_F(OperatorPage, DeletingKeepsTheHoursWithTheOperatorAtTheControls) {
    // The current last operator deleted: the first is current, in the file too.
    AddOperators({"Ann", "Bo", "Cy"}, 2);
    Page().ShowPage();
    EXPECT_EQ(Page().OperatorGrid->currentRow(), 2);
    PressButton(Page().DeleteButton);
    // Refusing the question leaves all three operators in place.
    AnswerMessage(false);
    EXPECT_EQ(Operators().Count(), 3u);
    PressButton(Page().DeleteButton);
    AnswerMessage(true);
    ASSERT_EQ(Operators().Count(), 2u);
    // Index 2 no longer exists after the deletion. The current index goes to 0 and not to the new
    // last one, which would make Bo current.
    EXPECT_EQ(Operators().CurrentIndex(), 0);
    EXPECT_EQ(CurrentName(), "Ann");
    EXPECT_EQ(Page().OperatorGrid->rowCount(), 2);
    EXPECT_EQ(Page().OperatorGrid->currentRow(), 0);
    EXPECT_EQ(Stored()->Operators.Count(), 2u);
    EXPECT_EQ(Stored()->Operators.CurrentIndex(), 0);

    // One before the current one: the same person stays current, and the engine's hours go to him.
    AddOperators({"Ann", "Bo", "Cy"}, 2);
    // The list was replaced behind the open page, so the grid has to be filled again before a row
    // is chosen.
    Page().UpdateOperatorList();
    Page().OperatorGrid->selectRow(0);
    EXPECT_EQ(CurrentName(), "Ann") << "a touch on a row makes it current";
    // The system page's operator choice changes the current one without the grid.
    SetCurrentOperator(Operators(), 2);
    PressButton(Page().DeleteButton);
    AnswerMessage(true);
    ASSERT_EQ(Operators().Count(), 2u);
    EXPECT_EQ(Operators().CurrentIndex(), 1);
    EXPECT_EQ(CurrentName(), "Cy");
    EXPECT_EQ(Page().OperatorGrid->currentRow(), 1);
    GuideCounters counters;
    counters.OperatorTotal = 1.5;
    // The hours are added to whoever is current when this is called. All 1.5 must reach Cy at
    // index 1 and none may go to Bo at index 0.
    counters.AddTo(nullptr, &OperatorList().Current());
    EXPECT_DOUBLE_EQ(Operators().At(1).TotalTime, 1.5);
    EXPECT_DOUBLE_EQ(Operators().At(0).TotalTime, 0);
    EXPECT_STREQ(Stored()->Operators.Current().Title.NarrowText(), "Cy");
}

TEST_F(OperatorPage, AnEmptyListHasNoOperatorToEditOrDelete) {
    Page().ShowPage();
    PressButton(Page().EditButton);
    // With no row to act on, neither button may open the editor or ask a question, so the list
    // stays on top.
    PressButton(Page().DeleteButton);
    EXPECT_EQ(TopPanel(), Page().OperatorListPanel);
    EXPECT_EQ(Operators().Count(), 0u);
}

TEST_F(OperatorPage, OtherSetupShowsStoresAndCancelsTheSystemSettings) {
    system.WarningEnable = false;
    // The distance is shown in whole units, so 33.4 appears as 33, and accepting the page
    // unchanged stores 33.
    system.WarningDistance = 33.4;
    system.RecordDistance = 9;
    system.RecordConserve = false;
    // Colours are stored with red in the lowest byte: 0x123456 is red 0x56, green 0x34 and blue
    // 0x12. In the same way 0xFF below is pure red and 0xFF0000 pure blue.
    system.RecordColor = 0x123456;
    system.ElevationMaxColor = 0xFF;
    system.ElevationMinColor = 0xFF0000;
    // 1.1 is not one of the choices, so the list shows 1.25, and an unchanged Accept stores that.
    system.PerimeterEndDistRatio = 1.1;
    system.RunlineRadius = 12;
    system.ViewSubMap = true;
    system.ViewMultiRunlines = false;
    // The two feature settings have opposite values, so mixing up their lists would show: true is
    // row 1 and false is row 0.
    system.FeatureImplement = true;
    system.WarningImplement = false;
    system.Language = UString("German");
    // The limits are shown with two decimals, so 12.5 appears as "12.50" and is read back without
    // loss.
    system.CoverageElevation = {true, true, 12.5, 3.25};

    OpenOther();
    EXPECT_EQ(Page().SetupOtherControl->currentIndex(), 0) << "the warnings tab first";
    EXPECT_FALSE(Other<QCheckBox>("OW_EnableCheck")->isChecked());
    EXPECT_EQ(Other<QLineEdit>("OW_DistEdit")->text(), "33");
    EXPECT_EQ(Other<QLineEdit>("OR_DistEdit")->text(), "9");
    EXPECT_FALSE(Other<QCheckBox>("OR_ConserveCheck")->isChecked());
    EXPECT_EQ(Page().CoverageColorShape->palette().color(QPalette::Window), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(Page().OP_DistCombo->currentText(), "1.25");
    EXPECT_EQ(Other<QLineEdit>("RunlineRadiusEdit")->text(), "12");
    EXPECT_TRUE(Other<QCheckBox>("SubMapCheck")->isChecked());
    EXPECT_EQ(Other<QComboBox>("FeatureRecordCombo")->currentIndex(), 1);
    EXPECT_EQ(Other<QComboBox>("FeatureProximityCombo")->currentIndex(), 0);
    EXPECT_EQ(Page().OP_LanguageCombo->currentIndex(), 4);
    EXPECT_EQ(Other<QLineEdit>("CoverageColorMaxEdit")->text(), "12.50");
    EXPECT_TRUE(Other<QCheckBox>("CoverageColorCheck")->isChecked());

    // Accepted unchanged: every setting as it was (the ratio as its row), elevation colouring included.
    Accept();
    EXPECT_EQ(system.PageCount(), 1u);
    EXPECT_FALSE(system.RestartRequested());
    EXPECT_FALSE(system.WarningEnable);
    EXPECT_DOUBLE_EQ(system.WarningDistance, 33);
    EXPECT_EQ(system.RecordColor, 0x123456u);
    EXPECT_DOUBLE_EQ(system.PerimeterEndDistRatio, 1.25);
    EXPECT_TRUE(system.FeatureImplement);
    EXPECT_FALSE(system.WarningImplement);
    EXPECT_STREQ(system.Language.NarrowText(), "German");
    EXPECT_TRUE(system.CoverageElevation.Enabled);
    EXPECT_TRUE(system.CoverageElevation.AutoScale);
    EXPECT_DOUBLE_EQ(system.CoverageElevation.Max, 12.5);
    EXPECT_DOUBLE_EQ(system.CoverageElevation.Min, 3.25);

    // Changed through the controls as the operator does: stored and in the file.
    OpenOther();
    Other<QCheckBox>("OW_EnableCheck")->setChecked(true);
    TypeNumber("OW_DistEdit", "45");
    // Only the leading number is read: "7.5x" gives 7.5, and "abc", which has none, gives 0.
    // Neither keeps the keypad open.
    TypeNumber("OR_DistEdit", "7.5x");
    TypeNumber("RunlineRadiusEdit", "abc");
    EXPECT_EQ(TopPanel(), Page().SetupOtherPanel);
    Page().OP_DistCombo->setCurrentIndex(9);
    Other<QCheckBox>("MultiRunlinesCheck")->setChecked(true);
    Other<QComboBox>("FeatureRecordCombo")->setCurrentIndex(0);
    // The colour is passed by reference, first as the preset and then as the answer, and the
    // result tells whether it was accepted. Red 1, green 2 and blue 3 are then stored as 0x030201.
    Page().ChooseColour = [](QColor& colour) {
        EXPECT_EQ(colour, QColor(255, 0, 0)) << "preset to the shape's colour";
        colour = QColor(1, 2, 3);
        return true;
    };
    ControlClick::Run(Page().CoverageColorMaxShape);
    // Changes the colour and still returns false, to prove that the page goes by the result and
    // not by the colour it gets back.
    Page().ChooseColour = [](QColor& colour) {
        colour = QColor(9, 9, 9);
        return false;
    };
    ControlClick::Run(Page().CoverageColorMinShape);
    // Switching elevation colouring off must leave its other values alone, so AutoScale is still
    // expected to be true.
    Other<QCheckBox>("CoverageColorCheck")->setChecked(false);
    Accept();
    EXPECT_TRUE(system.WarningEnable);
    EXPECT_DOUBLE_EQ(system.WarningDistance, 45);
    EXPECT_DOUBLE_EQ(system.RecordDistance, 7.5);
    EXPECT_DOUBLE_EQ(system.RunlineRadius, 0) << "no leading number reads 0";
    EXPECT_DOUBLE_EQ(system.PerimeterEndDistRatio, 4.0);
    EXPECT_TRUE(system.ViewMultiRunlines);
    EXPECT_FALSE(system.FeatureImplement);
    EXPECT_EQ(system.ElevationMaxColor, 0x030201u);
    EXPECT_EQ(system.ElevationMinColor, 0xFF0000u) << "a cancelled colour choice changes nothing";
    EXPECT_FALSE(system.CoverageElevation.Enabled);
    EXPECT_TRUE(system.CoverageElevation.AutoScale);
    auto stored = Stored();
    EXPECT_TRUE(stored->WarningEnable);
    EXPECT_DOUBLE_EQ(stored->WarningDistance, 45);
    EXPECT_DOUBLE_EQ(stored->RecordDistance, 7.5);
    EXPECT_DOUBLE_EQ(stored->PerimeterEndDistRatio, 4.0);
    EXPECT_TRUE(stored->ViewMultiRunlines);
    EXPECT_TRUE(stored->ViewSubMap);
    EXPECT_EQ(stored->ElevationMaxColor, 0x030201u);
    EXPECT_EQ(stored->RecordColor, 0x123456u);
    EXPECT_STREQ(stored->Language.NarrowText(), "German");

    // Cancel leaves everything as it was; the tab stays where it was left.
    system.PerimeterEndDistRatio = 5.0;
    OpenOther();
    EXPECT_EQ(Page().OP_DistCombo->currentText(), "4.0");
    Page().SetupOtherControl->setCurrentIndex(3);
    Other<QCheckBox>("OW_EnableCheck")->setChecked(false);
    Page().OP_DistCombo->setCurrentIndex(0);
    // A language is chosen too, to show that no restart is requested unless the page is accepted.
    ChooseLanguage(1);
    PressButton(Page().SetupOtherCancelButton);
    EXPECT_EQ(system.PageCount(), 1u);
    EXPECT_TRUE(system.WarningEnable);
    EXPECT_DOUBLE_EQ(system.PerimeterEndDistRatio, 5.0);
    EXPECT_STREQ(system.Language.NarrowText(), "German");
    EXPECT_FALSE(system.RestartRequested());
    // The page is opened again only to look at its tab: values are loaded afresh each time, but
    // the tab is remembered.
    OpenOther();
    EXPECT_EQ(Page().SetupOtherControl->currentIndex(), 3);
    PressButton(Page().SetupOtherCancelButton);
}

struct LanguageCase {
    const char* stored;
    // -1 when the stored name is not in the list, so that no row is selected.
    int shown;        // the row selected on opening
    int chosen;       // the row then chosen, -1 none
    const char* kept; // the setting after Accept
    bool restart;
};

// Runs the test below once for each case, each time with a freshly built page and settings.
class LanguageChoice : public OperatorPage, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageChoice, IsFoundByItsEnglishNameAndOnlyAChangeRestarts) {
    const LanguageCase& c = GetParam();
    system.Language = UString(c.stored);
    OpenOther();
    EXPECT_EQ(Page().OP_LanguageCombo->currentIndex(), c.shown);
    // Without a choice the list stays as it opened, which tests an Accept that leaves the language
    // alone.
    if (c.chosen >= 0) ChooseLanguage(c.chosen);
    Accept();
    EXPECT_STREQ(system.Language.NarrowText(), c.kept);
    // The restart follows a change of language, not of spelling: "russian" is rewritten as
    // "Russian" without one.
    EXPECT_EQ(system.RestartRequested(), c.restart);
    // The name must be in the file as well, because after a restart the program reads it from
    // there.
    EXPECT_STREQ(Stored()->Language.NarrowText(), c.kept);
}

// The stored name, the row shown on opening, the row then chosen (-1 none), the name after Accept and
// whether the program restarts.
INSTANTIATE_TEST_SUITE_P(
    OperatorPage, LanguageChoice,
    ::testing::Values(LanguageCase{"Russian", 10, -1, "Russian", false},     // found by its first word
                      LanguageCase{"russian", 10, -1, "Russian", false},     // the same language in its case
                      LanguageCase{"Ukrainian", 11, -1, "Ukrainian", false}, // likewise
                      LanguageCase{"", 0, -1, "", false},                    // the system's language
                      LanguageCase{"English", 1, 0, "", true},               // which stores nothing
                      LanguageCase{"", 0, 10, "Russian", true},              // a language chosen
                      LanguageCase{"Klingon", -1, -1, "Klingon", false},     // unknown: left as it was
                      LanguageCase{"Klingon", -1, 2, "Chinese", true}));     // unless another is chosen

TEST_F(OperatorPage, ThePhrasesWithoutATranslationAreListedOnRequest) {
    TLanguageForm table(UString((TestPath("data") + "/../../data/Language").c_str()));
    table.SelectLanguage(UString("German"));
    // Looking up a phrase the table does not hold puts it among those without a translation.
    table.LookupPhrase(UString("A phrase no table holds"));
    // The global points to a local table here, so it is set back to null as soon as the page is
    // open. The page has filled its list by then and does not need the table any more.
    LanguageForm = &table;
    OpenOther();
    LanguageForm = nullptr;
    const std::vector<std::string> missing = Items(Page().OP_LanguageEdit);
    EXPECT_NE(std::find(missing.begin(), missing.end(), "A phrase no table holds"), missing.end());
    // Asks whether the list itself is hidden, which does not depend on the tab being in front as
    // isVisible would.
    EXPECT_TRUE(Page().OP_LanguageEdit->isHidden());
    // The check box lies on this tab, which must be in front for the mouse click to reach it.
    Page().SetupOtherControl->setCurrentIndex(1);
    QTest::mouseClick(Page().OP_LanguageVisibleCheck, Qt::LeftButton);
    EXPECT_FALSE(Page().OP_LanguageEdit->isHidden());
    QTest::mouseClick(Page().OP_LanguageVisibleCheck, Qt::LeftButton);
    EXPECT_TRUE(Page().OP_LanguageEdit->isHidden());
    PressButton(Page().SetupOtherCancelButton);
}

TEST_F(OperatorPage, CamerasAreChosenByDeviceAndBecomeTheStreamsOnAccept) {
    // Two inputs share a title, so only the device can tell them apart.
    cameras = {{UString("usb-0"), UString("Rear")},
               {UString("usb-1"), UString("Boom")},
               {UString("usb-2"), UString("Rear")}};
    system.Videos.Add();
    system.Videos.Item(0).Device = UString("usb-1");
    // The title differs from the input's own "Boom", so comparing titles would wrongly offer usb-1
    // as a new camera.
    system.Videos.Item(0).Title = UString("Boom camera");
    OpenOther();
    EXPECT_EQ(Items(Page().CameraInList), (std::vector<std::string>{"Rear", "Boom", "Rear"}));
    EXPECT_EQ(Page().CameraInList->selectedItems().size(), 3) << "all offered inputs selected";
    EXPECT_EQ(Items(Page().CameraUseList), (std::vector<std::string>{"Boom camera"}));
    EXPECT_TRUE(Page().CameraUseList->item(0)->isSelected());

    // usb-1 is chosen already, whatever its title; the two called "Rear" are two cameras.
    PressButton(Page().CameraAddButton);
    EXPECT_EQ(Items(Page().CameraUseList), (std::vector<std::string>{"Boom camera", "Rear", "Rear"}));
    EXPECT_TRUE(Page().CameraUseList->item(2)->isSelected());
    PressButton(Page().CameraAddButton);
    EXPECT_EQ(Page().CameraUseList->count(), 3);
    EXPECT_EQ(system.Videos.Count(), 1u) << "nothing changes before Accept";

    // Adding leaves rows selected, so the selection is cleared first; otherwise Delete would take
    // more than the first row.
    Page().CameraUseList->clearSelection();
    Page().CameraUseList->item(0)->setSelected(true);
    PressButton(Page().CameraDeleteButton);
    EXPECT_EQ(Items(Page().CameraUseList), (std::vector<std::string>{"Rear", "Rear"}));
    Accept();
    // The added streams take the device and title of their inputs and keep the order of the list.
    EXPECT_EQ(Streams(), (std::vector<std::string>{"usb-0=Rear", "usb-2=Rear"}));

    // Cancel keeps the streams.
    OpenOther();
    Page().CameraUseList->selectAll();
    PressButton(Page().CameraDeleteButton);
    EXPECT_EQ(Page().CameraUseList->count(), 0);
    PressButton(Page().SetupOtherCancelButton);
    EXPECT_EQ(Streams(), (std::vector<std::string>{"usb-0=Rear", "usb-2=Rear"}));
}

TEST_F(OperatorPage, WithoutACameraTheInputListIsEmptyAndTheStreamsStay) {
    // The computer's own inputs: none here.
    Page().EnumerateInputs = [](std::vector<VideoStreamSetup>& inputs) {
        return EnumerateCameraInputs(inputs);
    };
    system.Videos.Add();
    system.Videos.Item(0).Device = UString("gone");
    system.Videos.Item(0).Title = UString("Unplugged");
    OpenOther();
    // With a camera attached the checks below could not hold, so the test is skipped instead of
    // failing.
    if (Page().CameraInList->count() > 0) GTEST_SKIP() << "this machine has a camera";
    EXPECT_TRUE(Page().CameraInputs().empty());
    PressButton(Page().CameraAddButton);
    EXPECT_EQ(Items(Page().CameraUseList), (std::vector<std::string>{"Unplugged"}));
    // A stream whose device is not among the inputs must survive Accept, so an unplugged camera
    // keeps its entry.
    Accept();
    EXPECT_EQ(Streams(), (std::vector<std::string>{"gone=Unplugged"}));
}

TEST_F(OperatorPage, PagesAsTheOperatorSeesThem) {
    AddOperators({"Ann", "Bo"}, 1);
    cameras = {{UString("usb-0"), UString("Rear")}};
    MainForm->show();
    // The path is relative to the working directory. The folder has to exist, as saving a picture
    // does not create it.
    QDir().mkpath("screenshots");
    Page().ShowPage();
    // Lets pending layout and paint events run, so that the picture shows the page just opened and
    // not the one before.
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainForm->grab().save("screenshots/operator-list.png"));
    PressButton(Page().EditButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainForm->grab().save("screenshots/operator-editor.png"));
    PressButton(Page().OperatorEditCancelButton);
    PressButton(Page().MenuBackButton);
    OpenOther();
    // The tab is changed in code, so each one needs its events handled before it is grabbed.
    for (int tab : {2, 3, 5}) {
        Page().SetupOtherControl->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        EXPECT_TRUE(MainForm->grab().save(QString("screenshots/setup-other-%1.png").arg(tab)));
    }
    // The buttons are replaced by owner-drawn ones; the page's own other set-up button is not.
    EXPECT_NE(Replacement(Page().CameraAddButton), nullptr);
    EXPECT_EQ(Replacement(Page().SetupOtherButton), nullptr);
    EXPECT_TRUE(Page().SetupOtherButton->isHidden());
    PressButton(Page().SetupOtherCancelButton);
}

} // namespace
