/*
 * Tests the trigger page: which panels a mode shows, how the boxes are filled and read, the choice
 * of intersecting runline, the planting sections and the shapefile export. The usual path is to
 * set the field's trigger settings, open the page, edit, and press Accept, which reads the boxes
 * back into those settings. Planting sections differ: adding, editing or deleting one changes the
 * list at once, before Accept. Reaching the settings file is a further step, tested by leaving the
 * swath page.
 */
#include "Markpage.h"

#include "pages/MarkPageTest.h"

#include "Editnum.h"
#include "FilePicker.h"
#include "MarkRules.h"
#include "TestCommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

namespace {

class MarkTrigger : public MarkPage {
protected:
    // A reference into the field itself: what a test writes here is what the page opens with, and
    // what Accept stores is seen here without fetching it again.
    GPSLayout::Trigger& Trigger() { return Field().TriggerSettings; }
    void Open() {
        Press(Marks().TriggerButton);
        ASSERT_TRUE(OnTopOf(Marks().TriggerPanel));
    }
    std::vector<std::string> Items(QComboBox* combo) {
        std::vector<std::string> items;
        for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
        return items;
    }
    // A tap on a box, then the number on its keypad.
    void EnterInto(QLineEdit* box, const char* text) {
        // The click is what opens the keypad for this box, and the number goes through the
        // keypad's own Accept. Tests that need text the keypad is not meant for set the box
        // directly.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(OnTopOf(EditNumberForm->Panel)) << box->objectName().toStdString();
        EditNumberForm->ValueEdit->setText(text);
        Press(EditNumberForm->AcceptButton);
        ASSERT_FALSE(OnTopOf(EditNumberForm->Panel));
    }
    std::string Section(int row, int column) {
        // A table cell that was never filled has no item at all, so it reads as empty text here
        // instead of being dereferenced.
        QTableWidgetItem* item = Marks().ZPV_Section_List->item(row, column);
        return item != nullptr ? item->text().toStdString() : std::string();
    }
    void SelectSection(int row) {
        QTableWidget* grid = Marks().ZPV_Section_List;
        // The rectangle is in the viewport's coordinates, so the click goes to the viewport and
        // not to the table. Row 0 is the heading: section 0 is selected with row 1.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
    }
    // The Add button puts the section into the list before the editor opens, and the editor's
    // Accept then fills it in. It must end on the trigger panel, or the next AddSection would find
    // no Add button to press.
    void AddSection(double length, bool planted) {
        Press(Marks().ZPVAddButton);
        ASSERT_TRUE(OnTopOf(Marks().ZPV_EditPanel));
        Marks().LengthEdit->setText(QString::number(length));
        Marks().PlantingCheckbox->setChecked(planted);
        Press(Marks().ZPV_EditAcceptButton);
        ASSERT_TRUE(OnTopOf(Marks().TriggerPanel));
    }
    void TapPicker(const QString& text) {
        QListWidget* list = Marks().Picker->List;
        const auto found = list->findItems(text, Qt::MatchExactly);
        // Exactly one match is required, since the click below uses the first one without looking
        // further.
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    }
    // Lines are numbered in the order they are added, from 0, and RunlineNo refers to that number.
    // Unlike the swath tests, this leaves the field's current line alone.
    GPSRunline& AddLine(uint32_t type, const char* name) {
        GPSRunline& line = Field().Runlines.Add();
        line.Type = type;
        line.SetName(name);
        return line;
    }
};

TEST_F(MarkTrigger, EachModeShowsItsOwnPanelsAndAnUnknownModeOpensDisabled) {
    const struct {
        uint8_t stored;
        int shown;
        bool dist, runline, groups, sections;
    } cases[] = {{0, 0, false, false, false, false}, {1, 1, true, false, true, false},
                 {2, 2, false, true, true, false},   {3, 3, false, false, false, true},
                 {7, 0, false, false, false, false}};
    Marks().SwathButtonClick();
    for (const auto& c : cases) {
        Trigger().Mode = c.stored;
        Open();
        EXPECT_EQ(Marks().TriggerModeCombo->currentIndex(), c.shown) << int(c.stored);
        // A Qt widget counts as visible only while all its parents are shown, so these checks must
        // come between opening the page and cancelling it.
        EXPECT_EQ(Marks().TriggerDistPanel->isVisible(), c.dist) << int(c.stored);
        EXPECT_EQ(Marks().TriggerBoundaryCheck->isVisible(), c.dist) << int(c.stored);
        EXPECT_EQ(Marks().TriggerRunlinePanel->isVisible(), c.runline) << int(c.stored);
        for (QGroupBox* group : {Marks().TriggerAlertGroup, Marks().TriggerSwathGroup, Marks().TriggerPlantGroup,
                                 Marks().TriggerPulseGroup})
            EXPECT_EQ(group->isVisible(), c.groups) << int(c.stored) << group->objectName().toStdString();
        EXPECT_EQ(Marks().ZPV_Box->isVisible(), c.sections) << int(c.stored);
        EXPECT_FALSE(Marks().TriggerAlertUnitCombo->isVisible());
        Press(Marks().TriggerCencelButton);
    }
    // The page has been opened five times by now, yet the list still holds four entries.
    EXPECT_EQ(Items(Marks().TriggerModeCombo),
              (std::vector<std::string>{"Disabled", "Distance along A-B", "Runline Intersection", "Planting Plots"}))
        << "appended once however often the page opens";
    EXPECT_EQ(Trigger().Mode, 7) << "cancel stores nothing";

    // A change of mode shows the new mode's panels at once.
    Trigger().Mode = 0;
    Open();
    Marks().TriggerModeCombo->setCurrentIndex(2);
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice, so the test sends it itself.
    emit Marks().TriggerModeCombo->activated(2);
    EXPECT_TRUE(Marks().TriggerRunlinePanel->isVisible());
}

TEST_F(MarkTrigger, ValuesAreShownInTheirFormsAndAcceptStoresThoseOfTheMode) {
    // The numbers are picked to show the rounding: 1.25 becomes 1.3 with one decimal, while 30.5
    // is shown with three. Start and distance appear in the boxes of both modes.
    GPSLayout::Trigger& t = Trigger();
    t.Mode = 1;
    t.StartMode = 2;
    t.Start = 1.25;
    t.Dist = 30.5;
    t.End = 4;
    t.Alert.Enable = true;
    t.Alert.Dist = 2.5;
    t.Alert.Time = 1.5;
    t.Alert.Duration = 0.25;
    t.Count.On = 3;
    t.Count.Off = 4;
    Open();
    SaveScreenshot("mark-repeating-points");
    EXPECT_EQ(Marks().TriggerStartEdit->text(), "1.3");
    EXPECT_EQ(Marks().TriggerRunlineStartEdit->text(), "1.3");
    EXPECT_EQ(Marks().TriggerRepeatEdit->text(), "30.500");
    EXPECT_EQ(Marks().TriggerRunlineSwathEdit->text(), "30.500");
    EXPECT_EQ(Marks().TriggerEndEdit->text(), "4.0");
    EXPECT_EQ(Marks().TriggerDistCombo->currentIndex(), 2);
    EXPECT_EQ(Marks().TriggerSwathEdit->text(), "50");
    EXPECT_EQ(Marks().TriggerPulseEdit->text(), "0.250");
    EXPECT_EQ(Marks().TriggerPlantOnEdit->text(), "3");
    EXPECT_TRUE(Marks().TriggerAlertCheck->isChecked());

    EnterInto(Marks().TriggerRepeatEdit, "12.75");
    EnterInto(Marks().TriggerSwathEdit, "7");
    EnterInto(Marks().TriggerPlantOffEdit, "12");
    Marks().TriggerPlantCheck->setChecked(true);
    EXPECT_DOUBLE_EQ(t.Dist, 30.5) << "boxes are read by Accept only";
    // Accept takes every value from the text in its box, so what was stored depends on how it was
    // shown.
    Press(Marks().TriggerAcceptButton);
    EXPECT_FALSE(OnTopOf(Marks().TriggerPanel));
    EXPECT_DOUBLE_EQ(t.Dist, 12.75) << "mode 1 reads the distance boxes";
    // Nobody edited the start: 1.25 was shown as 1.3, and Accept read that text back.
    EXPECT_DOUBLE_EQ(t.Start, 1.3);
    EXPECT_EQ(t.StartMode, 2);
    EXPECT_EQ(t.Swath_Count, 7);
    EXPECT_EQ(t.Count.Off, 12);
    EXPECT_TRUE(t.Count.Enable);

    // Mode 2 reads the intersection boxes; a text that is not a number gives its leading digits.
    Open();
    Marks().TriggerModeCombo->setCurrentIndex(2);
    emit Marks().TriggerModeCombo->activated(2);
    EnterInto(Marks().TriggerRunlineStartEdit, "2.5");
    // Set directly on the boxes, past the keypad, so text that is not a plain number reaches
    // Accept: 8.5m is read as 8.5 and x as 0.
    Marks().TriggerRunlineSwathEdit->setText("8.5m");
    Marks().TriggerRunlineEndEdit->setText("x");
    Marks().TriggerSwathEdit->setText("70000");
    Press(Marks().TriggerAcceptButton);
    EXPECT_EQ(t.Mode, 2);
    EXPECT_DOUBLE_EQ(t.Dist, 8.5);
    EXPECT_DOUBLE_EQ(t.Start, 2.5);
    EXPECT_DOUBLE_EQ(t.End, 0);
    EXPECT_EQ(t.RunlineNo, 0) << "no runline selected";
}

TEST_F(MarkTrigger, TheIntersectingRunlinesLeaveOutRacetracksAndContours) {
    AddLine(GPSRunline::kStraightAB, "North");
    AddLine(GPSRunline::kRacetrack, "Round");
    AddLine(GPSRunline::kContour, "Creek");
    AddLine(GPSRunline::kCircle, "");
    Trigger().Mode = 2;
    Trigger().RunlineNo = 3;
    Open();
    EXPECT_EQ(Items(Marks().TriggerRunlineCombo), (std::vector<std::string>{"North", "No Name"}));
    // RunlineNo 3 has to be found as row 1. Using the number as a row would point past the end of
    // the two entries.
    EXPECT_EQ(Marks().TriggerRunlineCombo->currentIndex(), 1);
    Marks().TriggerRunlineCombo->setCurrentIndex(0);
    Press(Marks().TriggerAcceptButton);
    EXPECT_EQ(Trigger().RunlineNo, 0);
    Trigger().RunlineNo = 1;
    Open();
    EXPECT_EQ(Marks().TriggerRunlineCombo->currentIndex(), -1) << "a racetrack is not offered";
}

TEST_F(MarkTrigger, SectionsAreNumberedAmongThePlantedOnesAndDeletedByTheirRow) {
    Trigger().Mode = 3;
    Open();
    // One row with no sections yet: the heading takes row 0, which is why section i is looked up
    // at row i + 1 below.
    ASSERT_EQ(Marks().ZPV_Section_List->rowCount(), 1);
    EXPECT_EQ(Section(0, 1), "Plot No.");
    AddSection(10, true);
    AddSection(2.5, false);
    AddSection(12.25, true);
    ASSERT_EQ(Marks().ZPV_Section_List->rowCount(), 4);
    SaveScreenshot("mark-planting-sections");
    // Only planted sections use up a plot number: section 0 gets plot 0, section 1 is not planted
    // and gets none, and section 2 gets plot 1.
    const char* plots[] = {"0", "", "1"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Section(i + 1, 0), std::to_string(i));
        EXPECT_EQ(Section(i + 1, 1), plots[i]) << i;
    }
    EXPECT_EQ(Section(3, 2), "12.25 m");
    EXPECT_EQ(Section(2, 3), "No");
    EXPECT_EQ(Section(3, 3), "Yes");

