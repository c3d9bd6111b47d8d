/*
 * Drives the application tab of the job editor through its real widgets and checks both what is
 * shown and what reaches the job. Opening the editor gives the page a copy of the job, EditJob;
 * edits, loaded designs and offset steps go to that copy or to the edit fields, and Accept carries
 * them into the job and its folder while Cancel drops them. The fixture places a ground point by
 * setting receiver 1 and the implement, which the rise buttons and readouts then work from. The
 * last test needs no page and calls the slope formulas directly.
 */
#include "JobPageTest.h"

#include "ApplicationMap.h"
#include "FilePicker.h"
#include "JobRules.h"
#include "TestCommand.h"
#include "UFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

using namespace jobpage;

namespace {

// Adds one job to the farm and field that JobPage builds, so each test starts with an empty
// "Job01". The helpers write widget texts or guide data; tests then press buttons and read the
// results back.
class JobApplication : public JobPage {
protected:
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor. A failure here is reported, but the test body still runs.
    JobApplication() {
        job_ = Jobs().CreateJob();
        EXPECT_NE(job_, nullptr);
    }
    // Receiver 1 where the implement's ground point is g: no antenna offset, no shift, heading 0.
    void GroundAt(const UVector::Coord3& g) {
        // Both offsets and the heading are cleared, so the receiver position itself is the ground
        // point. A test that wants an antenna height must set GPSOffset after this call, or it is
        // wiped again.
        GPS::Receiver& receiver = guide.Data().Receivers.At(1);
        receiver.grid.position = g;
        receiver.offset = UVector::Coord3();
        guide.Data().CurrentImplement()->Setup().GPSOffset = UVector::Coord3();
        guide.Data().CurrentImplement()->State().Attitude.z = 0;
    }
    // Opens the editor page and checks that the application sheet is the tab in front. A failed
    // ASSERT leaves only this helper, so the calling test goes on with whatever page is shown.
    void OpenEditor() {
        Page().ShowPage(2);
        ASSERT_TRUE(OnTop(Page().JobEditPanel, Page().JobEditMenu));
        ASSERT_EQ(Page().JobEditControl->currentWidget(), Page().EditApplicationSheet);
    }
    // QString::number keeps six significant digits by default: 1000.5 survives, but a full grid
    // northing such as 6000000.5 would become "6e+06". Points given here therefore have to be
    // small.
    void SetPoint(double x, double y, double z) {
        Page().A_XEdit->setText(QString::number(x));
        Page().A_YEdit->setText(QString::number(y));
        Page().A_ZEdit->setText(QString::number(z));
    }
    std::string T(const QLineEdit* edit) const { return edit->text().toStdString(); }
    std::string T(const QLabel* label) const { return label->text().toStdString(); }
    // "Job01" is the name the first job of an empty list receives. The path no longer fits once a
    // test renames the job.
    fs::path Folder() const { return JobFolder() / "Job01"; }
    // The temporary stream is closed at the end of its statement, so the whole text is on disk
    // before the path is returned. Binary mode keeps the bytes as given, which the byte
    // comparisons of design files depend on.
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path path = root_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A design-points shapefile of two squares near 151.2 E, 33.9 S, made by ogr2ogr from GeoJSON.
    fs::path DesignShapes(const std::string& name) {
        // The rates 50.5 and 70.25 are exact in binary, so a test can compare a loaded rate with
        // EXPECT_EQ and needs no tolerance.
        const fs::path json = Write(name + ".geojson", R"({"type":"FeatureCollection","features":[
            {"type":"Feature","properties":{"SHAPE_ID":1,"RATE":50.5},"geometry":{"type":"Polygon","coordinates":
            [[[151.2,-33.9],[151.201,-33.9],[151.201,-33.899],[151.2,-33.9]]]}},
            {"type":"Feature","properties":{"SHAPE_ID":2,"RATE":70.25},"geometry":{"type":"Polygon","coordinates":
            [[[151.202,-33.9],[151.203,-33.9],[151.203,-33.899],[151.202,-33.9]]]}}]})");
        const fs::path shp = root_ / (name + ".shp");
        // Needs GDAL's ogr2ogr on the machine that runs the test. The single quotes keep each path
        // one shell argument.
        Shell("ogr2ogr -f 'ESRI Shapefile' '" + shp.string() + "' '" + json.string() + "'");
        return shp;
    }
    UString U(const fs::path& path) const { return UString(path.string().c_str()); }

    // Points into the field's job list; the fixture never deletes it. Tests write to it directly
    // to prepare a stored state and read it to see what Accept stored.
    GPSJob* job_ = nullptr;
};

