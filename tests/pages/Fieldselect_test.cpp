/*
 * Drives the field selection page by button presses, list taps and typed answers, then checks both
 * the farm model in memory and the files it leaves on disk. The base fixture gives each test its
 * own temporary tree with a farm folder, a trash home and a removable medium, and records message
 * boxes instead of showing them. A test first builds and saves its farms with MakeFarms, then
 * opens the page with ShowPage, because the page shows the farms held by the global guide. Two
 * derived fixtures extend this: one makes shapefiles with ogr2ogr and picks them through the file
 * picker, the other runs the guidance engine on a fake clock to move a farm. The forms are globals
 * shared with the application code, so the fixture creates and deletes them around each test.
 */
#include "Fieldselect.h"
#include "ScopedEnv.h"

#include "shell/ShellForms.h"
#include "ui/RecordingCanvas.h"

#include "CycleSleeper.h"
#include "FilePicker.h"
#include "GPSFarm.h"
#include "GPSTrailWriter.h"
#include "MapView2D_Old.h"
#include "Mappage.h"
#include "MessageBoxSink.h"
#include "Sleeper.h"
#include "TPaintBox.h"
#include "TestCommand.h"
#include "TimeSource.h"
#include "UiText.h"

#include <QLabel>
#include <QListWidget>
#include <QTableWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace fs = std::filesystem;

