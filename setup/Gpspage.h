#pragma once

// The GNSS page: the status grid of the vehicle and implement receivers, refreshed five times a second,
// and the menu to the receiver set-up sub-page (the vehicle, implement and base tabs, the base stations
// and the base receiver's timed operations), the serial-port sub-page, the radio network page, the status
// page and the terminal.
//
// The page edits the receivers' settings in the guidance data on the GUI thread; they reach the guidance
// thread through the settings hand-over when the page saves. Receiver work runs in the guidance thread:
// the page sends or posts its requests through the façade and follows their outcomes with a timer, never
// waiting on the receivers.

#include "PageForm.h"
#include "RadioData.h"
#include "RadioSession.h"
#include "ReceiverOperation.h"
#include "UString.h"

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QTimer;
class QWidget;
class TBitBtn;
class TGPSSetupForm;
class UItem;

class TGPSForm : public TPageForm {
    Q_OBJECT
public:
    TGPSForm();
    ~TGPSForm() override;

    void InitPage() override;
    // Refreshes, then shows the status grid.
    void ShowPage(int kind = 0);
    // The 200 ms refresh, whether the page is shown or not.
    void UpdateStatus();
    // Loads the set-up sub-page from the settings, or stores it back.
    void TransferSetup(bool store);
    // The shared click of the page's edit boxes: the numeric keypad for Tag 1, else the text keyboard.
    void EditClick(QObject* sender);

    // Operations the receiver frames call too. Receiver 0 vehicle, 1 implement, above 1 the base.
    void ResetNvram(uint8_t receiver);
    void OpenRadioSetup(uint8_t receiver);
    // A request the guidance thread's full queue refused, told to the operator.
    void ReportRefusedRequest();

    // Menu handlers.
    void SetupButtonClick(QObject* sender);
    void OtherButtonClick(QObject* sender);
    void NetworkButtonClick(QObject* sender);
    void NetworkVehicleButtonClick(QObject* sender);
    void NetworkImplementButtonClick(QObject* sender);
    void CommSetupButtonClick(QObject* sender);
    void TerminalButtonClick(QObject* sender);
    void ExitButtonClick(QObject* sender);
    void SetupBackButtonClick(QObject* sender);

    // The base tab and the base stations.
    void B_TypeComboChange(QObject* sender);
    void B_RTCMCheckClick(QObject* sender);
    void B_AutobaseCheckClick(QObject* sender);
    void B_ResetButtonClick(QObject* sender);
    void B_ResetNVRAMButtonClick(QObject* sender);
    void ResetNvramAnswer(bool accepted);
    void R_RadioButtonClick(QObject* sender);
    void BaseSelectUpButtonClick(QObject* sender);
    void BaseSelectDownButtonClick(QObject* sender);
    void BaseSelectAddButtonClick(QObject* sender);
    void BaseSelectEditButtonClick(QObject* sender);
    void BaseSelectDeleteButtonClick(QObject* sender);
    void DeleteBaseAnswer(bool accepted);
    void B_BaseNewExistingButtonClick(QObject* sender);
    void B_BaseNewAverageButtonClick(QObject* sender);
    void B_BaseNearestButtonClick(QObject* sender);
    void SetupBaseEditBackButtonClick(QObject* sender);
    void BaseAveCancelButtonClick(QObject* sender);
    void BaseAveBackButtonClick(QObject* sender);
    // The base edit panel from the current station, or back into it.
    void TransferBaseEdit(bool store);
    // The timed base operations: started here, then stepped by OperationTimer.
    void AverageBaseLocation();
    void LoadBaseLocation();
    void CancelOperation();
    void OperationTimerTimer();

    // ---- serial-port and NTRIP sub-pages ----
    // Their views are made at first use (CreatePortsPages), their captions translated and their buttons
    // replaced then.
    void ShowPortsPage();
    void ShowNtripPage();
    // Loads (false) the port view, and the NTRIP fields with it, from the settings, or stores (true) what
    // the view holds into them, when it holds something loaded and not discarded since. Storing writes
    // nothing to disk: the port view's Accept saves.
    void TransferPorts(bool store);
    void TransferNtrip(bool store);
    // Probes the candidate ports on threads of their own; the finds come into the port view on the GUI
    // thread as each probe ends, while the page stays in use.
    void DetectPorts();
    void SetupPortAutoButtonClick(QObject* sender);
    void CreatePortsPages();

