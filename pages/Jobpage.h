#pragma once

// The job page: the jobs of the current field in a grid, one made current, jobs added and deleted, and the
// current job's record edited in a tabbed editor (details, products, conditions, statistics, application).
// The editor works on a copy of the job; the job itself changes only on Accept.
//
// GUI thread only. The page changes the field's job list under the farm list's lock wherever it adds,
// renames or removes a job (the preload thread may be reading the farm tree); it posts nothing to the
// guidance thread.

#include "GPSJob.h"
#include "PageForm.h"
#include "UString.h"
#include "UVector.h"

#include <memory>

class FilePicker;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QWidget;
class TBitBtn;

class TJobForm : public TPageForm {
    Q_OBJECT
public:
    TJobForm();
    ~TJobForm() override;

    void InitPage() override;
    // 0 the job list, 1 the editor on its statistics tab, 2 on its application tab.
    void ShowPage(int kind = 0);
    void RefreshJobList();
    // store false fills the editor from the current job; true writes it back. False when the editor
    // refused to store (nothing was written then).
    bool ExchangeJob(bool store);
    // The application tab's live readouts, while it is the visible tab.
    void UpdateApplication();

    // Handlers.
    void MenuBackButtonClick(QObject* sender);
    void JobEditButtonClick(QObject* sender);
    void JobAddButtonClick(QObject* sender);
    void JobDeleteButtonClick(QObject* sender);
    void JobPrintButtonClick(QObject* sender);
    void JobGridSelectCell(QObject* sender, int column, int row);
    void SelectUpButtonClick(QObject* sender);
    void SelectDownButtonClick(QObject* sender);
    void JobEditControlChange(QObject* sender);
    void JobEditAcceptButtonClick(QObject* sender);
    void JobEditCancelButtonClick(QObject* sender);
    void EditClick(QObject* sender);
    void EditOperatorButtonClick(QObject* sender);
    void EditVehicleButtonClick(QObject* sender);
    void EditImplementButtonClick(QObject* sender);
    void EditWindSpButtonClick(QObject* sender);
    void EditWindDirButtonClick(QObject* sender);
    void EditTempButtonClick(QObject* sender);
    void EditHumidButtonClick(QObject* sender);
    // The application tab.
    void A_TypeComboChange(QObject* sender);
    void A_LoadButtonClick(QObject* sender);
    void A_PointButtonClick(QObject* sender);
    void A_MainRiseButtonClick(QObject* sender);
    void A_CrossRiseButtonClick(QObject* sender);
    void A_CrossSlopeZeroButtonClick(QObject* sender);
    void A_Adjust0ButtonClick(QObject* sender);
    void A_Adjust1ButtonClick(QObject* sender);
    void A_EditOffsetButtonClick(QObject* sender);
    void A_EditOffsetAcceptButtonClick(QObject* sender);
    void A_EditOffsetUpButtonClick(QObject* sender);
    void A_EditOffsetDownButtonClick(QObject* sender);
    void A_EditOffsetResetButtonClick(QObject* sender);
    void A_EditOffsetGPSButtonClick(QObject* sender);
    void A_EditOffsetPermanentButtonClick(QObject* sender);
    void A_EditOffsetEditButtonClick(QObject* sender);
    // What the file picker chose for the load button.
    void LoadMapFile(const UString& path);
    // The implement's ground point: receiver 1's position moved from the antenna to the ground below the
    // implement's reference point.
    UVector::Coord3 ImplementGroundPoint();

    // Answers.
    bool KeypadDone(bool accepted, const UString& text);
    void DeleteJobAnswer(bool yes);
    void CopyImplementProductsAnswer(bool yes);

    void FillOperatorCombo();
    void FillVehicleCombo();
    void FillImplementCombo();

    // The editor's own copy of the job; no parent, so it has no folder.
    GPSJob EditJob;

    // Components.
    QFrame* JobListPanel = nullptr;
    QLabel* Label2 = nullptr;
    QTableWidget* JobGrid = nullptr;
    TBitBtn* SelectUpButton = nullptr;
    TBitBtn* SelectDownButton = nullptr;
    QFrame* JobListMenu = nullptr;
    TBitBtn* MenuBackButton = nullptr;
    TBitBtn* JobEditButton = nullptr;
    TBitBtn* JobAddButton = nullptr;
    TBitBtn* JobDeleteButton = nullptr;
    TBitBtn* JobPrintButton = nullptr;
    TBitBtn* CoverageDispButton = nullptr;
    TBitBtn* CoverageRecButton = nullptr;
    TBitBtn* AreaButton = nullptr;

    QFrame* JobEditPanel = nullptr;
    QLabel* JobEditLabel = nullptr;
    QTabWidget* JobEditControl = nullptr;
    QFrame* JobEditMenu = nullptr;
    TBitBtn* JobEditAcceptButton = nullptr;
    TBitBtn* JobEditCancelButton = nullptr;

