// The rate module's service panel driven through its controls: the access gate (the code in either case,
// three wrong tries a minute, locked again once left, no clear code in any file), programming the serial
// number and mode, the simple test that leaves the module in mode 0, the bootload request and the test
// panels' refresh. The engine's thread does not run; the running copy is read back through the lock.

#include "TankPage.h"

#include "ServiceAccess.h"
#include "TempFolderTest.h"
#include "TimeSource.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTableWidget>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

class ServiceTest : public TankPageTest {
protected:
    ServiceTest() {
        clock_.SetMonotonicMicroseconds(50000000);
        access_.SetFile(UString((folder_.Path() / "ServiceCode.key").string().c_str()));
        page_->SetServiceAccess(&access_);
        GiveBins(1);
        page_->ShowImplementBins(0, true);
        Push(page_->EditSetupButton);
    }
    ~ServiceTest() override { page_->SetServiceAccess(nullptr); }

    void Enter(const char* code) {
        Push(page_->BinSetupUnlockButton);
        ASSERT_EQ(Top(), EditTextForm->Panel) << "the keyboard asks for the code";
        EXPECT_EQ(EditTextForm->TextEdit->echoMode(), QLineEdit::Password);
        KeyText(code);
    }
    void Unlock() {
        Enter("pramlix");
        ASSERT_EQ(Top(), page_->SetupUnlockPanel);
    }
    ImplementSetup::KorvexSetup RunningSetup() { return guide.Running().Mirror().Setup; }
    ImplementState::KorvexServiceState RunningService() { return guide.Running().Mirror().Service; }
    // The first of the files in the folder that holds the text, lower-cased; empty when none does.
    static std::string FileHolding(const std::filesystem::path& folder, const std::string& text) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            for (char& c : content)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (content.find(text) != std::string::npos) return entry.path().string();
        }
        return std::string();
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource time_{clock_};
    ScopedTempFolder folder_;
    ServiceAccess access_;
};

// The code opens in upper case as in lower; a wrong one closes the keyboard and opens nothing.
TEST_F(ServiceTest, TheGateOpensOnTheCodeInEitherCaseOnly) {
    struct Case {
        const char* code;
        bool opens;
    };
    for (const Case& c : {Case{"pramlixx", false}, Case{"", false}, Case{"PRAMLIX", true}}) {
        SCOPED_TRACE(c.code);
        Enter(c.code);
        EXPECT_EQ(page_->Unlocked(), c.opens);
        EXPECT_EQ(Top(), c.opens ? page_->SetupUnlockPanel : page_->BinSetupPanel);
        EXPECT_FALSE(MessageShown());
        EXPECT_TRUE(EditTextForm->TextEdit->text().isEmpty()) << "the keyboard keeps nothing of it";
    }
    EXPECT_EQ(FileHolding(folder_.Path(), "pramlix"), "");
}

// Three wrong tries in a minute: even the right code opens nothing until the oldest is a minute old.
TEST_F(ServiceTest, ThreeWrongTriesAMinuteLockTheGate) {
    for (const char* code : {"one", "two", "three"}) {
        Enter(code);
        EXPECT_FALSE(MessageShown());
    }
    Enter("pramlix");
    EXPECT_FALSE(page_->Unlocked());
    EXPECT_NE(Message().find("Too many wrong access codes"), std::string::npos);
    CloseMessage();
    ASSERT_EQ(Top(), page_->BinSetupPanel);
    clock_.Advance(61000000);
    Unlock();
}

// Leaving the service panel locks it again: the next visit asks for the code.
TEST_F(ServiceTest, TheGateLocksAgainWhenThePanelIsLeft) {
    Unlock();
    Push(page_->SetupUnlockCancelButton);
    EXPECT_EQ(Top(), page_->BinSetupPanel);
    EXPECT_FALSE(page_->Unlocked());
    Push(page_->BinSetupUnlockButton);
    EXPECT_EQ(Top(), EditTextForm->Panel);
    system.Back();

    // A test panel above the service panel keeps it open.
    Unlock();
    Push(page_->BinSetupTestSimpleButton);
    ASSERT_EQ(Top(), page_->SetupTestSimplePanel);
    EXPECT_TRUE(page_->Unlocked());
    Push(page_->BitBtn2);
    EXPECT_EQ(Top(), page_->SetupUnlockPanel);
    EXPECT_TRUE(page_->Unlocked());
}

