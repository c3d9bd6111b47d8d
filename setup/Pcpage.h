#pragma once

// The system page: the conditions of use with the operator choice at start, the quick set-up of a new
// installation, the system menu (exit, power off, utilities, remote support, other set-up, simulate), the
// supply, battery and bus status, and the copy of the farm tree to and from removable media. The form also
// holds the message page that every page shows its notices on (PcpageNotify.cpp).

#include "PageForm.h"
#include "ProgramSetup.h"
#include "RemovableDrives.h"
#include "UString.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QTextEdit;
class TRGButton;

class TPCForm : public TPageForm {
    Q_OBJECT
public:
    TPCForm();

    void InitPage() override;
    // Opens the page: 1 the conditions of use, 2 the quick set-up, any other the system menu.
    void ShowPage(int kind = 0);
    // The 200 ms refresh of the status, while the system menu is shown.
    void UpdateDisplay() override;

    // The message page (PcpageNotify.cpp): every page's notices and confirmations. The text is shown as
    // given. A confirmation has Accept and Cancel, which run the answer with true and false once the page
    // is gone from the stack; a notice with an answer has Accept alone; one without has the back button.
    void ShowMessage(const UString& text, std::function<void(bool)> answer, bool confirm);
    void NotifyAcceptButtonClick(QObject* sender);
    void NotifyCancelButtonClick(QObject* sender);

    QFrame* NotifyPanel = nullptr;
    QLabel* NotifyLabel = nullptr;
    QFrame* NotifyMenu = nullptr;
    TBitBtn* NotifyAcceptButton = nullptr;
    TBitBtn* NotifyCancelButton = nullptr;
    QFrame* CopyMenu = nullptr;
    TBitBtn* BitBtn13 = nullptr;

    // The status panel and its menu.
    QFrame* Panel = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* NetworkIDLabel = nullptr;
    QLabel* LabelMem = nullptr;
    QLabel* VoltLabel = nullptr;
    QLabel* PowerLabel = nullptr;
    QFrame* PowerPanel = nullptr;
    QLabel* PowerPCLabel = nullptr;
    QLabel* PowerPCBatteryLabel = nullptr;
    QLabel* PowerPCBatteryPercentLabel = nullptr;
    QLabel* PCImage = nullptr;
    QLabel* PowerPCImage = nullptr;
    QLabel* CAN1Label = nullptr;
    QFrame* PowerExtPanel = nullptr;
    QLabel* PowerIMLabel = nullptr;
    QLabel* PowerIMPowerLabel = nullptr;
    QLabel* PowerIMVoltLabel = nullptr;
    QLabel* PowerTractorVoltLabel = nullptr;
    QLabel* PowerTractorPowerLabel = nullptr;
    QLabel* USBLabel = nullptr;
    QLabel* CANBUSLabel = nullptr;
    QLabel* PowerUSBImage = nullptr;
    QLabel* PowerCANBUSImage = nullptr;
    QLabel* PowerGPSImage = nullptr;
    QLabel* PowerVehicleImage = nullptr;
    QFrame* MenuPanel = nullptr;
    TBitBtn* BackButton = nullptr;
    TBitBtn* ExitButton = nullptr;
    TBitBtn* PowerButton = nullptr;
    TBitBtn* SetupOtherButton = nullptr;
    TBitBtn* QuickSetupButton = nullptr;
    TBitBtn* UtilityButton = nullptr;
    TBitBtn* SupportButton = nullptr;
    TBitBtn* SimulateButton = nullptr;

    // The copy of the farm tree.
    QFrame* CopyPanel = nullptr;
    QComboBox* DiskCombo = nullptr;
    TBitBtn* DiskCopyToButton = nullptr;
    TBitBtn* DiskCopyFromButton = nullptr;

    // The conditions of use, which the operator accepts before the run screen shows.
    QFrame* StartupPanel = nullptr;
    QTextEdit* StartupEdit = nullptr;
    QFrame* StartupMenu = nullptr;
    TBitBtn* StartupExitButton = nullptr;
    TBitBtn* StartupAcceptButton = nullptr;
    TBitBtn* OperatorAddButton = nullptr;
    QComboBox* OperatorCombo = nullptr;
    QWidget* OperatorPaint = nullptr;

    // The quick set-up.
    QFrame* QuickSetupPanel = nullptr;
    TBitBtn* CommSetupButton = nullptr;
    TBitBtn* GPSSetupButton = nullptr;
    TBitBtn* VehicleSetupButton = nullptr;
    TBitBtn* ImplementSetupButton = nullptr;
    TBitBtn* BitBtn34 = nullptr;
    TBitBtn* BitBtn32 = nullptr;
    TBitBtn* BitBtn38 = nullptr;
    TBitBtn* BitBtn41 = nullptr;
    QFrame* QuickSetupMenu = nullptr;
    TBitBtn* BitBtn15 = nullptr;

