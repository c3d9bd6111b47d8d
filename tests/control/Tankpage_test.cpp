// The tank page's bin panel driven through its controls: the show modes, the keypad edits and their two
// targets, fill and empty, adding and deleting, the product box and the unit labels, and leaving with the
// job's bins stored only when they changed.

#include "TankPage.h"

#include "GPSFarm.h"
#include "TankRules.h"
#include "TempFolderTest.h"

#include <QTabBar>
#include <QTableWidget>

#include <filesystem>
#include <fstream>

namespace {

class BinPanelTest : public TankPageTest {};

// The show modes: which panels and buttons each shows, and whether the page is restricted.
TEST_F(BinPanelTest, TheShowModes) {
    GiveBins(2);
    page_->ShowImplementBins(1, true);
    EXPECT_EQ(Top(), page_->BinPanel);
    EXPECT_EQ(MainForm->BottomBar, page_->BinMenu);
    EXPECT_EQ(page_->ShownList(), &Bins());
    EXPECT_EQ(page_->SelectedIndex(), 1u);
    EXPECT_EQ(page_->BinControl->count(), 2);
    EXPECT_EQ(page_->BinControl->tabText(1), "Bin/Tank 2");
    EXPECT_FALSE(page_->Restricted());
    EXPECT_FALSE(page_->BinLevelPanel->isHidden());
    EXPECT_FALSE(page_->BinRatePanel->isHidden());
    EXPECT_TRUE(Shows(page_->addNewButton));
    EXPECT_TRUE(Shows(page_->DeleteButton));
    EXPECT_TRUE(Shows(page_->CopyJobButton));
    EXPECT_FALSE(Shows(page_->CopyImplementButton));
    system.Back();

    // Without rates: restricted, the rate panel hidden.
    BinList other;
    other.AddNew();
    page_->ShowBins(&other, false);
    EXPECT_TRUE(page_->Restricted());
    EXPECT_TRUE(page_->BinRatePanel->isHidden());
    EXPECT_FALSE(page_->BinLevelPanel->isHidden());
    EXPECT_FALSE(Shows(page_->DeleteButton)) << "a restricted page deletes nothing";
    system.Back();
    page_->ClearShownList();

    // Embedded in a job editor: only the tabs and "Copy from Implement".
    QFrame host(MainForm);
    page_->ShowBinPanelIn(&other, &host, TTankForm::JobEditor);
    EXPECT_EQ(page_->BinPanel->parentWidget(), &host);
    EXPECT_TRUE(page_->Restricted());
    EXPECT_TRUE(page_->BinLevelPanel->isHidden());
    EXPECT_TRUE(page_->BinRatePanel->isHidden());
    EXPECT_FALSE(Shows(page_->addNewButton));
    EXPECT_FALSE(Shows(page_->DeleteButton));
    EXPECT_FALSE(Shows(page_->CopyJobButton));
    EXPECT_TRUE(Shows(page_->CopyImplementButton));
    // In an implement editor: everything but "Copy from Implement".
    page_->ShowBinPanelIn(&other, &host, TTankForm::ImplementEditor);
    EXPECT_FALSE(page_->Restricted());
    EXPECT_FALSE(page_->BinLevelPanel->isHidden());
    EXPECT_FALSE(page_->BinRatePanel->isHidden());
    EXPECT_TRUE(Shows(page_->addNewButton));
    EXPECT_TRUE(Shows(page_->DeleteButton));
    EXPECT_TRUE(Shows(page_->CopyJobButton));
    EXPECT_FALSE(Shows(page_->CopyImplementButton));
    page_->BinPanel->setParent(page_);
    page_->ClearShownList();
}

// A keypad edit of the level writes the shown bin and the engine's running bin, which the test reads
// back through the lock.
TEST_F(BinPanelTest, AKeypadEditWritesTheShownBinAndTheRunningBin) {
    GiveBins(2);
    Bins().At(1).Setup().Unit = 2; // litres
    RunningBins().At(1).State().Content = 300;
    page_->ShowImplementBins(1, true);
    Click(page_->LevelEdit);
    EXPECT_EQ(EditNumberForm->ValueEdit->text(), "300") << "the running level";
    KeyNumber("450");
    EXPECT_EQ(Top(), page_->BinPanel);
    EXPECT_EQ(Bins().Get(1).State().Content, 450);
    EXPECT_EQ(MirrorBin(1).State().Content, 450);
    EXPECT_EQ(RunningBins().Get(1).State().Content, 450);
    EXPECT_EQ(RunningBins().Get(0).State().Content, 0);

    Click(page_->SizeEdit);
    KeyNumber("2500");
    EXPECT_EQ(Bins().Get(1).Setup().Size, 2500);
    EXPECT_EQ(MirrorBin(1).Setup().Size, 2500);

    // The keypad's limits: 10000 at most.
    Click(page_->LevelEdit);
    KeyNumber("20000");
    EXPECT_NE(Message().find("range"), std::string::npos) << "refused by the keypad";
    CloseMessage();
    EXPECT_EQ(Top(), EditNumberForm->Panel);
    system.Back();
    EXPECT_EQ(MirrorBin(1).State().Content, 450);

    // The rate is the shown bin's only.
    Click(page_->TargetRateEdit);
    EXPECT_EQ(EditNumberForm->ValueLabel->text(), "Application Rate [L/Ha]");
    KeyNumber("120");
    EXPECT_EQ(Bins().Get(1).Setup().Rate.Area, 120);
    EXPECT_EQ(TextOf(page_->TargetRateEdit), "120");
}

TEST_F(BinPanelTest, FillAndEmptyReachTheRunningBin) {
    GiveBins(1);
    page_->ShowImplementBins(0, true);
    Push(page_->EditFillButton);
    EXPECT_EQ(Bins().Get(0).State().Content, 1000);
    EXPECT_EQ(MirrorBin(0).State().Content, 1000);
    Push(page_->EditFlushButton);
    EXPECT_EQ(Bins().Get(0).State().Content, 0);
    EXPECT_EQ(RunningBins().Get(0).State().Content, 0);
}

TEST_F(BinPanelTest, ACapacityOfNoneShowsOneAndTheGateIsZeroUnlessASpreader) {
    GiveBins(1);
    Bins().At(0).Setup().Size = 0;
    Bins().At(0).Setup().Rate.Set = 35;
    Implement().Setup().GuideMode = 0;
    page_->ShowImplementBins(0, true);
    EXPECT_EQ(TextOf(page_->SizeEdit), "1");
    EXPECT_EQ(Bins().Get(0).Setup().Size, 1);
    EXPECT_TRUE(page_->SpreaderPanel->isHidden());
    EXPECT_EQ(Bins().Get(0).Setup().Rate.Set, 0);
    system.Back();

    Bins().At(0).Setup().Rate.Set = 35;
    Implement().Setup().GuideMode = TankRules::kSpreader;
    page_->ShowImplementBins(0, true);
    EXPECT_FALSE(page_->SpreaderPanel->isHidden());
    EXPECT_EQ(TextOf(page_->SpreaderGateEdit), "35");
}

TEST_F(BinPanelTest, TheProductBoxAndTheUnitLabelsFollowTheProduct) {
    ProductList& products = guide.Data().Products;
    ProductType& urea = products.AddNew();
    urea.Title = "Urea";
    urea.Unit = 4; // kg
    ProductType& water = products.AddNew();
    water.Title = "Water";
    water.Unit = 2; // Litre
    GiveBins(1);
    page_->ShowImplementBins(0, true);
    EXPECT_EQ(page_->ProductCombo->currentIndex(), -1);
    EXPECT_EQ(page_->ProductCombo->placeholderText(), "Undefined");

    page_->ProductCombo->setCurrentIndex(0);
    page_->ProductComboChange(page_->ProductCombo);
    EXPECT_EQ(Bins().Get(0).Setup().ProductUID, urea.UID);
    EXPECT_EQ(TextOf(page_->TargetUnitLabel), "kg/Ha");
    EXPECT_EQ(TextOf(page_->LevelUnitLabel), "kg");
    EXPECT_EQ(page_->UnitCombo->currentIndex(), 4);

    // A product's unit changed elsewhere is the bin's when the panel is shown again.
    urea.Unit = 2;
    page_->RefreshBinPanel();
    EXPECT_EQ(TextOf(page_->ScaleMaxUnitLabel), "L/Ha");
    EXPECT_EQ(Bins().Get(0).Setup().Unit, 2);
}

// A bin past ten is refused with a message; the list keeps its ten.
TEST_F(BinPanelTest, AddingPastTenBinsIsRefused) {
    GiveBins(9);
    page_->ShowImplementBins(0, true);
    Push(page_->addNewButton);
    EXPECT_EQ(Bins().Count(), 10u);
    EXPECT_EQ(page_->SelectedIndex(), 9u);
    EXPECT_EQ(Bins().Get(9).Setup().Color, TankRules::NewBinColour(10));
    Push(page_->addNewButton);
    EXPECT_EQ(Bins().Count(), 10u);
    EXPECT_EQ(Message(), "No more than 10 Tank/Bins can be defined");
    CloseMessage();
    EXPECT_EQ(Top(), page_->BinPanel);
}

TEST_F(BinPanelTest, DeletingTheLastBinAsksAndThenShowsNone) {
    GiveBins(1);
    page_->ShowImplementBins(0, true);
    Push(page_->DeleteButton);
    ASSERT_TRUE(MessageShown());
    Press(Replacement(PCForm->NotifyCancelButton));
    EXPECT_EQ(Bins().Count(), 1u);
    Push(page_->DeleteButton);
    Press(Replacement(PCForm->NotifyAcceptButton));
    EXPECT_EQ(Bins().Count(), 0u);
    EXPECT_TRUE(page_->BinSinglePanel->isHidden());
    EXPECT_FALSE(Shows(page_->DeleteButton));
    // With no bin the edits say so instead of failing.
    page_->LevelEditClick(page_->LevelEdit);
    EXPECT_EQ(Message(), "No Bins Defined");
}

// Leaving: the job of the current field takes the shown bins only when they differ from its own, and then
// the job's record and the field are written.
class LeavingTest : public BinPanelTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        std::filesystem::create_directories(folder_.Path() / "data");
        GuideData& data = guide.Data();
        data.Farms.SetName(UString((folder_.Path() / "data").string().c_str()).ConcatChars("\\Farm"));
        GPSFarm& farm = data.Farms.AddNew();
        farm.SetName("Home");
        farm.Fields.AddNew().SetName("Paddock");
        ASSERT_NE(data.CurrentField(), nullptr);
        job_ = data.CurrentField()->Jobs.CreateJob();
        ASSERT_NE(job_, nullptr);
        ASSERT_EQ(data.CurrentJob(), job_);
    }
    std::filesystem::path FieldFile() const { return folder_.Path() / "data/Farm/Home/Paddock/Field.ini"; }
    std::string JobRecord() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.Path()))
            if (entry.path().filename() == "Job.ini") {
                std::ifstream file(entry.path());
                return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            }
        return std::string();
    }

    ScopedTempFolder folder_;
    GPSJob* job_ = nullptr;
};

