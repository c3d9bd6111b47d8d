/*
 * Checks the job list and the general parts of the job editor: grid texts, selection, adding,
 * deleting, renaming and the bins of a job. Tests prepare jobs in the model or through the page,
 * act through buttons and handlers, then compare the grid, the list and the files below JobFolder.
 * Several read the stored record with a second GPSJobList or as text, so that a value held only in
 * memory does not pass. The last test calls the bin comparison without a page.
 */
#include "JobPageTest.h"

#include "JobRules.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

using namespace jobpage;

namespace {

// ---- the grid ----

TEST_F(JobPage, EmptyFieldShowsTheHeadingsOnly) {
    Page().ShowPage(0);
    ASSERT_TRUE(OnTop(Page().JobListPanel, Page().JobListMenu));
    // The headings are an ordinary row of the grid, so an empty list still has one row but no
    // selection.
    EXPECT_EQ(Page().JobGrid->rowCount(), 1);
    EXPECT_EQ(Page().JobGrid->columnCount(), 4);
    EXPECT_EQ(Cell(0, 0) + "|" + Cell(0, 1) + "|" + Cell(0, 2) + "|" + Cell(0, 3), "Title|Created|Applied|EHD");
    EXPECT_EQ(Page().JobGrid->columnWidth(3), 120);
    EXPECT_EQ(SelectedRow(), -1);
}

TEST_F(JobPage, UnloadedTrailShowsUnknownAreaUntilItsRowIsSelected) {
    GPSJob* job = Jobs().CreateJob();
    ASSERT_NE(job, nullptr);
    job->Load(false); // no "Job.path" yet: loaded and empty
    // Eleven points 10 m apart, the first not joined to anything, make ten strips: 100 m at 6 m
    // wide is 600 square metres, the 0.06 Ha expected once the trail is loaded.
    for (int i = 0; i <= 10; ++i) {
        GPSPoint p = At(500000.0, 6000000.0 + 10.0 * i);
        p.Flags = i > 0 ? 1 : 0; // joined to the one before
        ASSERT_TRUE(job->AddPoint(p, true));
    }
    // The points have to be in the file before Unload drops them from memory, as selecting the row
    // reads them back from there.
    ASSERT_TRUE(GPSTrail::CloseAppendFile());
    job->Unload();
    // A second job takes the selection, so the first one is shown without its trail being loaded.
    // Index 1 is grid row 2.
    ASSERT_NE(Jobs().CreateJob(), nullptr);
    Jobs().SetCurrentIndex(1);

    Page().ShowPage(0);
    EXPECT_EQ(Cell(1, 2), "?.?? Ha / 0 L");
    EXPECT_EQ(SelectedRow(), 2);
    // A touch on the row, as the operator gives it.
    QTableWidget* grid = Page().JobGrid;
    // A real mouse event on the viewport, whose coordinates visualItemRect uses. It tests the
    // grid's signal connection as well as the handler behind it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 0)).center());
    EXPECT_EQ(Jobs().CurrentIndex(), 0);
    EXPECT_EQ(SelectedRow(), 1);
    // 100 m driven at 6 m wide.
    EXPECT_EQ(Cell(1, 2), "0.06 Ha / 0 L");

    // The headings row saves the current job and changes nothing else.
    fs::remove(JobFolder() / "Job01/Job.ini");
    // The arguments are column, then row. "Job.ini" was deleted just before, so its return proves
    // that the job was saved.
    Page().JobGridSelectCell(Page().JobGrid, 0, 0);
    EXPECT_TRUE(fs::exists(JobFolder() / "Job01/Job.ini"));
    EXPECT_EQ(Jobs().CurrentIndex(), 0);
    // Up on row 1 and down on the last row do nothing.
    Press(Page().SelectUpButton);
    EXPECT_EQ(Jobs().CurrentIndex(), 0);
    // From index 0 the first press moves to the last job and the second has nowhere to go, so the
    // index stays at 1.
    Press(Page().SelectDownButton);
    EXPECT_EQ(Jobs().CurrentIndex(), 1);
    Press(Page().SelectDownButton);
    EXPECT_EQ(Jobs().CurrentIndex(), 1);
    EXPECT_EQ(SelectedRow(), 2);
}

TEST_F(JobPage, EhdAddsElapsedTimeAndTheLongestWithholding) {
    // The trailing underscores are needed because long and short are C++ keywords. The fields are
    // filled in before the next AddNew, so the reference is not used after the list has grown.
    ProductType& long_ = guide.Data().Products.AddNew();
    long_.UID = 11;
    long_.WithholdingDays = 14;
    ProductType& short_ = guide.Data().Products.AddNew();
    short_.UID = 12;
    short_.WithholdingDays = 3;
    GPSJob* job = Jobs().CreateJob();
    ASSERT_NE(job, nullptr);
    job->Start = UDateTime(2020, 3, 1, 9, 30, 0, 0);
    // Elapsed counts in hours here. The start on 1 March plus 48 hours is 3 March, and the longer
    // withholding of 14 days leads to 17 March; the 3 days of the other product do not count.
    job->Elapsed = 48;
    AddBin(job->Bins(), "A", 100).Setup().ProductUID = 12;
    AddBin(job->Bins(), "B", 100).Setup().ProductUID = 11;
    // The Applied column adds up the bins: 20 + 5 = 25 L. The trail is not loaded, so the area
    // stays unknown although the litres are known.
    job->Bins().Get(0).State().Applied = 20;
    job->Bins().Get(1).State().Applied = 5;
    Page().ShowPage(0);
    EXPECT_EQ(Cell(1, 1), "2020/03/01 09:30");
    EXPECT_EQ(Cell(1, 2), "?.?? Ha / 25 L");
    EXPECT_EQ(Cell(1, 3), "2020/03/17");
}

// ---- add and delete ----

TEST_F(JobPage, AddedJobsAreNumberedAndADeletedNumberComesBack) {
    Page().ShowPage(0);
    for (int i = 0; i < 3; ++i)
        AddJob();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Job01", "Job02", "Job03"}));
    EXPECT_TRUE(fs::exists(JobFolder() / "Job03/Job.ini"));
    EXPECT_EQ(SelectedRow(), 3);

    // Grid row 2 is "Job02", the middle one, so its deletion leaves a gap in the numbers.
    Page().JobGridSelectCell(Page().JobGrid, 0, 2);
    // The button only asks; the job and its folder go when the question is accepted.
    Press(Page().JobDeleteButton);
    ASSERT_EQ(PCForm->NotifyLabel->text(), "Confirm Delete Job? (All job and coverage details will be removed)");
    Press(PCForm->NotifyAcceptButton);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Job01", "Job03"}));
    EXPECT_FALSE(fs::exists(JobFolder() / "Job02"));
    // The free number 02 is used again, but the job goes to the end of the list. Order in the list
    // therefore does not follow the numbers.
    AddJob();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Job01", "Job03", "Job02"}));
}

TEST_F(JobPage, DeleteLeavesTheRowBeforeOrTheFirstCurrent) {
    struct Case {
        int row;
        int current;
        std::vector<std::string> left;
    };
    // Deleting row 1 leaves index 0, now "Job02". Deleting row 3 (index 2) falls back to index 1,
    // and deleting row 2 (index 1) falls back to index 0.
    for (const Case& c : {Case{1, 0, {"Job02", "Job03"}}, Case{3, 1, {"Job01", "Job02"}},
                          Case{2, 0, {"Job01", "Job03"}}}) {
        // Empties the list left by the previous case so that the new jobs are named "Job01" to
        // "Job03" again. DeleteJobAnswer(true) gives the answer without the question being shown.
        while (Jobs().Count() > 0) {
            Jobs().SetCurrentIndex(0);
            Page().DeleteJobAnswer(true);
        }
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(Jobs().CreateJob(), nullptr);
        Page().ShowPage(0);
        Page().JobGridSelectCell(Page().JobGrid, 0, c.row);
        Page().DeleteJobAnswer(true);
        EXPECT_EQ(Names(), c.left) << c.row;
        EXPECT_EQ(Jobs().CurrentIndex(), c.current) << c.row;
        EXPECT_EQ(SelectedRow(), c.current + 1) << c.row;
        // Leaves the list page, which the next case opens again.
        system.Back();
    }
}

TEST_F(JobPage, AddedJobTakesTheImplementsBinsWithNothingApplied) {
    ImplementTypeStatic& implement = *guide.Data().CurrentImplement();
    implement.Setup().Title = "Boom";
    guide.Data().CurrentVehicle()->Setup().Title = "Tractor";
    system.Operators.Clear();
    system.Operators.At(0).Title = "Sam";
    // The 700 already applied belongs to the implement's running state. The new job must copy the
    // bin's setup but start its own count at zero.
    AddBin(implement.Applicator.Bins, "Main", 3000).State().Applied = 700;
    Page().ShowPage(0);
    Press(Page().JobAddButton);
    // Read while the editor is still open: the added job is current and has its bins before Accept
    // is pressed.
    GPSJob& job = Jobs().Current();
    ASSERT_EQ(job.Bins().Count(), 1u);
    EXPECT_EQ(Text(job.Bins().Get(0).Setup().Title), "Main");
    EXPECT_EQ(job.Bins().Get(0).State().Applied, 0.0);
    EXPECT_EQ(Page().EditOperatorCombo->currentText().toStdString(), "Sam");
    EXPECT_EQ(Page().EditVehicleCombo->currentText().toStdString(), "Tractor");
    EXPECT_EQ(Page().EditImplementCombo->currentText().toStdString(), "Boom");
    EXPECT_EQ(Page().JobEditLabel->text().toStdString(), "Job:  Job01");
}

// ---- the editor ----

TEST_F(JobPage, AcceptedEditorWritesTheRecordAndTheListFile) {
    // With the spray flag on as well as without: the record and the list file always reach the disk.
    for (uint32_t mode : {0u, UCurrentImplement::kSectionControl}) {
        guide.Data().CurrentImplement()->Setup().GuideMode = mode;
        // Starts each mode with no jobs and no list file, so the name is "Job01" again and what is
        // found on disk was written in this pass.
        while (Jobs().Count() > 0) {
            Jobs().SetCurrentIndex(0);
            Page().DeleteJobAnswer(true);
        }
        fs::remove(JobFolder() / "Job.ini");
        Page().ShowPage(0);
        Press(Page().JobAddButton);
        const struct {
            QObject* control;
            const char* text;
        } entries[] = {{Page().EditCommentEdit, "Top end"},
                       {Page().EditSoilCombo, "Damp"},
                       {Page().EditOperatorCombo, "Kim"},
                       {Page().EditWindDirCombo, "NW"}};
        // Text fields are filled the way an operator does it: a click on the control, then typing.
        for (const auto& e : entries) {
            Page().EditClick(e.control);
            Type(e.text);
        }
        // Wind speed is a number and opens the number form instead. The test answers that form
        // directly and then closes it with Back.
        Page().EditClick(Page().EditWindSpCombo);
        ASSERT_TRUE(OnTop(EditNumberForm->Panel, EditNumberForm->MenuPanel));
        ASSERT_TRUE(EditNumberForm->OnAnswer(true, UString("12.5")));
        system.Back();
        // Typed straight into the combo boxes, so these two values show that Accept reads the
        // visible text.
        Page().EditTempCombo->setEditText("21.5");
        Page().EditHumidCombo->setEditText("40");
        Press(Page().JobEditAcceptButton);
        ASSERT_TRUE(OnTop(Page().JobListPanel, Page().JobListMenu)) << mode;

        const std::string record = Slurp(JobFolder() / "Job01/Job.ini");
        // Text is stored in quotes and numbers without. A whole number gets a decimal, so the "40"
        // entered becomes 40.0.
        for (const char* key : {"\"Comment\" = \"Top end\"", "\"Soil\" = \"Damp\"", "\"Operator\" = \"Kim\"",
                                "\"WindDir\" = \"NW\"", "\"WindSpeed\" = 12.5", "\"Temperature\" = 21.5",
                                "\"Humidity\" = 40.0"})
            EXPECT_NE(record.find(key), std::string::npos) << key << " in\n" << record;
        // The list file remembers the current job by name, not by index.
        EXPECT_NE(Slurp(JobFolder() / "Job.ini").find("\"Current\" = \"Job01\""), std::string::npos)
            << mode << Slurp(JobFolder() / "Job.ini");
        // Read back by the model as the next start reads it.
        GPSJobList reread(&Farms().Current().Fields.Current());
        ASSERT_TRUE(reread.Load()) << mode;
        ASSERT_EQ(reread.Count(), 1u);
        EXPECT_EQ(Text(reread.Current().Comment), "Top end");
        EXPECT_EQ(reread.Current().Condition.WindSpeed, 12.5);
        EXPECT_EQ(reread.Current().Condition.Humidity, 40.0);
        EXPECT_EQ(Text(reread.Current().Operator), "Kim");

        // Reopened, the editor shows what was stored.
        Press(Page().JobEditButton);
        EXPECT_EQ(Page().EditCommentEdit->text().toStdString(), "Top end");
        // Only the display drops the decimal; the record read back above still holds 12.5. The
        // editor is then left with Cancel, so the shorter text is not stored.
        EXPECT_EQ(Page().EditWindSpCombo->currentText().toStdString(), "12");
        EXPECT_EQ(Page().EditTempCombo->currentText().toStdString(), "21.5");
        EXPECT_EQ(Page().EditHumidCombo->currentText().toStdString(), "40.0");
        EXPECT_EQ(Page().EditOperatorCombo->currentText().toStdString(), "Kim");
        Press(Page().JobEditCancelButton);
        system.Back();
    }
}

TEST_F(JobPage, TitleFollowsTheOneNameRule) {
    ASSERT_NE(Jobs().CreateJob(), nullptr);
    ASSERT_NE(Jobs().CreateJob(), nullptr);
    Page().ShowPage(0);
    // The second job is being edited, so "Job01" is refused as taken. "../x" would lead out of the
    // job folder, and the last one contains a character that names may not have.
    for (const char* refused : {"../x", "Job01", "North|South"}) {
        Press(Page().JobEditButton);
        Page().EditTitleEdit->setText(refused);
        // Boxes add up, so the text of the previous name is removed; otherwise a silent refusal
        // would pass.
        box.shown.clear();
        Press(Page().JobEditAcceptButton);
        EXPECT_EQ(box.shown.rfind("Invalid Name: ", 0), 0u) << refused << ": " << box.shown;
        // The editor stays open and nothing moved.
        EXPECT_TRUE(OnTop(Page().JobEditPanel, Page().JobEditMenu)) << refused;
        EXPECT_EQ(Names(), (std::vector<std::string>{"Job01", "Job02"})) << refused;
        Press(Page().JobEditCancelButton);
    }
    // "../x" seen from the job folder is "Paddock/x". Both places are checked, so neither a
    // stripped nor a followed path goes unnoticed.
    EXPECT_FALSE(fs::exists(JobFolder() / "x"));
    EXPECT_FALSE(fs::exists(root_ / "Farm/Home/Paddock/x"));

    Press(Page().JobEditButton);
    // A valid title renames the folder along with the list entry: the record is found under
    // "Spraying" and "Job02" is gone.
    Page().EditTitleEdit->setText("Spraying");
    Press(Page().JobEditAcceptButton);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Job01", "Spraying"}));
    EXPECT_TRUE(fs::exists(JobFolder() / "Spraying/Job.ini"));
    EXPECT_FALSE(fs::exists(JobFolder() / "Job02"));
    EXPECT_EQ(Cell(2, 0), "Spraying");
}

TEST_F(JobPage, CancelLeavesTheBinsAndProductsTabEditsTheCopy) {
    GPSJob* job = Jobs().CreateJob();
    ASSERT_NE(job, nullptr);
    AddBin(job->Bins(), "Main", 3000);
    Page().ShowPage(0);
    Press(Page().JobEditButton);
    // Compares addresses: the tank page must work on the copy's bins and not on those of the job,
    // or Cancel could not undo a change.
    ASSERT_EQ(TankForm->ShownList(), &Page().EditJob.Bins());
    EXPECT_EQ(TankForm->BinPanel->parentWidget(), Page().EditProductSheet);
    Page().EditJob.Bins().Get(0).Setup().Title = "Changed";
    // One changed and one added bin. After Cancel the job must still have its single bin, titled
    // "Main".
    AddBin(Page().EditJob.Bins(), "Second", 10);
    Press(Page().JobEditCancelButton);
    ASSERT_EQ(job->Bins().Count(), 1u);
    EXPECT_EQ(Text(job->Bins().Get(0).Setup().Title), "Main");
    // The borrowed panel has left the products tab and the tank page shows no list, so it keeps no
    // pointer to the copy's bins after the editor is closed.
    EXPECT_NE(TankForm->BinPanel->parentWidget(), Page().EditProductSheet);
    EXPECT_EQ(TankForm->ShownList(), nullptr);

    // The statistics tab shows the copy's report.
    ProductType& product = guide.Data().Products.AddNew();
    product.UID = 31;
    product.Title = "Glyphosate";
    Press(Page().JobEditButton);
    AddBin(Page().EditJob.Bins(), "Second", 10).Setup().ProductUID = 31;
    // The bin is added before the tab is brought to the front, and its product then appears in the
    // text. The report therefore reflects edits not yet accepted.
    Page().JobEditControl->setCurrentWidget(Page().EditStatSheet);
    EXPECT_NE(Page().StatEdit->toPlainText().indexOf("Glyphosate"), -1) << Page().StatEdit->toPlainText().toStdString();
    Press(Page().JobEditAcceptButton);
    EXPECT_EQ(job->Bins().Count(), 2u);
}

TEST_F(JobPage, SprayImplementAsksForItsProductsOnlyWhenTheyDiffer) {
    ImplementTypeStatic& implement = *guide.Data().CurrentImplement();
    // With section control on, Accept compares the job's bins with those of the implement.
    // Untouched bins are equal, so the first Accept returns to the list without asking.
    implement.Setup().GuideMode = UCurrentImplement::kSectionControl;
    AddBin(implement.Applicator.Bins, "Main", 3000);
    Page().ShowPage(0);
    Press(Page().JobAddButton); // the job takes the implement's bins
    Press(Page().JobEditAcceptButton);
    EXPECT_TRUE(OnTop(Page().JobListPanel, Page().JobListMenu));

    Press(Page().JobEditButton);
    Page().EditJob.Bins().Get(0).Setup().Size = 2000;
    Press(Page().JobEditAcceptButton);
    // The job already holds 2000 while the question is open: the edit is stored first, so
    // declining the copy would not lose it.
    EXPECT_EQ(Jobs().Current().Bins().Get(0).Setup().Size, 2000.0);
    ASSERT_EQ(PCForm->NotifyLabel->text(), "The Job Product List does not match the Implement Product List. "
                                           "Copy the Job details from the Implement?");
    // Accepting copies the implement's bins over the job's. The size is 3000 again, and the record
    // on disk is written once more.
    Press(PCForm->NotifyAcceptButton);
    EXPECT_EQ(Jobs().Current().Bins().Get(0).Setup().Size, 3000.0);
    EXPECT_NE(Slurp(JobFolder() / "Job01/Job.ini").find("\"Size\" = 3000.0"), std::string::npos)
        << Slurp(JobFolder() / "Job01/Job.ini");
}

TEST(JobRules, BinComparisonLooksAtEverySetting) {
    // Builds the same one-bin list for both sides, so a later difference comes only from the
    // change applied.
    auto make = [](BinList& bins) {
        BinType& bin = bins.At(0);
        bin.Setup().Title = "Main";
        bin.Setup().Size = 100;
    };
    // Each entry alters one setting, down to the nested product list, so a field left out of the
    // comparison fails by itself. A new field in BinSetup needs an entry here to be covered.
    const std::function<void(BinSetup&)> changes[] = {
        [](BinSetup& s) { s.Title = "Other"; },  [](BinSetup& s) { s.ProductUID = 4; },
        [](BinSetup& s) { s.Size = 101; },       [](BinSetup& s) { s.Color = 1; },
        [](BinSetup& s) { s.Unit = 2; },         [](BinSetup& s) { s.Rate.Area = 50; },
        [](BinSetup& s) { s.Rate.Alarm = 0.2; }, [](BinSetup& s) { s.Rate.Step = 2; },
        [](BinSetup& s) { s.AlarmRatio = 0.5; }, [](BinSetup& s) { s.Alarm.External = true; },
        [](BinSetup& s) { s.Scale.Min = 1; },    [](BinSetup& s) { s.Scale.Max = 9; },
        [](BinSetup& s) { s.Rate.Set = 7; },     [](BinSetup& s) { s.Products.AddNew().Title = "X"; },
    };
    BinList a, b;
    make(a);
    make(b);
    EXPECT_TRUE(JobRules::SameBins(a, b));
    // The content is a state, not a setting.
    b.Get(0).State().Content = 40;
    EXPECT_TRUE(JobRules::SameBins(a, b));
    int index = 0;
    for (const auto& change : changes) {
        // A fresh list for each change, since an earlier difference would hide a setting that is
        // not compared.
        BinList c;
        make(c);
        change(c.Get(0).Setup());
        EXPECT_FALSE(JobRules::SameBins(a, c)) << index++;
    }
    // At(1) on a list of one adds a second bin. The first bins still match, so the result depends
    // on comparing the counts.
    b.At(1);
    EXPECT_FALSE(JobRules::SameBins(a, b));
}

} // namespace
