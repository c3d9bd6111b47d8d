// The mark page's list of the current field's marks beside a small map, and the five-row point editor.
// Changes stay in the field's list in memory; the mark file is rewritten when the list is left by its
// back button.

#include "Markpage.h"

#include "Editnum.h"
#include "Edittext.h"
#include "GPSConvert.h"
#include "GPSFarm.h"
#include "GPSMarkList.h"
#include "GPSPoint.h"
#include "GuideMain.h"
#include "MapView2D_Old.h"
#include "MarkRules.h"
#include "PageWidgets.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "TPaintBox.h"
#include "UiText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace MarkRules;

namespace {

UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

// The editor's rows.
enum { kRowX = 0, kRowY = 1, kRowZ = 2, kRowRadius = 3, kRowText = 4, kEditRows = 5 };

} // namespace

// Builds two panels and three button bars, to be called once. PointPanel goes with either
// PointMenu or PointViewMenu, EditPanel with EditMenu; the pairing is made by the PushPage calls
// in the handlers, not here.
void TMarkForm::CreateMarkList() {
    PointPanel = new QFrame(this);
    PointPanel->setObjectName("PointPanel");
    PointPanel->hide();
    auto* column = new QVBoxLayout(PointPanel);
    auto* row = new QHBoxLayout;
    PointGrid = MakePageGrid(PointPanel, "PointGrid", 4);
    PointGrid->setColumnWidth(0, 60);
    PointGrid->setColumnWidth(1, 110);
    PointGrid->setColumnWidth(2, 80);
    PointGrid->horizontalHeader()->setStretchLastSection(true);
    row->addWidget(PointGrid, 5);
    PointPaintBox = new TPaintBox(PointPanel, "PointPaintBox");
    PointPaintBox->setAttribute(Qt::WA_OpaquePaintEvent);
    PointPaintBox->setMinimumSize(200, 200);
    PointPaintBox->OnPaint = [this](QObject* sender, UCanvas& canvas) { PointPaintBoxPaint(sender, canvas); };
    row->addWidget(PointPaintBox, 3);
    column->addLayout(row, 1);
    Label1 = new QLabel(QStringLiteral("* Marked point is joined to previous point"), PointPanel);
    Label1->setObjectName("Label1");
    Label1->setFont(PageFont(11));
    column->addWidget(Label1);
    // A click can land on a single cell, so the selection is widened to its row and the map is
    // repainted around that mark.
    connect(PointGrid, &QTableWidget::cellClicked, this, [this] { ShowSelectedPoint(); });

    PointMenu = MakeBottomBar(this, "PointMenu");
    // Slot n is placed at 2 + 80 * n, so slot 5 gives 402. The edit bar skips slots 1 to 4, which
    // puts its arrows and edit button where the list's bar has them.
    const auto button = [](QFrame* bar, const char* name, const char* caption, const char* hint, int slot,
                               std::function<void(QObject*)> handler) {
        auto* b = new TBitBtn(bar, name, caption, hint, 2 + 80 * slot, 4);
        b->OnClick = std::move(handler);
        return b;
    };
    PathBackButton = button(PointMenu, "PathBackButton", "=MenuBack", "1", 0,
                            [this](QObject* s) { PathBackButtonClick(s); });
    PointViewButton =
        button(PointMenu, "PointViewButton", "=View", "2", 1, [this](QObject* s) { PointViewButtonClick(s); });
    PointCloseButton = button(PointMenu, "PointCloseButton", "Join to\\nLast Point", "3", 2,
                              [this](QObject* s) { PointCloseButtonClick(s); });
    PointAddButton =
        button(PointMenu, "PointAddButton", "=PointAdd", "4", 3, [this](QObject* s) { PointAddButtonClick(s); });
    PointDeleteButton = button(PointMenu, "PointDeleteButton", "=PointDelete", "5", 4,
                               [this](QObject* s) { PointDeleteButtonClick(s); });
    PointUpButton =
        button(PointMenu, "PointUpButton", "=ArrowUp", "6", 5, [this](QObject* s) { PointUpButtonClick(s); });
    PointDownButton =
        button(PointMenu, "PointDownButton", "=ArrowDown", "7", 6, [this](QObject* s) { PointDownButtonClick(s); });
    PointEditButton =
        button(PointMenu, "PointEditButton", "=PointEdit", "8", 7, [this](QObject* s) { PointEditButtonClick(s); });
    PointGridButton = button(PointMenu, "PointGridButton", "East/North\\nLong/Lat", "9", 8,
                             [this](QObject* s) { PointGridButtonClick(s); });

    PointViewMenu = MakeBottomBar(this, "PointViewMenu");
    // Goes back to the list without saving, since the zoom bar is a page pushed over the list's
    // own.
    BackButton1 = button(PointViewMenu, "BackButton1", "=MenuBack", "1", 0, [](QObject*) { System().Back(); });
    PointZoomOutButton = button(PointViewMenu, "PointZoomOutButton", "=ZoomOut", "2", 1,
                                [this](QObject*) { PointZoomButtonClick(false); });
    PointZoomInButton = button(PointViewMenu, "PointZoomInButton", "=ZoomIn", "3", 2,
                               [this](QObject*) { PointZoomButtonClick(true); });

    EditPanel = new QFrame(this);
    EditPanel->setObjectName("EditPanel");
    EditPanel->hide();
    auto* editColumn = new QVBoxLayout(EditPanel);
    EditGrid = MakePageGrid(EditPanel, "EditGrid", 2);
    EditGrid->setColumnWidth(0, 200);
    EditGrid->horizontalHeader()->setStretchLastSection(true);
    // Unlike PointGrid, this grid has no title row: row 0 is already the first value, so kRowX to
    // kRowText are used as row numbers directly.
    EditGrid->setRowCount(kEditRows);
    editColumn->addWidget(EditGrid, 1);
    EditLabel1 = new QLabel(QStringLiteral("-ve values represent latitudes below the equator (south)"), EditPanel);
    EditLabel1->setObjectName("EditLabel1");
    EditLabel1->setFont(PageFont(11));
    editColumn->addWidget(EditLabel1);

    EditMenu = MakeBottomBar(this, "EditMenu");
    EditBackButton =
        button(EditMenu, "EditBackButton", "=MenuBack", "1", 0, [this](QObject* s) { EditBackButtonClick(s); });
    EditPrevButton =
        button(EditMenu, "EditPrevButton", "=ArrowUp", "6", 5, [this](QObject*) { EditMoveButtonClick(-1); });
    EditNextButton =
        button(EditMenu, "EditNextButton", "=ArrowDown", "7", 6, [this](QObject*) { EditMoveButtonClick(1); });
    EditButton = button(EditMenu, "EditButton", "=ArrowEdit", "8", 7, [this](QObject* s) { EditButtonClick(s); });
}