// ---- slopes from the implement's ground point ----

TEST_F(JobApplication, MainSlopeAndBearingFromTheGroundPoint) {
    struct Case {
        UVector::Coord3 g;
        const char* slope;
        const char* bearing;
    };
    OpenEditor();
    Page().A_TypeCombo->setCurrentIndex(2);
    // Slope is rise over horizontal distance in percent, bearing is clockwise from north. From
    // (1000, 2000, 50) the first point is 100 m north and 1 m higher: 1 %, 0 degrees. The second
    // is 100 m east and 1 m lower: -1 %, 90. The third is level and due west, which must read 270
    // and not -90.
    for (const Case& c : {Case{{1000, 2100, 51}, "1.000000", "0.0"}, Case{{1100, 2000, 49}, "-1.000000", "90.0"},
                          Case{{900, 2000, 50}, "0.000000", "270.0"}}) {
        SetPoint(1000, 2000, 50);
        GroundAt(c.g);
        Press(Page().A_MainRiseButton);
        EXPECT_EQ(T(Page().A_SlopeEdit), c.slope);
        EXPECT_EQ(T(Page().A_BearingEdit), c.bearing);
    }
    // Under 1 m from the reference point nothing changes.
    GroundAt({1000.5, 2000, 60});
    // The point is 0.5 m away and 10 m higher, which would compute as 2000 %. The edits must still
    // hold the result of the last case, 0 % at 270 degrees.
    Press(Page().A_MainRiseButton);
    EXPECT_EQ(T(Page().A_SlopeEdit), "0.000000");
    EXPECT_EQ(T(Page().A_BearingEdit), "270.0");
}

TEST_F(JobApplication, CrossSlopeRisesToTheRightOfTheMainSlope) {
    struct Case {
        double bearing;
        UVector::Coord3 g;
        const char* cross;
    };
    OpenEditor();
    Page().A_TypeCombo->setCurrentIndex(2);
    // The main slope's share of the rise is taken off first. With 1 % along 40 m it gives 0.4 of
    // the 0.5 m, leaving 0.1 m over 5 m to the right, so 2 %; 5 m to the left gives -2 %. At 0.5 m
    // across the result is 0 instead of 20 %. With bearing 90 the right-hand side is south, hence
    // y = -5.
    for (const Case& c : {Case{0, {5, 40, 10.5}, "2.000000"}, Case{0, {-5, 40, 10.5}, "-2.000000"},
                          Case{0, {0.5, 40, 10.5}, "0.000000"}, Case{90, {40, -5, 10.5}, "2.000000"}}) {
        SetPoint(0, 0, 10);
        Page().A_BearingEdit->setText(QString::number(c.bearing));
        Page().A_SlopeEdit->setText("1");
        GroundAt(c.g);
        Press(Page().A_CrossRiseButton);
        EXPECT_EQ(T(Page().A_CrossSlopeEdit), c.cross) << c.g.x << "," << c.g.y;
    }
    // The last case left 2 % in the edit, so the zero read next can only come from this button.
    Press(Page().A_CrossSlopeZeroButton);
    EXPECT_EQ(T(Page().A_CrossSlopeEdit), "0.000000");
}

TEST_F(JobApplication, GroundPointTakesTheAntennaOffsetTurnedByTheHeading) {
    GPS::Receiver& receiver = guide.Data().Receivers.At(1);
    // Heading east, ahead is +x and right is -y. The antenna sits 2 m ahead and 1 m right of the
    // ground point, so x is 100 - 2 = 98 and y is 200 + 1 = 201. The height adds the receiver's
    // own offset and takes off the antenna height: 10 + 0.5 - 3 = 7.5.
    receiver.grid.position = UVector::Coord3(100, 200, 10);
    receiver.offset = UVector::Coord3(0, 0, 0.5);
    ImplementTypeStatic& implement = *guide.Data().CurrentImplement();
    // 1 m to the right of and 2 m ahead of the ground point, 3 m up; heading east.
    implement.Setup().GPSOffset = UVector::Coord3(1, 2, 3);
    implement.State().Attitude.z = 90;
    OpenEditor();
    Press(Page().A_PointButton);
    EXPECT_EQ(T(Page().A_XEdit) + " " + T(Page().A_YEdit) + " " + T(Page().A_ZEdit), "98.000 201.000 7.500");
    // The reference point button must apply the same offset and heading as the plane point button,
    // but fills x and y only.
    Press(Page().A_Adjust1Button);
    EXPECT_EQ(T(Page().A_AdjustX1Edit) + " " + T(Page().A_AdjustY1Edit), "98.000 201.000");
}

