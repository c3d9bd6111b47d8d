#pragma once

// The CAN setup page: which modules serve the vehicle's and the implement's roles and whether they still
// report, the live values of the side's valve controller, and the valve test that drives the steering
// valve left or right for 3 s. Everything it shows comes from the engine's published view of the roles;
// every drive, stop and reset goes through the engine's command queue.

#include "ControlSetup.h"
#include "PageForm.h"
#include "ValveTest.h"

#include <cstdint>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QFrame;
class QLabel;
class QTabWidget;
class QTableWidget;
class QTimer;
class TBitBtn;
class TRGButton;
struct CanModuleView;
struct CanRoleView;

class TCANForm : public TPageForm {
    Q_OBJECT
public:
    TCANForm();
    ~TCANForm() override;

    void InitPage() override;
    void UpdateDisplay() override;
    // Opens the page on a side: 0 vehicle, 1 implement.
    void ShowPage(int side = 0);
    // "Reset CANBUS": the module bindings reset, so that the modules are found again (the tank page's
    // service panel runs it after programming a module and around its tests).
    virtual void CANSetupButtonClick(QObject* sender);

    void VehicleImplementControlChange(QObject* sender);
    void ValveStopButtonClick(QObject* sender);
    void ValveLeftButtonClick(QObject* sender);
    void ValveRightButtonClick(QObject* sender);
    void ValveRate20ButtonClick(QObject* sender);
    void ValveRate1ButtonClick(QObject* sender);
    void ValveSetupButtonClick(QObject* sender);
    void ValveBackButtonClick(QObject* sender);
    void Label8Click(QObject* sender);
    void TestTimerTimer();

    // The valve set-up panel.
    // Loads the working copy and the controls (store false) or stores the controls into the working
    // copy, the records and the side's controller (store true).
    void ExchangeValveSetup(bool store);
    void EditClick(QObject* sender);
    void V_OverrideCheckClick(QObject* sender);
    void V_ExtManualCheckClick(QObject* sender);
    void ValveAcceptButtonClick(QObject* sender);
    void ValveCancelButtonClick(QObject* sender);
    void ValveTempButtonClick(QObject* sender);

    // The valve temperature table (always the current vehicle's).
    void RefreshTempGrid();
    void TempAddButtonClick(QObject* sender);
    void TempEditTempButtonClick(QObject* sender);
    void TempEditPercentButtonClick(QObject* sender);
    void TempDeleteButtonClick(QObject* sender);
    void TempUpButtonClick(QObject* sender);
    void TempDownButtonClick(QObject* sender);
    void TempMoveUpButtonClick(QObject* sender);
    void TempMoveDownButtonClick(QObject* sender);
    void TempAcceptButtonClick(QObject* sender);
    int TempRow() const;

    const ControlModule::Control::Setup& WorkingSetup() const { return valveSetup_; }

    // The side shown (0 vehicle, 1 implement) and the implement controller of the tab (0..3).
    uint8_t Side() const { return side_; }
    uint8_t ControllerIndex() const;
    const ValveTest& Test() const { return test_; }

    QFrame* ValvePanel = nullptr;
    QFrame* ValveMenuPanel = nullptr;
    QTabWidget* VehicleImplementControl = nullptr;
    TBitBtn* ValveBackButton = nullptr;
    TBitBtn* ValveLeftButton = nullptr;
    TBitBtn* ValveStopButton = nullptr;
    TBitBtn* ValveRightButton = nullptr;
    TBitBtn* ValveRate20Button = nullptr;
    TBitBtn* ValveRate1Button = nullptr;
    TBitBtn* ValveSetupButton = nullptr;
    TBitBtn* CANSetupButton = nullptr;
    QComboBox* ValveRateCombo = nullptr;
    QTimer* TestTimer = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;

    // Live values.
    QLabel* ValveWheelLabel = nullptr;
    QLabel* ValveWheelRawLabel = nullptr;
    QLabel* ValveStatusLabel = nullptr;
    QLabel* ValveXTrackLabel = nullptr;
    QLabel* ValveYAngleLabel = nullptr;
    QLabel* ValveTempLabel = nullptr;
    QLabel* ValveVoltLabel = nullptr;
    QLabel* ValveSensorLabel = nullptr;
    QLabel* ValveSensorCaption = nullptr;
    QLabel* Label30 = nullptr;
    QLabel* Label31 = nullptr;
    QLabel* Label32 = nullptr;
    QLabel* ValveEngagedLabel = nullptr;
    QLabel* ValveLeftLabel = nullptr;
    QLabel* ValveRightLabel = nullptr;
    QLabel* ValveSwitchLabel = nullptr;
    QLabel* ExtInputLabel = nullptr;

