/*
 * Drives the runline list page through its real buttons, grids, keypads and file picker. It then
 * checks the field's line list, the two current-line numbers and what reached the field's file.
 * Helpers add lines straight to the field and open the page from the strip; each test then presses
 * buttons as an operator would. The state to watch is the pair ParallelNo and AdaptiveNo. Both
 * count positions in one mixed list of parallel and racetrack lines, while a grid's rows count its
 * own set alone, so row and number often differ.
 */
#include "Runlinepage.h"

#include "pages/RunlinePageTest.h"

#include "TestCommand.h"

#include <QTabWidget>
#include <QTableWidget>

#include <fstream>
#include <vector>

namespace {

// Lines added by the helper are in the field at once but not in its file; Stored() sees them only
// after the page has saved. ParallelNo and AdaptiveNo are left alone, so a test that needs a
// certain current line sets them itself.
class RunlineList : public RunlinePage {
protected:
    // A runline of the type and name through the points (grid metres).
    GPSRunline& AddLine(uint32_t type, const char* name, std::initializer_list<std::pair<double, double>> points) {
        GPSRunline& line = Field().Runlines.Add();
        line.Type = type;
        line.SetName(name);
        for (const auto& [x, y] : points) {
            // Read before AddPoint, which raises the count. Three points therefore get false,
            // true, true: the first starts the line and each later one is joined to its
            // predecessor.
            const bool joined = line.Count() > 0;
            GPSPoint& p = line.AddPoint();
            p.x = x;
            p.y = y;
            p.SetConnected(joined);
        }
        return line;
    }
    void Open() {
        Page().ShowPanel();
        // The list is reached from the strip, so ShowPanel has to come first. The ASSERT leaves
        // this helper alone, not the test that called it.
        Press(Page().RunlineButton);
        ASSERT_TRUE(OnTopOf(Page().RunlinePanel));
    }
    // Column 0 (and 1) of the grid's rows, "|" between the columns, and the selected row marked "*".
    std::vector<std::string> Rows(QTableWidget* grid) {
        // One string for each row lets a test compare text, order and selection in a single check.
        // The second of three rows, selected, reads "\"No Name\"|Straight A-B*".
        std::vector<std::string> rows;
        for (int r = 0; r < grid->rowCount(); ++r) {
            std::string row = grid->item(r, 0)->text().toStdString();
            // The racetrack grid has a single column, so its rows come out as "Round*" with no
            // bar.
            if (grid->columnCount() > 1) row += "|" + grid->item(r, 1)->text().toStdString();
            if (grid->item(r, 0)->isSelected()) row += "*";
            rows.push_back(row);
        }
        return rows;
    }
    void Click(QTableWidget* grid, int row) {
        // An item view takes its mouse events on the viewport, and visualItemRect is in the
        // viewport's coordinates, so the click must go there and not to the grid itself. The row
        // must exist, as its item is used unchecked.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < Field().Runlines.Count(); ++i)
            names.push_back(Text(Field().Runlines.At(i).Name()));
        return names;
    }
    // A database of A-B points as another display keeps it, made by the command-line tool.
    fs::path MakeDatabase(const fs::path& db) {
        const fs::path script = root_ / "make.sql";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the tool reads it. Keeping the SQL in a file also keeps its quotes
        // away from the shell's.
        std::ofstream(script) << "CREATE TABLE ABPointTable (n_I_B__B2 TEXT, e_I_B__B2 TEXT, d_I_B__B2 TEXT);\n"
                                 "INSERT INTO ABPointTable VALUES ('-33.9','151.2','12.5');\n"
                                 "INSERT INTO ABPointTable VALUES ('-33.91','151.21','13');\n";
        Shell("sqlite3 '" + db.string() + "' < '" + script.string() + "'");
        return db;
    }
    // A shapefile of two polylines made by ogr2ogr.
    fs::path MakeShapefile(const fs::path& shp) {
        const fs::path json = root_ / "lines.geojson";
        // GeoJSON gives longitude before latitude. Both lines start at longitude 147, the central
        // meridian of zone 55, which is the zone the import test expects.
        std::ofstream(json) << R"({"type":"FeatureCollection","features":[
            {"type":"Feature","properties":{"Name":"East"},
             "geometry":{"type":"LineString","coordinates":[[147.0,-35.0],[147.001,-35.0]]}},
            {"type":"Feature","properties":{"Name":"North"},
             "geometry":{"type":"LineString","coordinates":[[147.0,-35.0],[147.0,-34.999]]}}]})";
        Shell("ogr2ogr -f 'ESRI Shapefile' '" + shp.string() + "' '" + json.string() + "'");
        return shp;
    }
};