    // The editor opens on the section; a change renumbers.
    SelectSection(2);
    Press(Marks().ZPVEditButton);
    EXPECT_EQ(Marks().LengthEdit->text(), "2.50");
    EXPECT_FALSE(Marks().PlantingCheckbox->isChecked());
    Marks().PlantingCheckbox->setChecked(true);
    Press(Marks().ZPV_EditAcceptButton);
    // With section 1 planted as well it takes plot 1, and the section after it moves from plot 1
    // to plot 2.
    EXPECT_EQ(Section(2, 1), "1");
    EXPECT_EQ(Section(3, 1), "2");

    // Section 0 is asked about as section 1, its row.
    SelectSection(1);
    Press(Marks().ZPVDeleteButton);
    EXPECT_EQ(PCForm->NotifyLabel->text(), "Are you sure you wish to delete section 1?");
    Press(PCForm->NotifyCancelButton);
    // Refusing the question must leave all three sections in place.
    EXPECT_EQ(Trigger().ZPV.Count(), 3u);
    SelectSection(1);
    Press(Marks().ZPVDeleteButton);
    Press(PCForm->NotifyAcceptButton);
    ASSERT_EQ(Trigger().ZPV.Count(), 2u);
    // The 2.5 m section has moved up to index 0 and, as the first planted one, now has plot 0. Two
    // sections and the heading make three rows.
    EXPECT_DOUBLE_EQ(Trigger().ZPV.Get(0).Distance, 2.5);
    EXPECT_EQ(Section(1, 1), "0");
    EXPECT_EQ(Marks().ZPV_Section_List->rowCount(), 3);
}