namespace {

std::string Text(const UString& s) {
    return s.NarrowText();
}

// Message boxes recorded as "caption: text;", answered with the reply.
class RecordingBox : public platform::MessageBoxSink {
public:
    // Returns at once with the preset reply, whatever buttons were asked for. Texts are appended
    // and not cleared between boxes, so a test that expects several searches for its own part.
    uint32_t Show(const std::u16string& text, const std::u16string& caption, uint32_t, uint32_t) override {
        shown += Text(UString(caption.c_str())) + ": " + Text(UString(text.c_str())) + ";";
        return reply;
    }
    std::string shown;
    uint32_t reply = platform::MessageButton::Ok;
};

// The page on a throwaway farm tree. Tests act through the widgets and compare the result with
// Farms() in memory and with Disk() for the files.
class FieldPage : public ShellForms {
protected:
    // The environment is redirected before any form exists, so deleted farms go to home/Trash
    // under the root and the picker offers the usb folder as the removable medium.
    FieldPage()
        : root_(MakeRoot()), trash_("XDG_DATA_HOME", (root_ / "home").string()),
          media_("ORDANIX_MEDIA", (root_ / "usb").string()) {
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "usb");
        // The earlier sink is kept because box dies with the fixture and must not stay installed
        // after it.
        previousBox_ = platform::SetMessageBoxSink(&box);
        Farms().SetName(UString((root_ / "Farm").c_str()));
        MapForm = new TMapForm;
        FieldSelectForm = new TFieldSelectForm;
        Start();
        // The page is set up after Start, when the global forms exist.
        FieldSelectForm->InitPage();
    }
    // The globals are cleared after the deletes so that no later test finds a dangling form. The
    // tree is removed last, with the error_code overload, since a throwing destructor would end
    // the whole run.
    ~FieldPage() override {
        delete FieldSelectForm;
        delete MapForm;
        FieldSelectForm = nullptr;
        MapForm = nullptr;
        platform::SetMessageBoxSink(previousBox_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    static fs::path MakeRoot() {
        // A writable array and not a literal, because mkdtemp replaces the six X in place.
        char pattern[] = "/tmp/fieldpage-XXXXXX";
        // This runs while the members are being initialised, and without its own folder the
        // fixture could touch files elsewhere, so the run ends here.
        if (mkdtemp(pattern) == nullptr) std::abort();
        return pattern;
    }

    GPSFarmList& Farms() { return guide.Data().Farms; }
    TFieldSelectForm& Page() { return *FieldSelectForm; }
    fs::path Disk(const std::string& relative) const { return root_ / "Farm" / relative; }

    // A farm tree made and saved the way the model keeps it: farms of fields, each field a square
    // boundary of 100 m, side by side from easting 500000 in zone 55.
    void MakeFarms(std::initializer_list<std::pair<const char*, std::vector<const char*>>> farms) {
        double east = 500000;
        for (const auto& [farmName, fields] : farms) {
            GPSFarm& farm = Farms().AddNew();
            farm.SetName(UString(farmName));
            farm.Zone = 55;
            for (const char* fieldName : fields) {
                GPSField& field = farm.Fields.AddNew();
                field.SetName(UString(fieldName));
                GPSPerimeter& ring = field.Perimeters.AddNew();
                // The corners run counterclockwise from the south-west, and the first is not
                // repeated at the end. The export test relies on this order.
                for (const auto& [dx, dy] : {std::pair{0, 0}, {100, 0}, {100, 100}, {0, 100}}) {
                    GPSPoint& p = ring.AddPoint();
                    p.x = east + dx;
                    p.y = 6000000 + dy;
                }
                // A square of 100 m by 100 m is one hectare, which the page later shows as "1.0
                // Ha".
                field.UpdateArea();
                // A step of 150 leaves a gap of 50 m: the first field spans 500000 to 500100 and
                // the second 500150 to 500250. The easting is not reset between farms, so no two
                // fields overlap.
                east += 150;
            }
            // The farm's folder comes first because the field folders lie inside it. The ASSERT
            // macros need a function that returns void, and on failure they leave just this
            // function, not the test.
            ASSERT_TRUE(farm.CreateDirectory());
            for (uint32_t i = 0; i < farm.Fields.Count(); ++i)
                ASSERT_TRUE(farm.Fields.Item(i).Save());
            ASSERT_TRUE(farm.Save());
        }
        ASSERT_TRUE(Farms().Save());
    }

    // Presses what Replacement gives for the page's button, and hides the base Press, which is why
    // that one is called by its full name.
    void Press(TBitBtn* button) { ShellForms::Press(Replacement(button)); }
    // The page's own answer to the keypad, past the keypad's range check; true when the keypad closed.
    bool Key(const char* text) {
        // A function that returns a value cannot use ASSERT, so the failure is recorded and the
        // answer is false, the same as for a keypad that stays open.
        if (!OnTop(EditNumberForm->Panel, EditNumberForm->MenuPanel)) {
            ADD_FAILURE() << "no keypad open";
            return false;
        }
        // The answer handler is called directly, so a value above Upper still reaches the page's
        // own check. The handler's result decides whether the keypad is left.
        const bool closes = EditNumberForm->OnAnswer(true, UString(text));
        if (closes) system.Back();
        return closes;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < Farms().Count(); ++i)
            names.push_back(Text(Farms().Item(i).Name()));
        return names;
    }
    // Both parts are compared because the page shows the same panel with different bars:
    // SelectPanel goes with FieldSelectMenu for the lists and with FarmOtherMenu for the farm's
    // other settings.
    bool OnTop(QWidget* page, QWidget* bar) const {
        const UDisplayPage* top = system.CurrentPage();
        return top != nullptr && top->PageControl == page && top->BottomBar == bar;
    }
    // A tap on the picker's row of that text.
    void Tap(const QString& text) {
        // The text must match exactly one row, otherwise the tap could land on the wrong entry.
        // The click goes to the viewport, in whose coordinates visualItemRect gives the row.
        QListWidget* list = Page().Picker->List;
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    }
    UString UsbPlace() const { return UString("USB: usb"); }

    // Declared before trash_ and media_, whose values are built from it. Members are initialised
    // in this order.
    fs::path root_;
    ScopedEnv trash_;
    ScopedEnv media_;
    RecordingBox box;
    platform::MessageBoxSink* previousBox_ = nullptr;
};

// ---- add, rename, delete ----

TEST_F(FieldPage, AddedFarmIsFarm01WithField01AndABarredNameIsRefused) {
    MakeFarms({{"Home", {"Paddock"}}});
    Page().ShowPage(0);
    ASSERT_TRUE(OnTop(Page().FieldSelectPanel, Page().FieldMainMenu));
    Press(Page().FarmChangeButton);
    ASSERT_TRUE(OnTop(Page().SelectPanel, Page().FieldSelectMenu));
    Press(Page().AddButton);

    // The farm, its first field and their folders exist as soon as Add is pressed. The keyboard
    // then just offers to rename it.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Home", "Farm01"}));
    // The new farm becomes current, so the field added further down goes into it and not into
    // Home.
    EXPECT_EQ(Farms().CurrentIndex(), 1);
    EXPECT_EQ(Text(Farms().Item(1).Fields.Item(0).Name()), "Field01");
    EXPECT_TRUE(fs::is_directory(Disk("Farm01/Field01")));
    EXPECT_EQ(EditTextForm->TextLabel->text().toStdString(), "Farm Title");
    EXPECT_EQ(EditTextForm->TextEdit->text().toStdString(), "Farm01");

    // The bar is refused as part of a name. The farm stays, under the name it was given on being
    // added.
    Type("North|South");
    EXPECT_EQ(box.shown.rfind("Invalid Name: The name \"North|South\"", 0), 0u) << box.shown;
    EXPECT_EQ(Names(), (std::vector<std::string>{"Home", "Farm01"}));
    EXPECT_TRUE(fs::is_directory(Disk("Farm01/Field01")));

    // A field added in the field list is named and made the same way.
    Press(Page().SelectBackButton);
    Press(Page().FieldChangeButton);
    Press(Page().AddButton);
    EXPECT_EQ(EditTextForm->TextLabel->text().toStdString(), "Cell Title");
    Type("Creek Flat");
    EXPECT_EQ(Text(Farms().Item(1).Fields.Item(1).Name()), "Creek Flat");
    EXPECT_TRUE(fs::is_directory(Disk("Farm01/Creek Flat")));
    // Naming the field must not leave a second folder behind under a numbered name.
    EXPECT_FALSE(fs::exists(Disk("Farm01/Field02")));
}

TEST_F(FieldPage, RenameMovesTheFolderUnlessTheNameIsTaken) {
    MakeFarms({{"Home", {"Paddock"}}, {"River", {"Flat"}}});
    Page().ShowPage(1);
    // The cell is given as column, then row: column 1 of row 0 is item 1, River.
    Page().SelectGridSelectCell(Page().SelectGrid, 1, 0);
    Press(Page().RenameButton);
    EXPECT_EQ(EditTextForm->TextLabel->text().toStdString(), "Farm Title");
    EXPECT_EQ(EditTextForm->TextEdit->text().toStdString(), "River");

    // Differs from Home in case alone, so the comparison of names has to ignore case.
    Type("HOME");
    EXPECT_NE(box.shown.find("Invalid Name: The name \"HOME\" is already used"), std::string::npos)
        << box.shown;
    EXPECT_EQ(Names(), (std::vector<std::string>{"Home", "River"}));
    EXPECT_TRUE(fs::exists(Disk("River/Flat")));

    Press(Page().RenameButton);
    // The spaces around the name are dropped, while the one inside it stays.
    Type("  River Bend ");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Home", "River Bend"}));
    // The field's own file is checked because the folder has to arrive with its contents, not as a
    // new empty one.
    EXPECT_TRUE(fs::exists(Disk("River Bend/Flat/Field.ini")));
    EXPECT_FALSE(fs::exists(Disk("River")));
    // A cancelled keyboard renames nothing.
    Press(Page().RenameButton);
    Type("Other", false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Home", "River Bend"}));
}

TEST_F(FieldPage, DeleteSendsTheFolderToTheTrashAndKeepsTheCurrentFarm) {
    MakeFarms({{"A", {"One"}}, {"B", {"Two"}}, {"C", {"Three"}}});
    Farms().SetCurrentIndex(2);
    // A trail being recorded in the farm that goes.
    GPSTrailWriter& trail = GPSTrailWriter::Instance();
    // Opens the writer on a file inside farm A. Deleting the farm has to close it first, or
    // recording would go on into a file that has moved to the trash.
    ASSERT_TRUE(trail.Append(UString(Disk("A/One/Job.path").c_str()), "1,2,3\n"));
    ASSERT_TRUE(trail.IsOpen());

    Page().ShowPage(1);
    EXPECT_EQ(Page().Highlighted, 2u);
    // Highlights A while C stays current, so the deletion hits a farm other than the current one.
    Page().SelectGridSelectCell(Page().SelectGrid, 0, 0);
    Press(Page().DeleteButton);
    ASSERT_EQ(PCForm->NotifyLabel->text(),
              "Confirm Delete Farm? (All its Fields + Runlines + Jobs will also be Deleted)");
    Press(PCForm->NotifyAcceptButton);

    EXPECT_FALSE(trail.IsOpen());
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C"}));
    EXPECT_FALSE(fs::exists(Disk("A")));
    EXPECT_TRUE(fs::exists(root_ / "home/Trash/files/A/One/Job.path"));
    // C moves from index 2 to 1 when A goes. The current farm and the highlight have to follow the
    // farm, not keep the old number.
    EXPECT_EQ(Text(Farms().Current().Name()), "C");
    EXPECT_EQ(Page().Highlighted, 1u);

    // A cancelled question deletes nothing; deleting the current item leaves the next one current.
    Press(Page().DeleteButton);
    Press(PCForm->NotifyCancelButton);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C"}));
    // C is both current and last in the list, so nothing follows it and the current place falls
    // back from index 1 to 0, farm B.
    Press(Page().DeleteButton);
    Press(PCForm->NotifyAcceptButton);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(Text(Farms().Current().Name()), "B");
}

// ---- the list ----

TEST_F(FieldPage, FourItemsFillTwoRowsOfSquareCellsTheLastTwoCrossedOut) {
    MakeFarms({{"A", {"1"}}, {"B", {"2"}}, {"C", {"3"}}, {"D", {"4"}}});
    Page().ShowPage(1);
    QTableWidget* grid = Page().SelectGrid;
    // Three cells to a row: four items need two rows, and the second row has one item and two
    // spare cells.
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->columnWidth(0), grid->width() / 3 - 15);
    EXPECT_EQ(grid->rowHeight(1), grid->columnWidth(0));

    RecordingCanvas canvas;
    const QRect cell(0, 0, 200, 200);
    // Column 0 of row 1 is item 1 x 3 + 0 = 3, the fourth farm. Its cell has the name and one
    // drawing, while a spare cell has just the two lines of the cross.
    Page().SelectGridDrawCell(grid, 0, 1, cell, canvas); // D
    EXPECT_EQ(canvas.Of(CanvasOp::Text).at(0).text, "D");
    EXPECT_EQ(canvas.Count(CanvasOp::Draw), 1u);
    EXPECT_EQ(canvas.Count(CanvasOp::Line), 0u);
    for (int column : {1, 2}) {
        canvas.Clear();
        Page().SelectGridDrawCell(grid, column, 1, cell, canvas);
        EXPECT_EQ(canvas.Count(CanvasOp::Line), 2u) << column;
        EXPECT_EQ(canvas.Count(CanvasOp::Draw), 0u);
        Page().SelectGridSelectCell(grid, column, 1);
        // The highlight stays on item 0, where it was when the page opened.
        EXPECT_EQ(Page().Highlighted, 0u) << "a crossed-out cell cannot be chosen";
    }
    // The highlighted cell is silver.
    canvas.Clear();
    Page().SelectGridDrawCell(grid, 0, 0, cell, canvas);
    // The first operation recorded is the cell's background, so its brush carries the highlight
    // colour.
    EXPECT_EQ(canvas.ops.at(0).brush.Colour, UCanvas::Rgb(192, 192, 192));
}

TEST_F(FieldPage, OnlySelectBackMakesTheHighlightedItemCurrent) {
    MakeFarms({{"A", {"1"}}, {"B", {"2"}}});
    Page().ShowPage(1);
    Page().SelectGridSelectCell(Page().SelectGrid, 1, 0);
    // Choosing a cell moves the highlight alone. The current farm changes when SelectBackButton
    // commits it.
    EXPECT_EQ(Farms().CurrentIndex(), 0);
    // Back to the main entry, then leaving: the current farm stays.
    system.Back();
    Press(Page().MainBackButton);
    EXPECT_EQ(Farms().CurrentIndex(), 0);

    Page().ShowPage(1);
    Page().SelectGridSelectCell(Page().SelectGrid, 1, 0);
    Press(Page().SelectBackButton);
    EXPECT_EQ(Farms().CurrentIndex(), 1);
    ASSERT_TRUE(OnTop(Page().FieldSelectPanel, Page().FieldMainMenu));
    EXPECT_EQ(Page().FarmLabel->text(), "B  [1.0 Ha]");
    // Saved at once: the farm list names its current farm.
    GPSFarmList reread;
    reread.SetName(Farms().Name());
    EXPECT_TRUE(reread.Load());
    EXPECT_EQ(Text(reread.Current().Name()), "B");
}

TEST_F(FieldPage, AHighlightPastTwoHundredAndFiftyFiveCommitsThatItem) {
    // These farms exist in memory alone, without fields or folders, which is enough for the list
    // and keeps 300 of them quick to make.
    for (int i = 0; i < 300; ++i)
        Farms().AddNew().SetName(UString::Format("Farm%03d", i));
    Page().ShowPage(1);
    // Row 92 x 3 + column 1 = 277. Held in eight bits it would become 277 - 256 = 21 and commit
    // the wrong farm.
    Page().SelectGridSelectCell(Page().SelectGrid, 1, 92); // item 277
    EXPECT_EQ(Page().Highlighted, 277u);
    Page().CommitSelection(false);
    EXPECT_EQ(Farms().CurrentIndex(), 277);
    EXPECT_EQ(Text(Farms().Current().Name()), "Farm277");
}

TEST_F(FieldPage, ATapInTheOverviewMakesTheFieldUnderItCurrent) {
    MakeFarms({{"Home", {"North", "South"}}});
    Page().ShowPage(0);
    MainForm->grab(); // the overview is drawn, and with it the view the taps are read in
    TPaintBox* overview = Page().FarmPaint;
    // South spans 500150 to 500250, so this is its centre. The other point, 500125, lies in the
    // middle of the gap between the fields.
    const UCanvas::Point south = Page().Drawer->WorldToScreen(UVector::Coord2(500200, 6000050));
    const UCanvas::Point between = Page().Drawer->WorldToScreen(UVector::Coord2(500125, 6000050));
    // If the field were drawn outside the widget, the click would miss for a reason that has
    // nothing to do with choosing a field.
    ASSERT_TRUE(overview->rect().contains(south.x, south.y));

    QTest::mouseClick(overview, Qt::LeftButton, {}, QPoint(between.x, between.y));
    EXPECT_EQ(Farms().Current().Fields.CurrentIndex(), 0) << "a tap between the fields picks nothing";
    QTest::mouseClick(overview, Qt::LeftButton, {}, QPoint(south.x, south.y));
    EXPECT_EQ(Farms().Current().Fields.CurrentIndex(), 1);
    EXPECT_NE(Page().FieldLabel->text().indexOf("South"), -1) << Page().FieldLabel->text().toStdString();
}

// ---- shapefiles ----

class FieldShapes : public FieldPage {
protected:
    // A shapefile made by ogr2ogr from GeoJSON text.
    fs::path MakeShapefile(const fs::path& folder, const std::string& name, const std::string& geojson) {
        const fs::path json = root_ / (name + ".geojson");
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before ogr2ogr reads it.
        std::ofstream(json) << geojson;
        const fs::path shp = folder / (name + ".shp");
        // The paths are quoted because file names such as "Home Paddock" contain a space.
        Shell("ogr2ogr -f 'ESRI Shapefile' '" + shp.string() + "' '" + json.string() + "'");
        return shp;
    }
    // Picks the file on the removable medium through the picker.
    void PickFromUsb(const char* file) {
        // The place has to be opened first, since the file is listed inside it. Accept then takes
        // the chosen row.
        ASSERT_TRUE(OnTop(Page().Picker->Panel, Page().Picker->Menu));
        Tap(ToQString(UsbPlace()));
        Tap(QString(file));
        Press(Page().Picker->AcceptButton);
    }
};

TEST_F(FieldShapes, ImportNamesTheFieldAfterTheFileAndTakesTheZoneFromTheData) {
    MakeFarms({{"Home", {"North", "South"}}});
    // Cleared so that the zone can come from nowhere but the data. Longitude 147 lies in zone (147
    // + 180) / 6 = 54.5, rounded down, plus 1 = 55.
    Farms().Current().Zone = 0;
    MakeShapefile(root_ / "usb", "Home Paddock",
                  R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},
                      "geometry":{"type":"Polygon","coordinates":[[[147.0,-35.0],[147.001,-35.0],
                      [147.001,-35.001],[147.0,-35.001],[147.0,-35.0]]]}}]})");
    // Page 2 is the list of fields, 1 the list of farms and 0 the main entry.
    Page().ShowPage(2);
    EXPECT_FALSE(Replacement(Page().ShapeImportButton)->isHidden());
    Press(Page().ShapeImportButton);
    PickFromUsb("Home Paddock.shp");

    GPSFarm& farm = Farms().Current();
    ASSERT_EQ(farm.Fields.Count(), 3u);
    GPSField& field = farm.Fields.Item(2);
    // The file's name is followed by the new field's number, here 3 because the farm already has
    // two.
    EXPECT_EQ(Text(field.Name()), "Home Paddock 3");
    EXPECT_EQ(farm.Fields.CurrentIndex(), 2);
    ASSERT_EQ(field.Perimeters.Count(), 1u);
    // A lower bound, so the check holds whether or not the closing point of the ring is kept as a
    // fifth one.
    EXPECT_GE(field.Perimeters.Get(0).Count(), 4u);
    EXPECT_EQ(farm.Zone, 55);
    EXPECT_TRUE(fs::exists(Disk("Home/Home Paddock 3/Perimeter.shp")));
    // The zone the boundary's grid is in is saved with it.
    GPSFarm reread = farm;
    EXPECT_TRUE(reread.Load());
    EXPECT_EQ(reread.Zone, 55);

    // Then the name is offered on the keyboard.
    EXPECT_EQ(EditTextForm->TextLabel->text().toStdString(), "Field Title");
    EXPECT_EQ(EditTextForm->TextEdit->text().toStdString(), "Home Paddock 3");
    Type("Home Paddock");
    EXPECT_EQ(Text(field.Name()), "Home Paddock");
    EXPECT_TRUE(fs::exists(Disk("Home/Home Paddock/Perimeter.shp")));
}