    void PortBackButtonClick(QObject* sender);
    void PortCancelButtonClick(QObject* sender);
    void DevManagerButtonClick(QObject* sender);
    void DeviceBackButtonClick(QObject* sender);
    void GPSVPortComboChange(QObject* sender);
    void GPSIPortComboChange(QObject* sender);
    void NTRIPButtonClick(QObject* sender);
    void NTRIPCheckClick(QObject* sender);
    void NTRIPExitButtonClick(QObject* sender);
    void NTRIP_Stream_ButtonClick(QObject* sender);
    // The password's keyboard: it opens empty and masked; an accepted entry is kept until the fields are
    // stored, a cancelled one changes nothing.
    void NTRIP_Password_EditClick(QObject* sender);
    // Fills the port view from the settings (the NTRIP fields with it) / stores it into them and saves.
    void LoadPortSettings();
    void StorePortSettings();

    static void SelectItemByText(QComboBox* combo, const UString& text);
    static void SelectMatchingItem(QComboBox* combo);
    static void SelectPortFromDevice(QComboBox* combo, const UString& text);
    bool DetectionRunning() const;
    // Whether a source-table fetch asked for by the NTRIP view is still awaited.
    bool StreamListPending() const;

    // The NTRIP client's status lines, kept current by UpdateStatus; made by the page, laid out by the port
    // sub-page.
    QLabel* NTRIP_Status_Label = nullptr;
    QLabel* NTRIP_Data_Label = nullptr;
    QLabel* NTRIP_Data_LabelTitle = nullptr;
    // Port view.
    QFrame* PortPanel = nullptr;
    QGroupBox* VehicleGroup = nullptr;
    QComboBox* GPSVPortCombo = nullptr;
    QComboBox* GPSVBaudCombo = nullptr;
    QGroupBox* ImplementGroup = nullptr;
    QComboBox* GPSIPortCombo = nullptr;
    QComboBox* GPSIBaudCombo = nullptr;
    QComboBox* CANPortCombo = nullptr;
    QLabel* MerivanePortLabel = nullptr;
    QComboBox* MerivanePortCombo = nullptr;
    QComboBox* BluetoothPortCombo = nullptr;
    QGroupBox* NTRIPGroup = nullptr;
    QComboBox* NTRIPPortCombo = nullptr;
    QComboBox* NTRIPBaudCombo = nullptr;
    QCheckBox* NTRIPCheck = nullptr;
    TBitBtn* NTRIPButton = nullptr;
    QGroupBox* VCPGroup = nullptr;
    QLabel* VCP0Label = nullptr;
    QLabel* VCP1Label = nullptr;
    QLabel* VCP2Label = nullptr;
    QLabel* VCP3Label = nullptr;
    QLabel* DetectLabel = nullptr;
    QFrame* PortMenu = nullptr;
    TBitBtn* PortBackButton = nullptr;
    TBitBtn* PortCancelButton = nullptr;
    TBitBtn* DevManagerButton = nullptr;
    TBitBtn* SetupPortAutoButton = nullptr;
    // NTRIP view.
    QFrame* NTRIPPanel = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QLineEdit* NTRIP_URL_Edit = nullptr;
    QLineEdit* NTRIP_URLPortNo_Edit = nullptr;
    QLineEdit* NTRIP_Username_Edit = nullptr;
    QLineEdit* NTRIP_Password_Edit = nullptr;
    QComboBox* NTRIP_Stream_Combo = nullptr;
    TBitBtn* NTRIP_Stream_Button = nullptr;
    QFrame* NTRIPMenu = nullptr;
    TBitBtn* NTRIPExitButton = nullptr;
    QTimer* NTRIP_StreamTimer = nullptr;
    // The program's own list of serial and USB devices (the Device Manager button).
    QFrame* DevicePanel = nullptr;
    QTableWidget* SerialGrid = nullptr;
    QTableWidget* UsbGrid = nullptr;
    QFrame* DeviceMenu = nullptr;
    TBitBtn* DeviceBackButton = nullptr;

    // What the sub-pages keep besides their controls: the detection's probes, a password entered, the
    // fetch. Shared, so that the type may stay incomplete where the form is destroyed.
    struct PortsState;
    std::shared_ptr<PortsState> Ports;

private:
    void CreateNtripPage();
    void StoreNtripSettings(bool enabled);
    void FillStreamList();
    void FillDeviceList();
    void ShowDeviceLabels();
    void CancelDetection();
    void StreamTimerTimer();
    void EnableStreamButton(bool enabled);

public:
    // ---- end of the serial-port and NTRIP sub-pages ----

