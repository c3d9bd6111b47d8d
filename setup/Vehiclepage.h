#pragma once

// The steering setup page of the vehicle (subject 0) or the implement (subject 1): the guidance gains,
// the wheel-angle sensor's three-point calibration with its centre tools, and the tracked vehicle's
// controller calibration. Every setting it edits is in the subject's node setup of the guidance data;
// what it asks of the engine goes through GuideMain.

#include "PageForm.h"
#include "SteeringRules.h"
#include "CommandQueue.h"
#include "UTextTools.h"
#include "VehicleSetup.h"

#include <cstdint>

class QGroupBox;
class QCheckBox;
class QLabel;
class QTabBar;
class QPlainTextEdit;
class QTableWidget;
class TBitBtn;
class TPaintBox;
class TRGButton;
class UCanvas;

class TVehicleForm : public TPageForm {
    Q_OBJECT
public:
    TVehicleForm();

    void InitPage() override;
    void UpdateDisplay() override;
    // 0 vehicle, 1 implement, 2 none pushed.
    void ShowPage(int kind = 0);
    void SetImplementMode(uint8_t subject);
    void RefreshSettings();
    void RefreshGainMenu();
    // The subject's centre point becomes {value, 0 degrees}; saved with hand-over.
    void SetCentrePoint(double value);

    uint8_t Subject() const { return subject_; }
    uint8_t GainRow() const { return gainRow_; }
    // The subject's node setup.
    NodeSetup& Setup();
    // The subject's live node state, as the last snapshot has it.
    const NodeState& LiveState();
    // Row 1 (the heading gain) exists: an implement that levels land.
    bool HeadingRowShown();

    // Handlers.
    void VehicleButtonClick(QObject* sender);
    void ImplementButtonClick(QObject* sender);
    void GainButtonClick(QObject* sender);
    void WheelCentreButtonClick(QObject* sender);
    void CANSetupButtonClick(QObject* sender);
    void I_CANSetupButtonClick(QObject* sender);
    void BackButtonClick(QObject* sender);
    void GainXUpButtonClick(QObject* sender);
    void GainXDownButtonClick(QObject* sender);
    void GainXPrevButtonClick(QObject* sender);
    void GainXNextButtonClick(QObject* sender);
    void GainXEditButtonClick(QObject* sender);
    void GainBackButtonClick(QObject* sender);
    void CentreLeftSetButtonClick(QObject* sender);
    void CentreZeroButtonClick(QObject* sender);
    void CentreRightSetButtonClick(QObject* sender);
    void CentreMoreButtonClick(QObject* sender);
    void SteeringBackButtonClick(QObject* sender);
    void CentreLeftButtonClick(QObject* sender);
    void CentreRightButtonClick(QObject* sender);
    void CentreEditButtonClick(QObject* sender);
    void CentreAverageButtonClick(QObject* sender);
    void CentreAverageAcceptButtonClick(QObject* sender);
    void JDCalibrateButtonClick(QObject* sender);
    void JDCalButtonClick(QObject* sender);
    void SubBackButtonClick(QObject* sender);
    void AutoSetupButtonClick(QObject* sender);
    void TiltButtonClick(QObject* sender);
    void WheelPaintPaint(QObject* sender, UCanvas& canvas);
    void AutosetupResumeButtonClick(QObject* sender);
    void AutosetupEndButtonClick(QObject* sender);
    void AutosetupCancelButtonClick(QObject* sender);
    void TiltAverageButtonClick(QObject* sender);
    void TiltZeroButtonClick(QObject* sender);
    void TiltEditButtonClick(QObject* sender);
    void TiltOffsetButtonClick(QObject* sender);
    void TiltCouplingButtonClick(QObject* sender);
    void NavButtonClick(QObject* sender);
    void TiltCAcceptButtonClick(QObject* sender);
    void TiltCCancelButtonClick(QObject* sender);
    void TiltAvgStartButtonClick(QObject* sender);
    void TiltAvgPauseButtonClick(QObject* sender);
    void TiltAvgContinueButtonClick(QObject* sender);
    void TiltAvgEndButtonClick(QObject* sender);
    void TiltAvgEngageButtonClick(QObject* sender);
    void TiltAvgCancelButtonClick(QObject* sender);
    bool OnTiltZeroEntered(bool accepted, const UString& text);
    bool OnRowOffsetEntered(bool accepted, const UString& text);