TEST_F(MarkTrigger, AnAddedSectionWhoseEditorIsCancelledStaysEmptyAndUnplanted) {
    Trigger().Mode = 3;
    Open();
    Press(Marks().ZPVAddButton);
    ASSERT_TRUE(OnTopOf(Marks().ZPV_EditPanel));
    Press(Marks().ZPV_EditCancel_button);
    EXPECT_TRUE(OnTopOf(Marks().TriggerPanel));
    // Cancelling closes the editor but does not take the new section away, so callers must expect
    // an entry of length 0.
    ASSERT_EQ(Trigger().ZPV.Count(), 1u);
    EXPECT_EQ(Trigger().ZPV.Get(0).Distance, 0);
    EXPECT_FALSE(Trigger().ZPV.Get(0).Active);
    EXPECT_EQ(Section(1, 1), "");
    EXPECT_EQ(Section(1, 2), "0.00 m");
}

TEST_F(MarkTrigger, TheSectionsAreWrittenWhenTheSwathPageIsLeft) {
    // The swath page has to be opened first: Accept then returns to it, and its Back button can be
    // pressed to leave it.
    Marks().SwathButtonClick();
    Trigger().Mode = 3;
    Open();
    AddSection(7.5, true);
    Press(Marks().TriggerAcceptButton);
    ASSERT_TRUE(OnTopOf(Marks().MapSwathPanel));
    Press(Marks().MapSwathBackButton);
    // Memory is emptied before reading, so mode 3 and the 7.5 m section can only have come from
    // the settings file.
    Trigger().ZPV.Clear();
    Trigger().Mode = 0;
    ASSERT_TRUE(Field().ReadSettings());
    EXPECT_EQ(Trigger().Mode, 3);
    ASSERT_EQ(Trigger().ZPV.Count(), 1u);
    EXPECT_DOUBLE_EQ(Trigger().ZPV.Get(0).Distance, 7.5);
}