TEST_F(RunlineList, EachSetHasItsTabAndAnUnnamedLineIsListedInQuotes) {
    AddLine(GPSRunline::kStraightAB, "North", {{500000, 6000000}, {500000, 6000100}});
    AddLine(GPSRunline::kStraightAB, "", {});
    AddLine(GPSRunline::kStraightAPlus, "Plus", {});
    // A position in the whole list. All three lines are parallel here, so position 1 is also row
    // 1, the unnamed line that the check below expects to be selected.
    Field().ParallelNo = 1;
    Open();
    EXPECT_EQ(Page().RunlineControl->currentIndex(), 1) << "the parallel set is the active one";
    EXPECT_EQ(Rows(Page().ParallelGrid),
              (std::vector<std::string>{"North|Straight A-B", "\"No Name\"|Straight A-B*", "Plus|Straight A+"}));
    EXPECT_TRUE(Shown(Page().RunlineRenameButton));
    EXPECT_TRUE(Shown(Page().RunlineDeleteButton));
    EXPECT_TRUE(Shown(Page().ParallelDownButton));
    // No racetrack: that tab has neither a grid nor buttons, and nothing to rename or delete.
    EXPECT_TRUE(Page().RacetrackGrid->isHidden());
    EXPECT_FALSE(Shown(Page().AdaptiveUpButton));
    EXPECT_FALSE(Shown(Page().AdaptiveDownButton));
    SaveScreenshot("runline-list");
    // Tab 0 is the racetrack's and its set is empty, so the rename and delete buttons shown a
    // moment ago must go.
    Page().RunlineControl->setCurrentIndex(0);
    EXPECT_FALSE(Shown(Page().RunlineRenameButton));
    EXPECT_FALSE(Shown(Page().RunlineDeleteButton));

    // Back: the field is saved and the strip is shown again.
    Press(Page().MenuBackButton);
    EXPECT_FALSE(OnTopOf(Page().RunlinePanel));
    EXPECT_TRUE(Page().Display->IsShown());
    // Stored() loads the file afresh, so this count can come only from a save made by the back
    // button.
    EXPECT_EQ(Stored().Count(), 3u);
    EXPECT_EQ(Text(Stored().At(2).Name()), "Plus");
}

TEST_F(RunlineList, RowsPickTheSetsLineAndTheArrowsStayWithinTheRows) {
    AddLine(GPSRunline::kStraightAB, "One", {});
    // The racetrack sits between the two parallel lines on purpose: row 1 of the parallel grid is
    // then position 2 of the list, and a mix-up of the two would show.
    AddLine(GPSRunline::kRacetrack, "Round", {});
    AddLine(GPSRunline::kStraightAB, "Two", {});
    Open();
    Click(Page().ParallelGrid, 1);
    EXPECT_EQ(Field().ParallelNo, 2u);
    Press(Page().ParallelDownButton);
    EXPECT_EQ(Field().ParallelNo, 2u) << "the last row has nothing below";
    Press(Page().ParallelUpButton);
    // Up goes from position 2 straight to 0. It steps over the racetrack at 1, which belongs to
    // the other set.
    EXPECT_EQ(Field().ParallelNo, 0u);
    Press(Page().ParallelUpButton);
    EXPECT_EQ(Field().ParallelNo, 0u);
    EXPECT_EQ(Rows(Page().ParallelGrid), (std::vector<std::string>{"One|Straight A-B*", "Two|Straight A-B"}));
    EXPECT_EQ(Rows(Page().RacetrackGrid), (std::vector<std::string>{"Round*"}));
    // The test never sets this number or touches the racetrack grid, yet it ends on the only
    // racetrack, at position 1.
    EXPECT_EQ(Field().AdaptiveNo, 1u);
}