TEST_F(FieldShapes, AFileWhoseNameNoFieldMayHaveIsNotImported) {
    MakeFarms({{"Home", {"North"}}});
    const std::string ring = R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},
        "geometry":{"type":"Polygon","coordinates":[[[147.0,-35.0],[147.001,-35.0],[147.001,-35.001],
        [147.0,-35.0]]]}}]})";
    // The file system accepts the colon, so the file can be made and picked. It is the rule for
    // field names that refuses it.
    MakeShapefile(root_ / "usb", "Bad:Name", ring);
    Page().ShowPage(2);
    Press(Page().ShapeImportButton);
    PickFromUsb("Bad:Name.shp");
    EXPECT_EQ(Farms().Current().Fields.Count(), 1u);
    // The check sees the complete name with its number, 2 for the second field of the farm.
    EXPECT_NE(box.shown.find("Invalid Name: The name \"Bad:Name 2\""), std::string::npos) << box.shown;
    EXPECT_FALSE(fs::exists(Disk("Home/Bad:Name 2")));
    EXPECT_FALSE(TextKeyboardOpen());
}

TEST_F(FieldShapes, AFailedImportSaysSoAndLeavesNoFieldBehind) {
    MakeFarms({{"Home", {"North", "South"}}});
    std::ofstream(root_ / "usb/Broken.shp") << "not a shapefile at all";
    Page().ShowPage(2);
    Press(Page().ShapeImportButton);
    PickFromUsb("Broken.shp");

    GPSFarm& farm = Farms().Current();
    EXPECT_EQ(farm.Fields.Count(), 2u);
    // The field that was current before the attempt is current again, and the farm's zone is
    // unchanged.
    EXPECT_EQ(farm.Fields.CurrentIndex(), 0);
    EXPECT_EQ(farm.Zone, 55);
    EXPECT_FALSE(fs::exists(Disk("Home/Broken 3")));
    EXPECT_FALSE(TextKeyboardOpen());
    EXPECT_NE(PCForm->NotifyLabel->text().indexOf("Unable to import the boundaries of"), -1)
        << PCForm->NotifyLabel->text().toStdString();
    // The picker left without an answer does nothing.
    system.Back();
    Press(Page().ShapeImportButton);
    Press(Page().Picker->BackButton);
    EXPECT_EQ(farm.Fields.Count(), 2u);
    EXPECT_TRUE(OnTop(Page().SelectPanel, Page().FieldSelectMenu));
}