    // The tilt pages' refreshes.
    void UpdateTiltPage();
    void UpdateCouplingPage();
    void UpdateTiltAveraging();
    const SteeringRules::TiltAveraging& Averaging() const { return averaging_; }

    // The auto-calibration page's refresh: follows the vehicle node's calibration, and saves the settings
    // once for each run that completed.
    void UpdateAutoCalibration();
    void RefreshAutoCalibrationCaptions();

    // Pages and menus.
    QFrame* GainPanel = nullptr;
    QFrame* WheelPanel = nullptr;
    QFrame* CentreAveragePanel = nullptr;
    QFrame* JDTrackedPanel = nullptr;
    QFrame* VehicleMenu = nullptr;
    QFrame* ImplementMenu = nullptr;
    QFrame* GainMenu = nullptr;
    QFrame* WheelMenu = nullptr;
    QFrame* CentreMenu = nullptr;
    QFrame* CentreAverageMenu = nullptr;
    QFrame* JDTrackedMenu = nullptr;

    // Gain page.
    QGroupBox* GainGroup = nullptr;
    QGroupBox* GainRGroup = nullptr;
    QLabel* GainXTrackEditLabel = nullptr;
    QLabel* GainXHeadingEditLabel = nullptr;
    QLabel* GainXHeadingLabelLabel = nullptr;
    QLabel* GainIntegralEditLabel = nullptr;
    QLabel* GainXHeadingRateEditLabel = nullptr;
    QLabel* GainLookAheadEditLabel = nullptr;
    QLabel* GainRXTrackEditLabel = nullptr;
    QLabel* GainXTrackLabel = nullptr;
    QLabel* GainXHeadingLabel = nullptr;
    QLabel* GainIntegralLabel = nullptr;
    QLabel* GainIntegralCaption = nullptr;
    QLabel* GainXHeadingRateLabel = nullptr;
    QLabel* GainSpeedLabel = nullptr;
    QLabel* ValveEngagedLabel = nullptr;
    QLabel* ValveLeftLabel = nullptr;
    QLabel* ValveRightLabel = nullptr;
    QLabel* ValveDemandLabel = nullptr;
    QLabel* ValveActualLabel = nullptr;
    QLabel* ValveRateLabel = nullptr;
    QLabel* WheelAngleLabel1 = nullptr;
    QLabel* Label55 = nullptr;
    QLabel* Label56 = nullptr;
    QLabel* Label57 = nullptr;
    QLabel* Label58 = nullptr;
    QLabel* Label61 = nullptr;
    QLabel* Label62 = nullptr;
    QLabel* Label63 = nullptr;
    QLabel* Label77 = nullptr;
    QLabel* GPSPosLabel = nullptr;

    // Wheel page.
    QTableWidget* CentreGrid = nullptr;
    TPaintBox* WheelPaint = nullptr;
    QLabel* WheelHighLabel = nullptr;
    QLabel* WheelLowLabel = nullptr;
    QLabel* WheelLeftLabel = nullptr;
    QLabel* WheelRightLabel = nullptr;
    QLabel* WheelAngleLabel = nullptr;
    QLabel* WheelAngleRawLabel = nullptr;
    QLabel* WheelZeroRawLabel = nullptr;
    QLabel* WheelXTrackLabel = nullptr;
    QLabel* AverageXTELabel = nullptr;
    QLabel* AverageWheelLabel = nullptr;
    QLabel* AverageAverageLabel = nullptr;
    QTableWidget* JDTrackedGrid = nullptr;

