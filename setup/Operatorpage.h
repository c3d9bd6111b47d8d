#pragma once

// The operator page: the people who drive the machine with their hour counters, the choice of the one at
// the controls, and the other set-up page (warnings, language, coverage recording and its colours,
// perimeter, features and cameras). Operator changes go into the system manager's list at once and reach
// the settings file when the list or the editor is left; the other set-up page changes nothing before
// its Accept.

#include "PageForm.h"
#include "UString.h"
#include "VideoStream.h"

#include <QColor>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTableWidget;
class TBitBtn;

class TOperatorForm : public TPageForm {
    Q_OBJECT
public:
    TOperatorForm();

    // Opens the operator list; with add, then the editor of a new operator.
    void ShowPage(int add = 0);

    // Operator list and editor.
    void UpdateOperatorList();
    // Between the current operator and the editor; with store the name box becomes the name.
    void TransferOperator(bool store);
    void MenuBackButtonClick(QObject* sender);
    void AddButtonClick(QObject* sender);
    void EditButtonClick(QObject* sender);
    void DeleteButtonClick(QObject* sender);
    void DeleteOperatorConfirmed(bool yes);
    void OperatorGridSelectCell(QObject* sender, int column, int row);
    void SelectUpButtonClick(QObject* sender);
    void SelectDownButtonClick(QObject* sender);
    void OperatorEditAcceptButtonClick(QObject* sender);
    void OperatorEditCancelButtonClick(QObject* sender);

    // The other set-up page (OperatorpageOther.cpp).
    void SetupOtherButtonClick(QObject* sender);
    // Between the system settings and the page's controls; with store the controls go into the settings.
    void TransferSettings(bool store);
    void SetupOtherAcceptButtonClick(QObject* sender);
    void SetupOtherCancelButtonClick(QObject* sender);
    void CameraAddButtonClick(QObject* sender);
    void CameraDeleteButtonClick(QObject* sender);
    void ColorShapeMouseUp(QObject* sender);
    void OP_LanguageVisibleCheckClick(QObject* sender);

    // How a colour is picked: given the shape's colour, true with the choice. A colour dialog unless a
    // test puts its own.
    std::function<bool(QColor& colour)> ChooseColour;
    // Where the camera inputs come from: the computer's, unless a test gives its own.
    std::function<bool(std::vector<VideoStreamSetup>& inputs)> EnumerateInputs;

    // The cameras offered and those chosen while the other set-up page is open.
    const std::vector<VideoStreamSetup>& CameraInputs() const { return inputs_; }
    const std::vector<VideoStreamSetup>& ChosenCameras() const { return chosen_; }

    // Operator list.
    QFrame* OperatorListPanel = nullptr;
    QFrame* OperatorListMenu = nullptr;
    QLabel* Label2 = nullptr;
    QTableWidget* OperatorGrid = nullptr;
    TBitBtn* SelectUpButton = nullptr;
    TBitBtn* SelectDownButton = nullptr;
    TBitBtn* MenuBackButton = nullptr;
    TBitBtn* AddButton = nullptr;
    TBitBtn* EditButton = nullptr;
    TBitBtn* DeleteButton = nullptr;
    // Operator editor.
    QFrame* OperatorEditPanel = nullptr;
    QFrame* OperatorEditMenu = nullptr;
    QLineEdit* O_TitleEdit = nullptr;
    QTableWidget* OperatorTimeGrid = nullptr;
    TBitBtn* OperatorEditAcceptButton = nullptr;
    TBitBtn* OperatorEditCancelButton = nullptr;
    // Other set-up page.
    QFrame* SetupOtherPanel = nullptr;
    QFrame* SetupOtherMenu = nullptr;
    QTabWidget* SetupOtherControl = nullptr;
    TBitBtn* SetupOtherAcceptButton = nullptr;
    TBitBtn* SetupOtherCancelButton = nullptr;
    TBitBtn* SetupOtherButton = nullptr;
    QComboBox* OP_LanguageCombo = nullptr;
    QCheckBox* OP_LanguageVisibleCheck = nullptr;
    QListWidget* OP_LanguageEdit = nullptr;
    QComboBox* OP_DistCombo = nullptr;
    QFrame* CoverageColorShape = nullptr;
    QFrame* CoverageColorMaxShape = nullptr;
    QFrame* CoverageColorMinShape = nullptr;
    QListWidget* CameraInList = nullptr;
    QListWidget* CameraUseList = nullptr;
    TBitBtn* CameraAddButton = nullptr;
    TBitBtn* CameraDeleteButton = nullptr;

private:
    void BuildOperatorList();
    void BuildOperatorEditor();
    void BuildSetupOther();
    void SelectCurrentRow();
    // A control of the other set-up page by name.
    template <class T> T* Find(const char* name) const;
    void FillCameraUseList();

    // The language rows as made, before translation: what the language setting stores.
    QStringList languageRows_;
    // The language setting when the other set-up page was opened.
    UString openedLanguage_;
    std::vector<VideoStreamSetup> inputs_;
    std::vector<VideoStreamSetup> chosen_;
    bool selecting_ = false;
};

extern TOperatorForm* OperatorForm;
