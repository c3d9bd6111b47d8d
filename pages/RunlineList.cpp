// The runline page's list of the field's lines: the racetrack and the parallel set in two tabs, the
// current line of each set, add, rename and delete, the line at right angles to an A-B line, and the
// runline files (shapefiles and another display's A-B database in, a shapefile out).

#include "Runlinepage.h"

#include "ABPointImport.h"
#include "Edittext.h"
#include "FilePicker.h"
#include "GPSFarm.h"
#include "GuideMain.h"
#include "PageWidgets.h"
#include "RGButton.h"
#include "RunlineRules.h"
#include "ShapeExchange.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UFile.h"
#include "UiText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace RunlineRules;

namespace {

UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

// A tab: its grid beside the up and down buttons.
QWidget* Sheet(QTabWidget* tabs, const char* name, const char* caption, QTableWidget*& grid, int columns,
               const char* gridName, TBitBtn*& up, const char* upName, TBitBtn*& down, const char* downName) {
    // The grid and both buttons are handed back through the reference parameters, so the caller's
    // members are set once this returns.
    auto* sheet = new QWidget(tabs);
    sheet->setObjectName(name);
    auto* row = new QHBoxLayout(sheet);
    grid = MakePageGrid(sheet, gridName, columns);
    row->addWidget(grid, 1);
    auto* buttons = new QFrame(sheet);
    buttons->setObjectName(QString::fromLatin1(name) + "Buttons");
    // Room for a 76-pixel button with 4 pixels on either side; the down button at 84 likewise
    // starts 4 pixels below the up button, which ends at 80.
    buttons->setFixedWidth(84);
    up = new TBitBtn(buttons, upName, "=ScrollUp", "", 4, 4);
    down = new TBitBtn(buttons, downName, "=ScrollDown", "", 4, 84);
    row->addWidget(buttons);
    tabs->addTab(sheet, QString::fromLatin1(caption));
    return sheet;
}

} // namespace

void TRunlineForm::CreateList() {
    RunlinePanel = new QFrame(this);
    RunlinePanel->setObjectName("RunlinePanel");
    RunlinePanel->hide();
    auto* column = new QVBoxLayout(RunlinePanel);
    RunlineControl = new QTabWidget(RunlinePanel);
    RunlineControl->setObjectName("RunlineControl");
    RunlineControl->setFont(PageFont(14));
    column->addWidget(RunlineControl);
    TabSheet1 = Sheet(RunlineControl, "TabSheet1", "Racetrack Runlines", RacetrackGrid, 1, "RacetrackGrid",
                      AdaptiveUpButton, "AdaptiveUpButton", AdaptiveDownButton, "AdaptiveDownButton");
    TabSheet2 = Sheet(RunlineControl, "TabSheet2", "Parallel Runlines", ParallelGrid, 2, "ParallelGrid",
                      ParallelUpButton, "ParallelUpButton", ParallelDownButton, "ParallelDownButton");
    connect(RacetrackGrid, &QTableWidget::cellClicked, this, [this] { GridClick(RacetrackGrid); });
    connect(ParallelGrid, &QTableWidget::cellClicked, this, [this] { GridClick(ParallelGrid); });
    AdaptiveUpButton->OnClick = [this](QObject*) { ScrollGrid(RacetrackGrid, -1); };
    AdaptiveDownButton->OnClick = [this](QObject*) { ScrollGrid(RacetrackGrid, 1); };
    ParallelUpButton->OnClick = [this](QObject*) { ScrollGrid(ParallelGrid, -1); };
    ParallelDownButton->OnClick = [this](QObject*) { ScrollGrid(ParallelGrid, 1); };
    // Connected after both tabs are in: adding the first tab already changes the current index,
    // and the handler works on the rename and delete buttons, which are made further down.
    connect(RunlineControl, &QTabWidget::currentChanged, this, [this] { RunlineControlChange(); });

    RunlineMenu1 = MakeBottomBar(this, "RunlineMenu1");
    const auto button = [this](const char* name, const char* caption, const char* hint, int slot,
                               void (TRunlineForm::*handler)(QObject*)) {
        // Slots are 80 pixels apart, so slot 3 starts at 2 + 240 = 242.
        auto* b = new TBitBtn(RunlineMenu1, name, caption, hint, 2 + 80 * slot, 4);
        b->OnClick = [this, handler](QObject* s) { (this->*handler)(s); };
        return b;
    };
    MenuBackButton = button("MenuBackButton", "=MenuBack", "2", 0, &TRunlineForm::MenuBackButtonClick);
    RunlineRenameButton = button("RunlineRenameButton", "=Rename", "2", 1, &TRunlineForm::RunlineRenameButtonClick);
    RunlineAddButton = button("RunlineAddButton", "=AddNew", "2", 2, &TRunlineForm::RunlineAddButtonClick);
    RunlineDeleteButton = button("RunlineDeleteButton", "=Delete", "2", 3, &TRunlineForm::RunlineDeleteButtonClick);
    ShapeImportButton = button("ShapeImportButton", "Import Files", "3", 4, &TRunlineForm::ShapeImportButtonClick);
    RunlineAdd90Button =
        button("RunlineAdd90Button", "Create\\n90\xC2\xB0\\nRunline", "3", 5, &TRunlineForm::RunlineAdd90ButtonClick);
    ShapeExportButton = button("ShapeExportButton", "Export Files", "3", 6, &TRunlineForm::ShapeExportButtonClick);
}

