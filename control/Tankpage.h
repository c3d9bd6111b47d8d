#pragma once

// The tank page: the bins (tanks and hoppers) of the machine, their level, alert, product, target rate and
// display scale, the fill and empty buttons and the live rates; and behind it the rate module's bin
// set-up, the product editor with the standard product list and the refill calculator, and, behind the
// service access code, the rate module's service panel with its harness tests and calibration file.
//
// The page never owns the bins it shows: a caller hands it a list and the page edits that list in place.
// Values that must reach the running machine at once go into the engine's running copy through the
// guidance façade's lock (GuideMain::RunningAccess). The form's functions are split by panel over
// Tankpage.cpp (bin panel), TankpageBinSetup.cpp, TankpageProduct.cpp and TankpageService.cpp.

#include "BinType.h"
#include "PageForm.h"
#include "ProductType.h"
#include "RunningCopy.h"
#include "UString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class ServiceAccess;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollBar;
class QSlider;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QTimer;
class TBitBtn;

class TTankForm : public TPageForm {
    Q_OBJECT
public:
    // How ShowBinPanelIn lays the bin panel out in its host.
    enum BinPanelMode : int { ImplementEditor = 0, JobEditor = 1 };

    TTankForm();

    void InitPage() override;
    void UpdateDisplay() override;
    // Opens the page on the current implement's bins, with the rate panel.
    void ShowPage(int kind = 0);

    // Show modes.
    void ShowBins(BinList* list, bool withRates);
    void ShowImplementBins(uint32_t binIndex, bool withRates);
    void ShowBinPanelIn(BinList* list, QWidget* host, int mode);
    // The host of an embedded panel forgets the list when it closes.
    void ClearShownList() { shown_ = nullptr; }
    BinList* ShownList() const { return shown_; }
    bool Restricted() const { return restricted_; }

    // The selected bin of the shown list (an index out of range first becomes 0); null, with "No Bins
    // Defined" shown, when no list or no bin is there.
    BinType* SelectedBin();
    uint32_t SelectedIndex() const { return selected_; }
    void RefreshBinPanel();
    void RefreshCalibrationGrid();
    void FillProductCombo();

    // Bin panel handlers.
    void BinControlChange(QObject* sender);
    void UnitComboChange(QObject* sender);
    void ProductComboChange(QObject* sender);
    void LevelEditClick(QObject* sender);
    void SizeEditClick(QObject* sender);
    void LevelAlertEditClick(QObject* sender);
    void TargetRateEditClick(QObject* sender);
    void TargetRateStepEditClick(QObject* sender);
    void TargetRateAlarmEditClick(QObject* sender);
    void ScaleMaxEditClick(QObject* sender);
    void ScaleMinEditClick(QObject* sender);
    void SpreaderGateEditClick(QObject* sender);
    void EditFillButtonClick(QObject* sender);
    void EditFlushButtonClick(QObject* sender);
    void addNewButtonClick(QObject* sender);
    void DeleteButtonClick(QObject* sender);
    void CopyJobButtonClick(QObject* sender);
    void CopyImplementButtonClick(QObject* sender);
    void MenuBackButtonClick(QObject* sender);
    bool StoreBinsInJob();
    // Published handlers bound to no control.
    void EditButtonClick(QObject* sender);
    void SetupButtonClick(QObject* sender);
    void RunHoldButtonClick(QObject* sender);

    // Rate-module bin set-up.
    void EditSetupButtonClick(QObject* sender);
    void ExchangeBinSetup(bool store);
    void ExchangeOutputSetup(bool store);
    void ExchangeInputRatio(bool store, bool inverse);
    void UpdateOutputPanels();
    void ApplyOutputTest(bool enable);
    void UpdateCalibrateButtons(bool enable);
    void BinSetupAcceptButtonClick(QObject* sender);
    void BinSetupOutputUpdateButtonClick(QObject* sender);
    void BinSetupOutputComboSelect(QObject* sender);
    void BinSetupOutputVoltageEditClick(QObject* sender);
    void BinSetupEditClick(QObject* sender);
    void BinSetupInputRatioEditClick(QObject* sender);
    void BinSetupInputRatioComboSelect(QObject* sender);
    void BinSetupOutputSmoothEditClick(QObject* sender);
    void BinSetupOutputTestCheckClick(QObject* sender);
    void BinSetupOutputTestTrackChange(QObject* sender);
    void BinSetupOutputTestMotorTrackChange(QObject* sender);
    void BinSetupInputCalibrateModeComboSelect(QObject* sender);
    void BinSetupInputCalibrateCheckClick(QObject* sender);
    void BinSetupInputCalibrateRunButtonClick(QObject* sender);
    void BinSetupInputCalibrateCalculateButtonClick(QObject* sender);
    void BinSetupInputCalibrateResetButtonClick(QObject* sender);
    // The current output mode of the set-up panel (the type combo's, as last stored).
    uint32_t ShownOutputMode() const { return outputMode_; }

