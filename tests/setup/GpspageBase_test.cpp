/*
 * Drives the base station tab of the GNSS set-up page through its buttons, with a scripted peer
 * answering as the receiver and a fake clock. Averaging, reading the reference position and the
 * memory reset run as operations in stages, which move on when the page's timer handler is called;
 * the tests call it by hand and compare stage, label and visible panel. Answers are scripted
 * before the button that leads to the request is pressed. The other tests change stations and
 * settings on the page and look for the result in the shared guide data and, for the stations, in
 * the saved file.
 */
#include "setup/GpspageTest.h"

#include "GpsControls.h"
#include "Pcpage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

using gps_controls::Shown;

namespace {

using Stage = ReceiverOperation::Stage;

constexpr uint64_t kSecond = 1000000;
// Exact command texts, closing carriage return included. They serve both as the trigger for the
// peer's scripted answer and as proof that a request was or was not sent.
const char* const kAveragedRead = "print,ref/pos/gps/geo\r";
const char* const kReferenceRead = "print,/par/ref/pos/geo\r";

class BaseTabTest : public GpsPageTest {
protected:
    BaseTabTest() {
        GPS::BaseList& stations = guide.Data().BaseStations;
        // Home takes index 0 and is made current, so the first station added by a test gets index
        // 1.
        GPS::Base& home = stations.AddNew();
        home.Name = UString("Home");
        home.Position = UVector::Coord3(8.5, 50.25, 120);
        stations.Current = 0;
    }
    GPS::BaseList& Stations() { return guide.Data().BaseStations; }
    // The set-up sub-page on the base tab's sheet.
    void OpenBase(QWidget* sheet) {
        // The set-up page is entered by its button before the sheets are chosen, and the events
        // are run so that pending show and layout work is done when a test looks.
        Page().ShowPage(0);
        Press(Page().SetupButton);
        Page().SetupControl->setCurrentWidget(Page().TabSheet2);
        Page().PageControl3->setCurrentWidget(sheet);
        QCoreApplication::processEvents();
    }
    // The page's timer, one step at a time.
    Stage Step() {
        Page().OperationTimerTimer();
        return Page().Operation.CurrentStage();
    }
    // Steps until the operation has left stage, within a real-time bound.
    Stage StepPast(Stage stage) {
        Stage now = stage;
        // The lambda keeps the last stage it saw, so the return value is the stage that followed.
        // When the bound runs out it is still the old stage, and a caller expecting another one
        // fails as well.
        EXPECT_TRUE(Eventually([&] { return (now = Step()) != stage; })) << static_cast<int>(stage);
        return now;
    }
    // Cycles the guidance thread (each cycle 20 ms of the fake clock) until the operation has left stage:
    // the count-downs' minute passes as the receiver would see it, with no jump of the clock.
    Stage CycleUntilPast(Stage stage) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        Stage now = stage;
        // The work happens in the condition. The stage is taken before the time is looked at, and
        // the sixty seconds are real time, a bound on a hang and not the count-down itself.
        while ((now = Step()) == stage && std::chrono::steady_clock::now() < end) {
        }
        EXPECT_NE(now, stage);
        return now;
    }
    std::string Label(QLabel* label) const { return label->text().toStdString(); }
    // Asks the tab bar and not the sheet, since a sheet is also hidden whenever another tab is in
    // front of it.
    static bool TabShown(QTabWidget* tabs, QWidget* sheet) { return tabs->isTabVisible(tabs->indexOf(sheet)); }
};