// Accept programs serial number and mode into the implement and the running copy, asks the module to
// take them, and resets the bus.
TEST_F(ServiceTest, AcceptProgramsSerialNumberAndMode) {
    Unlock();
    page_->SetupUnlockSerialHighEdit->setText("1305");
    page_->SetupUnlockSerialLowEdit->setText("70007"); // each half modulo 65536
    page_->SetupUnlockModeCombo->setCurrentIndex(3);
    Push(page_->SetupUnlockAcceptButton);
    const uint32_t serial = 1305u * 65536u + (70007u % 65536u);
    EXPECT_EQ(Implement().Setup().Korvex.Serial, serial);
    EXPECT_EQ(Implement().State().Korvex.ServiceMode, 3);
    EXPECT_EQ(RunningSetup().Serial, serial);
    EXPECT_EQ(RunningService().ServiceMode, 3);
    EXPECT_EQ(RunningService().ServiceRequest, 1);
    EXPECT_EQ(guide.Thread().ImplementNode().State().Korvex.ServiceMode, 3) << "taken over by the engine";
    EXPECT_EQ(can_->Resets, 1);
    EXPECT_EQ(Top(), page_->BinSetupPanel);

    // Shown again from what was programmed.
    page_->ShowServicePanel(false);
    EXPECT_EQ(TextOf(page_->SetupUnlockSerialHighEdit), "1305");
    EXPECT_EQ(TextOf(page_->SetupUnlockSerialLowEdit), "4471");
    EXPECT_EQ(page_->SetupUnlockModeCombo->currentIndex(), 3);
}

// The simple test puts the module in its test mode; leaving it, by its back button or by any other way,
// puts it back in mode 0.
TEST_F(ServiceTest, TheModuleIsInModeZeroAfterATest) {
    Unlock();
    page_->SetupUnlockModeCombo->setCurrentIndex(2);
    Push(page_->BinSetupTestButton);
    ASSERT_EQ(Top(), page_->SetupTestSimplePanel);
    EXPECT_EQ(RunningService().ServiceMode, 12);
    EXPECT_EQ(RunningService().ServiceRequest, 1);
    EXPECT_EQ(can_->Resets, 1);
    Push(page_->BitBtn2);
    EXPECT_EQ(Top(), page_->SetupUnlockPanel);
    EXPECT_EQ(RunningService().ServiceMode, 0);
    EXPECT_EQ(Implement().State().Korvex.ServiceMode, 0);
    EXPECT_EQ(page_->SetupUnlockModeCombo->currentText(), "None");
    EXPECT_EQ(can_->Resets, 2);

    // Left by the page stack (a jump to the run screen): the test still ends, and the gate locks.
    Push(page_->BinSetupTestSimpleButton);
    ASSERT_EQ(RunningService().ServiceMode, 12);
    system.Back();
    system.Back();
    QCoreApplication::processEvents();
    EXPECT_EQ(RunningService().ServiceMode, 0);
    EXPECT_EQ(can_->Resets, 4);
    EXPECT_FALSE(page_->Unlocked());
}

TEST_F(ServiceTest, BootloadAsksTheDriver) {
    Unlock();
    EXPECT_EQ(RunningService().FirmwareRequest, 0);
    Push(page_->BinSetupBootButtonClick);
    EXPECT_EQ(RunningService().FirmwareRequest, 1);
}

// The test timer: the step label while no full test runs, the simple grid's rows, and without a module
// every result cell red and empty.
TEST_F(ServiceTest, TheTestPanelsWithoutAModule) {
    page_->SetupTestTimerTimer();
    EXPECT_EQ(TextOf(page_->SetupTestStepLabel), "Inactive");
    ASSERT_EQ(page_->SetupTestSimpleGrid->rowCount(), 16);
    EXPECT_EQ(TankParts::CellText(page_->SetupTestSimpleGrid, 0, 0).toStdString(), "Input[0]");
    EXPECT_EQ(TankParts::CellText(page_->SetupTestSimpleGrid, 4, 0).toStdString(), "I/O[1]");
    EXPECT_EQ(TankParts::CellText(page_->SetupTestSimpleGrid, 15, 0).toStdString(), "I/O[12]");
    EXPECT_EQ(TankParts::CellText(page_->SetupTestGrid, 0, 1).toStdString(), "Pull(H)");
    EXPECT_EQ(TankParts::CellText(page_->SetupTestGrid, 7, 0).toStdString(), "IO 0");
    const QTableWidgetItem* result = page_->SetupTestGrid->item(7, 9);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->text(), "");
    EXPECT_EQ(result->background().color(), QColor(255, 0, 0));
}

} // namespace
