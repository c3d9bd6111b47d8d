#pragma once

// The runline page: the strip beside the map on which the operator chooses and makes the current field's
// guidance line (parallel lines of several types, or a racetrack recorded while driving, with or without
// the field's boundary), marks its A, B and C points at the implement, sets an A+ line's heading and runs
// the recording; and the "Multi Runlines" list of the field's lines with their files (the strip in
// Runlinepage.cpp, the list in RunlineList.cpp).
//
// The runline data live in the current field's layout, which the page changes on the GUI thread. The
// recording itself is the guidance façade's: the page sets its flags and runs its step, and posts the
// disengages through the façade.

#include "PageForm.h"
#include "RunlineRecord.h"
#include "UArray.h"
#include "UDisplayPanel.h"
#include "UString.h"

#include <cstdint>
#include <memory>
#include <vector>

class FilePicker;
class GPSLayout;
class GPSRunline;
class GuideMain;
class SystemManager;
class QFrame;
class QLabel;
class QTabWidget;
class QTableWidget;
class TBitBtn;
class TRGButton;

class TRunlineForm : public TPageForm {
    Q_OBJECT
public:
    TRunlineForm();
    ~TRunlineForm() override;

    void InitPage() override;
    // The list page, as the main screen opens it (after setting OpenedFromMainMenu).
    void ShowPage(int kind = 0);
    // The strip: shown beside the map, refreshed.
    void ShowPanel();
    // Labels and buttons of the strip from the layout and the recording's flags; reads only.
    void UpdateDisplay() override;
    // The 200 ms refresh: the strip follows a recording that started or stopped on its own.
    void RefreshOnRecordChange();

    // Hot keys 3 (the point button), 6 (the racetrack side) and 7 (the mode).
    void MarkPointButtonClick(QObject* sender);
    void ToggleRacetrackSide();
    void SelectSubMode();

    // Appends a runline of the type with the implement's working width (which the layout takes too); with
    // make current it becomes its set's current line and the set the active one. Gives its number.
    uint32_t NewRunline(uint32_t type, bool makeCurrent);
    // Ends the recording; with keep perimeter a boundary being recorded goes on alone.
    void StopRecording(bool keepPerimeter);
    // A point at the implement appended to the parallel line in use.
    void AddPoint();
    // Where a point button marks: the implement's centre beside the vehicle, or the implement's own
    // position when only the implement's receiver is configured.
    UVector::Coord3 PointPosition();

    // The strip's handlers.
    void SubParallelButtonClick(QObject* sender);
    void SubRacetrackButtonClick(QObject* sender);
    void ParallelTypeButtonClick(QObject* sender, uint32_t type);
    void SubHeadingCurrentButtonClick(QObject* sender);
    void SubHeadingEditButtonClick(QObject* sender);
    bool OnHeadingEntered(bool accepted, const UString& text);
    void SubLeftButtonClick(QObject* sender);
    void SubRightButtonClick(QObject* sender);
    void SubRunlineNoButtonClick(QObject* sender);
    void SubPerimeterYesButtonClick(QObject* sender);
    void SubPerimeterLeftButtonClick(QObject* sender);
    void SubPerimeterRightButtonClick(QObject* sender);
    void SubPerimeterNoButtonClick(QObject* sender);
    void SubRecordButtonClick(QObject* sender);
    void SubRecordPointButtonClick(QObject* sender);
    void SubPauseButtonClick(QObject* sender);
    void SubStopButtonClick(QObject* sender = nullptr);
    void SubRecordSprayButtonClick(QObject* sender);
    void RunlineButtonClick(QObject* sender);
    void MenuHideButtonClick(QObject* sender);

    // The list's handlers (RunlineList.cpp).
    void FillRunlineLists();
    void SelectCurrentRows();
    void RunlineControlChange();
    void GridClick(QTableWidget* grid);
    void ScrollGrid(QTableWidget* grid, int step);
    void MenuBackButtonClick(QObject* sender);
    void RunlineRenameButtonClick(QObject* sender);
    void RunlineAddButtonClick(QObject* sender);
    void RunlineDeleteButtonClick(QObject* sender);
    void RunlineAdd90ButtonClick(QObject* sender);
    void ShapeImportButtonClick(QObject* sender);
    void ShapeExportButtonClick(QObject* sender);
    bool OnNameEntered(bool accepted, const UString& text);
    void OnDeleteAnswer(bool yes);
    // What the picker chose.
    void ImportRunlineFile(const UString& path);
    void ExportRunlineFile(const UString& path);

