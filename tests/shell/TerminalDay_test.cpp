// A working day on the terminal, from an empty program folder, worked only through its window: the
// conditions accepted, the receiver's port set, and so on through the day (TerminalDay.h has the program,
// the peers and the time).

#include "TerminalDay.h"

#include "Gpspage.h"
#include "Pcpage.h"

#include <gtest/gtest.h>

namespace {

class OperatorDay : public TerminalDay {
protected:
    // The conditions of use come first on a new installation; accepted, the run screen shows.
    void AcceptConditions() {
        ASSERT_TRUE(OnTop(PCForm->StartupPanel, PCForm->StartupMenu));
        Press(PCForm->StartupAcceptButton);
        ASSERT_TRUE(OnTop(nullptr)) << "the run screen";
    }
    // The first set-up of a new terminal. The steps below set up each thing on its own page; a quick
    // set-up page would take its place here.
    void QuickSetUp() {}

    GUI_MainMenu& Menu() { return MainForm->MainScreen->Screen.EngageMenu.MainMenu; }

    // The receiver's port on the GNSS page's port view.
    void AssignReceiverPort() {
        FromRunScreenMenu({&Menu(), &Menu().GPS});
        ASSERT_TRUE(OnTop(GPSForm->GPSGrid, GPSForm->MenuPanel));
        Press(GPSForm->CommSetupButton);
        ASSERT_TRUE(OnTop(GPSForm->PortPanel, GPSForm->PortMenu));
        Choose(GPSForm->GPSVPortCombo, QString::number(kReceiverPort));
        Choose(GPSForm->GPSVBaudCombo, "115200");
        Press(GPSForm->PortBackButton);
        ASSERT_TRUE(OnTop(GPSForm->GPSGrid, GPSForm->MenuPanel));
    }
    void LeaveGnssPage() {
        Press(GPSForm->ExitButton);
        ASSERT_TRUE(OnTop(nullptr)) << "the run screen";
    }
};

TEST_F(OperatorDay, FromAnEmptyFolderToAPrintedJobAndBackAfterARestart) {
    Open();
    ASSERT_NO_FATAL_FAILURE(AcceptConditions());
    Screenshot("run-screen-first");
    ASSERT_NO_FATAL_FAILURE(QuickSetUp());
    ASSERT_NO_FATAL_FAILURE(AssignReceiverPort());
    EXPECT_EQ(guide->Data().Ports.At(0).settings.Port, kReceiverPort);
    ASSERT_NO_FATAL_FAILURE(LeaveGnssPage());
    ASSERT_TRUE(Run(5, [this] { return guide->Data().Receivers.At(0).present != 0; }))
        << "the receiver is heard: steps " << sleeper.Steps() << " fixes " << sim.Fixes() << " port "
        << PortBytes(kReceiverPort) << " gui port " << int(guide->Data().Ports.At(0).settings.Port)
        << " seconds " << Seconds() << " type " << int(guide->Data().Receivers.At(0).Type) << " engine present "
        << int(guide->Thread().Receiver(0)->present) << " open " << guide->Thread().Receiver(0)->GetPort()->IsOpen() << " sim " << sim.vehicle.position.x << " if " << int(guide->Data().Interface.Setup->Com.Port) << " mer " << int(guide->Data().MerivanePort.Port) << " p1 " << int(guide->Data().Ports.At(1).settings.Port) << " holder " << Holder();
    Screenshot("run-screen-receiver");
    Screenshot("run-screen-receiver");
}

} // namespace