TEST_F(FieldShapes, ExportWritesASetThatGdalReadsBackWithTheSameRing) {
    MakeFarms({{"Home", {"North"}}});
    Page().ShowPage(1);
    Press(Page().ShapeExportButton);
    ASSERT_TRUE(OnTop(Page().Picker->Panel, Page().Picker->Menu));
    // An export picks a place and no file. The name is typed afterwards, starting from the field's
    // own.
    Tap(ToQString(UsbPlace()));
    Press(Page().Picker->AcceptButton);
    EXPECT_EQ(EditTextForm->TextEdit->text().toStdString(), "North");
    Type("Out");
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        EXPECT_TRUE(fs::exists(root_ / "usb" / (std::string("Out") + ext))) << ext;
    EXPECT_TRUE(OnTop(Page().SelectPanel, Page().FieldSelectMenu));
    // Outer rings in a shapefile run clockwise, so the corners (0,0), (100,0), (100,100), (0,100)
    // of MakeFarms come back reversed: from (0,100) round to (0,0), then (0,100) again to close
    // the ring.
    const std::string info = Shell("ogrinfo -ro -al '" + (root_ / "usb/Out.shp").string() + "'");
    EXPECT_NE(info.find("Field (String) = North"), std::string::npos) << info;
    // Written clockwise, from the last corner.
    EXPECT_NE(info.find("POLYGON M ((500000 6000100 0,500100 6000100 0,500100 6000000 0,500000 6000000 0,"
                        "500000 6000100 0))"),
              std::string::npos)
        << info;

    // The same name again asks before the files are replaced.
    Press(Page().ShapeExportButton);
    Tap(ToQString(UsbPlace()));
    Press(Page().Picker->AcceptButton);
    // Typed with its extension this time. It must lead to the same file as "Out" did, not to
    // Out.shp.shp.
    Type("Out.shp");
    ASSERT_EQ(PCForm->NotifyLabel->text(), "The file \"Out.shp\" already exists. Replace it?");
    // Refusing the replacement goes back to the picker, where another place can be chosen.
    Press(PCForm->NotifyCancelButton);
    EXPECT_TRUE(OnTop(Page().Picker->Panel, Page().Picker->Menu));
    Press(Page().Picker->BackButton);

    // Without a zone for the grid the export is refused, and the page says so.
    Farms().Current().Zone = 0;
    Press(Page().ShapeExportButton);
    Tap(ToQString(UsbPlace()));
    Press(Page().Picker->AcceptButton);
    Type("Second");
    EXPECT_FALSE(fs::exists(root_ / "usb/Second.shp"));
    EXPECT_NE(PCForm->NotifyLabel->text().indexOf("Unable to export the boundaries to"), -1);
}

