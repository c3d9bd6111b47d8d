// The CAN setup page driven through its named controls: the module labels from the engine's published
// view, the live values, the rate buttons, and the valve test's posts into the engine's queue. The engine's
// thread does not run here: what the page posts stays in the queue for the test to count, and the test
// writes the published view as the thread would.
#include "Canpage.h"

#include "shell/ShellForms.h"

#include "CycleSleeper.h"
#include "GuideFlags.h"
#include "GuideThread.h"
#include "Process.h"
#include "Sleeper.h"
#include "TimeSource.h"
#include "UClock.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

fs::path MakeRoot() {
    char pattern[] = "/tmp/canpage-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    return pattern;
}

struct ProgramFolder {
    ProgramFolder() : root(MakeRoot()) { platform::SetExecutablePathOverride((root / "ordanix").string()); }
    ~ProgramFolder() {
        platform::SetExecutablePathOverride(std::string());
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time{clock};
    CycleSleeper sleeper{clock};
    platform::ScopedSleeper installed{sleeper};
    RunModes modes;
};

class CanPage : private ProgramFolder, public ShellForms {
protected:
    CanPage() {
        system.LoadSettings();
        CANForm = new TCANForm;
        Start();
        EditNumberForm->InitPage();
        EditTextForm->InitPage();
        CANForm->InitPage();
    }
    ~CanPage() override {
        delete CANForm;
        CANForm = nullptr;
    }