// Row 0 of the grid holds the titles, so row 3 stands for mark 2. Gives -1 for the title row, for
// no selection, and for a row past the end of the list, which can happen when the list has changed
// since the grid was filled. Callers test for -1 before indexing.
int TMarkForm::SelectedMark() {
    const int row = SelectedGridRow(PointGrid);
    return row >= 1 && uint32_t(row - 1) < FieldMarks().Count() ? row - 1 : -1;
}

// The repaint belongs to the selection, because the map centres itself on the selected mark.
void TMarkForm::SelectPointRow(int row) {
    SelectGridRow(PointGrid, row);
    PointPaintBox->update();
}

// Opens the list with its last mark selected. The grid is filled first, since the row to select
// comes from its row count; a count of 1 means titles alone. The drawer is fitted to the field's
// bounds, but with a mark selected the paint handler then moves the centre to that mark.
void TMarkForm::MarkEditButtonClick(QObject*) {
    UpdatePointGrid();
    ShowSelectedPoint();
    if (PointGrid->rowCount() > 1) SelectPointRow(PointGrid->rowCount() - 1);
    UVector::Coord2 min;
    UVector::Coord2 max;
    Guide().Data().CurrentField()->GetBounds(min, max, false);
    Drawer->FitBox(min, max);
    System().PushPage(PointPanel, PointMenu, 0);
}