TEST_F(LeavingTest, UnchangedBinsWriteNothing) {
    GiveBins(2);
    job_->Bins() = Bins();
    const std::string record = JobRecord();
    std::filesystem::remove(FieldFile());
    page_->ShowImplementBins(0, true);
    Push(page_->MenuBackButton);
    EXPECT_EQ(system.PageCount(), 1u);
    EXPECT_EQ(page_->ShownList(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(FieldFile())) << "the field was saved";
    EXPECT_EQ(JobRecord(), record);
}

TEST_F(LeavingTest, ChangedBinsAreStoredInTheJobAndTheFieldIsSaved) {
    GiveBins(2);
    job_->Bins() = Bins();
    std::filesystem::remove(FieldFile());
    page_->ShowImplementBins(1, true);
    Click(page_->SizeEdit);
    KeyNumber("4321");
    Push(page_->MenuBackButton);
    EXPECT_EQ(job_->Bins().Get(1).Setup().Size, 4321);
    EXPECT_TRUE(std::filesystem::exists(FieldFile()));
    EXPECT_NE(JobRecord().find("4321"), std::string::npos) << JobRecord();
}

// Ten bins go into the job whole; the shown list is never cut.
TEST_F(LeavingTest, TheJobTakesTenBinsAndTheShownListKeepsItsOwn) {
    GiveBins(10);
    page_->ShowImplementBins(0, true);
    Push(page_->MenuBackButton);
    EXPECT_EQ(job_->Bins().Count(), 10u);
    EXPECT_EQ(Bins().Count(), 10u);
}

// "Copy from Job" with fewer bins in the job changes only the first shown bins; "Copy from Implement"
// takes the implement's whole list.
TEST_F(LeavingTest, CopyingFromTheJobAndFromTheImplement) {
    GiveBins(2);
    job_->Bins().AddNew().Setup().Size = 777;
    BinList shown;
    for (int i = 0; i < 3; ++i)
        shown.AddNew().Setup().Size = 50;
    QFrame host;
    page_->ShowBinPanelIn(&shown, &host, TTankForm::ImplementEditor);
    Push(page_->CopyJobButton);
    EXPECT_EQ(shown.Count(), 3u);
    EXPECT_EQ(shown.Get(0).Setup().Size, 777);
    EXPECT_EQ(shown.Get(1).Setup().Size, 50);
    EXPECT_EQ(shown.Get(2).Setup().Size, 50);

    page_->ShowBinPanelIn(&shown, &host, TTankForm::JobEditor);
    Push(page_->CopyImplementButton);
    ASSERT_EQ(shown.Count(), 2u);
    EXPECT_EQ(shown.Get(1).Setup().Size, 1100);
    EXPECT_EQ(Bins().Count(), 2u) << "a copy, not the implement's own list";
    page_->BinPanel->setParent(page_);
    page_->ClearShownList();
}

// The calibration grid: the bin's product's sets by gate opening, else the lone calibration factor.
TEST_F(BinPanelTest, TheCalibrationGrid) {
    GiveBins(1);
    BinSetup& setup = Bins().At(0).Setup();
    setup.Unit = 4; // kg
    setup.ProductUID = 77;
    page_->ShowImplementBins(0, true);
    ASSERT_EQ(page_->CalibrationGrid->rowCount(), 1);
    ASSERT_EQ(page_->CalibrationGrid->columnCount(), 2);
    EXPECT_EQ(TankParts::CellText(page_->CalibrationGrid, 0, 0).toStdString(), "Pulse/kg");
    EXPECT_EQ(TankParts::CellText(page_->CalibrationGrid, 0, 1).toStdString(),
              UString::Format("%.3lf", Bins().Get(0).CalibrationFactor()).NarrowText());
    system.Back();

    CalibrationProduct& table = setup.Calibration.AddNew();
    table.ProductUID = 77;
    ASSERT_TRUE(table.AddPoint(250, 1, 20));
    ASSERT_TRUE(table.AddPoint(125.5, 1, 12.5));
    page_->ShowImplementBins(0, true);
    ASSERT_EQ(page_->CalibrationGrid->rowCount(), 2);
    ASSERT_EQ(page_->CalibrationGrid->columnCount(), 3);
    const auto cell = [this](int row, int column) {
        return TankParts::CellText(page_->CalibrationGrid, row, column).toStdString();
    };
    EXPECT_EQ(cell(0, 0), "Gate[mm]");
    EXPECT_EQ(cell(1, 0), "Pulse/kg");
    EXPECT_EQ(cell(0, 1), "12.5");
    EXPECT_EQ(cell(1, 1), "125.500");
    EXPECT_EQ(cell(0, 2), "20.0");
    EXPECT_EQ(cell(1, 2), "250.000");
}

} // namespace