TEST_F(RunlineList, AddRenameAndDeleteKeepTheLineGuidedOn) {
    AddLine(GPSRunline::kRacetrack, "Round", {{499000, 6000000}, {499000, 6000100}});
    AddLine(GPSRunline::kStraightAB, "Old", {{500000, 6000000}, {500100, 6000000}});
    AddLine(GPSRunline::kStraightAB, "Guided", {{500000, 6000000}, {500000, 6000100}});
    Field().ParallelNo = 2;
    Field().AdaptiveNo = 0;
    Open();

    // A new parallel line is current and named at once.
    Press(Page().RunlineAddButton);
    ASSERT_TRUE(TextKeyboardOpen());
    EXPECT_EQ(EditTextForm->TextLabel->text().toStdString(), "Runline Title");
    // rfind with position 0 is a starts-with test. What follows "Runline " in the proposed name is
    // left open.
    EXPECT_EQ(EditTextForm->TextEdit->text().toStdString().rfind("Runline ", 0), 0u);
    Type("Spare");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Round", "Old", "Guided", "Spare"}));
    EXPECT_EQ(Field().Runlines.At(3).Type, GPSRunline::kStraightAB);
    EXPECT_EQ(Field().ParallelNo, 3u);
    // Cancelled, a rename changes nothing.
    Press(Page().RunlineRenameButton);
    Type("Other", false);
    EXPECT_EQ(Text(Field().Runlines.At(3).Name()), "Spare");
    // Row 1 is "Guided" at position 2, because "Round" at position 0 has no row in this grid.
    Click(Page().ParallelGrid, 1);
    Press(Page().RunlineRenameButton);
    EXPECT_EQ(EditTextForm->TextEdit->text().toStdString(), "Guided");
    Type("Main|Line");
    EXPECT_EQ(Text(Field().Runlines.At(2).Name()), "Main|Line") << "a runline name is stored as typed";

    // The racetrack before the guided line goes: the guided line moves up one and stays current.
    Page().RunlineControl->setCurrentIndex(0);
    // Asked twice: the first time Cancel must leave all four lines, the second time Accept removes
    // "Round". Positions behind it then drop by one, so the guided line goes from 2 to 1.
    Press(Page().RunlineDeleteButton);
    ASSERT_EQ(PCForm->NotifyLabel->text().toStdString(), "Confirm Delete Runline?");
    Press(PCForm->NotifyCancelButton);
    EXPECT_EQ(Field().Runlines.Count(), 4u);
    Press(Page().RunlineDeleteButton);
    Press(PCForm->NotifyAcceptButton);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Old", "Main|Line", "Spare"}));
    Click(Page().ParallelGrid, 1);
    EXPECT_EQ(Field().ParallelNo, 1u);
    EXPECT_TRUE(Page().RacetrackGrid->isHidden());

    // Back: saved, and the engine's passes are those of the guided (north-running) line.
    Press(Page().MenuBackButton);
    EXPECT_EQ(Stored().Count(), 3u);
    EXPECT_EQ(Text(Field().CurrentRunline().Name()), "Main|Line");
    ASSERT_GT(guide.Layout().Count(), 0u);
    const auto& path = guide.Layout().Get(0).Line;
    ASSERT_GE(path.Count(), 2u);
    // Equal x at both ends means the pass runs north, as "Main|Line" does. Passes built from
    // "Old", which runs east from 500000 to 500100, would differ in x.
    EXPECT_NEAR(path.PointXY(0).x, path.PointXY(path.Count() - 1).x, 1e-6);
}

TEST_F(RunlineList, DeletingTheCurrentParallelLineLeavesItsNumberToTheNextOne) {
    AddLine(GPSRunline::kStraightAB, "First", {});
    AddLine(GPSRunline::kStraightAB, "Second", {});
    AddLine(GPSRunline::kRacetrack, "Round", {});
    // Deleting position 0 must treat the two numbers differently. ParallelNo stays 0 and now means
    // "Second", while AdaptiveNo drops from 2 to 1 to stay with "Round".
    Field().AdaptiveNo = 2;
    Open();
    Press(Page().RunlineDeleteButton);
    Press(PCForm->NotifyAcceptButton);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Second", "Round"}));
    EXPECT_EQ(Field().ParallelNo, 0u);
    EXPECT_EQ(Field().AdaptiveNo, 1u) << "the racetrack after it moved up with it";
    EXPECT_EQ(Rows(Page().ParallelGrid), (std::vector<std::string>{"Second|Straight A-B*"}));
}