// ---- filling and storing ----

TEST_F(JobApplication, PlaneIsStoredAsASlopeVectorAndShownBack) {
    OpenEditor();
    Page().A_TypeCombo->setCurrentIndex(2);
    // Bearing and percentages are turned into one vector on Accept: 2 % towards 90 degrees is
    // (0.02 * sin 90, 0.02 * cos 90) = (0.02, 0). The cosine is not exactly zero in floating
    // point, hence the tolerances below.
    Page().A_BearingEdit->setText("90");
    Page().A_SlopeEdit->setText("2");
    Page().A_CrossSlopeEdit->setText("0");
    SetPoint(10, 20, 30);
    // The edit is in centimetres and the map in metres, so -4.5 is stored as -0.045.
    Page().A_EditOffsetEdit->setText("-4.5");
    Press(Page().JobEditAcceptButton);
    const ApplicationMap& map = job_->Map;
    EXPECT_EQ(map.Type, kMapPlane);
    EXPECT_NEAR(map.Plane.Slope.x, 0.02, 1e-12);
    EXPECT_NEAR(map.Plane.Slope.y, 0.0, 1e-12);
    EXPECT_EQ(map.Plane.Bearing.Value(), 90.0);
    EXPECT_EQ(map.Plane.Point.z, 30.0);
    EXPECT_NEAR(map.Offset.z, -0.045, 1e-12);
    EXPECT_NE(map.Stamp, 0u);

    // Read back from "Job.ini" by a fresh list, then shown by the editor.
    GPSJobList reread(&Farms().Current().Fields.Current());
    ASSERT_TRUE(reread.Load());
    EXPECT_NEAR(reread.Current().Map.Plane.Slope.x, 0.02, 1e-12);
    OpenEditor();
    EXPECT_EQ(T(Page().A_BearingEdit), "90.00");
    EXPECT_EQ(T(Page().A_SlopeEdit), "2.000000");
    EXPECT_EQ(T(Page().A_CrossSlopeEdit), "0.000000");
    EXPECT_EQ(T(Page().A_EditOffsetEdit), "-4.5");
    EXPECT_EQ(T(Page().A_ZEdit), "30.000");
    Press(Page().JobEditCancelButton);

    // A stored bearing may lie outside 0 to 360, as the -90 of the cut and fill test shows. The
    // editor wraps it for display: -30 + 360 = 330 and 400 - 360 = 40.
    for (const auto& [stored, shown] : {std::pair{-30.0, "330.00"}, std::pair{400.0, "40.00"}}) {
        job_->Map.Plane.Bearing = UDegree(stored);
        OpenEditor();
        EXPECT_EQ(T(Page().A_BearingEdit), shown);
        Press(Page().JobEditCancelButton);
    }
}

TEST_F(JobApplication, CutFillBearingComesFromTheReferencePoints) {
    OpenEditor();
    // Index 1 is the design type. Its bearing is derived from the two reference points and not
    // typed in.
    Page().A_TypeCombo->setCurrentIndex(1);
    Page().A_AdjustX0Edit->setText("0");
    Page().A_AdjustY0Edit->setText("0");
    Page().A_AdjustX1Edit->setText("0");
    Page().A_AdjustY1Edit->setText("50");
    Page().A_AdjustCheck->setChecked(true);
    Press(Page().JobEditAcceptButton);
    EXPECT_EQ(job_->Map.Type, kMapDesign);
    // The second point lies 50 m due north of the first, yet the stored value is -90 and not the
    // compass bearing 0. It is also kept negative, so code that reads this field must not assume
    // the range 0 to 360.
    EXPECT_NEAR(job_->Map.Plane.Bearing.Value(), -90.0, 1e-6);
    EXPECT_EQ(job_->Map.Plane.Point1.y, 50.0);
    EXPECT_EQ(job_->Map.Plane.adjustFlag, 1);
}

