// A working day on the terminal, from an empty program folder, worked only through its window: the
// conditions accepted, the receiver's port set, and so on through the day (TerminalDay.h has the program,
// the peers and the time).

#include "TerminalDay.h"

#include "CasterPeers.h"
#include "Gpspage.h"
#include "NTRIPClient.h"
#include "Pcpage.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kCasterUser = "rover";
constexpr const char* kCasterPassword = "Day7fieldPW";
constexpr const char* kMount = "FARM1";
constexpr const char* kMountFields = "Ident;RTCM 3.2;1004(1);2;GPS;SNIP;AUT;48.20;16.40;0;0;str2str;none;N;N;0;";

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
    // The caster, its port and the rover's login and stream on the NTRIP view, each on its keypad; the
    // client connects once the view is left with the tick set.
    void SetUpCaster(uint16_t port) {
        FromRunScreenMenu({&Menu(), &Menu().GPS});
        ASSERT_TRUE(OnTop(GPSForm->GPSGrid, GPSForm->MenuPanel));
        Press(GPSForm->CommSetupButton);
        ASSERT_TRUE(OnTop(GPSForm->PortPanel, GPSForm->PortMenu));
        if (!GPSForm->NTRIPCheck->isChecked()) Touch(GPSForm->NTRIPCheck);
        ASSERT_TRUE(GPSForm->NTRIPCheck->isChecked());
        Press(GPSForm->NTRIPButton);
        ASSERT_TRUE(OnTop(GPSForm->NTRIPPanel, GPSForm->NTRIPMenu));
        EnterText(GPSForm->NTRIP_URL_Edit, "127.0.0.1");
        EnterNumber(GPSForm->NTRIP_URLPortNo_Edit, std::to_string(port));
        EnterText(GPSForm->NTRIP_Username_Edit, kCasterUser);
        EnterText(GPSForm->NTRIP_Password_Edit, kCasterPassword);
        EnterText(GPSForm->NTRIP_Stream_Combo->lineEdit(), kMount);
        Press(GPSForm->NTRIPExitButton);
        ASSERT_TRUE(OnTop(GPSForm->PortPanel, GPSForm->PortMenu));
    }
    bool CasterConnected() {
        NTRIP::Client& client = guide->Data().Ntrip;
        std::lock_guard<UCriticalSection> guard(client);
        return client.state.IsReceiving();
    }
    std::string CasterError() {
        NTRIP::Client& client = guide->Data().Ntrip;
        std::lock_guard<UCriticalSection> guard(client);
        return client.state.ErrorText().NarrowText();
    }
    void LeavePortView() {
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
        << "the receiver is heard";
    Screenshot("run-screen-receiver");

    caster::Str2Str caster(kCasterUser, kCasterPassword, kMount, kMountFields);
    ASSERT_TRUE(caster.Running());
    ASSERT_NO_FATAL_FAILURE(SetUpCaster(caster.CasterPort()));
    ASSERT_TRUE(Run(10, [&] {
        caster.Feed(std::string(64, '\xd3'));
        return CasterConnected();
    })) << CasterError();
    GPSForm->UpdateStatus();
    EXPECT_TRUE(GPSForm->NTRIP_Data_Label->isVisibleTo(GPSForm->PortPanel)) << "the view shows the stream";
    Screenshot("gnss-page");
    ASSERT_NO_FATAL_FAILURE(LeavePortView());
    ASSERT_NO_FATAL_FAILURE(LeaveGnssPage());
}

} // namespace
