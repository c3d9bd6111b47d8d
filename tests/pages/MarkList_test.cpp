/*
 * Tests the list of field marks, its point editor and its map by pressing the page's buttons and
 * reading back grids, marks and the mark file. Most tests add marks, open the list, select a row
 * and act on it, then compare the screen with the field's mark list. The zone of the current farm
 * and the page's CoordinateForm together decide how positions are shown, so both are set before
 * the list is opened. Edits pass through three stages: the editor's grid, the mark in memory when
 * the editor is left, and the file when the list is left.
 */
#include "Markpage.h"

#include "pages/MarkPageTest.h"

#include "Editnum.h"
#include "Edittext.h"
#include "GPSConvert.h"
#include "MapView2D_Old.h"
#include "MarkRules.h"
#include "TPaintBox.h"

#include <QTableWidget>

#include <fstream>
#include <sstream>

namespace {

// Row 0 of PointGrid holds the headings, so mark i stands in row i + 1. EditGrid has no heading
// row: rows 0 to 4 are the two position values, the height, the radius and the text.
class MarkList : public MarkPage {
protected:
    // A mark as the mark menu records it, at grid x, y.
    GPSPoint& AddMark(double x, double y, const char* label, bool joined = false) {
        GPSPoint mark;
        mark.x = x;
        mark.y = y;
        mark.z = 12.5;
        mark.SetLabel(label);
        // The x of Second is the radius shown in the list, so these marks read "1", or "1*" when
        // joined.
        mark.Second = UVector::Coord3(1, 1, 1);
        mark.SetConnected(joined);
        // Appends, which is why the new mark is fetched from the last index.
        EXPECT_TRUE(Field().Marks.AddPoint(mark, true));
        return Field().Marks.PointAt(Field().Marks.Count() - 1);
    }
    // A missing item and an empty text both give an empty string, so a check against "" can't tell
    // them apart.
    std::string Cell(int row, int column) {
        QTableWidgetItem* item = Marks().PointGrid->item(row, column);
        return item != nullptr ? item->text().toStdString() : std::string();
    }
    std::string EditCell(int row) {
        QTableWidgetItem* item = Marks().EditGrid->item(row, 1);
        return item != nullptr ? item->text().toStdString() : std::string();
    }
    // Gives -1 when nothing is selected; otherwise the grid row, one more than the mark's index.
    int SelectedRow() {
        const auto ranges = Marks().PointGrid->selectedRanges();
        return ranges.isEmpty() ? -1 : ranges.first().topRow();
    }
    void SelectRow(int row) {
        QTableWidget* grid = Marks().PointGrid;
        // visualItemRect is in viewport coordinates, so the click has to go to the viewport and
        // not to the grid. The item in column 0 must exist.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
    }
    void SelectEditRow(int row) {
        QTableWidget* grid = Marks().EditGrid;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
    }
    std::string MarkFile() {
        std::string path = Text(Field().Marks.Path());
        // The stored path may use backslashes, which would not separate directories on every
        // platform the test runs on.
        for (char& c : path)
            if (c == '\\') c = '/';
        // A file that can't be opened yields an empty string, so callers check for content before
        // comparing two readings.
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // A failed ASSERT here ends only this helper; the calling test goes on. The same holds for
    // Accept.
    void OpenList() {
        Marks().MarkEditButtonClick(nullptr);
        ASSERT_TRUE(OnTopOf(Marks().PointPanel));
    }
    void Accept(const char* number) {
        ASSERT_TRUE(OnTopOf(EditNumberForm->Panel));
        EditNumberForm->ValueEdit->setText(number);
        Press(EditNumberForm->AcceptButton);
        ASSERT_FALSE(OnTopOf(EditNumberForm->Panel)) << number;
    }
    void SetZone(uint16_t zone) { guide.Data().CurrentFarm()->Zone = zone; }
};

TEST_F(MarkList, AnEmptyListShowsTheHeadingsOnlyAndItsButtonsDoNothing) {
    OpenList();
    // The one row is the headings, so there is no mark for the buttons to work on.
    ASSERT_EQ(Marks().PointGrid->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), "Point");
    EXPECT_EQ(Cell(0, 3), "Detail");
    EXPECT_FALSE(Shown(Marks().PointEditButton));
    Press(Marks().PointDeleteButton);
    Press(Marks().PointCloseButton);
    EXPECT_TRUE(OnTopOf(Marks().PointPanel)) << "no question asked";
    EXPECT_EQ(Field().Marks.Count(), 0u);
}

TEST_F(MarkList, RowsShowIndexLabelRadiusWithTheJoinStarAndThePositionInEachForm) {
    // A latitude of -33.5 degrees and a longitude of 147 degrees in zone 55.
    UVector::Coord2 grid;
    // Coord2 takes longitude first, then latitude. 147 degrees is the central meridian of zone 55,
    // so the easting comes out at about 500000.
    GPS::Converter().LatLonToUTM(grid, UVector::Coord2(147.0, -33.5), 55, true);
    AddMark(500010.254, 6000020.5, "Rock");
    AddMark(grid.x, grid.y, "Tree", true);
    const struct {
        uint16_t zone;
        uint8_t form;
        bool button;
        // The first case asks for degrees with zone 0: without a zone the list falls back to grid
        // form and hides the form button.
        const char* detail; // of the second mark; empty: grid form
    } cases[] = {{0, MarkRules::kDegreesMinutesSeconds, false, ""},
                 {55, MarkRules::kGrid, true, ""},
                 {55, MarkRules::kDecimalDegrees, true, "147.0000000\xC2\xB0,-33.5000000\xC2\xB0,12.50"},
                 {55, MarkRules::kDegreesMinutesSeconds, true, "+147\xC2\xB0" "00' 0.0\",-33\xC2\xB0" "30' 0.0\",12.50"}};
    for (const auto& c : cases) {
        // Zone and form are set while the list is closed, and Back at the end of each round closes
        // it again, so every case is shown by a fresh opening.
        SetZone(c.zone);
        Marks().CoordinateForm = c.form;
        OpenList();
        ASSERT_EQ(Marks().PointGrid->rowCount(), 3);
        EXPECT_EQ(Cell(1, 0), "0");
        EXPECT_EQ(Cell(1, 1), "Rock");
        EXPECT_EQ(Cell(1, 2), "1");
        EXPECT_EQ(Cell(2, 2), "1*");
        const std::string expected =
            *c.detail != 0 ? c.detail : Text(UString::Format("E%.2lf,N%.2lf,Z12.50", grid.x, grid.y));
        EXPECT_EQ(Cell(2, 3), expected) << c.zone << " " << int(c.form);
        EXPECT_EQ(Shown(Marks().PointGridButton), c.button) << c.zone;
        EXPECT_TRUE(Shown(Marks().PointEditButton));
        EXPECT_EQ(SelectedRow(), 2) << "the last mark is selected";
        system.Back();
    }
}

TEST_F(MarkList, TheFormButtonStepsThroughTheThreeForms) {
    SetZone(55);
    AddMark(500000, 6000000, "Rock");
    OpenList();
    // Starting from form 0, the presses wrap from 2 back to 0 and end on form 1, whose detail must
    // contain a degree sign.
    const uint8_t forms[] = {1, 2, 0, 1};
    for (uint8_t form : forms) {
        Press(Marks().PointGridButton);
        EXPECT_EQ(Marks().CoordinateForm, form);
    }
    EXPECT_NE(Cell(1, 3).find("\xC2\xB0"), std::string::npos);
}

TEST_F(MarkList, SecondsAreRoundedToATenthAndNeverReadSixty) {
    const struct {
        double degrees;
        char sign;
        double d, m, s;
    } cases[] = {{-33.5, '-', 33, 30, 0},
                 {147.25, '+', 147, 15, 0},
                 {10.0 + 59.0 / 60 + 59.96 / 3600, '+', 11, 0, 0},
                 {-0.0000138, '+', 0, 0, 0}, // rounds to no angle at all
                 {-0.0000139, '-', 0, 0, 0.1},
                 {0.1234567, '+', 0, 7, 24.4}};
    for (const auto& c : cases) {
        const MarkRules::Dms dms = MarkRules::SplitDms(c.degrees);
        EXPECT_EQ(dms.Sign, c.sign) << c.degrees;
        EXPECT_EQ(dms.Degrees, c.d) << c.degrees;
        EXPECT_EQ(dms.Minutes, c.m) << c.degrees;
        EXPECT_NEAR(dms.Seconds, c.s, 1e-9) << c.degrees;
    }
}

TEST_F(MarkList, JoinTogglesTheSelectedMarkAndUpDownStayInTheList) {
    AddMark(500000, 6000000, "A");
    AddMark(500010, 6000000, "B");
    AddMark(500020, 6000000, "C");
    OpenList();
    EXPECT_EQ(SelectedRow(), 3);
    // The last mark is already selected, so down stays on row 3. Of the three ups that follow, the
    // third stays on row 1 because row 0 is the headings.
    Press(Marks().PointDownButton);
    EXPECT_EQ(SelectedRow(), 3);
    Press(Marks().PointUpButton);
    Press(Marks().PointUpButton);
    Press(Marks().PointUpButton);
    EXPECT_EQ(SelectedRow(), 1);
    Press(Marks().PointDownButton);
    // Toggles the join of the selected mark: row 2 is mark 1, which was added unjoined. The
    // selection stays put, so a second press undoes it.
    Press(Marks().PointCloseButton);
    EXPECT_TRUE(Field().Marks.PointAt(1).IsConnected());
    EXPECT_EQ(Cell(2, 2), "1*");
    EXPECT_EQ(SelectedRow(), 2);
    Press(Marks().PointCloseButton);
    EXPECT_FALSE(Field().Marks.PointAt(1).IsConnected());
}

TEST_F(MarkList, DeletingAsksAndTheNewFirstMarkKeepsTheDeletedOnesJoin) {
    // Only A is joined. When it is deleted, B becomes the first mark and must read as joined
    // although it was added unjoined.
    AddMark(500000, 6000000, "A", true);
    AddMark(500010, 6000000, "B", false);
    AddMark(500020, 6000000, "C", false);
    OpenList();
    SelectRow(1);
    Press(Marks().PointDeleteButton);
    EXPECT_EQ(PCForm->NotifyLabel->text(), "Confirm delete point?");
    Press(PCForm->NotifyCancelButton);
    EXPECT_EQ(Field().Marks.Count(), 3u);

    SelectRow(1);
    Press(Marks().PointDeleteButton);
    Press(PCForm->NotifyAcceptButton);
    ASSERT_EQ(Field().Marks.Count(), 2u);
    EXPECT_STREQ(Field().Marks.PointAt(0).Label(), "B");
    EXPECT_TRUE(Field().Marks.PointAt(0).IsConnected());

    // Row 2 is now C. Deleting a mark that isn't first leaves the first one alone.
    SelectRow(2);
    Press(Marks().PointDeleteButton);
    Press(PCForm->NotifyAcceptButton);
    ASSERT_EQ(Field().Marks.Count(), 1u);
    EXPECT_STREQ(Field().Marks.PointAt(0).Label(), "B");
    EXPECT_EQ(Marks().PointGrid->rowCount(), 2);
}

TEST_F(MarkList, AnInsertedMarkIsEditedAndTheFileIsWrittenOnlyOnBack) {
    AddMark(500000, 6000000, "A");
    AddMark(500010, 6000000, "B");
    // Adding the marks has already written the file; this reading is the reference for telling
    // whether later steps touch it.
    const std::string before = MarkFile();
    ASSERT_FALSE(before.empty());
    OpenList();
    SelectRow(1);
    // Inserts after the selected mark, so the new one gets index 1 and B moves to 2. It is in the
    // list at once, with zero position and radius and no label.
    Press(Marks().PointAddButton);
    ASSERT_TRUE(OnTopOf(Marks().EditPanel));
    ASSERT_EQ(Field().Marks.Count(), 3u);
    EXPECT_EQ(EditCell(3), "0.00") << "radius 0";
    EXPECT_EQ(EditCell(4), "");
    EXPECT_TRUE(Marks().EditLabel1->isHidden());

    // Row 4, the text, is selected first.
    Press(Marks().EditButton);
    Type("Gate");
    EXPECT_EQ(EditCell(4), "Gate");
    SelectEditRow(0);
    Press(Marks().EditButton);
    EXPECT_EQ(EditNumberForm->ValueEdit->text(), "0.000000000");
    Accept("500005");
    Press(Marks().EditNextButton);
    Press(Marks().EditButton);
    Accept("6000003.5");
    // Next moves down one row: from 1 over the height in row 2 to the radius in row 3.
    Press(Marks().EditNextButton);
    Press(Marks().EditNextButton);
    Press(Marks().EditButton);
    Accept("2.5");
    EXPECT_EQ(EditCell(3), "2.50");
    EXPECT_EQ(Field().Marks.PointAt(1).Label(), nullptr) << "the mark changes only when the editor is left";

    Press(Marks().EditBackButton);
    ASSERT_TRUE(OnTopOf(Marks().PointPanel));
    const GPSPoint& added = Field().Marks.PointAt(1);
    EXPECT_STREQ(added.Label(), "Gate");
    EXPECT_DOUBLE_EQ(added.x, 500005);
    EXPECT_DOUBLE_EQ(added.y, 6000003.5);
    EXPECT_DOUBLE_EQ(added.Second.x, 2.5);
    EXPECT_EQ(SelectedRow(), 2);
    EXPECT_EQ(Cell(2, 1), "Gate");
    // Leaving the editor changes the mark in memory only; the file still matches the first
    // reading.
    EXPECT_EQ(MarkFile(), before);

    Press(Marks().PathBackButton);
    EXPECT_FALSE(OnTopOf(Marks().PointPanel));
    EXPECT_NE(MarkFile(), before);
    GPSMarkList stored = StoredMarks(Field().Marks);
    ASSERT_EQ(stored.Count(), 3u);
    EXPECT_STREQ(stored.PointAt(1).Label(), "Gate");
}

TEST_F(MarkList, TheGeographicEditorShowsDegreesAndGivesGridBack) {
    SetZone(55);
    UVector::Coord2 grid;
    GPS::Converter().LatLonToUTM(grid, UVector::Coord2(147.0, -33.5), 55, true);
    AddMark(grid.x, grid.y, "Rock");
    Marks().CoordinateForm = MarkRules::kDecimalDegrees;
    OpenList();
    Press(Marks().PointEditButton);
    ASSERT_TRUE(OnTopOf(Marks().EditPanel));
    SaveScreenshot("mark-point-editor");
    EXPECT_EQ(Marks().EditGrid->item(0, 0)->text(), "Longitude");
    EXPECT_EQ(Marks().EditGrid->item(1, 0)->text(), "Latitude");
    EXPECT_FALSE(Marks().EditLabel1->isHidden());
    EXPECT_EQ(EditCell(0), "147.0000000");
    EXPECT_EQ(EditCell(1), "-33.5000000");

    SelectEditRow(1);
    Press(Marks().EditButton);
    // Only the latitude is typed, yet the mark must return to grid metres in both axes, so x and y
    // are compared with a fresh conversion of the whole position.
    Accept("-33.4");
    Press(Marks().EditBackButton);
    UVector::Coord2 moved;
    GPS::Converter().LatLonToUTM(moved, UVector::Coord2(147.0, -33.4), 55, true);
    EXPECT_NEAR(Field().Marks.PointAt(0).x, moved.x, 1e-4);
    EXPECT_NEAR(Field().Marks.PointAt(0).y, moved.y, 1e-4);
    // A degree of latitude is about 111 km, so a tenth is about 11100 m.
    EXPECT_NEAR(Field().Marks.PointAt(0).y - grid.y, 11100, 100) << "a tenth of a degree north";
}

TEST_F(MarkList, AnEntryThatIsNotANumberStoresItsLeadingNumber) {
    AddMark(500000, 6000000, "A");
    OpenList();
    Press(Marks().PointEditButton);
    const struct {
        const char* text;
        double z;
    } cases[] = {{"12.5m", 12.5}, {"abc", 0}, {"-3", -3}};
    for (const auto& c : cases) {
        SelectEditRow(2);
        Press(Marks().EditButton);
        // Hands the text straight to the page's entry handler, past the number form's own field.
        // "12.5m" gives 12.5, and "abc", with no leading number, gives 0.
        Marks().PointValueEntered(true, UString(c.text));
        EXPECT_EQ(EditCell(2), Text(UString::Format("%.2lf", c.z))) << c.text;
        Press(EditNumberForm->CancelButton);
    }
}

TEST_F(MarkList, TheMapCentresOnTheSelectedMarkAndZooms) {
    AddMark(500000, 6000000, "A");
    AddMark(500300, 6000400, "B");
    OpenList();
    Marks().PointPaintBox->resize(300, 300);
    // Grabbing the widget forces a paint, so the centre is read after the map has been drawn for
    // the current selection.
    Marks().PointPaintBox->grab();
    SaveScreenshot("mark-list");
    EXPECT_DOUBLE_EQ(Marks().Drawer->Centre.x, 500300);
    EXPECT_DOUBLE_EQ(Marks().Drawer->Centre.y, 6000400);
    SelectRow(1);
    Marks().PointPaintBox->grab();
    EXPECT_DOUBLE_EQ(Marks().Drawer->Centre.x, 500000);

    Press(Marks().PointViewButton);
    const double extent = Marks().Drawer->Extent.x;
    Press(Marks().PointZoomInButton);
    // Zooming in halves the visible extent and zooming out doubles it, so one of each restores the
    // starting value.
    EXPECT_DOUBLE_EQ(Marks().Drawer->Extent.x, extent / 2);
    Press(Marks().PointZoomOutButton);
    EXPECT_DOUBLE_EQ(Marks().Drawer->Extent.x, extent);
    Press(Marks().BackButton1);
    EXPECT_TRUE(OnTopOf(Marks().PointPanel));
}

} // namespace