    // ---- radio modem sub-page ----
    // The exchange with a receiver's correction radio (RadioSession, stepped by RadioTimer): the choice
    // of path, the live status, programming a channel and modulation, and the frequency table behind
    // the service access code, which locks again when the exchange ends.
    void RadioDirectButtonClick(QObject* sender);
    void RadioGPSButtonClick(QObject* sender);
    void RadioBackButtonClick(QObject* sender);
    void RadioBackButton1Click(QObject* sender);
    void RadioChannelButtonClick(QObject* sender);
    void RadioModulationComboChange(QObject* sender);
    void RadioFrequencyButtonClick(QObject* sender);
    bool AccessCodeAnswer(bool accepted, const UString& entry);
    // The panel filled from the model's settings as the radio last reported them.
    void ShowRadioSettings();
    void RadioTimerTimer();
    // The engine the exchange asks (the façade's unless set).
    void SetRadioEngine(RadioSession::Engine engine) { radioEngine_ = std::move(engine); }
    bool RadioUnlocked() const { return radioUnlocked_; }

    RadioData RadioCopy;
    RadioSession Radio;
    QFrame* RadioPanel = nullptr;
    QLabel* Label27 = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* RadioChannelLabel = nullptr;
    QLabel* RadioRxLabel = nullptr;
    QLabel* RadioTxLabel = nullptr;
    QLabel* RadioSigLabel = nullptr;
    QLabel* RadioSNRLabel = nullptr;
    QLabel* RadioTempLabel = nullptr;
    QLabel* ModelLabel = nullptr;
    QComboBox* RadioChannelCombo = nullptr;
    QComboBox* RadioModulationCombo = nullptr;
    QComboBox* RadioLinkBaudCombo = nullptr;
    QCheckBox* RadioFECCheck = nullptr;
    QCheckBox* RadioScrambleCheck = nullptr;
    QFrame* RadioMenu = nullptr;
    TBitBtn* RadioDirectButton = nullptr;
    TBitBtn* RadioGPSButton = nullptr;
    TBitBtn* RadioBackButton1 = nullptr;
    QFrame* RadioMenu1 = nullptr;
    TBitBtn* RadioChannelButton = nullptr;
    TBitBtn* RadioFrequencyButton = nullptr;
    TBitBtn* RadioBackButton = nullptr;
    QFrame* RadioBlankPanel = nullptr;
    QLabel* RadioBlankLabel = nullptr;
    QFrame* RadioBlankMenu = nullptr;
    QTimer* RadioTimer = nullptr;

private:
    void CreateRadioPage();
    void StartRadioExchange(RadioSession::PathKind kind);
    void ShowRadioStatus();
    void LeaveRadioPages();

    RadioSession::Engine radioEngine_;
    RadioSession::Stage radioShown_ = RadioSession::Stage::Idle;
    uint8_t radioReceiver_ = 0;
    bool radioUnlocked_ = false;
    bool radioStepping_ = false;
    std::size_t radioDepth_ = 0; // the page stack's depth with the exchange's own page on top

public:
    // ---- end of the radio modem sub-page ----

    // The receiver frames: vehicle (0) and implement (1).
    std::unique_ptr<TGPSSetupForm> VehicleSetup;
    std::unique_ptr<TGPSSetupForm> ImplementSetup;
    // The timed receiver operation under way, if any.
    ReceiverOperation Operation;

    // Components: the status grid and its menu.
    QTableWidget* GPSGrid = nullptr;
    QFrame* MenuPanel = nullptr;
    TBitBtn* SetupButton = nullptr;
    TBitBtn* OtherButton = nullptr;
    TBitBtn* NetworkButton = nullptr;
    TBitBtn* CommSetupButton = nullptr;
    TBitBtn* TerminalButton = nullptr;
    TBitBtn* ExitButton = nullptr;
    QFrame* NetworkSubMenu = nullptr;
    TBitBtn* NetworkVehicleButton = nullptr;
    TBitBtn* NetworkImplementButton = nullptr;

