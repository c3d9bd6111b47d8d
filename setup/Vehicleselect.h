#pragma once

// The vehicle and implement select page: the operator's vehicle or implement definitions listed, the
// current one chosen, definitions added, edited and deleted, and the two editors hosted. The page edits
// the GUI thread's guidance data; the guidance thread gets the changed settings only through the
// system manager's save with hand-over, when the list page is left or an editor accepted.

#include "PageForm.h"
#include "UString.h"

#include <QWidget>

#include <cstdint>

class ImplementTypeStatic;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableWidget;
class TBitBtn;
struct VehicleSetup;

class TVehicleSelectForm : public TPageForm {
    Q_OBJECT
public:
    TVehicleSelectForm();

    void InitPage() override;
    // 0 vehicles, 1 implements, 2 the implement editor on its levelling tab, 3 on its spray tab, 4 on its
    // bins tab; above 4 as 1.
    void ShowPage(int kind = 0);

    void RefreshList();
    void SelectCurrentRow();
    // Copies between the current record and the editor; with store the controls go into the record.
    void TransferVehicle(bool store);
    // Gives false, storing nothing, when the implement cannot be accepted as the controls stand.
    bool TransferImplement(bool store);
    void UpdateVehicleLabels();
    void UpdateSectionTotals();
    bool PressureSensorUsable() const;

    // List page.
    void SelectGridSelectCell(QObject* sender, int column, int row);
    void SelectAddButtonClick(QObject* sender);
    void SelectEditButtonClick(QObject* sender);
    void SelectDeleteButtonClick(QObject* sender);
    void OnDeleteAnswer(bool yes);
    void SelectUpButtonClick(QObject* sender);
    void SelectDownButtonClick(QObject* sender);
    void MenuBackButtonClick(QObject* sender);
    void AcceptButtonClick(QObject* sender);
    void CancelButtonClick(QObject* sender);
    void EditClick(QObject* sender);
    bool OnEditValue(bool accepted, const UString& text);

    // Vehicle editor.
    void V_TypeComboChange(QObject* sender);
    void V_SteerTypeComboChange(QObject* sender);
    void V_ReverseCheckClick(QObject* sender);

    // Implement editor.
    void I_ModeComboChange(QObject* sender);
    void I_HitchComboChange(QObject* sender);
    void I_SteerTypeComboChange(QObject* sender);
    void I_WidthButtonClick(QObject* sender);

    // Spray-control tab.
    void IS_TypeComboChange(QObject* sender);
    void IS_Line2ModeComboChange(QObject* sender);
    void IS_Line2StepComboChange(QObject* sender);
    void IS_SpeedHoldComboChange(QObject* sender);
    void IS_PressureCheckClick(QObject* sender);
    void IS_SectionUpButtonClick(QObject* sender);
    void IS_SectionDownButtonClick(QObject* sender);
    void IS_SectionAddButtonClick(QObject* sender);
    void IS_SectionEditButtonClick(QObject* sender);
    void IS_SectionDeleteButtonClick(QObject* sender);
    bool OnSectionWidthEdited(bool accepted, const UString& text);
    void ISJ_SectionCountEditClick(QObject* sender);
    bool OnUniformSectionsEdited(bool accepted, const UString& text);

    bool ImplementMode() const { return implementMode_; }

    // List page.
    QFrame* SelectPanel = nullptr;
    QFrame* SelectMenu = nullptr;
    QLabel* TitleLabel = nullptr;
    QTableWidget* SelectGrid = nullptr;
    TBitBtn* SelectAddButton = nullptr;
    TBitBtn* SelectEditButton = nullptr;
    TBitBtn* SelectDeleteButton = nullptr;
    TBitBtn* SelectUpButton = nullptr;
    TBitBtn* SelectDownButton = nullptr;
    TBitBtn* MenuBackButton = nullptr;
    // Editors.
    QFrame* VehiclePanel = nullptr;
    QTabWidget* VehicleControl = nullptr;
    QFrame* ImplementPanel = nullptr;
    QTabWidget* ImplementControl = nullptr;
    QWidget* I_BinSheet = nullptr;
    QWidget* I_SpraySheet = nullptr;
    QWidget* I_ControlSheet = nullptr;
    QWidget* I_LevelSheet = nullptr;
    QWidget* I_SpreaderSheet = nullptr;
    QWidget* I_VRCSheet = nullptr;
    QTabWidget* IS_SprayControl = nullptr;
    QWidget* IS_DetailSheet = nullptr;
    QWidget* IS_PressureSheet = nullptr;
    QWidget* IS_Line2Sheet = nullptr;
    QTableWidget* IS_SectionGrid = nullptr;
    QFrame* EditMenu = nullptr;
    TBitBtn* AcceptButton = nullptr;
    TBitBtn* CancelButton = nullptr;
    TBitBtn* I_WidthButton = nullptr;

private:
    // Form building, one part per editor.
    void BuildListPage();
    void BuildVehicleEditor();
    void BuildImplementEditor();
    void BuildSprayTab(QWidget* sheet);
    // The named control of the editors, wherever the page stack has put their panels.
    template <class T> T* Find(const char* name) const { return qobject_cast<T*>(FindControl(name)); }
    QWidget* FindControl(const char* name) const;
    void TransferSpray(ImplementTypeStatic& implement, bool store);
    // The section widths from the grid; non-numeric rows count 0.
    double SectionSum() const;
    void SetSectionRows(uint32_t count);
    void RefuseSections();
    // The tank page's bin panel in the bins tab, on the implement's own bins.
    void AttachBinPanel(ImplementTypeStatic& implement);
    void CopyBinLevels();
    void DetachBinPanel();

    bool implementMode_ = false;
    bool selecting_ = false;
    QLineEdit* touchedEdit_ = nullptr;
    QComboBox* touchedCombo_ = nullptr;
    int editedSection_ = -1;
};

extern TVehicleSelectForm* VehicleSelectForm;