// ---- the farm's zone ----

TEST_F(FieldPage, TheZoneTakesZeroToSixty) {
    MakeFarms({{"Home", {"North"}}, {"Hill", {"Top"}}});
    Page().ShowPage(1);
    // Hill is highlighted but not current, so the zone entered below has to go to the highlighted
    // farm. Home keeps 55.
    Page().SelectGridSelectCell(Page().SelectGrid, 1, 0);
    Press(Page().FarmOtherButton);
    ASSERT_TRUE(OnTop(Page().SelectPanel, Page().FarmOtherMenu));
    EXPECT_FALSE(Replacement(Page().FarmZoneButton)->isHidden());
    Press(Page().FarmZoneButton);
    EXPECT_EQ(EditNumberForm->ValueLabel->text().toStdString(), "Farm WGS84 Zone");
    EXPECT_EQ(EditNumberForm->ValueEdit->text().toStdString(), "55");
    EXPECT_EQ(EditNumberForm->Lower, 0);
    EXPECT_EQ(EditNumberForm->Upper, 60);

    // The page refuses 70 itself and leaves the keypad open, which is why the next answer needs no
    // new press of the button.
    EXPECT_FALSE(Key("70"));
    EXPECT_EQ(Farms().Item(1).Zone, 55);
    EXPECT_NE(box.shown.find("The zone must be between 0 and 60"), std::string::npos) << box.shown;
    // Text without a number reads as 0, which is within the range, so it is accepted and clears
    // the zone.
    EXPECT_TRUE(Key("abc"));
    EXPECT_EQ(Farms().Item(1).Zone, 0);
    Press(Page().FarmZoneButton);
    EXPECT_TRUE(Key("56"));
    EXPECT_EQ(Farms().Item(1).Zone, 56);
    EXPECT_EQ(Farms().Item(0).Zone, 55);
    GPSFarm reread = Farms().Item(1);
    EXPECT_TRUE(reread.Load());
    EXPECT_EQ(reread.Zone, 56);
}