    // The set-up sub-page.
    QFrame* SetupPanel = nullptr;
    QTabWidget* SetupControl = nullptr;
    QWidget* VehicleSheet = nullptr;
    QWidget* ImplementSheet = nullptr;
    QWidget* TabSheet2 = nullptr; // "Base"
    QFrame* SetupMenu = nullptr;
    TBitBtn* SetupBackButton = nullptr;
    QLabel* GPSQualityLabel = nullptr;
    QLabel* GPSAccLabel = nullptr;
    QLabel* GPSSatsLabel = nullptr;
    QLabel* GPSRadioLabel = nullptr;

    // The base tab.
    QTabWidget* PageControl3 = nullptr;
    QWidget* TabSheet4 = nullptr; // "Setup"
    QWidget* B_NMEASheet = nullptr;
    QWidget* B_LocationSheet = nullptr;
    QComboBox* B_TypeCombo = nullptr;
    QComboBox* B_RadioPortCombo = nullptr;
    QComboBox* B_RadioBaudCombo = nullptr;
    QComboBox* B_MaskCombo = nullptr;
    QCheckBox* B_GlonassCheck = nullptr;
    QCheckBox* B_RTCMCheck = nullptr;
    QCheckBox* B_RTCM3Check = nullptr;
    QCheckBox* B_AutobaseCheck = nullptr;
    TBitBtn* B_ResetButton = nullptr;
    TBitBtn* B_ResetNVRAMButton = nullptr;
    TBitBtn* R_RadioButton = nullptr;
    QComboBox* B_NMEAPortCombo = nullptr;
    QComboBox* B_NMEABaudCombo = nullptr;
    QComboBox* B_NMEARateCombo = nullptr;
    QCheckBox* B_NMEA_GGACheck = nullptr;
    QCheckBox* B_NMEA_VTGCheck = nullptr;
    QCheckBox* B_NMEA_RMCCheck = nullptr;
    QCheckBox* B_NMEA_GSTCheck = nullptr;
    QCheckBox* B_NMEA_GSACheck = nullptr;
    QCheckBox* B_NMEA_CMRCheck = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    QTableWidget* BaseSelectGrid = nullptr;
    TBitBtn* BaseSelectUpButton = nullptr;
    TBitBtn* BaseSelectDownButton = nullptr;
    TBitBtn* BaseSelectAddButton = nullptr;
    TBitBtn* BaseSelectEditButton = nullptr;
    TBitBtn* BaseSelectDeleteButton = nullptr;
    TBitBtn* B_BaseNewExistingButton = nullptr;
    TBitBtn* B_BaseNewAverageButton = nullptr;
    TBitBtn* B_BaseNearestButton = nullptr;
    TBitBtn* BitBtn7 = nullptr;

    // The base edit panel.
    QFrame* SetupBaseEditPanel = nullptr;
    QLineEdit* BE_TitleEdit = nullptr;
    QLineEdit* BE_LongitudeEdit = nullptr;
    QLineEdit* BE_LatitudeEdit = nullptr;
    QLineEdit* BE_AltitudeEdit = nullptr;
    QFrame* SetupBaseEditMenu = nullptr;
    TBitBtn* SetupBaseEditBackButton = nullptr;

    // The timed operations' panels and their menu.
    QFrame* BaseAveragePanel = nullptr;
    QLabel* BaseAverageTimeLabel = nullptr;
    QFrame* BaseGetPanel = nullptr;
    QLabel* BaseGetLabel = nullptr;
    QFrame* NVRAMResetPanel = nullptr;
    QLabel* NVRAMResetTimeLabel = nullptr;
    QFrame* BaseAverageMenu = nullptr;
    TBitBtn* BaseAveCancelButton = nullptr;
    TBitBtn* BaseAveBackButton = nullptr;
    QTimer* OperationTimer = nullptr;

private:
    void CreateComponents();
    void CreateBaseTab();
    void CreateOperationPanels();
    // The base tab's part of TransferSetup.
    void TransferBase(bool store);
    void FillBaseGrid();
    // The receiver of the Network button and of the first set-up tab: the implement's when only the
    // implement side has a steering controller.
    uint8_t GuidedReceiver() const;
    void OpenRadioLocations(uint8_t receiver);
    // Stores the set-up, then makes a new station current.
    void NewStation();
    // Shows an operation's panel and starts following it.
    void BeginOperation(ReceiverOperation::Kind kind, uint8_t receiver, QFrame* panel, QLabel* label,
                        bool cancellable);
    void EndOperation();

    // The label of the operation under way.
    QLabel* operationLabel_ = nullptr;
};

extern TGPSForm* GPSForm;
