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

#include <memory>

class QComboBox;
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
    void UpdateApplication() {}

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

private:
    void CreateComponents();
    void CreateEditor();
    // Selects row and makes its job current, as a touch on the row does.
    void SelectRow(int row);
    // The tank page's bin panel given back to the tank page when the editor holds it.
    void DetachBinPanel();
    // What must happen before the current job changes: recording held, the pending point recorded.
    void HoldRecording();

    QLineEdit* editTarget_ = nullptr;
    QComboBox* comboTarget_ = nullptr;
};

extern TJobForm* JobForm;