    // Module bindings.
    QLabel* CANVHydraulicLabel = nullptr;
    QLabel* CANVSwitchLabel = nullptr;
    QLabel* CANVAngleLabel = nullptr;
    QLabel* CANNavLabel = nullptr;
    QLabel* CANTempLabel = nullptr;
    QLabel* CANLightbarLabel = nullptr;
    QLabel* CANInputLabel = nullptr;
    QLabel* CANIHydraulicLabel = nullptr;
    QLabel* CANISwitchLabel = nullptr;
    QLabel* CANIAngleLabel = nullptr;
    QLabel* CANNavILabel = nullptr;
    QLabel* CANRunHoldLabel = nullptr;
    QLabel* CANButtonLabel = nullptr;
    QLabel* CANBoomLabel0 = nullptr;
    QLabel* CANBoomLabel1 = nullptr;
    QLabel* CANVRCLabel0 = nullptr;
    QLabel* CANVRCLabel1 = nullptr;

    // The vehicle's ISO steering interface.
    QGroupBox* AGCOMTGroup = nullptr;
    QLabel* MT_DemCurve = nullptr;
    QLabel* MT_EstCurve = nullptr;
    QLabel* MT_OK = nullptr;
    QLabel* MT_Override = nullptr;
    QLabel* MT_Gear = nullptr;
    QLabel* MT_Inching = nullptr;
    QLabel* MT_Lockout = nullptr;
    QLabel* MT_CommOK = nullptr;
    QLabel* MT_SubOK = nullptr;
    QLabel* MT_Reset = nullptr;
    QLabel* MT_Engaged = nullptr;

    QFrame* ValveSetupPanel = nullptr;
    QFrame* ValveSetupMenu = nullptr;
    QTabWidget* V_VoltageControl = nullptr;
    QLineEdit* V_MinEdit = nullptr;
    QLineEdit* V_MaxEdit = nullptr;
    QLineEdit* V_OffsetEdit = nullptr;
    QLineEdit* V_MinEdit1 = nullptr;
    QLineEdit* V_MaxEdit1 = nullptr;
    QLineEdit* V_OffsetEdit1 = nullptr;
    QLineEdit* V_SpanEdit = nullptr;
    QLineEdit* V_ThresholdEdit = nullptr;
    QLineEdit* V_OverrideEdit = nullptr;
    QLineEdit* V_ExtManualEdit = nullptr;
    QCheckBox* V_OverrideCheck = nullptr;
    QCheckBox* V_ReverseValveCheck = nullptr;
    QCheckBox* V_ReverseCheck = nullptr;
    QCheckBox* V_ExtManualCheck = nullptr;
    QGroupBox* V_ExtManualGroup = nullptr;
    TBitBtn* ValveAcceptButton = nullptr;
    TBitBtn* ValveCancelButton = nullptr;
    TBitBtn* ValveTempButton = nullptr;

    QFrame* TempSetupPanel = nullptr;
    QFrame* TempSetupMenu = nullptr;
    QTableWidget* TempGrid = nullptr;
    TBitBtn* TempAddButton = nullptr;
    TBitBtn* TempEditTempButton = nullptr;
    TBitBtn* TempEditPercentButton = nullptr;
    TBitBtn* TempDeleteButton = nullptr;
    TBitBtn* TempUpButton = nullptr;
    TBitBtn* TempDownButton = nullptr;
    TBitBtn* TempMoveUpButton = nullptr;
    TBitBtn* TempMoveDownButton = nullptr;
    TBitBtn* TempAcceptButton = nullptr;

private:
    // One bottom-bar row of buttons from the left, 78 pixels apart, hints "1" on; gives the x after them.
    struct MenuButton {
        TBitBtn** button;
        const char* name;
        const char* caption; // UTF-8
        void (TCANForm::*handler)(QObject*);
    };
    int MakeMenuButtons(QFrame* bar, std::initializer_list<MenuButton> buttons);

    void BuildValvePanel();
    void BuildModuleGroups();
    void BuildLiveValues();
    void BuildMenu();
    void StartTest(int sign);
    void StopTest();
    bool PageShown() const;
    const CanRoleView& SideView() const;
    void ShowModule(QLabel* label, const CanModuleView& module);
    void ShowLiveValues(const CanRoleView& role);
    void ShowModules();
    void BuildIsoSteeringGroup();
    // Shown on the vehicle side while the vehicle steers through an ISO steering interface.
    void ShowIsoSteering();
    void BuildValveSetupPanel();
    void PushValveSetup();
    // The voltage edits of outputs 0 and 1.
    struct VoltageEdits {
        QLineEdit* min[2];
        QLineEdit* max[2];
        QLineEdit* offset[2];
    };
    VoltageEdits Voltages() const;
    void BuildTempSetupPanel();
    void SelectTempRow(int row);
    // The keypad on one value of the selected point.
    void EditTempPoint(bool percent);
    // The stored setup of the side's controller (vehicle, or the implement's list item of the tab,
    // made on first use).
    ControlModule::Control::Setup& StoredSetup();

    uint8_t side_ = 0;
    ValveTest test_;
    TRGButton* stopReplacement_ = nullptr;
    ControlModule::Control::Setup valveSetup_;
};

extern TCANForm* CANForm;