    // Tilt pages.
    QFrame* TiltPanel = nullptr;
    QFrame* TiltMenu = nullptr;
    QTabBar* TiltTabControl = nullptr;
    QCheckBox* AccuracyCheck = nullptr;
    QLabel* TiltSetupXTELabel = nullptr;
    QLabel* TiltSetupZeroLabel = nullptr;
    QLabel* TiltSetupAngleLabel = nullptr;
    QLabel* TiltSetupAngleRawLabel = nullptr;
    QLabel* TiltRawLabel = nullptr;
    QLabel* TiltRateLabel = nullptr;
    QLabel* TiltTempLabel = nullptr;
    QLabel* TiltFwdRawLabel = nullptr;
    TBitBtn* TiltZeroButton = nullptr;
    TBitBtn* TiltEditButton = nullptr;
    TBitBtn* TiltOffsetButton = nullptr;
    TBitBtn* TiltCouplingButton = nullptr;
    TBitBtn* TiltAverageButton = nullptr;
    TBitBtn* NavButton = nullptr;
    TBitBtn* BitBtn10 = nullptr;
    QFrame* TiltCouplingPanel = nullptr;
    QFrame* TiltCouplingMenu = nullptr;
    QLabel* Label75 = nullptr;
    QLabel* GPSPositionFixed = nullptr;
    QLabel* TiltCTiltLabel = nullptr;
    QLabel* TiltCXLabel = nullptr;
    QLabel* TiltCTiltChangeLabel = nullptr;
    QLabel* TiltCXChangeLabel = nullptr;
    QLabel* TiltCHeadingChangeLabel = nullptr;
    QLabel* TiltCHeadingRateLabel = nullptr;
    QLabel* TiltCRatioLabel = nullptr;
    QLabel* TiltCXRatioLabel = nullptr;
    TBitBtn* TiltCAcceptButton = nullptr;
    TBitBtn* BitBtn5 = nullptr;
    QFrame* TiltAvgPanel = nullptr;
    QFrame* TiltAvgMenu = nullptr;
    QFrame* TiltAvgTiltPanel = nullptr;
    QFrame* TiltAvgWASPanel = nullptr;
    QCheckBox* TiltAvgTiltCheck = nullptr;
    QCheckBox* TiltAvgWASCheck = nullptr;
    QLabel* TiltAvgStartLabel = nullptr;
    QLabel* TiltAvgPauseLabel = nullptr;
    QLabel* TiltAvgContinueLabel = nullptr;
    QLabel* TiltAvgEndLabel = nullptr;
    QLabel* TiltAvgTiltCurrentLabel = nullptr;
    QLabel* TiltAvgTiltAverageLabel = nullptr;
    QLabel* TiltAvgWASCurrentLabel = nullptr;
    QLabel* TiltAvgWASAverageLabel = nullptr;
    QLabel* TiltAvgXTELabel = nullptr;
    QLabel* TiltAvgEngageLabel = nullptr;
    QLabel* TiltAvgDistLabel = nullptr;
    QLabel* TiltAvgGPSLabel = nullptr;
    TBitBtn* TiltAvgStartButton = nullptr;
    TBitBtn* TiltAvgPauseButton = nullptr;
    TBitBtn* TiltAvgContinueButton = nullptr;
    TBitBtn* TiltAvgEndButton = nullptr;
    TBitBtn* TiltAvgEngageButton = nullptr;
    TBitBtn* TiltAvgDisengageButton = nullptr;
    TBitBtn* TiltAvgDisabledButton = nullptr;
    TBitBtn* TiltAvgCancelButton = nullptr;

    // Auto-calibration page.
    QFrame* AutosetupPanel = nullptr;
    QFrame* AutosetupMenu = nullptr;
    QTableWidget* AutosetupStatusGrid = nullptr;
    QPlainTextEdit* AutosetupInfoMemo = nullptr;
    TBitBtn* AutosetupResumeButton = nullptr;
    TBitBtn* AutosetupEndButton = nullptr;
    TBitBtn* AutosetupCancelButton = nullptr;
    TBitBtn* AutosetupTileButton = nullptr;