TEST_F(BaseTabTest, AveragingSucceedsWithThePositionTheReceiverGives) {
    StartEngine(1);
    OpenBase(Page().B_LocationSheet);
    peer_.Answer(kAveragedRead, "RE03C{W84,N50d10m20.5000s,E008d05m02.2500s,+0123.4567}\r\n");
    Press(Page().B_BaseNewAverageButton);
    // A new station, current before the receiver is asked.
    ASSERT_EQ(Stations().Count(), 2u);
    EXPECT_EQ(Stations().Current, 1);
    ASSERT_TRUE(OnTop(Page().BaseAveragePanel, Page().BaseAverageMenu));
    EXPECT_EQ(Label(Page().BaseAverageTimeLabel), "Talking to Base");
    EXPECT_TRUE(ButtonShown(Page().BaseAveCancelButton));
    EXPECT_FALSE(ButtonShown(Page().BaseAveBackButton));

    EXPECT_EQ(Step(), Stage::CountingDown);
    EXPECT_EQ(Label(Page().BaseAverageTimeLabel), "60 seconds to go");
    EXPECT_TRUE(Eventually([&] { return peer_.Wrote("set,ref/avg/mode,on\r"); }));
    EXPECT_FALSE(peer_.Wrote(kAveragedRead)); // not before the minute is up
    EXPECT_EQ(CycleUntilPast(Stage::CountingDown), Stage::Reading);
    EXPECT_EQ(Label(Page().BaseAverageTimeLabel), "Querying Base");
    EXPECT_EQ(StepPast(Stage::Reading), Stage::Succeeded) << peer_.Written();
    EXPECT_EQ(Label(Page().BaseAverageTimeLabel), "Success");
    EXPECT_TRUE(OnTop(Page().SetupPanel, Page().SetupMenu));
    const GPS::Base& averaged = Stations().Item(1);
    // Degrees, minutes and seconds become decimal degrees: 50d10m20.5s is 50 + 0.166667 + 0.005694
    // = 50.172361. Latitude goes to y, longitude to x.
    EXPECT_NEAR(averaged.Position.y, 50.0 + 10.0 / 60 + 20.5 / 3600, 1e-9);
    EXPECT_NEAR(averaged.Position.x, 8.0 + 5.0 / 60 + 2.25 / 3600, 1e-9);
    EXPECT_NEAR(averaged.Position.z, 123.4567, 1e-6);
    // On disk too.
    EXPECT_NE(Read(BaseFile()).find("\"Elevation\" = 123.4567"), std::string::npos) << Read(BaseFile());
}

TEST_F(BaseTabTest, AveragingCancelledAsksNothingMore) {
    StartEngine(1);
    OpenBase(Page().B_LocationSheet);
    Press(Page().B_BaseNewAverageButton);
    EXPECT_EQ(Step(), Stage::CountingDown);
    // Still inside the minute, so the cancel interrupts a running count-down.
    clock_.Advance(20 * kSecond);
    Step();
    Press(Page().BaseAveCancelButton);
    EXPECT_TRUE(OnTop(Page().SetupPanel, Page().SetupMenu));
    EXPECT_FALSE(Page().Operation.Running());
    EXPECT_FALSE(Page().OperationTimer->isActive());
    // The new station stays current and empty; the minute passes without a read.
    clock_.Advance(60 * kSecond);
    Step();
    ASSERT_EQ(Stations().Count(), 2u);
    EXPECT_EQ(Stations().Current, 1);
    EXPECT_EQ(Stations().Item(1).Position.x, 0.0);
    // The check below is for something that must not happen, so the guidance thread first gets
    // more than 100 further cycles in which a leftover read could have been sent.
    const uint32_t cycles = sleeper_.Cycles();
    ASSERT_TRUE(Eventually([&] { return sleeper_.Cycles() > cycles + 100; }));
    EXPECT_FALSE(peer_.Wrote(kAveragedRead));
}

// The reads end on the receiver's real answer: a reply that holds no position fails within the bound.
TEST_F(BaseTabTest, ReadsThatFailSaySoAndKeepTheNewStation) {
    struct Case {
        bool averaged;
        const char* trigger;
        const char* failed;
    };
    const Case cases[] = {{true, kAveragedRead, "Failed..."},
                          {false, kReferenceRead, "Retrieve Base Location Failed..."}};
    // Both cases run against one engine and one list, so each leaves a station behind and the
    // counts are compared with the one taken at the start of the case.
    StartEngine(1);
    OpenBase(Page().B_LocationSheet);
    for (const Case& c : cases) {
        peer_.Clear();
        peer_.Answer(c.trigger, "RE00A%no reference position\r\n");
        const uint32_t count = Stations().Count();
        Press(c.averaged ? Page().B_BaseNewAverageButton : Page().B_BaseNewExistingButton);
        QLabel* label = c.averaged ? Page().BaseAverageTimeLabel : Page().BaseGetLabel;
        // Averaging passes through the count-down before it reads; the reference read goes to
        // Reading on the first step and offers no cancel.
        if (c.averaged) {
            EXPECT_EQ(Step(), Stage::CountingDown);
            EXPECT_EQ(CycleUntilPast(Stage::CountingDown), Stage::Reading);
        } else {
            EXPECT_EQ(Label(label), "Loading base location, please wait");
            EXPECT_FALSE(ButtonShown(Page().BaseAveCancelButton));
            EXPECT_EQ(Step(), Stage::Reading) << c.trigger;
        }
        EXPECT_EQ(StepPast(Stage::Reading), Stage::Failed) << c.trigger;
        EXPECT_TRUE(peer_.Wrote(c.trigger));
        EXPECT_EQ(Label(label), c.failed);
        EXPECT_FALSE(ButtonShown(Page().BaseAveCancelButton));
        EXPECT_TRUE(ButtonShown(Page().BaseAveBackButton));
        EXPECT_FALSE(OnTop(Page().SetupPanel, Page().SetupMenu)); // left for the operator to read
        Press(Page().BaseAveBackButton);
        EXPECT_TRUE(OnTop(Page().SetupPanel, Page().SetupMenu));
        ASSERT_EQ(Stations().Count(), count + 1) << c.trigger;
        EXPECT_EQ(Stations().Current, count);
        EXPECT_EQ(Stations().CurrentBase().Position.x, 0.0);
    }
}

