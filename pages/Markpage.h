#pragma once

// The mark page: a holder of panels rather than one page. The map view menu under the run screen (3D
// zoom and turns, flat view, day and night, zero and un-zero cross-track); the mark menu beside the map,
// whose buttons record a labelled mark at the vehicle or the implement into the field's or the job's
// list; the mark list with its small map and the point editor; the swath and runline offset set-up with
// the swath mismatch warning; and the repeating points with the planting plot sections.
//
// Its parts live in files of their own: the menus and the marks (Markpage.cpp), the mark list and the
// point editor (MarkList.cpp), the swath set-up (MarkSwath.cpp), the repeating points (MarkTrigger.cpp).
// The page changes the current field's model on the GUI thread and reaches the guidance thread only
// through the façade.

#include "GPSLayout.h"
#include "PageForm.h"
#include "UCanvas.h"
#include "UDisplayPanel.h"
#include "UString.h"

#include <cstdint>
#include <memory>
#include <vector>

class FilePicker;
class GPSField;
class GPSMarkList;
class GPSPoint;
class MapView2D_Old;
class SystemManager;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class TBitBtn;
class TPaintBox;

class TMarkForm : public TPageForm {
    Q_OBJECT
public:
    TMarkForm();
    ~TMarkForm() override;

    void InitPage() override;
    // The map view menu.
    void ShowPage(int kind = 0);
    void ShowMapMenu();
    // The destination label and the swath panels' values.
    void UpdateDisplay() override;

    // The map view menu and its pop-up.
    void UtilityButtonClick(QObject* sender);
    void ZoomInButtonClick(QObject* sender);
    void ZoomOutButtonClick(QObject* sender);
    void MarkButtonClick(QObject* sender = nullptr);
    void BackButtonClick(QObject* sender);
    void ViewFlatButtonClick(QObject* sender = nullptr);
    void DisplayButtonClick(QObject* sender = nullptr);
    void OperatorButtonClick(QObject* sender);
    void RotateLeftButtonClick(QObject* sender);
    void RotateRightButtonClick(QObject* sender);
    void ZoomResetButtonClick(QObject* sender);
    void ZeroXTEButtonClick(QObject* sender);
    void ZeroXTEResetButtonClick(QObject* sender);

    // The mark menu.
    void MarkDestButtonClick();
    void MarkRockButtonClick(QObject* sender);
    void MarkOtherButtonClick(QObject* sender);
    bool OtherMarkEntered(bool accepted, const UString& text);
    void MarkEditButtonClick(QObject* sender);
    void HideMarkButtonClick(QObject* sender);
    // Records the point into the list chosen by "MarkRecordMode"; false when it was refused.
    bool AddMark(const GPSPoint& mark);

    // The mark list and the point editor (MarkList.cpp).
    void UpdatePointGrid();
    void ShowSelectedPoint();
    void PointPaintBoxPaint(QObject* sender, UCanvas& canvas);
    void PathBackButtonClick(QObject* sender);
    void PointViewButtonClick(QObject* sender);
    void PointCloseButtonClick(QObject* sender);
    void PointAddButtonClick(QObject* sender);
    void PointDeleteButtonClick(QObject* sender);
    void DeletePointConfirmed(bool yes);
    void PointUpButtonClick(QObject* sender);
    void PointDownButtonClick(QObject* sender);
    void PointEditButtonClick(QObject* sender);
    void PointGridButtonClick(QObject* sender);
    void PointZoomButtonClick(bool in);
    // The editor on a copy of the field's mark at that index.
    void EditPoint(uint32_t index);
    void UpdateEditGrid();
    void EditMoveButtonClick(int step);
    void EditButtonClick(QObject* sender);
    bool PointValueEntered(bool accepted, const UString& text);
    void EditBackButtonClick(QObject* sender);

    // The swath set-up and the warning (MarkSwath.cpp).
    void SwathButtonClick(QObject* sender = nullptr);
    void CheckSwathMismatch();
    void MapSwathBackButtonClick(QObject* sender);
    void FenceButtonClick(bool fenceOnLeft);
    void EditSwathAutoImplementButtonClick(QObject* sender);
    void MapSwathButtonClick(QObject* sender);
    bool SwathWidthEntered(bool accepted, const UString& text);
    void MapOffsetButtonClick(QObject* sender);
    bool OffsetEntered(bool accepted, const UString& text);
    void EditSwathOffsetPermanentButtonClick(QObject* sender);
    void SwathIgnoreButtonClick(QObject* sender);
    void SwathIgnoreAskButtonClick(QObject* sender);
    void MismatchOptionChanged();
    void RunlineOptionsChanged();
    void UpdateSwathDisplay();