// Depends on CreateList adding the racetrack sheet first, which gives it index 0.
bool TRunlineForm::RacetrackTab() const {
    return RunlineControl->currentIndex() == 0;
}

// Returns a reference into the layout, so callers can set the current number as well as read it.
// The tab on screen picks the set here, not the layout's AdaptiveFlag.
uint32_t& TRunlineForm::TabNumber() {
    GPSLayout& layout = Layout();
    return RacetrackTab() ? layout.AdaptiveNo : layout.ParallelNo;
}

void TRunlineForm::RunlineButtonClick(QObject*) {
    // Makes MenuBackButtonClick bring the strip back when the list is left.
    OpenedFromMainMenu = false;
    OpenList();
}

void TRunlineForm::OpenList() {
    Display->SetShown(false);
    System().PushPage(RunlinePanel, RunlineMenu1, 1);
    FillRunlineLists();
    RunlineControl->setCurrentIndex(Layout().AdaptiveFlag ? 0 : 1);
    // Setting the index signals only a real change of tab, so the buttons are brought up to date
    // here for the case where the right tab was already in front.
    RunlineControlChange();
}

// Rebuilds both grids from the layout, with RacetrackRows and ParallelRows holding the runline
// number behind each grid row. For lines of type racetrack, A-B, racetrack the arrays become {0,
// 2} and {1}. Row and array entry must be added together, since clicks and selection translate
// through them.
void TRunlineForm::FillRunlineLists() {
    RacetrackRows.Clear();
    ParallelRows.Clear();
    RacetrackGrid->setRowCount(0);
    ParallelGrid->setRowCount(0);
    RacetrackGrid->setColumnWidth(0, std::max(RacetrackGrid->width() - 20, 1));
    // A grid 420 pixels wide gives two columns of 200; the lower limit of 1 keeps the width
    // positive while the grid is still narrower than the 20 pixels taken off.
    const int half = std::max((ParallelGrid->width() - 20) / 2, 1);
    ParallelGrid->setColumnWidth(0, half);
    ParallelGrid->setColumnWidth(1, half);

    GPSRunlineList& runlines = Layout().Runlines;
    // The cap bounds the rows listed, whatever count the layout reports.
    const uint32_t count = std::min<uint32_t>(runlines.Count(), GPSRunlineList::kMaxRunlines);
    for (uint32_t i = 0; i < count; ++i) {
        GPSRunline& runline = runlines.At(i);
        // Every type other than racetrack goes to the parallel tab, where a second column tells
        // the types apart.
        const bool racetrack = runline.Type == GPSRunline::kRacetrack;
        QTableWidget* grid = racetrack ? RacetrackGrid : ParallelGrid;
        (racetrack ? RacetrackRows : ParallelRows).Add(static_cast<unsigned short>(i));
        const int row = grid->rowCount();
        grid->insertRow(row);
        grid->setItem(row, 0, new QTableWidgetItem(ToQString(RowName(runline.Name()))));
        if (!racetrack) grid->setItem(row, 1, new QTableWidgetItem(ToQString(GPSRunline::TypeName(runline.Type))));
    }
    const struct {
        QTableWidget* grid;
        TBitBtn* up;
        TBitBtn* down;
    } tabs[] = {{RacetrackGrid, AdaptiveUpButton, AdaptiveDownButton}, {ParallelGrid, ParallelUpButton, ParallelDownButton}};
    for (const auto& tab : tabs) {
        const bool rows = tab.grid->rowCount() > 0;
        tab.grid->setVisible(rows);
        ShowPageButton(tab.up, rows);
        ShowPageButton(tab.down, rows);
    }
    // Runs after the loop above, because it reads whether the grid was hidden there to decide on
    // the rename and delete buttons.
    RunlineControlChange();
    SelectCurrentRows();
}