void TMarkForm::UpdatePointGrid() {
    // Read before the row count changes, as shrinking the grid can drop the selection. It is at
    // least 1, so the title row is not chosen.
    const int remembered = std::max(SelectedGridRow(PointGrid), 1);
    const uint16_t zone = Zone();
    ShowPageButton(PointGridButton, zone != 0);
    GPSMarkList& marks = FieldMarks();
    const uint32_t count = marks.Count();
    PointGrid->setRowCount(int(count) + 1);
    SetGridCell(PointGrid, 0, 0, Tr("Point"));
    SetGridCell(PointGrid, 0, 1, Tr("Type"));
    SetGridCell(PointGrid, 0, 2, Tr("Radius"));
    SetGridCell(PointGrid, 0, 3, Tr("Detail"));
    for (uint32_t i = 0; i < count; ++i) {
        const GPSPoint& mark = marks.PointAt(i);
        const int row = int(i) + 1;
        // The number shown is the mark's index in the list, from 0, and so one less than its grid
        // row.
        SetGridCell(PointGrid, row, 0, UString::Format("%lu", static_cast<unsigned long>(i)));
        SetGridCell(PointGrid, row, 1, mark.Label() != nullptr ? UString(mark.Label()) : UString());
        SetGridCell(PointGrid, row, 2, RadiusText(mark));
        SetGridCell(PointGrid, row, 3, PositionText(CoordinateForm, zone, mark.x, mark.y, mark.z));
    }
    // After a deletion the same row now shows the following mark. If the last row went, as when
    // row 3 of three marks is deleted, the selection returns to row 1.
    SelectPointRow(remembered < PointGrid->rowCount() ? remembered : 1);
    ShowPageButton(PointEditButton, count > 0);
}

void TMarkForm::ShowSelectedPoint() {
    // The whole row, scrolled into view.
    SelectPointRow(SelectedGridRow(PointGrid));
}

// Draws grid, boundaries and marks in that order, so the marks lie on top. The centre is set
// before BeginPaint; with no mark selected the drawer keeps the centre it had.
void TMarkForm::PointPaintBoxPaint(QObject*, UCanvas& canvas) {
    if (PointPaintBox->width() < 2 || PointPaintBox->height() < 2) return;
    GPSField& field = *Guide().Data().CurrentField();
    const int mark = SelectedMark();
    if (mark >= 0) {
        const GPSPoint& at = field.Marks.PointAt(uint32_t(mark));
        Drawer->Centre = UVector::Coord2(at.x, at.y);
    }
    MapView2D_Old& drawer = *Drawer;
    drawer.BeginPaint(canvas);
    drawer.SetPenColour(UCanvas::Rgb(192, 192, 192));
    drawer.SetPenWidth(1);
    drawer.DrawGrid(100, 0, 0);
    // A clear brush leaves the boundaries as outlines, so the grid lines stay visible inside them.
    // The drawer may have no brush to give, hence the test.
    if (UCanvas::BrushState* brush = drawer.Brush()) brush->Kind = UCanvas::Style::Clear;
    drawer.SetPenWidth(3);
    drawer.SetPenColour(UCanvas::Rgb(0, 0, 255));
    for (GPSPerimeter* perimeter : field.Perimeters)
        if (perimeter != nullptr) drawer.DrawLocus(*perimeter);
    drawer.DrawMarks(field.Marks);
    drawer.EndDraw();
}

// A failed save is reported, but the page is left all the same and the changes remain in the list
// in memory.
void TMarkForm::PathBackButtonClick(QObject*) {
    if (!FieldMarks().Save()) System().ShowMessage(Tr("Unable to save the marks"), nullptr, false);
    System().Back();
}

// Pushes the same panel again with the zoom bar beneath it, so list and map stay on show.
void TMarkForm::PointViewButtonClick(QObject*) {
    System().PushPage(PointPanel, PointViewMenu, 0);
}

// The joined flag sits on the later of two marks: toggling it on mark 2 joins it to mark 1 or
// parts them.
void TMarkForm::PointCloseButtonClick(QObject*) {
    const int mark = SelectedMark();
    if (mark < 0) return;
    GPSPoint& point = FieldMarks().PointAt(uint32_t(mark));
    point.SetConnected(!point.IsConnected());
    UpdatePointGrid();
}