// ---- the farm offset ----

class FarmOffset : public FieldPage {
protected:
    // The engine's thread has to end before the members go, since the clock and the sleeper it
    // runs on belong to this fixture. EXPECT is used because ASSERT cannot stand in a destructor.
    ~FarmOffset() override {
        guide.Stop();
        EXPECT_TRUE(guide.Thread().Stop(10000));
    }
    const GPSPoint& Corner() { return Farms().Current().Fields.Item(0).Perimeters.Get(0).PointAt(0); }
    // The corner as the field's file has it.
    double SavedCornerX() {
        // Loads the boundaries into a list of its own, so the answer comes from the file. With
        // nothing to read it gives 0, which matches none of the expected eastings.
        GPSPerimeterList saved;
        EXPECT_TRUE(saved.LoadPerimeterShapes(Farms().Current().Fields.Item(0).Path()));
        return saved.Count() > 0 && saved.Get(0).Count() > 0 ? saved.Get(0).PointAt(0).x : 0;
    }
    void Shift() {
        Page().ShowPage(1);
        Press(Page().FarmOtherButton);
        Press(Page().FarmOffsetButton);
    }

    // The order matters: the clock is there before it is installed and before the sleeper uses it.
    // Destruction runs the other way, so both are uninstalled before they go.
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time{clock};
    CycleSleeper sleeper{clock};
    platform::ScopedSleeper installed{sleeper};
};