void TRunlineForm::SelectCurrentRows() {
    GPSLayout& layout = Layout();
    // A number that names no line of its set stands for the set's first line, as guidance takes it.
    const auto select = [&layout](QTableWidget* grid, const UArraySmall<unsigned short, 0>& rows, bool adaptive) {
        const int16_t number =
            layout.Runlines.CurrentRunlineNo(adaptive, adaptive ? layout.AdaptiveNo : layout.ParallelNo);
        int found = -1;
        // Turns a runline number back into a row: with rows {0, 2}, number 2 gives row 1. When
        // nothing matches, found stays -1 and SelectGridRow clears the selection.
        for (uint32_t r = 0; r < rows.Count(); ++r)
            if (number >= 0 && rows.Get(r) == uint32_t(number)) found = int(r);
        SelectGridRow(grid, found);
    };
    select(RacetrackGrid, RacetrackRows, true);
    select(ParallelGrid, ParallelRows, false);
}

void TRunlineForm::RunlineControlChange() {
    // isHidden() tells only what FillRunlineLists set on the grid itself. isVisible() would also
    // be false while the panel around it is not on screen, and the buttons would vanish with rows
    // present.
    const bool rows = !(RacetrackTab() ? RacetrackGrid : ParallelGrid)->isHidden();
    ShowPageButton(RunlineRenameButton, rows);
    ShowPageButton(RunlineDeleteButton, rows);
}

// Makes the clicked row's line the current one of its set, then selects again from the layout so
// that the grid shows what was stored. The runlines are not recalculated until the page is left
// through MenuBackButtonClick.
void TRunlineForm::GridClick(QTableWidget* grid) {
    const int row = SelectedGridRow(grid);
    if (row < 0) return;
    const UArraySmall<unsigned short, 0>& rows = grid == RacetrackGrid ? RacetrackRows : ParallelRows;
    // Row and array normally match; the check keeps a row without an entry from being looked up.
    if (uint32_t(row) >= rows.Count()) return;
    (grid == RacetrackGrid ? Layout().AdaptiveNo : Layout().ParallelNo) = rows.Get(uint32_t(row));
    SelectCurrentRows();
}

// Moves the current line one row up or down and stops at either end, without wrapping. With
// nothing selected it does nothing.
void TRunlineForm::ScrollGrid(QTableWidget* grid, int step) {
    const int row = SelectedGridRow(grid);
    const int next = row + step;
    if (row < 0 || next < 0 || next >= grid->rowCount()) return;
    SelectGridRow(grid, next);
    // Selecting from code does not signal cellClicked, so the new row is stored by a direct call.
    GridClick(grid);
}

// Leaving the list is the point where its changes take effect: the field is saved, the recording
// mode is fitted to the line type and the runlines are recalculated. A failed save is reported but
// does not keep the user on the page.
void TRunlineForm::MenuBackButtonClick(QObject*) {
    SystemManager& system = System();
    if (!Guide().Data().CurrentField()->Save())
        system.ShowMessage(Tr("Unable to save the field's runlines"), nullptr, false);
    FollowLineType();
    system.RecalculateRunlines(false);
    UpdateDisplay();
    // The strip returns only if the list was opened from it.
    if (!OpenedFromMainMenu) Display->SetShown(true);
    system.Back();
}

void TRunlineForm::RunlineAddButtonClick(QObject* sender) {
    GPSLayout& layout = Layout();
    // The count before the add is the number the new line will get: with three lines, 0 to 2, the
    // new one is 3. Setting it after the add would point one past the end.
    TabNumber() = layout.Runlines.Count();
    layout.Runlines.Add().Type = RacetrackTab() ? GPSRunline::kRacetrack : GPSRunline::kStraightAB;
    FillRunlineLists();
    // The new line is already in the list when the name is asked for, so cancelling the entry
    // leaves it there under the name it has.
    RunlineRenameButtonClick(sender);
}

// Edits the name of the current line of the tab in front. Nothing opens when the number names no
// line, as with an empty list.
void TRunlineForm::RunlineRenameButtonClick(QObject*) {
    const uint32_t number = TabNumber();
    GPSLayout& layout = Layout();
    if (number >= layout.Runlines.Count() || EditTextForm == nullptr) return;
    EditTextForm->EditText([this](bool accepted, const UString& text) { return OnNameEntered(accepted, text); },
                           Tr("Runline Title"), layout.Runlines.At(number).Name());
}

bool TRunlineForm::OnNameEntered(bool accepted, const UString& text) {
    if (!accepted) return false;
    // The number is read again and checked again, since the answer arrives later than the
    // question.
    const uint32_t number = TabNumber();
    GPSLayout& layout = Layout();
    if (number < layout.Runlines.Count()) layout.Runlines.At(number).SetName(text);
    FillRunlineLists();
    return true;
}

