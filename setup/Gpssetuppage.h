#pragma once

// The set-up frame of one rover receiver (the vehicle's or the implement's), shown inside a tab of the
// GNSS page's set-up sub-page: type, correction mode, rate, ports, mask and options, the accuracy
// warnings, the GMS200's sleep schedule and the receiver's own NMEA output, and the buttons that reset or
// reconfigure the receiver through the guidance thread.
//
// The controls are the working copy of the receiver's settings in the guidance data: TransferSetup loads
// them, or stores them back in place (on the GUI thread; the guidance thread takes them through the
// settings hand-over when the page saves).

#include "GPSReceiver.h"
#include "GPSSetup.h"
#include "TForm.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;
class TBitBtn;
class TGPSForm;

class TGPSSetupForm : public TForm {
    Q_OBJECT
public:
    explicit TGPSSetupForm(TGPSForm* owner);

    // Translates the frame, replaces its buttons and moves its tabs into sheet, for receiver index.
    void InitPage(QWidget* sheet, uint8_t index);
    // Loads the controls from the receiver's settings, or stores them back; nothing for an index above 1.
    void TransferSetup(bool store);
    // An output port record and its controls; the tick boxes in the order GGA, GGALONG, VTG, RMC, GST,
    // GSA, CMR, RTCA, NovatelLog, any of them null (its flag is then left alone).
    static void TransferNmeaOutput(bool store, GPS::_Setup::PortRecord& record, QComboBox* port, QComboBox* baud,
                                   QComboBox* rate, QCheckBox* const (&ticks)[9]);

    // Handlers.
    void R_TypeComboChange(QObject* sender);
    void R_ModeComboChange(QObject* sender);
    void R_ZoneButtonClick(QObject* sender);
    void R_ResetButtonClick(QObject* sender);
    void R_OmnistarButtonClick(QObject* sender);
    void R_ResetNVRAMButtonClick(QObject* sender);
    void RA_DefaultCheckClick(QObject* sender);
    void RG_StartCheckClick(QObject* sender);
    void RA_FloatComboChange(QObject* sender);
    void EditClick(QObject* sender);
    void R_RadioButtonClick(QObject* sender);
    void R_NMEA_RTCACheckClick(QObject* sender);
    void R_MirloskButtonClick(QObject* sender);
    // Answers of the message page.
    void ResetNvramAnswer(bool accepted);
    void OmnistarResetAnswer(bool accepted);

    uint8_t Index = 0;

    // Components.
    QTabWidget* RoverPage = nullptr;
    QWidget* TabSheet6 = nullptr; // "Setup"
    QWidget* TabSheet5 = nullptr; // "Accuracy Warnings"
    QWidget* R_GMS200Sheet = nullptr;
    QWidget* R_NMEASheet = nullptr;
    QLabel* R_TypeLabel = nullptr;
    QComboBox* R_TypeCombo = nullptr;
    QLabel* R_ModeLabel = nullptr;
    QComboBox* R_ModeCombo = nullptr;
    QLabel* R_RateLabel = nullptr;
    QComboBox* R_RateCombo = nullptr;
    QLabel* R_RadioPortLabel = nullptr;
    QComboBox* R_RadioPortCombo = nullptr;
    QLabel* R_RadioBaudLabel = nullptr;
    QComboBox* R_RadioBaudCombo = nullptr;
    QLabel* R_MaskLabel = nullptr;
    QComboBox* R_MaskCombo = nullptr;
    QCheckBox* R_GlonassCheck = nullptr;
    QCheckBox* R_GlideCheck = nullptr;
    QCheckBox* R_EgnosCheck = nullptr;
    QCheckBox* R_DualReverseCheck = nullptr;
    QFrame* R_ZonePanel = nullptr;
    QLineEdit* R_ZoneEdit = nullptr;
    TBitBtn* R_ZoneButton = nullptr;
    TBitBtn* R_ResetButton = nullptr;
    TBitBtn* R_ResetNVRAMButton = nullptr;
    TBitBtn* R_RadioButton = nullptr;
    TBitBtn* R_MirloskButton = nullptr;

    QCheckBox* RA_DefaultCheck = nullptr;
    QLineEdit* RA_HEdit = nullptr;
    QLineEdit* RA_VEdit = nullptr;
    QLineEdit* RA_TimeEdit = nullptr;
    QComboBox* RA_FloatCombo = nullptr;

    QLineEdit* RG_OnTimeEdit = nullptr;
    QCheckBox* RG_StartCheck = nullptr;
    QFrame* RG_StartPanel = nullptr;
    QComboBox* RG_StartDayCombo = nullptr;
    QLineEdit* RG_StartHourEdit = nullptr;
    QLineEdit* RG_StartMinuteEdit = nullptr;
    TBitBtn* R_OmnistarButton = nullptr;
    TBitBtn* BitBtn6 = nullptr;
    TBitBtn* R_MirloskGMS200Button = nullptr;

    QComboBox* R_NMEAPortCombo = nullptr;
    QCheckBox* R_NMEA_RTCACheck = nullptr;
    QCheckBox* R_NMEA_NovatelLogCheck = nullptr;
    QFrame* R_NMEAPanel = nullptr;
    QComboBox* R_NMEABaudCombo = nullptr;
    QComboBox* R_NMEARateCombo = nullptr;
    QCheckBox* R_NMEA_GGACheck = nullptr;
    QCheckBox* R_NMEA_VTGCheck = nullptr;
    QCheckBox* R_NMEA_RMCCheck = nullptr;
    QCheckBox* R_NMEA_GSTCheck = nullptr;
    QCheckBox* R_NMEA_GSACheck = nullptr;
    QCheckBox* R_NMEA_CMRCheck = nullptr;
    QCheckBox* R_NMEA_GGALONGCheck = nullptr;
    TBitBtn* BitBtn3 = nullptr;

private:
    void CreateComponents();
    // The receiver this frame edits; null for an index above 1.
    GPS::Receiver* Receiver();
    // Stores, saves with the hand-over, then posts the receiver command.
    void StoreAndCommand(int32_t command);
    bool TypeIs(int item) const;
    int ModeItem() const;

    TGPSForm* owner_;
    // While the type change runs inside R_ModeComboChange and the others, they read these.
    bool receiverOptions_ = true;
    bool radioButton_ = true;
};