// Adds a mark after the selected one. Since row r shows mark r - 1, the row number is itself the
// index just behind it: with three marks, row 2 inserts at index 2 and row 3 appends. With the
// title row or nothing selected, the new mark goes first. It is in the list before the editor
// opens, so it stays there even if nothing is typed.
void TMarkForm::PointAddButtonClick(QObject*) {
    GPSMarkList& marks = FieldMarks();
    const int row = std::max(SelectedGridRow(PointGrid), 0);
    const uint32_t at = uint32_t(row) < marks.Count() ? uint32_t(row) : marks.Count();
    GPSPoint& added = at < marks.Count() ? marks.InsertPoint(at) : marks.AddPoint();
    added = GPSPoint();
    // The new mark's row, kept when the editor returns.
    UpdatePointGrid();
    SelectPointRow(int(at) + 1);
    EditPoint(at);
}

void TMarkForm::PointDeleteButtonClick(QObject*) {
    if (SelectedMark() < 0) return;
    System().ShowMessage(Tr("Confirm delete point?"), [this](bool yes) { DeletePointConfirmed(yes); }, true);
}

// Runs when the question is answered, so the selection is looked up again instead of being carried
// over from the click.
void TMarkForm::DeletePointConfirmed(bool yes) {
    if (!yes) return;
    const int mark = SelectedMark();
    if (mark < 0) return;
    GPSMarkList& marks = FieldMarks();
    // Without this, a second mark joined to the first would stay joined with nothing before it.
    // Elsewhere the following mark keeps its own flag and so joins, if set, to the mark before the
    // gap.
    if (mark == 0 && marks.Count() > 1) {
        // The new first mark takes the joined flag of the one it replaces.
        const bool joined = marks.PointAt(0).IsConnected();
        marks.RemoveAt(0);
        marks.PointAt(0).SetConnected(joined);
    } else {
        marks.RemoveAt(uint32_t(mark));
    }
    UpdatePointGrid();
}

// Stops at row 1, since row 0 holds the titles.
void TMarkForm::PointUpButtonClick(QObject*) {
    const int row = SelectedGridRow(PointGrid);
    if (row > 1) SelectPointRow(row - 1);
}

void TMarkForm::PointDownButtonClick(QObject*) {
    const int row = SelectedGridRow(PointGrid);
    if (row + 1 < PointGrid->rowCount()) SelectPointRow(row + 1);
}

void TMarkForm::PointEditButtonClick(QObject*) {
    const int mark = SelectedMark();
    if (mark >= 0) EditPoint(uint32_t(mark));
}

// Steps through the three coordinate forms, 2 wrapping to 0, and refills the grid because the
// position texts depend on the form.
void TMarkForm::PointGridButtonClick(QObject*) {
    CoordinateForm = uint8_t((CoordinateForm + 1) % 3);
    UpdatePointGrid();
}

void TMarkForm::PointZoomButtonClick(bool in) {
    if (in)
        Drawer->ZoomIn(2);
    else
        Drawer->ZoomOut(2);
}

// Without a zone nothing can be converted, so the plain grid values are edited whatever form is
// chosen. EditPoint and EditBackButtonClick both ask this and must get the same answer, or the
// copy would be converted one way only.
bool TMarkForm::Geographic() {
    return Zone() != 0 && CoordinateForm != kGrid;
}

// Editing works on EditCopy, and the list is not touched until EditBackButtonClick. The index must
// be valid: PointEditButtonClick checks it and PointAddButtonClick has just made it. In geographic
// form the copy's x and y hold longitude and latitude in degrees while the editor is open.
void TMarkForm::EditPoint(uint32_t index) {
    // By place, not by address: a mark recorded meanwhile may move the list's points.
    editedField_ = Guide().Data().CurrentField();
    editedIndex_ = index;
    *EditCopy = FieldMarks().PointAt(index);
    const bool geographic = Geographic();
    if (geographic) {
        UVector::Coord2 position;
        GPS::Converter().UTMToLatLon(position, EditCopy->x, EditCopy->y, Zone());
        EditCopy->x = position.x;
        EditCopy->y = position.y;
    }
    SetGridCell(EditGrid, kRowX, 0, Tr(geographic ? "Longitude" : "Easting"));
    SetGridCell(EditGrid, kRowY, 0, Tr(geographic ? "Latitude" : "Northing"));
    SetGridCell(EditGrid, kRowZ, 0, Tr("elevation"));
    SetGridCell(EditGrid, kRowRadius, 0, Tr("Radius"));
    SetGridCell(EditGrid, kRowText, 0, Tr("Text"));
    EditLabel1->setVisible(geographic);
    SelectGridRow(EditGrid, kRowText);
    System().PushPage(EditPanel, EditMenu, 0);
    UpdateEditGrid();
}