    // Pop-ups of the menu and the power-off question.
    QFrame* UtilityMenu = nullptr;
    TBitBtn* FileManagerButton = nullptr;
    TBitBtn* CalculatorButton = nullptr;
    TBitBtn* CopyButton = nullptr;
    TBitBtn* TerminalButton = nullptr;
    QFrame* SupportMenu = nullptr;
    TBitBtn* SupportUsageButton = nullptr;
    TBitBtn* SupportQuintoreloButton = nullptr;
    QFrame* PowerOkPanel = nullptr;
    QFrame* PowerOkMenu = nullptr;
    TBitBtn* AcceptShutdownButton = nullptr;
    TBitBtn* CancelShutdownButton = nullptr;

    void BackButtonClick(QObject* sender);
    void ExitButtonClick(QObject* sender);
    void PowerButtonClick(QObject* sender);
    void SetupOtherButtonClick(QObject* sender);
    void QuickSetupButtonClick(QObject* sender);
    void UtilityButtonClick(QObject* sender);
    void SupportButtonClick(QObject* sender);
    void SimulateButtonClick(QObject* sender);
    void StartupAcceptButtonClick(QObject* sender);
    void StartupExitButtonClick(QObject* sender);
    void OperatorAddButtonClick(QObject* sender);
    void OperatorComboChange(int row);
    void FillOperatorCombo();
    void CommSetupButtonClick(QObject* sender);
    void GPSSetupButtonClick(QObject* sender);
    void VehicleSetupButtonClick(QObject* sender);
    void ImplementSetupButtonClick(QObject* sender);
    void FileManagerButtonClick(QObject* sender);
    void CalculatorButtonClick(QObject* sender);
    void TerminalButtonClick(QObject* sender);
    void CopyButtonClick(QObject* sender);
    void DiskCopyToButtonClick(QObject* sender);
    void DiskCopyFromButtonClick(QObject* sender);
    void SupportUsageButtonClick(QObject* sender);
    void SupportQuintoreloButtonClick(QObject* sender);
    void AcceptShutdownButtonClick(QObject* sender);
    void CancelShutdownButtonClick(QObject* sender);
    // The key presses in the conditions text: "1" exit, "3" accept, "5" add an operator.
    bool StartupEditKey(const QString& text);
    // The rating's text and colour on the label.
    static void ShowVoltageRating(QLabel* label, double volts);

    // Where the status and the media come from; tests point them at fake trees.
    void SetPowerSupplyRoot(const std::string& root) { powerSupplyRoot_ = root; }
    void SetDriveLister(std::function<std::vector<platform::RemovableDrive>()> lister) {
        driveLister_ = std::move(lister);
    }
    // The media the copy page lists, in the order of DiskCombo's rows.
    const std::vector<platform::RemovableDrive>& ListedDrives() const { return drives_; }

    // The farm tree of the data folder.
    static std::string FarmFolder();

private:
    void CreateNotifyComponents();
    void CreateStatusComponents();
    void CreateStartupComponents();
    void CreateQuickSetupComponents();
    void CreatePopUpComponents();
    void CreateCopyComponents();
    void UpdateBusStatus(bool adapter, bool active, double vehicle, double internal);
    void StartSimulate();
    void StartProgram(const char* what, const ConfiguredProgram& program,
                      const std::vector<UString>& extra);
    bool SteeringEngaged() const;
    QString SelectedDrive() const;

    // Messages stacked on the page stack, each with its own answer; depth is the stack's size with the
    // message's page on top.
    struct Message {
        QString Text;
        std::function<void(bool)> Answer;
        bool Confirm = false;
        std::size_t Depth = 0;
    };
    void ShowNotifyText(const Message& message);
    void Answer(bool accepted);
    std::vector<Message> messages_;

    bool filling_ = false;
    bool operatorAdding_ = false;
    TRGButton* simulateReplacement_ = nullptr;
    TRGButton* acceptReplacement_ = nullptr;
    std::string powerSupplyRoot_ = "/sys/class/power_supply";
    std::function<std::vector<platform::RemovableDrive>()> driveLister_;
    std::vector<platform::RemovableDrive> drives_;
};

extern TPCForm* PCForm;

// The conditions of use as the form holds them, in English.
extern const char* const kStartupConditions;