TEST_F(FarmOffset, TheFarmMovesOnlyOnceTheEngineHasTakenItsShiftBack) {
    MakeFarms({{"Home", {"North", "South"}}});
    // Set while the engine is stopped, so no other thread is using the receiver.
    guide.Thread().Receiver(0)->offset = UVector::Coord3(-2.5, 1.5, 0);

    // Refused: the engine does not run.
    Shift();
    EXPECT_EQ(box.shown, "Offset Farm: Permanently move Farm including all Fields/Perimeters/Runlines?;");
    EXPECT_EQ(PCForm->NotifyLabel->text(), "The guidance engine did not answer: the farm was not moved");
    EXPECT_EQ(Corner().x, 500000);
    EXPECT_EQ(SavedCornerX(), 500000);
    system.Back();

    // Cancelled in the box: nothing asked of the engine.
    ASSERT_TRUE(guide.Start());
    box.reply = platform::MessageButton::Cancel;
    // The menu is still open from the first attempt, so the button is pressed without going
    // through Shift again.
    Press(Page().FarmOffsetButton);
    EXPECT_EQ(Corner().x, 500000);

    box.reply = platform::MessageButton::Ok;
    Press(Page().FarmOffsetButton);
    // The receiver's offset is subtracted from each coordinate: 500000 - (-2.5) = 500002.5 and
    // 6000000 - 1.5 = 5999998.5. The second field starts at 500150 and moves by the same amount.
    EXPECT_EQ(Corner().x, 500002.5);
    EXPECT_EQ(Corner().y, 5999998.5);
    EXPECT_EQ(Farms().Current().Fields.Item(1).Perimeters.Get(0).PointAt(0).x, 500152.5);
    EXPECT_EQ(SavedCornerX(), 500002.5);
    guide.Stop();
    // Once the thread has stopped, its receiver can be read without a race. The offset is zero
    // because the farm now carries the shift, and keeping both would apply it twice.
    ASSERT_TRUE(guide.Thread().Stop(10000));
    EXPECT_EQ(guide.Thread().Receiver(0)->offset.x, 0);
    EXPECT_EQ(guide.Thread().Receiver(0)->offset.y, 0);
}

