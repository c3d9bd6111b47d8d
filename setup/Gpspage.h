#pragma once

#include "PageForm.h"
#include "UString.h"

#include <memory>

// Used by the serial-port and NTRIP sub-pages.
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;
class TBitBtn;

class TGPSForm : public TPageForm {
    Q_OBJECT
public:
    TGPSForm();

    // Opens the page.
    void ShowPage(int kind = 0);
    void UpdateStatus() { UpdateNtripStatus(); }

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
    // The NTRIP status labels of the port view (every refresh).
    void UpdateNtripStatus();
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
    // The keypads of the NTRIP boxes (a Tag of 1 the numeric one), of the password and of the stream.
    void NtripEditClick(QObject* sender);
    void NTRIP_Password_EditClick(QObject* sender);
    void NTRIP_Stream_ComboClick(QObject* sender);

    static void SelectItemByText(QComboBox* combo, const UString& text);
    static void SelectMatchingItem(QComboBox* combo);
    static void SelectPortFromDevice(QComboBox* combo, const UString& text);
    bool DetectionRunning() const;
    // Whether a source-table fetch asked for by the NTRIP view is still awaited.
    bool StreamListPending() const;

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
    QLabel* NTRIP_Status_Label = nullptr;
    QLabel* NTRIP_Data_LabelTitle = nullptr;
    QLabel* NTRIP_Data_Label = nullptr;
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
    void LoadPortSettings();
    void StorePortSettings();
    void StoreNtripSettings(bool enabled);
    void FillStreamList();
    void FillDeviceList();
    void ShowDeviceLabels();
    void CancelDetection();
    void StreamTimerTimer();
    void EnableStreamButton(bool enabled);

public:
    // ---- end of the serial-port and NTRIP sub-pages ----
};

extern TGPSForm* GPSForm;