TEST_F(BaseTabTest, TheReferencePositionIsRead) {
    StartEngine(1);
    OpenBase(Page().B_LocationSheet);
    // The datum stands before the brace here and inside it in the averaged answer, so each read
    // has to find the coordinates in its own form. 151d12m26.4s is 151 + 0.2 + 0.007333 =
    // 151.207333.
    peer_.Answer(kReferenceRead, "RE040W84{S33d52m04.1200s,E151d12m26.4000s,+0058.1000}\r\n");
    Press(Page().B_BaseNewExistingButton);
    EXPECT_EQ(Step(), Stage::Reading);
    EXPECT_EQ(StepPast(Stage::Reading), Stage::Succeeded);
    EXPECT_EQ(Label(Page().BaseGetLabel), "Success");
    EXPECT_TRUE(OnTop(Page().SetupPanel, Page().SetupMenu));
    EXPECT_NEAR(Stations().CurrentBase().Position.x, 151.0 + 12.0 / 60 + 26.4 / 3600, 1e-9);
}

// The memory reset shows "Success" only when the receiver's reset and the tuning after it went well.
TEST_F(BaseTabTest, TheMemoryResetReportsTheEnginesOutcome) {
    StartEngine(1);
    OpenBase(Page().TabSheet4);
    struct Case {
        const char* what;
        std::function<void()> start;
        Stage end;
        const char* label;
    };
    const Case cases[] = {
        {"base",
         [&] {
             Press(Page().B_ResetNVRAMButton);
             AnswerMessage(true);
         },
         Stage::Succeeded, "Success"},
        // The implement receiver's port is not open: its reset fails.
        {"implement",
         [&] {
             Page().SetupControl->setCurrentWidget(Page().ImplementSheet);
             // The type is set in the data first; TransferSetup(false) then loads it into the
             // frame's controls before the button is pressed.
             Receiver(1).Type = 1;
             Frame(1).TransferSetup(false);
             Press(Frame(1).R_ResetNVRAMButton);
             AnswerMessage(true);
         },
         Stage::Failed, "Failed..."},
    };
    for (const Case& c : cases) {
        c.start();
        ASSERT_TRUE(OnTop(Page().NVRAMResetPanel, Page().BaseAverageMenu)) << c.what;
        EXPECT_EQ(Label(Page().NVRAMResetTimeLabel), "Resetting GPS");
        // A reset that fails need not reach the count-down, and Tuning may be over before it is
        // seen, so the stages in between are optional and the end stage is what counts.
        Stage stage = Step();
        if (stage == Stage::CountingDown) {
            EXPECT_EQ(Label(Page().NVRAMResetTimeLabel), "60 seconds to go") << c.what;
            stage = CycleUntilPast(Stage::CountingDown);
            if (stage == Stage::Tuning) stage = StepPast(Stage::Tuning);
        }
        EXPECT_EQ(stage, c.end) << c.what;
        EXPECT_EQ(Label(Page().NVRAMResetTimeLabel), c.label) << c.what;
        // Success leaves the panel by itself; after a failure Back has to be pressed to return to
        // the set-up.
        if (stage != Stage::Succeeded) Press(Page().BaseAveBackButton);
        EXPECT_TRUE(OnTop(Page().SetupPanel, Page().SetupMenu)) << c.what;
    }
    EXPECT_TRUE(peer_.Wrote("set,/par/reset,yes\r"));
}