    // The strip.
    QFrame* RunlineMenu = nullptr;
    QLabel* RunlineTypeButton = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* RunlineTypeLabel = nullptr;
    QLabel* ParallelModeButton = nullptr;
    QLabel* ParallelModeLabel1 = nullptr;
    QLabel* ParallelModeLabel = nullptr;
    QLabel* LineHeadingButton = nullptr;
    QLabel* LineHeadingLabel1 = nullptr;
    QLabel* LineHeadingLabel = nullptr;
    QLabel* RunlineSideButton = nullptr;
    QLabel* RunlineSideLabel1 = nullptr;
    QLabel* RunlineSideLabel = nullptr;
    QLabel* PerimeterButton = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* PerimeterLabel = nullptr;
    QFrame* SubRecordMenu = nullptr;
    TBitBtn* SubRecordSprayButton = nullptr;
    TBitBtn* SubRecordButton = nullptr;
    TBitBtn* SubRecordPointButton = nullptr;
    TBitBtn* SubPauseButton = nullptr;
    TBitBtn* SubStopButton = nullptr;
    TBitBtn* MarkPointButton = nullptr;
    TBitBtn* MarkPointBButton = nullptr;
    TBitBtn* MarkPointCButton = nullptr;
    TBitBtn* RunlineButton = nullptr;
    TBitBtn* MenuHideButton = nullptr;
    // The strip's pop-ups.
    QFrame* SubRunlineTypeMenu = nullptr;
    TBitBtn* SubParallelButton = nullptr;
    TBitBtn* SubRacetrackButton = nullptr;
    QFrame* SubParallelModeMenu = nullptr;
    TBitBtn* SubABButton = nullptr;
    TBitBtn* SubAHButton = nullptr;
    TBitBtn* SubContourButton = nullptr;
    TBitBtn* SubCircleButton = nullptr;
    TBitBtn* SubCircle1Button = nullptr;
    QFrame* SubLineHeadingMenu = nullptr;
    TBitBtn* SubHeadingCurrentButton = nullptr;
    TBitBtn* SubHeadingEditButton = nullptr;
    QFrame* SubRunlineSideMenu = nullptr;
    TBitBtn* SubLeftButton = nullptr;
    TBitBtn* SubRightButton = nullptr;
    TBitBtn* SubRunlineNoButton = nullptr;
    QFrame* SubPerimeterMenu = nullptr;
    TBitBtn* SubPerimeterYesButton = nullptr;
    TBitBtn* SubPerimeterLeftButton = nullptr;
    TBitBtn* SubPerimeterRightButton = nullptr;
    TBitBtn* SubPerimeterNoButton = nullptr;

    // The list page.
    QFrame* RunlinePanel = nullptr;
    QTabWidget* RunlineControl = nullptr;
    QWidget* TabSheet1 = nullptr;
    QTableWidget* RacetrackGrid = nullptr;
    TBitBtn* AdaptiveUpButton = nullptr;
    TBitBtn* AdaptiveDownButton = nullptr;
    QWidget* TabSheet2 = nullptr;
    QTableWidget* ParallelGrid = nullptr;
    TBitBtn* ParallelUpButton = nullptr;
    TBitBtn* ParallelDownButton = nullptr;
    QFrame* RunlineMenu1 = nullptr;
    TBitBtn* MenuBackButton = nullptr;
    TBitBtn* RunlineRenameButton = nullptr;
    TBitBtn* RunlineAddButton = nullptr;
    TBitBtn* RunlineDeleteButton = nullptr;
    TBitBtn* ShapeImportButton = nullptr;
    TBitBtn* RunlineAdd90Button = nullptr;
    TBitBtn* ShapeExportButton = nullptr;
    std::unique_ptr<FilePicker> Picker;

    // Own members.
    std::unique_ptr<UDisplayPanel> Display;
    UArraySmall<unsigned short, 0> RacetrackRows;
    UArraySmall<unsigned short, 0> ParallelRows;
    bool OpenedFromMainMenu = false;
    bool LastRecording = false;

private:
    // The perimeter recorded alone, on the left or right of the vehicle.
    void RecordPerimeterOnly(bool left);
    // Leaves for parallel or racetrack mode on that mode's runline.
    void SelectModeRunline(bool racetrack);
    // What the recording hears of the page: its stop button.
    class RecordingPage : public URunlinePage {
    public:
        explicit RecordingPage(TRunlineForm& form) : form_(form) {}
        void SubStopButtonClick() override { form_.SubStopButtonClick(nullptr); }

    private:
        TRunlineForm& form_;
    };

    void CreateStrip();
    void CreatePopUps();
    void CreateList();
    // The list page pushed and filled; the strip waits while it is open.
    void OpenList();
    // A selector of the strip: its picture and labels in a box, a click anywhere on it opens the pop-up.
    void MakeSelector(QLabel*& image, QLabel*& caption, QLabel*& value, const char* imageName,
                      const char* captionName, const char* valueName, const char* captionText,
                      const char* glyph, QFrame* popUp);
    // The strip's items from the left, the hidden ones left out.
    void PackStrip();
    // Steering off before a line or heading changes.
    void Disengage();
    // After a recording flag changed: the recording's step, then the strip.
    void RecordChanged(bool refresh = true);
    // The layout of the current field; the parallel line in use, or null.
    GPSLayout& Layout();
    // Parallel mode lines that are not driven record only a boundary.
    void FollowLineType();
    // The set of the list's open tab: true for the racetrack set.
    bool RacetrackTab() const;
    uint32_t& TabNumber();

    RecordingPage recordingPage_{*this};
    GuideMain* installedOn_ = nullptr;
    SystemManager* registeredOn_ = nullptr;
    std::vector<QWidget*> stripItems_;
};

extern TRunlineForm* RunlineForm;