    // Product editor, standard product list and refill calculator.
    void ManageProductListButtonClick(QObject* sender);
    void RefreshProductList();
    void ProductListEditButtonClick(QObject* sender);
    void ProductListAddButtonClick(QObject* sender);
    void ProductListDeleteButtonClick(QObject* sender);
    void ProductListUpButtonClick(QObject* sender);
    void ProductListDownButtonClick(QObject* sender);
    void ProductListBackButtonClick(QObject* sender);
    void ProductAcceptButtonClick(QObject* sender);
    void ProductCancelButtonClick(QObject* sender);
    void ProductProductButtonClick(QObject* sender);
    void ProductProductListButtonClick(QObject* sender);
    void ProductProductComboSelect(QObject* sender);
    void ProductUnitComboChange(QObject* sender);
    void ProductCalUnitComboChange(QObject* sender);
    void UpdateDensityUnit();
    void ExchangeProduct(bool store, ProductType& product);
    void EditCalculateButtonClick(QObject* sender);
    void FillButtonClick(QObject* sender);
    bool EditingProduct() const { return editProduct_.has_value(); }

    // Rate-module service panel and harness tests.
    void BinSetupUnlockButtonClick(QObject* sender);
    void ShowServicePanel(bool push);
    void SetupUnlockAcceptButtonClick(QObject* sender);
    void SetupUnlockCancelButtonClick(QObject* sender);
    void BinSetupBootButtonClickClick(QObject* sender);
    void BinSetupTestButtonClick(QObject* sender);
    void KorvexCalSaveButtonClick(QObject* sender);
    void KorvexCalLoadButtonClick(QObject* sender);
    void SetupTestStopButtonClick(QObject* sender);
    void SetupTestBackButtonClick(QObject* sender);
    void SetupTestSimpleGridSelectCell(int column, int row);
    void SetupTestTimerTimer();
    bool Unlocked() const { return unlocked_; }
    // The access code the gate checks: the process's one (TheServiceAccess) unless another was set.
    void SetServiceAccess(ServiceAccess* access) { access_ = access; }
    // "Korvex.csv" in the data folder, unless another file was set.
    UString CalibrationFilePath() const;
    void SetCalibrationFilePath(UString path) { calibrationFile_ = std::move(path); }

    // Bin panel.
    QFrame* BinPanel = nullptr;
    QFrame* BinMenu = nullptr;
    TBitBtn* MenuBackButton = nullptr;
    QTabBar* BinControl = nullptr;
    QFrame* BinSinglePanel = nullptr;
    QFrame* Panel2 = nullptr;
    TBitBtn* addNewButton = nullptr;
    TBitBtn* DeleteButton = nullptr;
    TBitBtn* CopyJobButton = nullptr;
    TBitBtn* CopyImplementButton = nullptr;
    QFrame* BinLevelPanel = nullptr;
    QLineEdit* SizeEdit = nullptr;
    QComboBox* UnitCombo = nullptr;
    QLineEdit* LevelEdit = nullptr;
    QLabel* LevelUnitLabel = nullptr;
    QLineEdit* LevelAlertEdit = nullptr;
    TBitBtn* EditFillButton = nullptr;
    TBitBtn* EditFlushButton = nullptr;
    TBitBtn* EditCalculateButton = nullptr;
    QFrame* BinRatePanel = nullptr;
    QLineEdit* TargetRateEdit = nullptr;
    QLineEdit* TargetRateStepEdit = nullptr;
    QLineEdit* TargetRateAlarmEdit = nullptr;
    QLineEdit* ScaleMinEdit = nullptr;
    QLineEdit* ScaleMaxEdit = nullptr;
    QLabel* TargetUnitLabel = nullptr;
    QLabel* TargetStepUnitLabel = nullptr;
    QLabel* TargetAlarmUnitLabel = nullptr;
    QLabel* ScaleMinUnitLabel = nullptr;
    QLabel* ScaleMaxUnitLabel = nullptr;
    TBitBtn* EditSetupButton = nullptr;
    QComboBox* ProductCombo = nullptr;
    TBitBtn* ManageProductListButton = nullptr;
    QFrame* SpreaderPanel = nullptr;
    QLineEdit* SpreaderGateEdit = nullptr;
    QTableWidget* CalibrationGrid = nullptr;
    QTimer* Timer = nullptr;