TEST_F(JobApplication, TypeNoneKeepsTheLayersAndMarksTheType) {
    // The layer is put straight into the job, so no shapefile is needed. Accept with type none
    // must change the type alone: the one layer is still counted afterwards.
    job_->Map.Type = kMapRates;
    job_->Map.AddLayer().Title = "Zone A";
    OpenEditor();
    Page().A_TypeCombo->setCurrentIndex(0);
    Press(Page().JobEditAcceptButton);
    EXPECT_EQ(job_->Map.Type, kMapNone);
    EXPECT_EQ(job_->Map.Layers.Count(), 1u);
}

TEST_F(JobApplication, EachTypeShowsItsControls) {
    struct Case {
        int type;
        bool load, slope, cross;
    };
    OpenEditor();
    // Visibility is read from the button that Replacement returns, the same one that Press acts
    // on, and not from the original A_LoadButton.
    TRGButton* load = Replacement(Page().A_LoadButton);
    ASSERT_NE(load, nullptr);
    // Types 1 and 4 take their data from a file and show the load controls. Types 2 and 3 show the
    // slope panels. Type 3 alone goes without the cross slope group and the bearing.
    for (const Case& c : {Case{0, false, false, true}, Case{1, true, false, true}, Case{2, false, true, true},
                          Case{3, false, true, false}, Case{4, true, false, true}}) {
        Page().A_TypeCombo->setCurrentIndex(c.type);
        // isHidden tells whether the widget itself was hidden. isVisible would also depend on its
        // parents being on screen.
        EXPECT_EQ(!Page().A_Memo->isHidden(), c.load) << c.type;
        EXPECT_EQ(!Page().A_AdjustGroup->isHidden(), c.load) << c.type;
        EXPECT_EQ(!load->isHidden(), c.load) << c.type;
        EXPECT_EQ(!Page().A_SlopePanel->isHidden(), c.slope) << c.type;
        EXPECT_EQ(!Page().A_SlopePanel1->isHidden(), c.slope) << c.type;
        EXPECT_EQ(!Page().A_CrossSlopeGroup->isHidden(), c.cross) << c.type;
        EXPECT_EQ(!Page().A_BearingEdit->isHidden(), c.cross) << c.type;
    }
}

// ---- loading designs ----

TEST_F(JobApplication, ShapefileLoadReachesTheJobFolderOnlyOnAccept) {
    const fs::path shp = DesignShapes("rates");
    OpenEditor();
    Page().A_TypeCombo->setCurrentIndex(4);
    // The file is handed over directly, without going through the file picker. Loading parses it
    // into EditJob.Map only; copying into the job folder waits for Accept, which the missing
    // "Job.shp" shows.
    Page().LoadMapFile(U(shp));
    EXPECT_EQ(Page().EditJob.Map.Layers.Count(), 2u);
    EXPECT_FALSE(Page().A_Memo->toPlainText().isEmpty());
    EXPECT_FALSE(fs::exists(Folder() / "Job.shp"));
    Press(Page().JobEditCancelButton);
    EXPECT_FALSE(fs::exists(Folder() / "Job.shp"));
    EXPECT_EQ(job_->Map.Layers.Count(), 0u);

    // The same steps again, now ended with Accept, so the button is the only difference between
    // the two halves.
    OpenEditor();
    Page().A_TypeCombo->setCurrentIndex(4);
    Page().LoadMapFile(U(shp));
    Press(Page().JobEditAcceptButton);
    // A shapefile is a set: shapes, their index and the attribute table. Without the .dbf the
    // rates would be lost, so each part has to arrive under the job's name.
    for (const char* ext : {"Job.shp", "Job.shx", "Job.dbf"})
        EXPECT_TRUE(fs::exists(Folder() / ext)) << ext;
    EXPECT_EQ(job_->Map.Type, kMapRates);
    ASSERT_EQ(job_->Map.Layers.Count(), 2u);
    EXPECT_EQ(job_->Map.Layers.Get(1).Rates.Get(0), 70.25);
    // ogrinfo reads the copy independently of the page's own reader, so this checks that the files
    // on disk form a usable shapefile.
    EXPECT_NE(Shell("ogrinfo -al -so '" + (Folder() / "Job.shp").string() + "'").find("Feature Count: 2"),
              std::string::npos);
}