    // Buttons.
    TBitBtn* VehicleButton = nullptr;
    TBitBtn* GainButton = nullptr;
    TBitBtn* WheelCentreButton = nullptr;
    TBitBtn* CANSetupButton = nullptr;
    TBitBtn* BackButton = nullptr;
    TBitBtn* ImplementButton = nullptr;
    TBitBtn* BitBtn12 = nullptr;
    TBitBtn* I_CANSetupButton = nullptr;
    TBitBtn* BitBtn11 = nullptr;
    TBitBtn* GainXUpButton = nullptr;
    TBitBtn* GainXDownButton = nullptr;
    TBitBtn* GainXPrevButton = nullptr;
    TBitBtn* GainXNextButton = nullptr;
    TBitBtn* GainXEditButton = nullptr;
    TBitBtn* GainBackButton = nullptr;
    TBitBtn* CentreLeftSetButton = nullptr;
    TBitBtn* CentreZeroButton = nullptr;
    TBitBtn* CentreRightSetButton = nullptr;
    TBitBtn* TiltButton = nullptr;
    TBitBtn* CentreMoreButton = nullptr;
    TBitBtn* BitBtn6 = nullptr;
    TBitBtn* AutoSetupButton = nullptr;
    TBitBtn* SteeringBackButton = nullptr;
    TBitBtn* CentreLeftButton = nullptr;
    TBitBtn* CentreRightButton = nullptr;
    TBitBtn* CentreEditButton = nullptr;
    TBitBtn* CentreAverageButton = nullptr;
    TBitBtn* JDCalibrateButton = nullptr;
    TBitBtn* BitBtn14 = nullptr;
    TBitBtn* CentreAverageAcceptButton = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    TBitBtn* JDCalLeftButton = nullptr;
    TBitBtn* JDCalCentreButton = nullptr;
    TBitBtn* JDCalRightButton = nullptr;
    TBitBtn* BitBtn7 = nullptr;

    // Written by the steering-controller drivers while they run: output demand, output actual and two
    // further values.
    int32_t DiagnosticWords[4] = {};

private:
    void StepGainRow(bool up);
    using Handler = void (TVehicleForm::*)(QObject*);
    // A bottom-bar button at place 0..9 with its handler.
    void MenuButton(QFrame* menu, TBitBtn*& slot, const char* name, const char* caption, const char* hint,
                    int place, Handler handler);
    void BuildGainPage();
    void BuildWheelPage();
    void BuildMenus();
    void BuildAutoCalibrationPage();
    void BuildTiltPages();
    // The tilt side of the tilt page: 1 implement, 0 vehicle.
    uint8_t TiltSide() const;
    void ShowAveragingStep();
    // A typed tilt zero sent to the engine, then the file written with it.
    void SendTiltZero(uint8_t side, double zero);
    // A sent request that did not get through is told to the operator.
    void ReportUnanswered(bool answered, CommandQueue::SendStatus status);
    // Sends the calibration's stop; one that did not get through is sent again by the refresh while the
    // calibration still runs.
    void StopAutoCalibration();
    bool OnTop(QWidget* panel) const;
    void SetCalibrationPoint(AngleCalibration::Point& point, double angle, uint8_t code);
    void UpdateCentreAverage();
    void UpdateTrackedGrid();
    // The gain row's setting; null for the integral switch.
    double* GainValue(uint8_t row);
    bool OnGainEntered(bool accepted, const UString& text);

    uint8_t subject_ = 0;
    uint8_t gainRow_ = 0;
    uint8_t stepCounter_ = 0;
    RunningMean centreAverage_;
    TRGButton* prevReplacement_ = nullptr;
    TRGButton* nextReplacement_ = nullptr;
    TRGButton* editReplacement_ = nullptr;
    int16_t autoCalShown_ = -1;   // the last state described in the log
    uint8_t autoCalReason_ = 0;   // the last abort reason logged
    bool autoCalStarted_ = false; // the first refresh has run
    uint32_t autoCalCompleted_ = 0;
    bool autoCalStopPending_ = false;
    SteeringRules::HeadingFollower heading_;
    double headingChange_ = 0;
    SteeringRules::TiltAveraging averaging_;
    UVector::Coord2 averagingStart_;
    UVector::Coord2 previousPosition_;
    bool havePrevious_ = false;
    bool inAveraging_ = false;
    QString texts_[5]; // "Engaged", "Disengaged", "Ready", "OK", "Not OK", translated once
};

// Sets up a tracked-vehicle grid (this page's and the CAN page's): header row and row heads.
void SetUpTrackedGrid(QTableWidget* grid);

extern TVehicleForm* VehicleForm;
