// The CAN page's group of the vehicle's ISO steering interface: its texts from the published view as a
// table, then the page on the real engine, whose cycles run on the test's own thread, with a simulated
// MT steering interface on the virtual bus: what the group shows comes from the device's status frames
// and from the driver's commands, and a valve test turns it engaged and back. Time is the fake clock.
#include "Canpage.h"

#include "shell/ShellForms.h"

#include "CanpageText.h"
#include "PageProgramFolder.h"
#include "SimulatedIsoSteering.h"

#include "GuideThread.h"
#include "UClock.h"
#include "transport/TransportSelection.h"
#include "transport/VirtualBus.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>

#include <string>
#include <vector>

namespace {

TEST(IsoSteeringText, TheGroupsTexts) {
    IsoSteeringView full;
    full.Bound = true;
    full.DemandedCurvature[0] = -200;
    full.DemandedCurvature[1] = 32767;
    full.EstimatedCurvature[0] = 7;
    full.EstimatedCurvature[1] = -32768;
    full.Ok = true;
    full.Status = 0x00A1B2C3;
    full.Override = true;
    full.Gear = 9;
    full.Lockout = true;
    full.Reset = true;
    full.CommOk = true;
    full.Inching = true;
    full.SystemOk = true;
    full.Engaged = true;
    const uint32_t now = 50000000;
    IsoSteeringView heard = IsoSteeringView(), wrapped = heard;
    heard.LastMessage = now - 1260000;
    wrapped.LastMessage = 0xFFFFFFFFu - 399999; // 0.4 s before the tick ran round, read 0.1 s after it
    full.LastMessage = now;
    const struct {
        const char* name;
        IsoSteeringView view;
        uint32_t now;
        IsoSteeringTexts texts;
    } cases[] = {
        {"none bound", IsoSteeringView(), now,
         {"+0000   +0000", "+0000   +0000", "False   00000000", "False", "0", "False", "False  0.0", "False",
          "False", "False", "False"}},
        {"every flag set", full, now,
         {"-0200   +32767", "+0007   -32768", "True   00a1b2c3", "True", "9", "True", "True  0.0", "True", "True",
          "True", "True"}},
        {"last heard 1.26 s ago", heard, now,
         {"+0000   +0000", "+0000   +0000", "False   00000000", "False", "0", "False", "False  1.3", "False",
          "False", "False", "False"}},
        {"across the wrap of the tick", wrapped, 100000,
         {"+0000   +0000", "+0000   +0000", "False   00000000", "False", "0", "False", "False  0.5", "False",
          "False", "False", "False"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IsoSteeringTexts t = IsoSteeringText(c.view, c.now);
        const std::vector<std::string> got{t.DemCurve, t.EstCurve, t.Ok,      t.Override, t.Gear,   t.Lockout,
                                           t.CommOk,   t.SysOk,    t.Inching, t.Reset,    t.Engaged};
        const std::vector<std::string> want{c.texts.DemCurve, c.texts.EstCurve, c.texts.Ok,      c.texts.Override,
                                            c.texts.Gear,     c.texts.Lockout,  c.texts.CommOk,  c.texts.SysOk,
                                            c.texts.Inching,  c.texts.Reset,    c.texts.Engaged};
        EXPECT_EQ(got, want);
    }
    for (uint8_t type = 0; type < 14; ++type)
        EXPECT_EQ(IsIsoSteeringType(type), type == 3 || type == 4 || type == 6 || type == 10 || type == 11)
            << int(type);
}

constexpr uint32_t kCycleMs = 20;
constexpr uint8_t kMtSteerType = 4;

// The engine's CAN on the virtual bus, chosen before the engine is made; the bus outlives it.
struct IsoBus {
    IsoBus() {
        SimulateMode = false;
        CanSimulated = false;
        InterfaceOnly = false;
        CAN::TransportSelection::SelectVirtualBus(bus);
    }
    ~IsoBus() { CAN::TransportSelection::Clear(); }
    CAN::VirtualBus bus;
};

class CanPageIsoSteering : private PageProgramFolder, private IsoBus, public ShellForms {
protected:
    CanPageIsoSteering() {
        clock.SetMonotonicMicroseconds(100000000);
        system.LoadSettings();
        guide.CurrentVehicle()->Setup().SteerType = kMtSteerType;
        guide.Thread().ExchangeSettings(GuideThread::Direction::IntoThread);
        CANForm = new TCANForm;
        Start();
        EditNumberForm->InitPage();
        CANForm->InitPage();
    }
    ~CanPageIsoSteering() override {
        delete CANForm;
        CANForm = nullptr;
    }

    // One guidance cycle 20 ms on, after the device has served the bus, and its publish.
    void Cycle() {
        clock.Advance(kCycleMs * 1000);
        device.Service();
        guide.Thread().Cycle();
        guide.Thread().PublishState();
    }
    void Run(uint32_t milliseconds) {
        for (uint32_t done = 0; done < milliseconds; done += kCycleMs)
            Cycle();
    }
    // Up to the cycle that took the device's next status, then the page's refresh.
    void RefreshAfterStatus() {
        const int before = device.Statuses;
        for (int i = 0; i < 10 && device.Statuses == before; ++i)
            Cycle();
        Page().UpdateDisplay();
    }

    TCANForm& Page() { return *CANForm; }
    QString Text(const char* name) {
        auto* label = Page().AGCOMTGroup->findChild<QLabel*>(name);
        EXPECT_NE(label, nullptr) << name;
        return label != nullptr ? label->text() : QString();
    }
    bool GroupShown() { return Page().AGCOMTGroup->isVisibleTo(Page().ValvePanel); }
    // The group's values, in the order of the table test.
    std::vector<std::string> Group() {
        std::vector<std::string> texts;
        for (const char* name : {"MT_DemCurve", "MT_EstCurve", "MT_OK", "MT_Override", "MT_Gear", "MT_Lockout",
                                 "MT_CommOK", "MT_SubOK", "MT_Inching", "MT_Reset", "MT_Engaged"})
            texts.push_back(Text(name).toStdString());
        return texts;
    }
    void PressNamed(const char* name) {
        auto* button = Page().ValveMenuPanel->findChild<TBitBtn*>(name);
        ASSERT_NE(button, nullptr) << name;
        Press(Replacement(button));
    }

    SimulatedIsoSteering device{bus};
};

TEST_F(CanPageIsoSteering, TheGroupFollowsTheInterfacesStatusOnTheBus) {
    // Claimed, then its status heard: curvature -200 1/km, communicating, ready, in gear 2 (which the MT
    // driver reads as its override).
    device.Curvature = -200;
    device.Status = 0x0442;
    Run(1000);
    ASSERT_TRUE(guide.Data().Can.IsoSteering.Bound) << "the MT driver serves the vehicle's control role";
    Page().ShowPage(0);
    ASSERT_TRUE(GroupShown());
    RefreshAfterStatus();
    std::vector<std::string> texts = Group();
    EXPECT_EQ(texts, (std::vector<std::string>{"+0000   +0000", "-0200   +0000", "True   00000000", "True", "2",
                                               "False", "True  0.0", "True", "False", "False", "False"}));
    // Looked at as a person would.
    QDir().mkpath("screenshots");
    EXPECT_TRUE(MainForm->grab().save("screenshots/can-iso-steering.png"));

    // Lockout, bit 12, inching, and the system no longer ready; a curvature the other way.
    device.Curvature = 310;
    device.Status = 0x5410;
    RefreshAfterStatus();
    EXPECT_EQ(Group(), (std::vector<std::string>{"+0000   +0000", "+0310   +0000", "False   00000000", "False", "0",
                                                 "True", "True  0.0", "False", "True", "True", "False"}));

    // Silent: the age of its last status grows, and past the time-out it no longer communicates.
    RefreshAfterStatus();
    device.Silent = true;
    Run(1500);
    Page().UpdateDisplay();
    EXPECT_EQ(Text("MT_CommOK"), "True  1.5");
    Run(10000);
    Page().UpdateDisplay();
    EXPECT_EQ(Text("MT_CommOK"), "False  11.5");
}

// The valve test's rate drive is no guidance: it holds without a path to follow, and its demand reaches the
// interface's command.
TEST_F(CanPageIsoSteering, AValveTestEngagesTheInterfaceAndTheStopReleasesIt) {
    device.Status = 0x0440; // communicating and ready, gear 0
    Run(1000);
    Page().ShowPage(0);
    PressNamed("ValveRightButton");
    // Held in every cycle, although the vehicle has no path to follow.
    int released = 0;
    for (int i = 0; i < 50; ++i) {
        Cycle();
        released += guide.Data().Can.IsoSteering.Engaged ? 0 : 1;
    }
    EXPECT_EQ(released, 0) << "cycles not engaged, from the one that took the drive on";
    Page().UpdateDisplay();
    EXPECT_EQ(Text("MT_Engaged"), "True");
    EXPECT_EQ(Text("MT_DemCurve"), "+0200   +0000") << "100 % sent as twice the percent";
    EXPECT_TRUE(device.CommandEngaged);
    EXPECT_EQ(device.CommandCode, uint16_t((200 + 8032) * 4)) << "the command on the bus";

    PressNamed("ValveStopButton");
    Run(200);
    Page().UpdateDisplay();
    EXPECT_EQ(Text("MT_Engaged"), "False");
    EXPECT_EQ(Text("MT_DemCurve"), "+0000   +0000");
    EXPECT_FALSE(device.CommandEngaged);
}

TEST_F(CanPageIsoSteering, HiddenOnTheImplementSideAndForOtherSteeringTypes) {
    device.Status = 0x0440;
    Run(1000);
    Page().ShowPage(0);
    EXPECT_TRUE(GroupShown());
    Page().VehicleImplementControl->setCurrentIndex(1);
    EXPECT_FALSE(GroupShown());
    Page().VehicleImplementControl->setCurrentIndex(0);
    EXPECT_TRUE(GroupShown());
    for (uint8_t type : {1, 8, 9, 12}) {
        guide.CurrentVehicle()->Setup().SteerType = type;
        Page().UpdateDisplay();
        EXPECT_FALSE(GroupShown()) << int(type);
    }
    // An ISO type with no driver bound shows the empty interface.
    guide.CurrentVehicle()->Setup().SteerType = 6;
    guide.Data().Can.IsoSteering = IsoSteeringView();
    Page().UpdateDisplay();
    ASSERT_TRUE(GroupShown());
    EXPECT_EQ(Group(), (std::vector<std::string>{"+0000   +0000", "+0000   +0000", "False   00000000", "False", "0",
                                                 "False", "False  0.0", "False", "False", "False", "False"}));
}

} // namespace