    // Rate-module bin set-up.
    QFrame* BinSetupPanel = nullptr;
    QFrame* BinSetupMenu = nullptr;
    TBitBtn* BinSetupAcceptButton = nullptr;
    TBitBtn* BinSetupUnlockButton = nullptr;
    QLabel* BinSetupBin0Label = nullptr;
    QLabel* BinSetupBin1Label = nullptr;
    QLabel* BinSetupBin2Label = nullptr;
    QGroupBox* BinSetupBin3Group = nullptr;
    QComboBox* BinSetupInputCombo = nullptr;
    QLineEdit* BinSetupInputRatioEdit = nullptr;
    QComboBox* BinSetupInputRatioCombo = nullptr;
    QLabel* BinSetupInputUnitLabel = nullptr;
    QLabel* BinSetupInputRateLabel = nullptr;
    QLabel* BinSetupInputFreqLabel = nullptr;
    QLabel* BinSetupDemandRateLabel = nullptr;
    QLabel* BinSetupDemandFreqLabel = nullptr;
    QLabel* BinSetupDemandUnitLabel = nullptr;
    QCheckBox* BinSetupInputAlarmCheck = nullptr;
    QComboBox* BinSetupOutputCombo = nullptr;
    QLabel* BinSetupOutputMaxLabel = nullptr;
    QLineEdit* BinSetupOutputMaxEdit = nullptr;
    QLabel* BinSetupOutputMaxUnitLabel = nullptr;
    QLabel* BinSetupOutputMinLabel = nullptr;
    QLineEdit* BinSetupOutputMinEdit = nullptr;
    QLabel* BinSetupOutputMinUnitLabel = nullptr;
    QLabel* BinSetupOutputSpanLabel = nullptr;
    QLineEdit* BinSetupOutputSpanMaxEdit = nullptr;
    QLabel* BinSetupOutputSpanMaxUnitLabel = nullptr;
    QLineEdit* BinSetupOutputSpanMinEdit = nullptr;
    QLabel* BinSetupOutputSpanMinUnitLabel = nullptr;
    QLabel* BinSetupOutputOffsetLabel = nullptr;
    QLineEdit* BinSetupOutputOffsetEdit = nullptr;
    QLabel* BinSetupOutputOffsetUnitLabel = nullptr;
    QCheckBox* BinSetupOutputTestCheck = nullptr;
    QFrame* BinSetupOutputTestPanel = nullptr;
    QSlider* BinSetupOutputTestTrack = nullptr;
    QLabel* BinSetupOutputTestLabel = nullptr;
    QFrame* BinSetupOutputTestMotorPanel = nullptr;
    QSlider* BinSetupOutputTestMotorTrack = nullptr;
    QCheckBox* BinSetupOutputReverseCheck = nullptr;
    QLineEdit* BinSetupOutputSmoothEdit = nullptr;
    QComboBox* BinSetupOutputAuxCombo = nullptr;
    TBitBtn* BinSetupOutputUpdateButton = nullptr;
    QComboBox* BinSetupInputCalibrateModeCombo = nullptr;
    QLabel* BinSetupInputCalibrateSectionLabel = nullptr;
    QComboBox* BinSetupInputCalibrateSectionCombo = nullptr;
    QLabel* BinSetupInputCalibrateCountLabel = nullptr;
    QLineEdit* BinSetupInputCalibrateWeightEdit = nullptr;
    QLabel* BinSetupInputCalibrateUnitLabel = nullptr;
    TBitBtn* BinSetupInputCalibrateCalculateButton = nullptr;
    QLabel* BinSetupInputCalibrateRunLabel = nullptr;
    QLineEdit* BinSetupInputCalibrateRunEdit = nullptr;
    TBitBtn* BinSetupInputCalibrateRunButton = nullptr;
    TBitBtn* BinSetupInputCalibrateStopButton = nullptr;
    TBitBtn* BinSetupInputCalibrateResetButton = nullptr;
    QCheckBox* BinSetupInputCalibrateCheck = nullptr;
    QComboBox* BinSpeedCombo = nullptr;
    QLineEdit* BinSpeedRatioEdit = nullptr;
    QLabel* BinSpeedRateLabel = nullptr;
    QLabel* BinSpeedFreqLabel = nullptr;
    QComboBox* BinFanCombo = nullptr;
    QLineEdit* BinFanRatioEdit = nullptr;
    QLabel* BinFanRateLabel = nullptr;
    QLabel* BinFanFreqLabel = nullptr;
    QLabel* BinSetupDemandPWM0Label = nullptr;
    QLabel* BinSetupDemandPWM1Label = nullptr;
    QLabel* BinSetupDemandPWM2Label = nullptr;
    QLabel* BinSetupDemandPWM2UnitLabel = nullptr;
    QLabel* BinSetupDemandAmps0Label = nullptr;
    QLabel* BinSetupDemandAmps1Label = nullptr;
    QLabel* BinSetupDemandControlLabel = nullptr;
    QCheckBox* BinSetupLevelExtCheck = nullptr;
    QLabel* BinSetupModeLabel = nullptr;
    QLabel* BinSetupSerialNoLabel = nullptr;
    QLabel* BinSysVoltLabel = nullptr;
    QLabel* BinSysTempLabel = nullptr;
    QLabel* BinSysCANBUSLabel = nullptr;
    QLabel* BinSysPeriodLabel = nullptr;
    QLabel* BinSysPeriodMaxLabel = nullptr;
    QComboBox* BinSetupPressureCombo = nullptr;
    QLabel* BinFanPressureLabel = nullptr;