// ---- how the page looks ----

TEST_F(FieldPage, ScreenshotOfThreeFarms) {
    MakeFarms({{"Home", {"North", "South", "Creek"}}, {"River", {"Flat", "Bend"}}, {"Hill", {"Top"}}});
    Page().ShowPage(1);
    // Lets pending layout and paint events finish, so the picture shows the page at its final
    // size.
    QCoreApplication::processEvents();
    const QImage shot = MainForm->grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral("FieldSelect-three-farms.png")));
    // The thumbnails are drawn: blue boundaries on the white cells, the current farm silver.
    const QRect cell = Page().SelectGrid->visualRect(Page().SelectGrid->model()->index(0, 1));
    // The cell's place is given within the grid's viewport, while the picture covers the main
    // form, so it has to be converted.
    const QPoint origin = Page().SelectGrid->viewport()->mapTo(MainForm, cell.topLeft());
    // Counts pixels of pure blue; the mask drops the alpha byte. The bound is low because blended
    // edge pixels do not count.
    int blue = 0;
    for (int y = origin.y(); y < origin.y() + cell.height(); ++y)
        for (int x = origin.x(); x < origin.x() + cell.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) == 0x0000FF) ++blue;
    EXPECT_GT(blue, 100);
    // Three pixels in from the lower right corner, which is inside the cell's border and clear of
    // the drawing, so the background shows.
    EXPECT_EQ(shot.pixel(origin + QPoint(cell.width() - 3, cell.height() - 3)) & 0xFFFFFF, 0xFFFFFFu);
    const QRect first = Page().SelectGrid->visualRect(Page().SelectGrid->model()->index(0, 0));
    const QPoint corner = Page().SelectGrid->viewport()->mapTo(MainForm, first.bottomRight() - QPoint(3, 3));
    EXPECT_EQ(shot.pixel(corner) & 0xFFFFFF, 0xC0C0C0u);
}

} // namespace