void TMarkForm::UpdateEditGrid() {
    const GPSPoint& copy = *EditCopy;
    // Seven decimals suit degrees, where the last one is about a centimetre on the ground;
    // eastings and northings use the same format.
    SetGridCell(EditGrid, kRowX, 1, UString::Format("%.7lf", copy.x));
    SetGridCell(EditGrid, kRowY, 1, UString::Format("%.7lf", copy.y));
    SetGridCell(EditGrid, kRowZ, 1, UString::Format("%.2lf", copy.z));
    SetGridCell(EditGrid, kRowRadius, 1, UString::Format("%.2lf", copy.Second.x));
    SetGridCell(EditGrid, kRowText, 1, copy.Label() != nullptr ? UString(copy.Label()) : UString());
}

void TMarkForm::EditMoveButtonClick(int step) {
    const int row = SelectedGridRow(EditGrid) + step;
    if (row >= 0 && row < kEditRows) SelectGridRow(EditGrid, row);
}

// Gives the place in EditCopy that a row shows, so reading and writing share one mapping. The
// radius is kept in Second.x. The text row and a missing selection give null, which callers must
// test.
double* TMarkForm::EditedValue(int row) {
    GPSPoint& copy = *EditCopy;
    switch (row) {
    case kRowX: return &copy.x;
    case kRowY: return &copy.y;
    case kRowZ: return &copy.z;
    case kRowRadius: return &copy.Second.x;
    default: return nullptr;
    }
}

void TMarkForm::EditButtonClick(QObject*) {
    // Kept in a member because the answer arrives later through the callback, which needs the row
    // as it was at the click.
    editedRow_ = SelectedGridRow(EditGrid);
    const auto answer = [this](bool accepted, const UString& text) { return PointValueEntered(accepted, text); };
    if (editedRow_ == kRowText) {
        if (EditTextForm != nullptr)
            EditTextForm->EditText(answer, UString(),
                                   EditCopy->Label() != nullptr ? UString(EditCopy->Label()) : UString());
        return;
    }
    const double* value = EditedValue(editedRow_);
    if (value == nullptr || EditNumberForm == nullptr) return;
    // The position rows, 0 and 1, are handed over with nine decimals, two more than the grid
    // shows, so accepting a value unchanged loses less of it.
    EditNumberForm->EditValue(answer, UString::Format(editedRow_ <= kRowY ? "%.9lf" : "%.2lf", *value), UString(),
                              0, 0);
}

// An accepted entry changes just the copy and its grid; a refused one leaves both alone.
bool TMarkForm::PointValueEntered(bool accepted, const UString& text) {
    if (!accepted) return true;
    if (editedRow_ == kRowText)
        EditCopy->SetLabel(text.NarrowText());
    else if (double* value = EditedValue(editedRow_))
        *value = text.ToDouble();
    UpdateEditGrid();
    return true;
}

// Leaving the editor is what stores the edit; this handler has no way to discard it. Degrees are
// first turned back into grid metres, the form the list holds.
void TMarkForm::EditBackButtonClick(QObject*) {
    if (Geographic()) {
        UVector::Coord2 grid;
        GPS::Converter().LatLonToUTM(grid, UVector::Coord2(EditCopy->x, EditCopy->y), Zone(), true);
        EditCopy->x = grid.x;
        EditCopy->y = grid.y;
    }
    GPSMarkList& marks = FieldMarks();
    // The edit is dropped if another field has become current or the list has grown too short for
    // the index. Otherwise the whole point is replaced, its joined flag included.
    if (editedField_ == Guide().Data().CurrentField() && editedIndex_ < marks.Count())
        marks.PointAt(editedIndex_) = *EditCopy;
    editedField_ = nullptr;
    // Refilled before going back, so the list already shows the new values when it reappears.
    UpdatePointGrid();
    System().Back();
}