TEST_F(RunlineList, TheNinetyDegreeLineTurnsClockwiseThroughThePointA) {
    // The base runs north, (0,0) to (0,10). Turned clockwise it points east, so the new line goes
    // from the same A to (1000,0): the direction is kept but not the 10 m length.
    AddLine(GPSRunline::kStraightAB, "Base", {{0, 0}, {0, 10}});
    AddLine(GPSRunline::kStraightAB, "Single", {{5, 5}});
    Field().Runlines.At(0).Width = 9;
    Open();
    Press(Page().RunlineAdd90Button);
    ASSERT_TRUE(TextKeyboardOpen());
    Type("Across");
    ASSERT_EQ(Field().Runlines.Count(), 3u);
    const GPSRunline& across = Field().Runlines.At(2);
    EXPECT_EQ(Text(across.Name()), "Across");
    EXPECT_EQ(across.Type, GPSRunline::kStraightAB);
    ASSERT_EQ(across.Count(), 2u);
    EXPECT_EQ(across.PointXY(0).x, 0);
    EXPECT_EQ(across.PointXY(0).y, 0);
    EXPECT_EQ(across.PointXY(1).x, 1000);
    EXPECT_EQ(across.PointXY(1).y, 0);
    EXPECT_EQ(Field().ParallelNo, 2u);
    EXPECT_EQ(Rows(Page().ParallelGrid).back(), "Across|Straight A-B*");

    // A line of one point, and the racetrack tab, make none.
    Click(Page().ParallelGrid, 1);
    Press(Page().RunlineAdd90Button);
    EXPECT_FALSE(TextKeyboardOpen());
    Page().RunlineControl->setCurrentIndex(0);
    // Back to "Base", which has the two points needed, so the refusal that follows is due to the
    // racetrack tab and not to the line.
    Field().ParallelNo = 0;
    Press(Page().RunlineAdd90Button);
    EXPECT_EQ(Field().Runlines.Count(), 3u);
}

// The import follows the file's extension, whatever its case: the database import, the shapefile
// import (on the racetrack tab into one racetrack line), or nothing at all.
TEST_F(RunlineList, ImportsAreChosenByTheFilesExtension) {
    const fs::path db = MakeDatabase(root_ / "usb" / "Lines.SQLITE");
    const fs::path shp = MakeShapefile(root_ / "usb" / "lines.shp");
    std::ofstream(root_ / "usb" / "notes.txt") << "A 1 2\n";
    struct Case {
        fs::path file;
        int tab;
        std::vector<uint32_t> types; // of the runlines added
        uint16_t zone;
    };
    // Zones are six degrees wide: longitude 151.2 lies in 150 to 156, zone 56, and 147 in 144 to
    // 150, zone 55. The zone of the text file's row is not compared, as the loop goes on before
    // that check.
    const Case cases[] = {{db, 1, {GPSRunline::kStraightAB}, 56},
                          {shp, 1, {GPSRunline::kStraightAB, GPSRunline::kStraightAB}, 55},
                          {shp, 0, {GPSRunline::kRacetrack}, 55},
                          {root_ / "usb" / "notes.txt", 1, {}, 55}};
    Open();
    for (const Case& c : cases) {
        // Each case starts with no lines and no zone, so the types, the count and the zone found
        // afterwards come from its own import.
        Field().Runlines.DeleteAll();
        guide.Data().CurrentFarm()->Zone = 0;
        Page().RunlineControl->setCurrentIndex(c.tab);
        Page().ImportRunlineFile(UString(c.file.c_str()));
        EXPECT_FALSE(system.WaitMessageShown());
        std::vector<uint32_t> types;
        for (uint32_t i = 0; i < Field().Runlines.Count(); ++i)
            types.push_back(Field().Runlines.At(i).Type);
        EXPECT_EQ(types, c.types) << c.file;
        if (c.types.empty()) continue;
        EXPECT_EQ(guide.Data().CurrentFarm()->Zone, c.zone) << c.file;
        EXPECT_EQ(Stored().Count(), c.types.size()) << "the import saves the field";
        EXPECT_EQ(Page().RacetrackGrid->rowCount() + Page().ParallelGrid->rowCount(), int(c.types.size()));
    }
    // The database was only read.
    for (const auto& entry : fs::directory_iterator(root_ / "usb"))
        EXPECT_EQ(entry.path().string().find("-journal"), std::string::npos);

    // Through the picker, as the operator does it.
    Field().Runlines.DeleteAll();
    Page().RunlineControl->setCurrentIndex(1);
    Press(Page().ShapeImportButton);
    ASSERT_TRUE(OnTopOf(Page().Picker->Panel));
    // The first tap opens the medium, the second marks the file in it; the import waits for the
    // accept button.
    Tap("USB: usb");
    Tap("Lines.SQLITE");
    Press(Page().Picker->AcceptButton);
    EXPECT_EQ(Field().Runlines.Count(), 1u);
    EXPECT_TRUE(OnTopOf(Page().RunlinePanel));
}