// The ending is removed in upper or lower case, but only from the very end, so .shp inside a
// folder name stays. A file name that is nothing but the ending gives an empty base, even behind a
// folder, which the export below reports as a failure.
TEST_F(MarkTrigger, TheExportNameLosesOnlyItsOwnShapefileEnding) {
    const struct {
        const char* path;
        const char* base;
    } cases[] = {{"/media/usb/points.shp", "/media/usb/points"},
                 {"/media/usb/POINTS.SHP", "/media/usb/POINTS"},
                 {"/media/usb/my.shp.files/points.shp", "/media/usb/my.shp.files/points"},
                 {"/media/usb/points", "/media/usb/points"},
                 {"/media/usb/.shp", ""},
                 {".shp", ""},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(Text(MarkRules::ShapefileBase(UString(c.path))), c.base) << c.path;
}

TEST_F(MarkTrigger, TheExportIsReadBackByOgrinfoAndAFailureSaysSo) {
    // The lambda is called on the spot to build the point within the argument. Its position is in
    // metres, and its label is looked for in the exported Type column.
    Field().Marks.AddPoint([] {
        GPSPoint rock;
        rock.x = 500000;
        rock.y = 6000000;
        rock.SetLabel("Rock");
        return rock;
    }(), true);
    Open();
    Press(Marks().RepeatExportButton);
    ASSERT_TRUE(OnTopOf(Marks().Picker->Panel));
    // The export asks for a place first and a name second: the picker chooses the drive, then the
    // text keyboard opens for the file name.
    TapPicker("USB: usb");
    Press(Marks().Picker->AcceptButton);
    ASSERT_TRUE(TextKeyboardOpen());
    Type("points.SHP");
    ASSERT_EQ(box.Texts.size(), 1u);
    EXPECT_EQ(box.Texts[0], "Shape File Export of Repeating Points Successful");
    EXPECT_EQ(box.Captions[0], "Repeating Points");
    // An independent tool reads the file, so ogrinfo must be installed where the tests run. The
    // name was typed with .SHP, but the file is looked for as points.shp.
    const std::string info = Shell("ogrinfo -ro -al '" + (root_ / "usb" / "points.shp").string() + "'");
    EXPECT_NE(info.find("Feature Count: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Type (String) = Rock"), std::string::npos) << info;
    // Easting 500000 lies on the central meridian of zone 55, 55 * 6 - 183 = 147 degrees, so
    // metres left unconverted or another zone would not give 147.
    EXPECT_NE(info.find("147."), std::string::npos) << "longitude and latitude in the farm's zone: " << info;

    // Called directly, without picker or keyboard. This name has an empty base, and the next path
    // lies in a folder the test never made. Each call must add exactly one message.
    Marks().ExportRepeatingPoints(UString((root_ / "usb" / ".shp").c_str()));
    ASSERT_EQ(box.Texts.size(), 2u);
    EXPECT_EQ(box.Texts[1], "Shape File Export of Repeating Points Unsuccessful");
    Marks().ExportRepeatingPoints(UString((root_ / "nowhere" / "points.shp").c_str()));
    ASSERT_EQ(box.Texts.size(), 3u);
    EXPECT_EQ(box.Texts[2], "Shape File Export of Repeating Points Unsuccessful");
}

} // namespace