    // The repeating points and the planting sections (MarkTrigger.cpp).
    void TriggerButtonClick(QObject* sender);
    void UpdateTriggerPanels();
    void TriggerAcceptButtonClick(QObject* sender);
    void TriggerCancelButtonClick(QObject* sender);
    // A click on an edit box of the page: the keypad on its text, written back on accept.
    void EditClick(QObject* sender);
    bool EditEntered(bool accepted, const UString& text);
    void UpdateZPVSectionList();
    void ZPVAddButtonClick(QObject* sender);
    void ZPVEditButtonClick(QObject* sender);
    void ZPVDeleteButtonClick(QObject* sender);
    void DeleteZPVSectionConfirmed(bool yes);
    void ZPVEditAcceptButtonClick(QObject* sender);
    void ZPVEditCancelButtonClick(QObject* sender);
    void RepeatExportButtonClick(QObject* sender);
    void ExportRepeatingPoints(const UString& path);

    // The map view menu and its pop-up.
    QFrame* MenuPanel = nullptr;
    TBitBtn* UtilityButton = nullptr;
    TBitBtn* ZoomInButton = nullptr;
    TBitBtn* ZoomOutButton = nullptr;
    TBitBtn* MarkButton = nullptr;
    TBitBtn* BackButton = nullptr;
    TBitBtn* ViewFlatButton = nullptr;
    TBitBtn* DisplayButton = nullptr;
    TBitBtn* OperatorButton = nullptr;
    QFrame* UtilityMenu = nullptr;
    TBitBtn* RotateLeftButton = nullptr;
    TBitBtn* RotateRightButton = nullptr;
    TBitBtn* ZoomResetButton = nullptr;
    TBitBtn* ZeroXTEButton = nullptr;
    TBitBtn* ZeroXTEResetButton = nullptr;
    TBitBtn* ViewOtherButton = nullptr;

    // The mark menu.
    QFrame* MarkMenu = nullptr;
    QLabel* MarkDestButton = nullptr;
    QLabel* Label18 = nullptr;
    QLabel* MarkDestLabel = nullptr;
    TBitBtn* MarkRockButton = nullptr;
    TBitBtn* MarkTreeButton = nullptr;
    TBitBtn* MarkHoleButton = nullptr;
    TBitBtn* MarkWeedButton = nullptr;
    TBitBtn* MarkStumpButton = nullptr;
    TBitBtn* MarkPoleButton = nullptr;
    TBitBtn* MarkHydrantButton = nullptr;
    TBitBtn* BitBtn28 = nullptr;
    TBitBtn* BitBtn31 = nullptr;
    TBitBtn* BitBtn32 = nullptr;
    TBitBtn* BitBtn33 = nullptr;
    TBitBtn* MarkOtherButton = nullptr;
    TBitBtn* MarkEditButton = nullptr;
    TBitBtn* HideMarkButton = nullptr;

    // The mark list and the point editor.
    QFrame* PointPanel = nullptr;
    QTableWidget* PointGrid = nullptr;
    TPaintBox* PointPaintBox = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* PointMenu = nullptr;
    TBitBtn* PathBackButton = nullptr;
    TBitBtn* PointViewButton = nullptr;
    TBitBtn* PointCloseButton = nullptr;
    TBitBtn* PointAddButton = nullptr;
    TBitBtn* PointDeleteButton = nullptr;
    TBitBtn* PointUpButton = nullptr;
    TBitBtn* PointDownButton = nullptr;
    TBitBtn* PointEditButton = nullptr;
    TBitBtn* PointGridButton = nullptr;
    QFrame* PointViewMenu = nullptr;
    TBitBtn* BackButton1 = nullptr;
    TBitBtn* PointZoomOutButton = nullptr;
    TBitBtn* PointZoomInButton = nullptr;
    QFrame* EditPanel = nullptr;
    QTableWidget* EditGrid = nullptr;
    QLabel* EditLabel1 = nullptr;
    QFrame* EditMenu = nullptr;
    TBitBtn* EditBackButton = nullptr;
    TBitBtn* EditPrevButton = nullptr;
    TBitBtn* EditNextButton = nullptr;
    TBitBtn* EditButton = nullptr;

    // The swath set-up and the warning.
    QFrame* MapSwathPanel = nullptr;
    QLabel* EditSwathWidthLabel = nullptr;
    QLabel* EditImplementWidthLabel = nullptr;
    QLabel* EditRunlineWidthLabel = nullptr;
    QLabel* EditImplementOverlapLabel = nullptr;
    QLabel* EditSwathOffsetLabel = nullptr;
    TBitBtn* EditSwathOffsetPermanentButton = nullptr;
    QCheckBox* EditMismatchCheck = nullptr;
    QLabel* EditMismatchLabel = nullptr;
    QCheckBox* TruncateRunlineCheck = nullptr;
    QLabel* TruncateRunlineLabel = nullptr;
    QLabel* Label20 = nullptr;
    QCheckBox* EndRunlineCheck = nullptr;
    QLabel* Label46 = nullptr;
    QFrame* MapSwathMenu = nullptr;
    TBitBtn* MapSwathBackButton = nullptr;
    TBitBtn* EditSwathAutoLeftButton = nullptr;
    TBitBtn* EditSwathAutoRightButton = nullptr;
    TBitBtn* EditSwathAutoImplementButton = nullptr;
    TBitBtn* MapSwathButton = nullptr;
    TBitBtn* MapOffsetButton = nullptr;
    TBitBtn* TriggerButton = nullptr;
    TBitBtn* MapMarkBButton = nullptr;
    TBitBtn* MapFieldQuickCreateButton = nullptr;
    QFrame* SwathPanel = nullptr;
    QLabel* SwathSwathLabel = nullptr;
    QLabel* SwathImplementLabel = nullptr;
    QLabel* SwathOverlapLabel = nullptr;
    TBitBtn* SwathButton = nullptr;
    TBitBtn* SwathIgnoreButton = nullptr;
    TBitBtn* SwathIgnoreAskButton = nullptr;