// Reset Base stores and saves the tab, then the base receiver is configured at the current station.
TEST_F(BaseTabTest, ResetBaseConfiguresTheBaseAtTheCurrentStation) {
    StartEngine(1);
    OpenBase(Page().TabSheet4);
    gps_controls::SetComboText(Page().B_MaskCombo, QString("10"));
    Press(Page().B_ResetButton);
    EXPECT_EQ(guide.Data().BaseReceiver.ElevationMask, 10);
    EXPECT_NE(Read(BaseFile()).find("Home"), std::string::npos);
    // Home's 50.25 and 8.5 degrees go out as 50d15m and 8d30m, with the height 120 in five
    // decimals. The mask is checked without another wait, so it has to be written no later than
    // the position.
    EXPECT_TRUE(Eventually([&] {
        return peer_.Wrote("set,/par/ref/pos//geo,{W84,N50d15m00.0000s,E008d30m00.0000s,120.00000}\r");
    })) << peer_.Written();
    EXPECT_TRUE(peer_.Wrote("set,/par/pos/elm,10\r")) << peer_.Written();
}

TEST_F(BaseTabTest, TheNearestStationAcrossTheDateLineLeavesTheStationsAlone) {
    GPS::BaseList& stations = Stations();
    // From -179 this station is 4 degrees away and East 2, though plain subtraction gives 358 for
    // East.
    stations.Item(0).Position = UVector::Coord3(-175, 50, 10);
    GPS::Base& east = stations.AddNew();
    east.Name = UString("East");
    east.Position = UVector::Coord3(179, 50, 10);
    Receiver(0).geodetic.position = UVector::Coord3(-179, 50, 0);
    OpenBase(Page().B_LocationSheet);
    ASSERT_EQ(Page().BaseSelectGrid->rowCount(), 2);
    EXPECT_EQ(Page().BaseSelectGrid->currentRow(), 0);
    Press(Page().B_BaseNearestButton);
    EXPECT_EQ(stations.Current, 1);
    EXPECT_EQ(Page().BaseSelectGrid->currentRow(), 1);
    EXPECT_EQ(stations.Item(1).Position.x, 179.0);
    Press(Page().SetupBackButton);
    const std::string file = Read(BaseFile());
    EXPECT_NE(file.find("\"Longitude\" = 179.0"), std::string::npos) << file;
    // -181 is 179 less a full turn, the same meridian in a form that must not reach the stored
    // station.
    EXPECT_EQ(file.find("-181"), std::string::npos) << file;
    EXPECT_NE(file.find("\"Current\" = 1"), std::string::npos) << file;
}

TEST_F(BaseTabTest, StationsAreAddedEditedAndDeleted) {
    OpenBase(Page().B_LocationSheet);
    Press(Page().BaseSelectAddButton);
    ASSERT_TRUE(OnTop(Page().SetupBaseEditPanel, Page().SetupBaseEditMenu));
    EXPECT_EQ(Stations().Current, 1);
    EXPECT_EQ(Text(Page().BE_LongitudeEdit->text()), "+0.0000000");
    Touch(Page().BE_LongitudeEdit);
    EXPECT_TRUE(Key("-97.1234567"));
    Touch(Page().BE_AltitudeEdit);
    EXPECT_TRUE(Key("301.25"));
    Page().BE_TitleEdit->setText("North field");
    Press(Page().SetupBaseEditBackButton);
    EXPECT_TRUE(OnTop(Page().SetupPanel, Page().SetupMenu));
    EXPECT_EQ(Text(Stations().Item(1).Name), "North field");
    EXPECT_DOUBLE_EQ(Stations().Item(1).Position.x, -97.1234567);
    EXPECT_DOUBLE_EQ(Stations().Item(1).Position.z, 301.25);
    ASSERT_EQ(Page().BaseSelectGrid->rowCount(), 2);
    EXPECT_EQ(Text(Page().BaseSelectGrid->item(1, 0)->text()), "North field");

    // Up and down move the choice; the store makes it current.
    Press(Page().BaseSelectUpButton);
    Press(Page().BaseSelectUpButton);
    EXPECT_EQ(Page().BaseSelectGrid->currentRow(), 0);
    Press(Page().BaseSelectDownButton);
    Press(Page().BaseSelectDownButton);
    EXPECT_EQ(Page().BaseSelectGrid->currentRow(), 1);

    // Delete asks; refused, nothing goes.
    Press(Page().BaseSelectDeleteButton);
    AnswerMessage(false);
    EXPECT_EQ(Stations().Count(), 2u);
    // Moves to Home at row 0, so the delete must take the chosen row; North field then moves up to
    // index 0.
    Press(Page().BaseSelectUpButton);
    Press(Page().BaseSelectDeleteButton);
    AnswerMessage(true);
    ASSERT_EQ(Stations().Count(), 1u);
    EXPECT_EQ(Text(Stations().Item(0).Name), "North field");
    EXPECT_EQ(Page().BaseSelectGrid->rowCount(), 1);
    Press(Page().SetupBackButton);
    const std::string file = Read(BaseFile());
    EXPECT_EQ(file.find("Home"), std::string::npos) << file;
}