    // Product editor.
    QFrame* ProductPanel = nullptr;
    QFrame* ProductMenu = nullptr;
    TBitBtn* ProductAcceptButton = nullptr;
    TBitBtn* ProductCancelButton = nullptr;
    TBitBtn* ProductProductListButton = nullptr;
    QLineEdit* ProductProductEdit = nullptr;
    QComboBox* ProductProductCombo = nullptr;
    TBitBtn* ProductProductButton = nullptr;
    QLineEdit* ProductRateEdit = nullptr;
    QLabel* ProductRateUnitLabel = nullptr;
    QComboBox* ProductUnitCombo = nullptr;
    QComboBox* ProductCalUnitCombo = nullptr;
    QLineEdit* ProductDensityEdit = nullptr;
    QLabel* ProductDensityLabel = nullptr;
    QLineEdit* ProductCostEdit = nullptr;
    QLineEdit* ProductRefillEdit = nullptr;
    QLineEdit* ProductSupplierEdit = nullptr;
    QLineEdit* ProductBatchEdit = nullptr;
    QLineEdit* ProductManufactureEdit = nullptr;
    QLineEdit* ProductWithholdingEdit = nullptr;
    // Standard product list.
    QFrame* ProductListPanel = nullptr;
    QFrame* ProductListMenu = nullptr;
    QTableWidget* ProductListGrid = nullptr;
    TBitBtn* ProductListUpButton = nullptr;
    TBitBtn* ProductListDownButton = nullptr;
    TBitBtn* ProductListDeleteButton = nullptr;
    TBitBtn* ProductListAddButton = nullptr;
    TBitBtn* ProductListBackButton = nullptr;
    TBitBtn* ProductListEditButton = nullptr;
    // Refill calculator.
    QFrame* FillPanel = nullptr;
    QFrame* FillMenu = nullptr;
    TBitBtn* BitBtn4 = nullptr;
    TBitBtn* FillButton = nullptr;
    QTabWidget* FillPageControl = nullptr;
    QLineEdit* FillVolumeEdit = nullptr;
    QLineEdit* FillAreaEdit = nullptr;