    TCANForm& Page() { return *CANForm; }
    GuideData& Data() { return guide.Data(); }
    template <class T> T* Named(const char* name) {
        T* control = Page().ValvePanel->findChild<T*>(name);
        if (control == nullptr) control = Page().ValveMenuPanel->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    QString Text(const char* name) { return Named<QLabel>(name)->text(); }
    QColor Background(const char* name) { return Named<QLabel>(name)->palette().color(QPalette::Window); }
    void PressNamed(const char* name) { Press(Replacement(Named<TBitBtn>(name))); }
    uint32_t Queued() { return guide.Thread().Queue().Count(); }
    QWidget* TopPanel() const {
        const UDisplayPage* top = system.CurrentPage();
        return top ? top->PageControl : nullptr;
    }
};

TEST_F(CanPage, OpensOnTheSideWithTheFullRateAndTheStopButtonShown) {
    TRGButton* stop = Replacement(Page().ValveStopButton);
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->isHidden()) << "hidden until the page refreshes";
    Page().ShowPage(1);
    EXPECT_EQ(TopPanel(), Page().ValvePanel);
    EXPECT_EQ(Named<QTabWidget>("VehicleImplementControl")->currentIndex(), 1);
    EXPECT_EQ(Page().Side(), 1);
    EXPECT_EQ(Named<QComboBox>("ValveRateCombo")->currentText(), "100");
    EXPECT_FALSE(stop->isHidden());
    EXPECT_EQ(Text("ValveLeftLabel"), "< L");
    EXPECT_EQ(Text("ValveRightLabel"), "R >");
}

TEST_F(CanPage, RateButtons) {
    Page().ShowPage(0);
    QComboBox* rate = Named<QComboBox>("ValveRateCombo");
    PressNamed("ValveRate1Button");
    EXPECT_EQ(rate->currentText(), "1") << "+1 on 100";
    PressNamed("ValveRate1Button");
    EXPECT_EQ(rate->currentText(), "2");
    rate->setCurrentIndex(5);
    PressNamed("ValveRate20Button");
    EXPECT_EQ(rate->currentText(), "1") << "+20 on 100";
    PressNamed("ValveRate20Button");
    EXPECT_EQ(rate->currentText(), "20");
}

TEST_F(CanPage, ATurnPostsItsDriveAndEveryWayOfEndingItStopsTheTest) {
    Page().ShowPage(0);
    Named<QComboBox>("ValveRateCombo")->setEditText("150");
    const uint32_t before = Queued();
    PressNamed("ValveRightButton");
    EXPECT_EQ(Queued(), before + 1);
    EXPECT_TRUE(Page().Test().Running());
    EXPECT_EQ(Page().Test().Rate(), 100) << "a typed 150 is used as 100";
    EXPECT_TRUE(Page().TestTimer->isActive());

    // The engine's thread does not answer here: the end stays due and the timer keeps sending it.
    PressNamed("ValveStopButton");
    EXPECT_FALSE(Page().Test().Running());
    EXPECT_TRUE(Page().Test().StopPending());
    EXPECT_TRUE(Page().TestTimer->isActive());

    PressNamed("ValveLeftButton");
    EXPECT_EQ(Page().Test().Rate(), -100);
    Named<QTabWidget>("VehicleImplementControl")->setCurrentIndex(3);
    EXPECT_FALSE(Page().Test().Running()) << "a tab change stops the test";
    EXPECT_EQ(Page().ControllerIndex(), 2);
    EXPECT_EQ(Page().Side(), 1);

    PressNamed("ValveLeftButton");
    ASSERT_TRUE(Page().Test().Running());
    // Leaving the page by another way than its back button: the next tick ends the test.
    system.Back();
    Page().TestTimerTimer();
    EXPECT_FALSE(Page().Test().Running());

    Page().ShowPage(0);
    PressNamed("ValveRightButton");
    PressNamed("ValveBackButton");
    EXPECT_FALSE(Page().Test().Running());
    EXPECT_NE(TopPanel(), Page().ValvePanel);
}

CanModuleView Module(CanModuleView::Kind kind, uint32_t node, bool timedOut = false) {
    CanModuleView view;
    view.Type = kind;
    view.Node = node;
    view.TimedOut = timedOut;
    return view;
}

TEST_F(CanPage, ModuleLabelsFollowThePublishedView) {
    using K = CanModuleView::Kind;
    CanView& can = Data().Can;
    can.Vehicle.Control = Module(K::Module, 0x1D01);
    can.Vehicle.Switch = Module(K::Combined, 0x1D01, true);
    can.Vehicle.Nav = Module(K::Korvex, 0x2A);
    can.Vehicle.Nav.Ident = 42;
    can.Implement.Control = Module(K::Module, 0x1E01, true);
    Page().ShowPage(0);
    EXPECT_EQ(Text("CANVHydraulicLabel"), "0x1d01");
    EXPECT_EQ(Background("CANVHydraulicLabel"), QColor(Qt::white));
    EXPECT_EQ(Text("CANVSwitchLabel"), "^ Combined");
    EXPECT_EQ(Background("CANVSwitchLabel"), QColor(Qt::red));
    EXPECT_EQ(Text("CANNavLabel"), "2a:0042");
    EXPECT_EQ(Text("CANVAngleLabel"), "N/C");
    EXPECT_EQ(Background("CANVAngleLabel"), QColor(Qt::white)) << "nothing bound: normal background";
    EXPECT_EQ(Text("CANIHydraulicLabel"), "0x1e01");
    EXPECT_EQ(Background("CANIHydraulicLabel"), QColor(Qt::red));

    system.ColorMode = true;
    can.Implement.Control.TimedOut = false;
    Page().UpdateDisplay();
    EXPECT_EQ(Background("CANIHydraulicLabel"), QColor(Qt::black)) << "night";
    EXPECT_EQ(Named<QLabel>("CANIHydraulicLabel")->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST_F(CanPage, LiveValuesOfTheSide) {
    CanRoleView& role = Data().Can.Implement;
    role.Status = 0x4021;
    role.StatusWords[0] = 12;
    role.Temperature = 41.25;
    role.SupplyVolts = 13.456;
    role.SensorVolts = -1;
    role.Output1On = true;
    role.Override = true;
    role.EngageSwitch = true;
    Data().CurrentImplement()->State().Measured.Angle = -3.14;
    Data().CurrentImplement()->State().XTrack = 0.123;
    Page().ShowPage(1);
    EXPECT_EQ(Text("ValveStatusLabel"), "0x4021");
    EXPECT_EQ(Text("Label30"), "    12");
    EXPECT_EQ(Text("ValveWheelLabel"), "-03.1");
    EXPECT_EQ(Text("ValveXTrackLabel"), "012.3");
    EXPECT_EQ(Text("ValveTempLabel"), QString("41.2") + QChar(0x00B0));
    EXPECT_EQ(Text("ValveVoltLabel"), "13.46V");
    EXPECT_TRUE(Named<QLabel>("ValveSensorLabel")->isHidden()) << "no sensor voltage";
    EXPECT_FALSE(Named<QLabel>("ValveEngagedLabel")->isHidden()) << "an output is on";
    EXPECT_TRUE(Named<QLabel>("ValveLeftLabel")->isHidden());
    EXPECT_FALSE(Named<QLabel>("ValveRightLabel")->isHidden());
    EXPECT_EQ(Text("ValveSwitchLabel"), "Engage | Manual");

    role.SensorVolts = 4.5;
    role.Output1On = false;
    Page().UpdateDisplay();
    EXPECT_FALSE(Named<QLabel>("ValveSensorLabel")->isHidden());
    EXPECT_EQ(Text("ValveSensorLabel"), "4.50V");
    EXPECT_TRUE(Named<QLabel>("ValveEngagedLabel")->isHidden());
}

TEST_F(CanPage, ResetCanbusPostsTheModuleReset) {
    Page().ShowPage(0);
    const uint32_t before = Queued();
    PressNamed("CANSetupButton");
    EXPECT_EQ(Queued(), before + 1);
    // The tank page's service panel calls it too.
    Page().CANSetupButtonClick(nullptr);
    EXPECT_EQ(Queued(), before + 2);
}

} // namespace