TEST_F(RunlineList, AnImportThatFailsSaysSoAndChangesNothing) {
    AddLine(GPSRunline::kStraightAB, "Kept", {{500000, 6000000}, {500000, 6000100}});
    std::ofstream(root_ / "usb" / "bad.shp") << "not a shapefile";
    std::ofstream(root_ / "usb" / "bad.sqlite") << "not a database";
    Open();
    for (const char* name : {"bad.shp", "bad.sqlite"}) {
        const UString path((root_ / "usb" / name).c_str());
        Page().ImportRunlineFile(path);
        EXPECT_EQ(PCForm->NotifyLabel->text().toStdString(), "Unable to import the runlines of " + Text(path));
        // The message has to be answered before the next file is tried, and the list is compared
        // after each one.
        Press(PCForm->NotifyAcceptButton);
        EXPECT_EQ(Names(), std::vector<std::string>{"Kept"});
    }
}

TEST_F(RunlineList, TheExportIsReadBackByOgrinfoAndAFailedExportSaysSo) {
    AddLine(GPSRunline::kStraightAB, "North", {{500000, 6000000}, {500000, 6000100}});
    Open();
    Press(Page().ShapeExportButton);
    ASSERT_TRUE(OnTopOf(Page().Picker->Panel));
    Tap("USB: usb");
    Press(Page().Picker->AcceptButton);
    ASSERT_TRUE(TextKeyboardOpen());
    // The field's name is offered as the file name. The name typed over it has no extension, yet
    // the file read back below is lines.shp.
    EXPECT_EQ(EditTextForm->TextEdit->text().toStdString(), "Paddock");
    Type("lines");
    EXPECT_TRUE(OnTopOf(Page().RunlinePanel));
    const std::string info = Shell("ogrinfo -ro -al '" + (root_ / "usb" / "lines.shp").string() + "'");
    EXPECT_NE(info.find("Feature Count: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Name (String) = North"), std::string::npos) << info;
    // An easting of 500000 in zone 55 lies on the central meridian, so the exported longitude
    // starts with 147.
    EXPECT_NE(info.find("LINESTRING (147"), std::string::npos) << info;

    // Without a zone the grid cannot be placed: the export is refused, and the page says so.
    guide.Data().CurrentFarm()->Zone = 0;
    guide.Data().SetReceiverZone(0);
    const UString path((root_ / "usb" / "nozone.shp").c_str());
    Page().ExportRunlineFile(path);
    EXPECT_EQ(PCForm->NotifyLabel->text().toStdString(), "Unable to export the runlines to " + Text(path));
    EXPECT_FALSE(fs::exists(root_ / "usb" / "nozone.shp"));
}

// Opened from the main screen's menu, the list goes back to the run screen without the strip.
TEST_F(RunlineList, OpenedFromTheMainMenuTheListLeavesTheStripHidden) {
    AddLine(GPSRunline::kStraightAB, "North", {{500000, 6000000}, {500000, 6000100}});
    Page().OpenedFromMainMenu = true;
    // This brings up the list without ShowPanel, so the strip was never opened. Back must then
    // leave it hidden, unlike in the first test, where the list was opened from the strip and Back
    // shows it again.
    Page().ShowPage(0);
    ASSERT_TRUE(OnTopOf(Page().RunlinePanel));
    Press(Page().MenuBackButton);
    EXPECT_FALSE(Page().Display->IsShown());
    EXPECT_EQ(Stored().Count(), 1u);
}

} // namespace