void TRunlineForm::RunlineDeleteButtonClick(QObject*) {
    // Nothing is removed here; the deletion waits for the answer in OnDeleteAnswer.
    System().ShowMessage(Tr("Confirm Delete Runline?"), [this](bool yes) { OnDeleteAnswer(yes); }, true);
}

void TRunlineForm::OnDeleteAnswer(bool yes) {
    if (!yes) return;
    // DeleteRunline refuses a number outside the list, and otherwise shifts the current numbers of
    // both sets. The lists are refilled either way, because row entries behind the deleted line
    // are stale by then.
    DeleteRunline(Layout(), TabNumber());
    FillRunlineLists();
}

// Adds an A-B line at right angles to the current parallel line and makes it current. Each check
// comes before the layout is touched, so a press on the racetrack tab, without a line or with
// fewer than two points changes nothing.
void TRunlineForm::RunlineAdd90ButtonClick(QObject* sender) {
    if (RacetrackTab()) return;
    GPSLayout& layout = Layout();
    if (layout.ParallelNo >= layout.Runlines.Count()) return;
    const GPSRunline& source = layout.Runlines.At(layout.ParallelNo);
    if (source.Count() < 2) return;
    GPSRunline line;
    MakePerpendicular(source, line);
    // Again the count before the add, which is the number of the line added next.
    layout.ParallelNo = layout.Runlines.Count();
    GPSRunline& added = layout.Runlines.Add();
    // Takes the points; the new line keeps its own name, an A-B line's type and the source's width.
    const UString name = added.Name();
    added = line;
    added.SetName(name);
    added.Type = GPSRunline::kStraightAB;
    added.Width = source.Width;
    RunlineRenameButtonClick(sender);
    FillRunlineLists();
}

// ---- files ----

void TRunlineForm::ShapeImportButtonClick(QObject*) {
    // The two endings offered are the ones KindOfRunlineFile recognises as importable.
    Picker->Open(Tr("Import Files"), {QStringLiteral("shp"), QStringLiteral("sqlite")},
                 [this](const UString& path) { ImportRunlineFile(path); });
}

// Reads the file into the current field as lines of the tab in front, then refreshes the list, the
// guidance lines and the strip. That refresh runs whether or not the import succeeded; a failure
// is reported last.
void TRunlineForm::ImportRunlineFile(const UString& path) {
    SystemManager& system = System();
    system.ShowWaitMessage(Tr("Importing Runline Files. Please wait..."), Tr("Runline File Import"), UString(),
                           nullptr);
    GuideData& data = Guide().Data();
    GPSFarm& farm = *data.CurrentFarm();
    // The importers are given the address of the farm's zone and may change it, so the old value
    // is kept to tell whether the farm needs saving.
    const uint16_t zone = farm.Zone;
    const bool racetrack = RacetrackTab();
    const double width = data.CurrentImplement()->Setup().SwathWidth();
    // Kept in a local so that the pointer from c_str() stays valid for the whole import.
    const std::string narrow = UFile::NativePath(path);
    bool imported;
    switch (KindOfRunlineFile(path)) {
    case RunlineFile::Database:
        imported = ImportABPointDatabase(data.CurrentField(), racetrack, narrow.c_str(), width, &farm.Zone);
        break;
    case RunlineFile::Shapefile:
        imported = ImportRunlineShapefile(data.CurrentField(), racetrack, narrow.c_str(), width, &farm.Zone);
        break;
    case RunlineFile::Other:
        // Nothing has been changed yet, so taking the wait message down is all the clean-up
        // needed.
        system.HideWaitMessage();
        return;
    }
    if (farm.Zone != zone) {
        system.SaveFarmList();
        farm.Save();
    }
    system.HideWaitMessage();
    FillRunlineLists();
    system.RecalculateRunlines(true);
    UpdateDisplay();
    if (!imported)
        system.ShowMessage(Tr("Unable to import the runlines of").ConcatChars(" ").Concat(path), nullptr, false);
}

void TRunlineForm::ShapeExportButtonClick(QObject*) {
    // The field's name is passed along as the name to save under.
    Picker->Save(Tr("Export Files"), QStringLiteral("shp"), Guide().Data().CurrentField()->Name(),
                 [this](const UString& path) { ExportRunlineFile(path); });
}

void TRunlineForm::ExportRunlineFile(const UString& path) {
    SystemManager& system = System();
    system.ShowWaitMessage(Tr("Exporting Runline Files. Please wait..."), UString(), UString(), nullptr);
    const bool exported = ExportRunlineShapefile(Guide().Data().CurrentField(), path);
    // Taken down before the result is looked at, so it goes away on failure too.
    system.HideWaitMessage();
    if (!exported)
        system.ShowMessage(Tr("Unable to export the runlines to").ConcatChars(" ").Concat(path), nullptr, false);
}