    // Service panel.
    QFrame* SetupUnlockPanel = nullptr;
    QFrame* SetupUnlockMenu = nullptr;
    TBitBtn* SetupUnlockAcceptButton = nullptr;
    TBitBtn* SetupUnlockCancelButton = nullptr;
    QComboBox* SetupUnlockModeCombo = nullptr;
    QLineEdit* SetupUnlockSerialHighEdit = nullptr;
    QLineEdit* SetupUnlockSerialLowEdit = nullptr;
    QLabel* SetupUnlockVersionLabel = nullptr;
    TBitBtn* BinSetupBootButtonClick = nullptr;
    QLabel* BinSetupBootLenLabel = nullptr;
    TBitBtn* BinSetupTestButton = nullptr;
    TBitBtn* BinSetupTestSimpleButton = nullptr;
    TBitBtn* KorvexCalSaveButton = nullptr;
    TBitBtn* KorvexCalLoadButton = nullptr;
    // Full test.
    QFrame* SetupTestPanel = nullptr;
    QFrame* SetupTestMenu = nullptr;
    TBitBtn* SetupTestStopButton = nullptr;
    TBitBtn* SetupTestBackButton = nullptr;
    QCheckBox* SetupTestRepeatCheck = nullptr;
    QLabel* SetupTestStepLabel = nullptr;
    QLabel* SetupTestVoltLabel = nullptr;
    QLabel* SetupTestTempLabel = nullptr;
    QTableWidget* SetupTestGrid = nullptr;
    // Simple test.
    QFrame* SetupTestSimplePanel = nullptr;
    QFrame* SetupTestSimpleMenu = nullptr;
    TBitBtn* BitBtn2 = nullptr;
    QLabel* SetupTestSimpleRateLabel = nullptr;
    QScrollBar* SetupTestSimpleScroll = nullptr;
    QLabel* SetupTestSimpleVoltLabel = nullptr;
    QLabel* SetupTestSimpleTempLabel = nullptr;
    QTableWidget* SetupTestSimpleGrid = nullptr;
    QTimer* SetupTestTimer = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateBinPanel();
    void CreateBinSetupPanel();
    void CreateProductPanels();
    void CreateServicePanels();

    // The engine's live bin of the selected index (index 0 when the engine has fewer bins; nothing when it
    // has none) changed through the running copy. False when the change was refused.
    bool ChangeLiveBin(std::function<void(BinType&)> change);
    // The live bin's state as the running copy last saw it; false without one.
    bool ReadLiveBin(const std::function<void(const BinType&)>& read);
    // The bin of the current implement at the selected index; null when it has none (none is made).
    BinType* ImplementBin();
    // The numeric keypad on a value; on accept the number goes to apply and the panel is refreshed.
    void EditNumber(const UString& caption, const UString& text, double upper, double lower,
                    std::function<void(double)> apply);
    // The same for a setup field of the selected bin, captioned with its rate unit.
    void EditSetupValue(const char* caption, const char* format, double upper, double& (*field)(BinSetup&));
    // The keypad on a set-up edit box, no limits; the accepted text goes into the box and the module is
    // updated at once.
    void EditAndUpdateModule(QObject* sender, const char* caption);
    void SetUnitLabels(uint8_t unit);
    void SetButtonVisible(TBitBtn* button, bool visible);
    void ShowNoBins();
    // Programming of the serial number and mode into both implement setups and states, with the mode-write
    // request; then "Reset CANBUS".
    void ProgramModule(uint16_t mode);
    uint32_t SerialOfEdits() const;
    void ClearSimpleOutputs();
    // The end of a test: the full-test flag cleared, the simple test's outputs off and the module
    // programmed to mode 0.
    void EndTest();
    // A test panel hid: when it has left the page stack otherwise than by its back button, the test ends.
    void TestPanelHidden();
    void ResetCanBus();
    void Lock();

    BinList* shown_ = nullptr;
    uint32_t selected_ = 0;
    bool restricted_ = false;
    bool hideRates_ = false;
    uint32_t outputMode_ = 0;

    std::optional<ProductType> editProduct_;
    std::optional<ProductType> savedProduct_;
    bool editingFromList_ = false;
    bool previewProduct_ = false;

    UString calibrationFile_;
    ServiceAccess* access_ = nullptr;
    bool unlocked_ = false;
    bool testPanelOpen_ = false;
    size_t testDepth_ = 0; // the page count with the test panel on top
    bool simpleGridMade_ = false;
};

extern TTankForm* TankForm;