TEST_F(JobApplication, DesignLoadReplacesTheJobsDesignOnlyOnAccept) {
    const std::string old = "#points\n1,,1,2,3,4\n";
    // Prepares a job that already has a design, with one point in the file and the same point in
    // memory. An ofstream creates no folders, so the job's folder must exist by now; the ASSERT on
    // parsing would catch a failed write.
    std::ofstream(Folder() / "Job.tavrenko", std::ios::binary) << old;
    ASSERT_TRUE(ParseDesignText(job_->Map, U(Folder() / "Job.tavrenko")));
    job_->Map.Type = kMapDesign;
    const std::string fresh = "#points\n1,,10,20,30,40\n2,,11,21,31,41\n";
    const fs::path source = Write("stick.txt", fresh);

    OpenEditor();
    // The type combo is left alone because the job is already of the design type. The copy now
    // holds two points while the job still holds one.
    Page().LoadMapFile(U(source));
    EXPECT_EQ(Page().EditJob.Map.Surface.Count(), 2u);
    Press(Page().JobEditCancelButton);
    // Compared as text and not by point count alone, so even a rewrite of the old design in
    // another form would fail.
    EXPECT_EQ(Slurp(Folder() / "Job.tavrenko"), old);
    EXPECT_EQ(job_->Map.Surface.Count(), 1u);

    OpenEditor();
    Page().LoadMapFile(U(source));
    Press(Page().JobEditAcceptButton);
    // The source is taken over byte for byte, whatever it was called: "stick.txt" becomes
    // "Job.tavrenko".
    EXPECT_EQ(Slurp(Folder() / "Job.tavrenko"), fresh);
    EXPECT_EQ(job_->Map.Surface.Count(), 2u);
    EXPECT_EQ(job_->Map.Type, kMapDesign);

    // A file the design reader refuses changes neither the copy nor the memo.
    OpenEditor();
    const QString memo = Page().A_Memo->toPlainText();
    // One line of 5000 digits makes the reader refuse the file. The two points accepted just
    // before must still be in the copy, so a failed load may not clear the map first.
    const fs::path bad = Write("bad.txt", "#points\n" + std::string(5000, '1') + "\n");
    Page().LoadMapFile(U(bad));
    EXPECT_EQ(PCForm->NotifyLabel->text().toStdString(),
              "Unable to open and import the file \"" + bad.string() + "\"");
    EXPECT_EQ(Page().EditJob.Map.Surface.Count(), 2u);
    EXPECT_EQ(Page().A_Memo->toPlainText(), memo);
}

TEST_F(JobApplication, DesignThatVanishedBeforeAcceptKeepsTheEditorOpen) {
    const fs::path source = Write("stick.txt", "#points\n1,,10,20,30,40\n");
    OpenEditor();
    Page().A_TypeCombo->setCurrentIndex(1);
    Page().LoadMapFile(U(source));
    fs::remove(source); // the stick pulled out
    // An ordinary edit made along with the lost design. It shows whether Accept stores part of the
    // editor when the design cannot be copied.
    Page().EditCommentEdit->setText("changed");
    Press(Page().JobEditAcceptButton);
    EXPECT_EQ(PCForm->NotifyLabel->text().toStdString(),
              "Unable to open and import the file \"" + source.string() + "\"");
    // Nothing of the editor reached the job: neither the valid comment nor the new type. The
    // design copy can fail, so the job must not be changed before it has succeeded.
    EXPECT_EQ(Text(job_->Comment), "");
    EXPECT_EQ(job_->Map.Type, kMapNone);
    EXPECT_FALSE(fs::exists(Folder() / "Job.tavrenko"));
}

// ---- the offset page and the readouts ----