    // The repeating points and the planting sections.
    QFrame* TriggerPanel = nullptr;
    QComboBox* TriggerModeCombo = nullptr;
    QFrame* TriggerDistPanel = nullptr;
    QComboBox* TriggerDistCombo = nullptr;
    QLineEdit* TriggerStartEdit = nullptr;
    QLineEdit* TriggerRepeatEdit = nullptr;
    QLineEdit* TriggerEndEdit = nullptr;
    QFrame* TriggerRunlinePanel = nullptr;
    QComboBox* TriggerRunlineCombo = nullptr;
    QLineEdit* TriggerRunlineSwathEdit = nullptr;
    QLineEdit* TriggerRunlineStartEdit = nullptr;
    QLineEdit* TriggerRunlineEndEdit = nullptr;
    QCheckBox* TriggerBoundaryCheck = nullptr;
    QGroupBox* TriggerAlertGroup = nullptr;
    QCheckBox* TriggerAlertCheck = nullptr;
    QLineEdit* TriggerAlertDistEdit = nullptr;
    QLineEdit* TriggerAlertTimeEdit = nullptr;
    QComboBox* TriggerAlertUnitCombo = nullptr;
    QGroupBox* TriggerSwathGroup = nullptr;
    QLineEdit* TriggerSwathEdit = nullptr;
    QGroupBox* TriggerPlantGroup = nullptr;
    QCheckBox* TriggerPlantCheck = nullptr;
    QLineEdit* TriggerPlantOnEdit = nullptr;
    QLineEdit* TriggerPlantOffEdit = nullptr;
    QGroupBox* TriggerPulseGroup = nullptr;
    QLineEdit* TriggerPulseEdit = nullptr;
    QGroupBox* ZPV_Box = nullptr;
    TBitBtn* ZPVAddButton = nullptr;
    TBitBtn* ZPVDeleteButton = nullptr;
    TBitBtn* ZPVEditButton = nullptr;
    QTableWidget* ZPV_Section_List = nullptr;
    QFrame* TriggerMenuPanel = nullptr;
    TBitBtn* TriggerAcceptButton = nullptr;
    TBitBtn* TriggerCencelButton = nullptr;
    TBitBtn* RepeatExportButton = nullptr;
    QFrame* ZPV_EditPanel = nullptr;
    QLineEdit* LengthEdit = nullptr;
    QCheckBox* PlantingCheckbox = nullptr;
    QFrame* ZPV_EditMenuPanel = nullptr;
    TBitBtn* ZPV_EditAcceptButton = nullptr;
    TBitBtn* ZPV_EditCancel_button = nullptr;
    std::unique_ptr<FilePicker> Picker;

    // Own members.
    std::unique_ptr<MapView2D_Old> Drawer;
    // The point editor's working copy.
    std::unique_ptr<GPSPoint> EditCopy;
    std::unique_ptr<GPSPoint> OtherMark;
    std::unique_ptr<UDisplayPanel> MarkDisplay;
    std::unique_ptr<UDisplayPanel> SwathDisplay;
    uint8_t CoordinateForm = 0;

private:
    void CreateMenus();
    void CreateMarkMenu();
    void CreateMarkList();
    void CreateSwath();
    void CreateTrigger();
    QLineEdit* NumberBox(QWidget* parent, const char* name);
    GPSLayout::Trigger& TriggerSettings();
    // The section row selected in the list, or -1.
    int SelectedSection();
    // The current field's layout and its mark list.
    GPSLayout& Layout();
    GPSMarkList& FieldMarks();
    // The farm's zone, 0 when the farm has none.
    uint16_t Zone();
    // The mark row selected in the list, or -1: row 1 holds mark 0.
    int SelectedMark();
    void SelectPointRow(int row);
    // The list and the editor show longitude and latitude.
    bool Geographic();
    // The working copy's number of an editor row, none for the text.
    double* EditedValue(int row);
    // Saves the current field, and says so when it could not.
    void SaveField();

    SystemManager* registeredOn_ = nullptr;
    // The mark the editor came from, and the editor row a keypad is open on.
    GPSField* editedField_ = nullptr;
    uint32_t editedIndex_ = 0;
    int editedRow_ = -1;
    // The runline number of each item of the intersecting runline list.
    std::vector<uint32_t> triggerRunlines_;
    // The box a keypad is open on, and the section row a delete question asks about.
    QLineEdit* editedBox_ = nullptr;
    int deletedSectionRow_ = -1;
};

// The field select page in its first view, from the main menu and the main window.
void OpenFieldSelectPage();

extern TMarkForm* MarkForm;