TEST_F(BaseTabTest, BaseSettingsLoadAndStore) {
    GPS::Receiver& base = guide.Data().BaseReceiver;
    struct Case {
        int32_t type;
        bool autoAverage;
        const char* typeShown;
        bool autoShown;
        bool locations;
        bool autoAfter;
    };
    // Loading also corrects the data: AutoAverage set on type 1 or 2 is cleared by
    // TransferSetup(false). Type 9 shows as Topcon Euro, the same as type 1. The station sheet is
    // hidden while a NovAtel averages itself, and the memory reset button gives way wherever the
    // averaging check is shown.
    const Case cases[] = {
        {1, true, "Topcon Euro", false, true, false}, // only a NovAtel averages itself
        {2, true, "Topcon GMS200", false, true, false},
        {5, true, "Novatel", true, false, true},
        {6, false, "Novatel", true, true, false},
        {9, false, "Topcon Euro", false, true, false},
    };
    for (const Case& c : cases) {
        base.Type = c.type;
        base.AutoAverage = c.autoAverage;
        Page().TransferSetup(false);
        EXPECT_EQ(Text(Page().B_TypeCombo->currentText()), c.typeShown) << c.type;
        EXPECT_EQ(Shown(Page().B_AutobaseCheck), c.autoShown) << c.type;
        EXPECT_EQ(TabShown(Page().PageControl3, Page().B_LocationSheet), c.locations) << c.type;
        EXPECT_EQ(base.AutoAverage, c.autoAfter) << c.type;
        EXPECT_EQ(ButtonShown(Page().B_ResetNVRAMButton), !c.autoShown) << c.type;
    }
    // A NovAtel base: autolocate off again shows the stations; RTCM3 only while it sends RTCM.
    base.Type = 5;
    base.AutoAverage = true;
    base.RTCMOutput = false;
    Page().TransferSetup(false);
    // click() acts like the operator's touch and emits clicked, which setChecked does not.
    Page().B_AutobaseCheck->click();
    EXPECT_TRUE(TabShown(Page().PageControl3, Page().B_LocationSheet));
    EXPECT_FALSE(Shown(Page().B_RTCM3Check));
    Page().B_RTCMCheck->click();
    EXPECT_TRUE(Shown(Page().B_RTCM3Check));
    EXPECT_EQ(Text(Page().B_RTCMCheck->text()), "Output RTCM (instead of CMR):");

    // The NMEA output: a baud of 0 loads as 4800, a period of 0.2 s as 5.0 Hz.
    base.OutputMessage.GPS.Baud = 0;
    base.OutputMessage.GPS.Rate = 0.2;
    // Has no entry in the port list: it shows as A and is stored back as 0.
    base.RadioPort = 7;
    Page().TransferSetup(false);
    EXPECT_EQ(Text(Page().B_NMEABaudCombo->currentText()), "4800");
    EXPECT_EQ(Text(Page().B_NMEARateCombo->currentText()), "5.0");
    EXPECT_EQ(Text(Page().B_RadioPortCombo->currentText()), "A");
    Page().B_NMEA_CMRCheck->setChecked(true);
    // A rate of 0 Hz has no period, so the store falls back to 1.0 s.
    Page().B_NMEARateCombo->setEditText("0");
    gps_controls::SetComboText(Page().B_TypeCombo, QString("Topcon GMS200"));
    Page().TransferSetup(true);
    // The substitute shown on loading becomes the stored value, so the 0 is now 4800.
    EXPECT_EQ(base.OutputMessage.GPS.Baud, 4800);
    EXPECT_EQ(base.OutputMessage.GPS.Rate, 1.0);
    EXPECT_TRUE(base.OutputMessage.GPS.CMR);
    EXPECT_EQ(base.Type, 2);
    EXPECT_EQ(base.RadioPort, 0);
}

} // namespace