TEST_F(JobApplication, OffsetPageStepsAndMakesPermanentInTheCopy) {
    job_->Map.Type = kMapDesign;
    job_->Map.OffsetPermanent.z = 0.1;
    OpenEditor();
    Press(Page().A_EditOffsetButton);
    ASSERT_TRUE(OnTop(Page().A_EditOffsetPanel, Page().A_EditOffsetMenu));
    // Three steps up and one down leave two steps up. The edit then reads 1.0, so one step is 0.5
    // cm.
    Press(Page().A_EditOffsetUpButton);
    Press(Page().A_EditOffsetUpButton);
    Press(Page().A_EditOffsetDownButton);
    Press(Page().A_EditOffsetUpButton);
    EXPECT_EQ(T(Page().A_EditOffsetEdit), "1.0");
    // Moves the edit's 1.0 cm into the permanent offset and clears the edit: 0.1 + 0.01 = 0.11 m.
    // Only the copy changes here; the job keeps 0.1 until the editor itself is accepted.
    Press(Page().A_EditOffsetPermanentButton);
    EXPECT_EQ(T(Page().A_EditOffsetEdit), "0.0");
    EXPECT_NEAR(Page().EditJob.Map.OffsetPermanent.z, 0.11, 1e-12);
    EXPECT_NEAR(job_->Map.OffsetPermanent.z, 0.1, 1e-12);
    // One step down from zero gives -0.5 cm, stored as -0.005 m. It shows that stepping goes on
    // from the cleared edit and that both offsets are stored side by side.
    Press(Page().A_EditOffsetDownButton);
    Press(Page().A_EditOffsetAcceptButton);
    ASSERT_TRUE(OnTop(Page().JobEditPanel, Page().JobEditMenu));
    Press(Page().JobEditAcceptButton);
    EXPECT_NEAR(job_->Map.OffsetPermanent.z, 0.11, 1e-12);
    EXPECT_NEAR(job_->Map.Offset.z, -0.005, 1e-12);
}

