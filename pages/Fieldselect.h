#pragma once

// The field select page: the current farm and field chosen, farms and fields added, renamed and deleted
// in a grid of thumbnails, field boundaries imported from and exported to shapefiles, a farm's UTM zone
// set and a whole farm moved by the present zero-XTE shift; while the field preload still runs it shows
// the preload's progress first.
//
// The page works on the guidance data's farm list on the GUI thread, under the farm list's lock wherever
// it adds, renames or removes farms or fields or reaches fields other than the current one (the preload
// thread may be reading them). It reaches the guidance thread only through the façade.

#include "PageForm.h"
#include "UCanvas.h"
#include "UString.h"

#include <QRect>

#include <cstdint>
#include <memory>

class FilePicker;
class GPSField;
class GPSTreeType;
class MapView2D_Old;
class QFrame;
class QLabel;
class QProgressBar;
class QTableWidget;
class QTimer;
class TBitBtn;
class TPaintBox;
class TRGButton;

class TFieldSelectForm : public TPageForm {
    Q_OBJECT
public:
    TFieldSelectForm();
    ~TFieldSelectForm() override;

    void InitPage() override;
    // 0 the main entry, 1 the farm list, 2 the field list.
    void ShowPage(int kind = 0);
    // Labels, overview and list.
    void UpdateDisplay() override;
    // The highlighted item made current, then with save the farm list and the farm saved.
    void CommitSelection(bool save);

    // Handlers.
    void MainBackButtonClick(QObject* sender);
    void FarmChangeButtonClick(QObject* sender);
    void FieldChangeButtonClick(QObject* sender);
    void JobChangeButtonClick(QObject* sender);
    void RunlineButtonClick(QObject* sender);
    void SwathButtonClick(QObject* sender);
    void MarkButtonClick(QObject* sender);
    void MapEditButtonClick(QObject* sender);
    void SelectBackButtonClick(QObject* sender);
    void FlyButtonClick(QObject* sender);
    void ShapeImportButtonClick(QObject* sender);
    void ShapeExportButtonClick(QObject* sender);
    void AddButtonClick(QObject* sender);
    void RenameButtonClick(QObject* sender);
    void DeleteButtonClick(QObject* sender);
    void CellEditButtonClick(QObject* sender);
    void MapEditButton1Click(QObject* sender);
    void PCExitButtonClick(QObject* sender);
    void FarmOtherButtonClick(QObject* sender);
    void CellChangeButton1Click(QObject* sender);
    void SelectUpButtonClick(QObject* sender);
    void SelectDownButtonClick(QObject* sender);
    void FarmBackButtonClick(QObject* sender);
    void FarmOffsetButtonClick(QObject* sender);
    void FarmZoneButtonClick(QObject* sender);
    void LoadCancelButtonClick(QObject* sender);
    void LoadTimerTimer();
    void SelectGridDrawCell(QObject* sender, int column, int row, const QRect& rect, UCanvas& canvas);
    void SelectGridSelectCell(QObject* sender, int column, int row);
    void FarmPaintPaint(QObject* sender, UCanvas& canvas);
    void FarmPaintMouseUp(QObject* sender, Qt::MouseButton button, int x, int y);
    void PaintBox1Paint(QObject* sender, UCanvas& canvas);

    // Answers of the keyboards and the message page; true closes the keyboard.
    bool OnNameEntered(bool accepted, const UString& text);
    bool OnImportNameEntered(bool accepted, const UString& text);
    bool OnZoneEntered(bool accepted, const UString& text);
    void OnDeleteFarmAnswer(bool yes);
    void OnDeleteFieldAnswer(bool yes);

    // What the picker chose.
    void ImportShapefile(const UString& path);
    void ExportShapefile(const UString& path);

    // Components.
    QFrame* FieldSelectPanel = nullptr;
    QFrame* Panel3 = nullptr;
    QLabel* FarmLabel1 = nullptr;
    QLabel* FarmLabel = nullptr;
    TPaintBox* FarmPaint = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* FieldLabel1 = nullptr;
    QLabel* FieldLabel = nullptr;
    QLabel* JobLabel1 = nullptr;
    QLabel* JobLabel = nullptr;
    TPaintBox* PaintBox1 = nullptr;
    QFrame* FieldMainMenu = nullptr;
    TBitBtn* MainBackButton = nullptr;
    TBitBtn* FarmChangeButton = nullptr;
    TBitBtn* FieldChangeButton = nullptr;
    TBitBtn* JobChangeButton = nullptr;
    TBitBtn* RunlineButton = nullptr;
    TBitBtn* SwathButton = nullptr;
    TBitBtn* MarkButton = nullptr;
    TBitBtn* MapEditButton = nullptr;
    TBitBtn* DistrictChangeButton = nullptr;
    TBitBtn* CellChangeButton = nullptr;
    QFrame* SelectPanel = nullptr;
    QLabel* SelectLabel = nullptr;
    QTableWidget* SelectGrid = nullptr;
    TBitBtn* SelectUpButton = nullptr;
    TBitBtn* SelectDownButton = nullptr;
    QFrame* FieldSelectMenu = nullptr;
    TBitBtn* SelectBackButton = nullptr;
    TBitBtn* FlyButton = nullptr;
    TBitBtn* ShapeImportButton = nullptr;
    TBitBtn* ShapeExportButton = nullptr;
    TBitBtn* AddButton = nullptr;
    TBitBtn* CellJobsButton = nullptr;
    TBitBtn* RenameButton = nullptr;
    TBitBtn* DeleteButton = nullptr;
    TBitBtn* CellEditButton = nullptr;
    TBitBtn* MapEditButton1 = nullptr;
    TBitBtn* PCExitButton = nullptr;
    TBitBtn* FarmOtherButton = nullptr;
    TBitBtn* CellChangeButton1 = nullptr;
    QFrame* FarmOtherMenu = nullptr;
    TBitBtn* FarmBackButton = nullptr;
    TBitBtn* FarmOffsetButton = nullptr;
    TBitBtn* FarmZoneButton = nullptr;
    QFrame* LoadProgressPanel = nullptr;
    QProgressBar* LoadBar = nullptr;
    QFrame* LoadProgressMenu = nullptr;
    TBitBtn* LoadCancelButton = nullptr;
    QTimer* LoadTimer = nullptr;
    std::unique_ptr<FilePicker> Picker;

    // Own state.
    std::unique_ptr<MapView2D_Old> Drawer;
    bool Changed = false;
    uint8_t ListMode = 0; // 0 no list, 1 farms, 2 fields of the current farm
    uint32_t Highlighted = 0;
    GPSField* PendingImportedField = nullptr;
    TRGButton* AddReplacement = nullptr;
    TRGButton* ImportReplacement = nullptr;

private:
    void CreateComponents();
    // The number of items of the open list.
    uint32_t ListCount();
    // The highlighted farm or field of the open list; null when there is none.
    GPSTreeType* HighlightedNode();
    // The grid's cells made square for its width.
    void LayoutGrid();
    // Before the current farm or field changes.
    void HoldRecording();
    // The farm list and the current farm written.
    void SaveFarmAndList();

    // Draws the thumbnails; the overview keeps its own view, which the picks on it rely on.
    std::unique_ptr<MapView2D_Old> thumbnails_;
    bool refreshQueued_ = false;
};

extern TFieldSelectForm* FieldSelectForm;