    QWidget* EditDetailSheet = nullptr;
    QLineEdit* EditTitleEdit = nullptr;
    QComboBox* EditOperatorCombo = nullptr;
    QComboBox* EditVehicleCombo = nullptr;
    QComboBox* EditImplementCombo = nullptr;
    QLineEdit* EditCommentEdit = nullptr;
    TBitBtn* EditOperatorButton = nullptr;
    TBitBtn* EditVehicleButton = nullptr;
    TBitBtn* EditImplementButton = nullptr;

    QWidget* EditProductSheet = nullptr;

    QWidget* TabSheet3 = nullptr;
    QComboBox* EditWindSpCombo = nullptr;
    QComboBox* EditWindDirCombo = nullptr;
    QComboBox* EditTempCombo = nullptr;
    QComboBox* EditHumidCombo = nullptr;
    QLineEdit* EditSoilCombo = nullptr;
    TBitBtn* EditWindSpButton = nullptr;
    TBitBtn* EditWindDirButton = nullptr;
    TBitBtn* EditTempButton = nullptr;
    TBitBtn* EditHumidButton = nullptr;

    QWidget* EditStatSheet = nullptr;
    QTextEdit* StatEdit = nullptr;

    QWidget* EditApplicationSheet = nullptr;
    QComboBox* A_TypeCombo = nullptr;
    TBitBtn* A_LoadButton = nullptr;
    QPlainTextEdit* A_Memo = nullptr;
    TBitBtn* A_EditOffsetButton = nullptr;
    TBitBtn* A_ClearButton = nullptr;
    QFrame* A_SlopePanel1 = nullptr;
    QGroupBox* A_PointGroup = nullptr;
    QLineEdit* A_XEdit = nullptr;
    QLineEdit* A_YEdit = nullptr;
    QLineEdit* A_ZEdit = nullptr;
    TBitBtn* A_PointButton = nullptr;
    QGroupBox* A_SlopeGroup = nullptr;
    QLabel* A_BearingLabel1 = nullptr;
    QLineEdit* A_BearingEdit = nullptr;
    QLabel* A_BearingLabel2 = nullptr;
    QLineEdit* A_SlopeEdit = nullptr;
    TBitBtn* A_MainRiseButton = nullptr;
    QGroupBox* A_CrossSlopeGroup = nullptr;
    QLineEdit* A_CrossSlopeEdit = nullptr;
    TBitBtn* A_CrossRiseButton = nullptr;
    TBitBtn* A_CrossSlopeZeroButton = nullptr;
    QFrame* A_SlopePanel = nullptr;
    QLabel* A_SlopeDistLabel = nullptr;
    QLabel* A_SlopeBearingLabel = nullptr;
    QLabel* A_SlopeElevationLabel = nullptr;
    QLabel* A_SlopeRiseLabel = nullptr;
    QLabel* A_ElevationLabel = nullptr;
    QLabel* A_HAccuracyLabel = nullptr;
    QLabel* A_VAccuracyLabel = nullptr;
    QGroupBox* A_AdjustGroup = nullptr;
    QLineEdit* A_AdjustX0Edit = nullptr;
    QLineEdit* A_AdjustY0Edit = nullptr;
    QLineEdit* A_AdjustZ0Edit = nullptr;
    QLineEdit* A_AdjustX1Edit = nullptr;
    QLineEdit* A_AdjustY1Edit = nullptr;
    QLineEdit* A_AdjustZ1Edit = nullptr;
    TBitBtn* A_Adjust0Button = nullptr;
    TBitBtn* A_Adjust1Button = nullptr;
    QCheckBox* A_AdjustCheck = nullptr;
    QFrame* A_EditOffsetPanel = nullptr;
    QFrame* A_EditOffsetMenu = nullptr;
    QLineEdit* A_EditOffsetEdit = nullptr;
    TBitBtn* A_EditOffsetUpButton = nullptr;
    TBitBtn* A_EditOffsetDownButton = nullptr;
    TBitBtn* A_EditOffsetGPSButton = nullptr;
    TBitBtn* A_EditOffsetResetButton = nullptr;
    TBitBtn* A_EditOffsetPermanentButton = nullptr;
    TBitBtn* A_EditOffsetEditButton = nullptr;
    TBitBtn* A_EditOffsetAcceptButton = nullptr;
    std::unique_ptr<FilePicker> OpenMapDialog;

private:
    void CreateComponents();
    void CreateEditor();
    void CreateApplicationSheet();
    void CreateOffsetPage();
    void FillApplication(GPSJob& job);
    // Writes the tab into the job; false (the job untouched) when a design loaded in this editor could
    // not be put into the job's folder.
    bool StoreApplication(GPSJob& job);
    // Selects row and makes its job current, as a touch on the row does.
    void SelectRow(int row);
    // The tank page's bin panel given back to the tank page when the editor holds it.
    void DetachBinPanel();
    // What must happen before the current job changes: recording held, the pending point recorded.
    void HoldRecording();

    QLineEdit* editTarget_ = nullptr;
    QComboBox* comboTarget_ = nullptr;
    // A design or design-points file loaded into the edit copy, put into the job's folder on Accept.
    UString pendingFile_;
    bool pendingShapes_ = false;
};

extern TJobForm* JobForm;