// "Set to GPS height" takes the level control's height error into the offset, so that once accepted the
// design (with the permanent offset stored then) meets the blade; without a levelling implement over a
// design the edit keeps its number.
TEST_F(JobApplication, SetToGpsHeightPutsTheDesignAtTheBlade) {
    const struct {
        const char* name;
        uint32_t type;
        uint32_t guideMode;
        bool heightValid;
        bool permanentFirst; // "Make Permanent" with 1.0 cm in the edit before
        const char* shown;
        double storedPermanent, storedOffset;
    } cases[] = {
        {"a design", kMapDesign, 0x4, true, false, "1.4", 0.1, 0.014},
        {"a design after making 1 cm permanent", kMapDesign, 0x4, true, true, "0.4", 0.11, 0.004},
        {"a plane: the permanent offset of the copy is not stored", kMapPlane, 0x4, true, true, "1.4", 0.1, 0.014},
        {"no design height", kMapDesign, 0x4, false, false, "-2.0", 0.1, -0.02},
        {"no levelling", kMapDesign, 0x8, true, false, "-2.0", 0.1, -0.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The job is shared by the passes and the previous one stored new offsets in it, so type
        // and offsets are set again each time.
        job_->Map.Type = c.type;
        job_->Map.OffsetPermanent.z = 0.1;
        job_->Map.Offset.z = -0.02;
        ImplementTypeStatic& implement = *guide.Data().CurrentImplement();
        implement.Setup().GuideMode = c.guideMode;
        implement.State().Level.Targets.HeightValid = c.heightValid;
        // 3.4 cm above the design with both offsets.
        implement.State().Level.HeightError = 0.034;
        OpenEditor();
        Press(Page().A_EditOffsetButton);
        ASSERT_TRUE(OnTop(Page().A_EditOffsetPanel, Page().A_EditOffsetMenu));
        TRGButton* gps = Replacement(Page().A_EditOffsetGPSButton);
        ASSERT_NE(gps, nullptr);
        // Checked in each case: the button stays visible and enabled even where pressing it leaves
        // the number unchanged.
        EXPECT_FALSE(gps->isHidden());
        EXPECT_TRUE(gps->isEnabled());
        if (c.permanentFirst) {
            // Replaces the -2.0 in the edit. Adding the 3.4 cm error to the edit after "Make
            // Permanent" would give 3.4, so this case tells the two ways of reckoning apart.
            Page().A_EditOffsetEdit->setText("1.0");
            Press(Page().A_EditOffsetPermanentButton);
        }
        Press(Page().A_EditOffsetGPSButton);
        EXPECT_EQ(T(Page().A_EditOffsetEdit), c.shown);
        Press(Page().A_EditOffsetAcceptButton);
        Press(Page().JobEditAcceptButton);
        EXPECT_NEAR(job_->Map.OffsetPermanent.z, c.storedPermanent, 1e-12);
        EXPECT_NEAR(job_->Map.Offset.z, c.storedOffset, 1e-12);
        if (c.heightValid && c.guideMode == 0x4) {
            // The target height moves by the height error: 0.1 - 0.02 + 0.034.
            EXPECT_NEAR(job_->Map.OffsetPermanent.z + job_->Map.Offset.z, 0.114, 1e-12);
        }
    }
}

TEST_F(JobApplication, ReadoutsFollowTheReceiverWhileTheTabIsShown) {
    guide.Data().Receivers.At(1).sigma = UVector::Coord3(0.012, 0, 0.034);
    GroundAt({1000, 2100, 53});
    // Set after GroundAt, which clears it. With the antenna 2 m up, 53 becomes a ground height of
    // 51, and the slope readouts follow: 1 m of rise over 100 m is 1 %.
    guide.Data().CurrentImplement()->Setup().GPSOffset = UVector::Coord3(0, 0, 2);
    OpenEditor();
    Page().A_TypeCombo->setCurrentIndex(2);
    SetPoint(1000, 2000, 50);
    Page().UpdateApplication();
    EXPECT_EQ(T(Page().A_ElevationLabel), "51.000");
    EXPECT_EQ(T(Page().A_HAccuracyLabel), "0.012");
    EXPECT_EQ(T(Page().A_VAccuracyLabel), "0.034");
    EXPECT_EQ(T(Page().A_SlopeDistLabel), "100 m");
    EXPECT_EQ(Page().A_SlopeBearingLabel->text(), QString::fromUtf8("0 \xC2\xB0"));
    EXPECT_EQ(T(Page().A_SlopeElevationLabel), "1.000 m");
    EXPECT_EQ(T(Page().A_SlopeRiseLabel), "1.000 %");
    // Within 1 m the slope readouts keep their texts.
    GroundAt({1000, 2000.5, 60});
    // Only the slope readouts stop within 1 m. The elevation moves on to 60, the antenna height
    // having been cleared again by GroundAt.
    Page().UpdateApplication();
    EXPECT_EQ(T(Page().A_SlopeDistLabel), "100 m");
    EXPECT_EQ(T(Page().A_ElevationLabel), "60.000");
    // Another tab: nothing is refreshed.
    Page().JobEditControl->setCurrentWidget(Page().EditDetailSheet);
    GroundAt({1000, 2000, 70});
    // The ground is now at 70 while the detail tab is in front, so the label keeping 60 proves
    // that the update was skipped.
    Page().UpdateApplication();
    EXPECT_EQ(T(Page().A_ElevationLabel), "60.000");
}

TEST(JobRulesSlopes, PlaneVectorRoundTrip) {
    // The arguments are bearing in degrees, then main and cross slope in percent; the result is
    // rise per metre along x and y.
    const UVector::Coord2 v = JobRules::SlopeVector(90, 2, 0);
    EXPECT_NEAR(v.x, 0.02, 1e-12);
    EXPECT_NEAR(v.y, 0.0, 1e-12);
    // main x (sin b, cos b) + cross x (cos b, -sin b), over 100.
    const UVector::Coord2 w = JobRules::SlopeVector(30, 1.5, -0.5);
    EXPECT_NEAR(w.x, (1.5 * 0.5 - 0.5 * std::sqrt(3) / 2) / 100, 1e-12);
    EXPECT_NEAR(w.y, (1.5 * std::sqrt(3) / 2 + 0.5 * 0.5) / 100, 1e-12);
    // Both start at zero, which differs from the expected results, so an output left unwritten
    // fails. The inverse works because the main and cross directions are perpendicular unit
    // vectors: projecting w on each gives its slope back.
    double main = 0, cross = 0;
    JobRules::SlopesFromVector(w, 30, main, cross);
    EXPECT_NEAR(main, 1.5, 1e-12);
    EXPECT_NEAR(cross, -0.5, 1e-12);
}

} // namespace
