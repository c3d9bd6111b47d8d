/*
 * Lets the operator choose the current farm and field from thumbnails or by touching the farm's
 * overview, and add, rename, delete, import, export, rezone and shift them. ListMode tells which
 * list is open (0 none, 1 farms, 2 fields of the current farm), and Highlighted is just the list's
 * cursor until CommitSelection makes it current. Recording is held before a choice begins, and
 * Changed makes leaving the page recalculate the runlines. The dialogs answer later through
 * callbacks, so these check their node again under the farm list's lock.
 */
#include "Fieldselect.h"

#include "Editnum.h"
#include "Edittext.h"
#include "FilePicker.h"
#include "GPSFarm.h"
#include "GPSTrailWriter.h"
#include "Gpsmain.h"
#include "GuideMain.h"
#include "Jobpage.h"
#include "MapView2D_Old.h"
#include "Mapeditpage.h"
#include "Markpage.h"
#include "Pcpage.h"
#include "QtCanvas.h"
#include "RGButton.h"
#include "Runlinepage.h"
#include "ShapeExchange.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "TPaintBox.h"
#include "UDirectory.h"
#include "UPlatform.h"
#include "UiText.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TFieldSelectForm* FieldSelectForm = nullptr;

namespace {

// Background of the highlighted cell, by day and by night.
constexpr uint32_t kSilver = UCanvas::Rgb(192, 192, 192);
// The highest UTM zone; 0 is "not set".
constexpr uint16_t kMaxZone = 60;

UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

// The Qt parent owns the frame, so the page keeps a plain pointer and does not delete it.
QFrame* Panel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    return panel;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int points, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(PageFont(points, bold));
    return label;
}

// A bottom bar's button in slot k (80 pixels apart).
TBitBtn* Button(QFrame* bar, const char* name, const char* caption, const char* hint, int slot,
                std::function<void(QObject*)> handler) {
    // Slot 3 sits at x = 242. Two buttons may share a slot as long as one of them is hidden:
    // Import and Fly are both in slot 1.
    auto* button = new TBitBtn(bar, name, caption, hint, 2 + 80 * slot, 4);
    button->OnClick = std::move(handler);
    return button;
}

// The grid's cells are drawn by the page.
class SelectGridDelegate : public QStyledItemDelegate {
public:
    // A view does not take ownership of its delegate; the form does, as the parent. So form_ stays
    // valid for as long as the delegate lives.
    explicit SelectGridDelegate(TFieldSelectForm* form) : QStyledItemDelegate(form), form_(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The page sets its own pen, brush and font; restoring the painter keeps one cell's
        // settings out of the next.
        painter->save();
        QtCanvas canvas(*painter);
        form_->SelectGridDrawCell(form_->SelectGrid, index.column(), index.row(), option.rect, canvas);
        painter->restore();
    }

private:
    TFieldSelectForm* form_;
};

// Keeps the grid's cells square whenever its width changes.
class GridResize : public QObject {
public:
    GridResize(QObject* parent, std::function<void()> layout) : QObject(parent), layout_(std::move(layout)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) layout_();
        // False lets the grid handle the event itself as well; true would swallow it.
        return false;
    }

private:
    std::function<void()> layout_;
};

GPSFarmList& Farms() {
    return Guide().Data().Farms;
}

// The folder of a node that a failed step has just made, while it is still empty; a folder holding
// anything (another node's, as it may be under an unchanged name) stays.
void RemoveEmptyFolder(const GPSTreeType& node) {
    // rmdir refuses a folder with anything in it, and that refusal is the whole check for
    // emptiness. A node without a name has no folder of its own yet and is skipped.
    if (!node.Name().IsEmpty()) QDir().rmdir(QString::fromStdString(UFile::NativePath(node.Path())));
}

} // namespace

// The overview and the thumbnails use separate views, so drawing a cell does not disturb the one
// that FarmPaintMouseUp converts touches with. CreateComponents must run before Drawer gets its
// owner, because it makes FarmPaint.
TFieldSelectForm::TFieldSelectForm() : TPageForm("FieldSelectForm", "Field Select") {
    Drawer = std::make_unique<MapView2D_Old>();
    thumbnails_ = std::make_unique<MapView2D_Old>();
    CreateComponents();
    Drawer->Owner = FarmPaint;
    Picker = std::make_unique<FilePicker>(this);
}

TFieldSelectForm::~TFieldSelectForm() {
    // The picker is a child of the form; its owner here must let it go first.
    if (Picker) Picker->setParent(nullptr);
}

// Builds three panels and four button bars once; PushPage later brings up a panel and a bar as a
// pair, which is why the panels start hidden. The handlers capture the form, which is the Qt
// ancestor of the widgets and so outlives them.
void TFieldSelectForm::CreateComponents() {
    // The main entry: the current farm with its overview, the current field and job.
    FieldSelectPanel = Panel(this, "FieldSelectPanel");
    FieldSelectPanel->hide();
    auto* main = new QVBoxLayout(FieldSelectPanel);
    main->setContentsMargins(4, 4, 4, 4);
    Panel3 = Panel(FieldSelectPanel, "Panel3");
    auto* farmColumn = new QVBoxLayout(Panel3);
    auto* farmRow = new QHBoxLayout;
    FarmLabel1 = Label(Panel3, "FarmLabel1", " Farm:", 16, true);
    FarmLabel = Label(Panel3, "FarmLabel", QString(), 16, false);
    farmRow->addWidget(FarmLabel1);
    farmRow->addWidget(FarmLabel, 1);
    farmColumn->addLayout(farmRow);
    FarmPaint = new TPaintBox(Panel3, "FarmPaint");
    // Qt no longer clears the box before a paint, so FarmPaintPaint has to cover the whole area.
    FarmPaint->setAttribute(Qt::WA_OpaquePaintEvent);
    FarmPaint->OnPaint = [this](QObject* sender, UCanvas& canvas) { FarmPaintPaint(sender, canvas); };
    FarmPaint->OnMouseUp = [this](QObject* sender, Qt::MouseButton button, int x, int y) {
        FarmPaintMouseUp(sender, button, x, y);
    };
    farmColumn->addWidget(FarmPaint, 1);
    main->addWidget(Panel3, 1);

    Panel2 = Panel(FieldSelectPanel, "Panel2");
    auto* fieldGrid = new QGridLayout(Panel2);
    FieldLabel1 = Label(Panel2, "FieldLabel1", " Field:", 16, true);
    FieldLabel = Label(Panel2, "FieldLabel", QString(), 16, false);
    JobLabel1 = Label(Panel2, "JobLabel1", " Job:", 16, true);
    JobLabel = Label(Panel2, "JobLabel", QString(), 16, false);
    PaintBox1 = new TPaintBox(Panel2, "PaintBox1");
    // This box draws nothing. Its paint event is used as the signal that the panel was repainted,
    // and the labels are refreshed from it.
    PaintBox1->OnPaint = [this](QObject* sender, UCanvas& canvas) { PaintBox1Paint(sender, canvas); };
    fieldGrid->addWidget(FieldLabel1, 0, 0);
    fieldGrid->addWidget(FieldLabel, 0, 1);
    fieldGrid->addWidget(JobLabel1, 1, 0);
    fieldGrid->addWidget(JobLabel, 1, 1);
    fieldGrid->addWidget(PaintBox1, 0, 2, 2, 1);
    fieldGrid->setColumnStretch(1, 1);
    main->addWidget(Panel2);

    FieldMainMenu = MakeBottomBar(this, "FieldMainMenu");
    MainBackButton = Button(FieldMainMenu, "MainBackButton", "=MenuBack", "1", 0,
                            [this](QObject* s) { MainBackButtonClick(s); });
    FarmChangeButton = Button(FieldMainMenu, "FarmChangeButton", "Farm", "2", 1,
                              [this](QObject* s) { FarmChangeButtonClick(s); });
    FieldChangeButton = Button(FieldMainMenu, "FieldChangeButton", "Field", "3", 2,
                               [this](QObject* s) { FieldChangeButtonClick(s); });
    JobChangeButton = Button(FieldMainMenu, "JobChangeButton", "=Jobs", "4", 3,
                             [this](QObject* s) { JobChangeButtonClick(s); });
    RunlineButton = Button(FieldMainMenu, "RunlineButton", "=Runline", "5", 4,
                           [this](QObject* s) { RunlineButtonClick(s); });
    SwathButton = Button(FieldMainMenu, "SwathButton", "Swath Width", "6", 5,
                         [this](QObject* s) { SwathButtonClick(s); });
    MarkButton =
        Button(FieldMainMenu, "MarkButton", "=Mark", "7", 6, [this](QObject* s) { MarkButtonClick(s); });
    MapEditButton = Button(FieldMainMenu, "MapEditButton", "=PrintEdit", "8", 7,
                           [this](QObject* s) { MapEditButtonClick(s); });
    DistrictChangeButton = Button(FieldMainMenu, "DistrictChangeButton", "", "", 8,
                                  [this](QObject* s) { FarmChangeButtonClick(s); });
    CellChangeButton = Button(FieldMainMenu, "CellChangeButton", "", "", 9,
                              [this](QObject* s) { FieldChangeButtonClick(s); });

    // The list entry: the farms or the fields of the current farm as thumbnails, three in a row.
    SelectPanel = Panel(this, "SelectPanel");
    SelectPanel->hide();
    auto* selectRow = new QHBoxLayout(SelectPanel);
    selectRow->setContentsMargins(4, 4, 4, 4);
    auto* selectColumn = new QVBoxLayout;
    SelectLabel = Label(SelectPanel, "SelectLabel", QString(), 16, true);
    selectColumn->addWidget(SelectLabel);
    SelectGrid = new QTableWidget(SelectPanel);
    SelectGrid->setObjectName("SelectGrid");
    SelectGrid->setColumnCount(3);
    SelectGrid->horizontalHeader()->hide();
    SelectGrid->verticalHeader()->hide();
    SelectGrid->setShowGrid(false);
    SelectGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own selection is off: the highlight is the page's Highlighted index, painted as the
    // cell's background.
    SelectGrid->setSelectionMode(QAbstractItemView::NoSelection);
    SelectGrid->setFocusPolicy(Qt::NoFocus);
    SelectGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is not shown but still holds the scroll position, which the up and down buttons
    // change.
    SelectGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One step of the bar is one row; the buttons and UpdateDisplay rely on that when they set its
    // value.
    SelectGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    SelectGrid->setItemDelegate(new SelectGridDelegate(this));
    SelectGrid->installEventFilter(new GridResize(SelectGrid, [this] { LayoutGrid(); }));
    // Qt reports the row first, the handler takes the column first.
    connect(SelectGrid, &QTableWidget::cellClicked, this,
            [this](int row, int column) { SelectGridSelectCell(SelectGrid, column, row); });
    selectColumn->addWidget(SelectGrid, 1);
    selectRow->addLayout(selectColumn, 1);
    auto* scroll = Panel(SelectPanel, "SelectScrollPanel");
    scroll->setFixedWidth(84);
    selectRow->addWidget(scroll);
    SelectUpButton = new TBitBtn(scroll, "SelectUpButton", "=ScrollUp", "", 4, 4);
    SelectUpButton->OnClick = [this](QObject* s) { SelectUpButtonClick(s); };
    SelectDownButton = new TBitBtn(scroll, "SelectDownButton", "=ScrollDown", "", 4, 84);
    SelectDownButton->OnClick = [this](QObject* s) { SelectDownButtonClick(s); };

    FieldSelectMenu = MakeBottomBar(this, "FieldSelectMenu");
    SelectBackButton = Button(FieldSelectMenu, "SelectBackButton", "=MenuBack", "1", 0,
                              [this](QObject* s) { SelectBackButtonClick(s); });
    FlyButton =
        Button(FieldSelectMenu, "FlyButton", "=Fly", "2", 1, [this](QObject* s) { FlyButtonClick(s); });
    ShapeImportButton = Button(FieldSelectMenu, "ShapeImportButton", "Import Files", "3", 1,
                               [this](QObject* s) { ShapeImportButtonClick(s); });
    ShapeExportButton = Button(FieldSelectMenu, "ShapeExportButton", "Export Files", "3", 2,
                               [this](QObject* s) { ShapeExportButtonClick(s); });
    AddButton =
        Button(FieldSelectMenu, "AddButton", "=AddNew", "4", 3, [this](QObject* s) { AddButtonClick(s); });
    CellJobsButton = Button(FieldSelectMenu, "CellJobsButton", "=Jobs", "4", 4,
                            [this](QObject* s) { JobChangeButtonClick(s); });
    RenameButton = Button(FieldSelectMenu, "RenameButton", "=Rename", "5", 5,
                          [this](QObject* s) { RenameButtonClick(s); });
    DeleteButton = Button(FieldSelectMenu, "DeleteButton", "=Delete", "6", 6,
                          [this](QObject* s) { DeleteButtonClick(s); });
    CellEditButton =
        Button(FieldSelectMenu, "CellEditButton", "", "7", 7, [this](QObject* s) { CellEditButtonClick(s); });
    MapEditButton1 = Button(FieldSelectMenu, "MapEditButton1", "=PrintEdit", "8", 7,
                            [this](QObject* s) { MapEditButton1Click(s); });
    PCExitButton = Button(FieldSelectMenu, "PCExitButton", "=PCExit", "9", 8,
                          [this](QObject* s) { PCExitButtonClick(s); });
    FarmOtherButton = Button(FieldSelectMenu, "FarmOtherButton", "=Other", "", 9,
                             [this](QObject* s) { FarmOtherButtonClick(s); });
    CellChangeButton1 = Button(FieldSelectMenu, "CellChangeButton1", "", "", 8,
                               [this](QObject* s) { CellChangeButton1Click(s); });

    FarmOtherMenu = MakeBottomBar(this, "FarmOtherMenu");
    FarmBackButton = Button(FarmOtherMenu, "FarmBackButton", "=MenuBack", "1", 0,
                            [this](QObject* s) { FarmBackButtonClick(s); });
    FarmOffsetButton = Button(FarmOtherMenu, "FarmOffsetButton", "Shift by\\nZero XTE", "4", 3,
                              [this](QObject* s) { FarmOffsetButtonClick(s); });
    FarmZoneButton = Button(FarmOtherMenu, "FarmZoneButton", "Zone", "", 4,
                            [this](QObject* s) { FarmZoneButtonClick(s); });

    // While the field preload runs.
    LoadProgressPanel = Panel(this, "LoadProgressPanel");
    LoadProgressPanel->hide();
    auto* loading = new QVBoxLayout(LoadProgressPanel);
    loading->addStretch(1);
    loading->addWidget(
        Label(LoadProgressPanel, "LoadLabel", "Loading Farm information, please wait...", 16, true), 0,
        Qt::AlignHCenter);
    LoadBar = new QProgressBar(LoadProgressPanel);
    LoadBar->setObjectName("LoadBar");
    LoadBar->setRange(0, 100);
    LoadBar->setMinimumHeight(40);
    loading->addWidget(LoadBar);
    loading->addStretch(1);
    LoadProgressMenu = MakeBottomBar(this, "LoadProgressMenu");
    LoadCancelButton = Button(LoadProgressMenu, "LoadCancelButton", "=MenuBack", "1", 0,
                              [this](QObject* s) { LoadCancelButtonClick(s); });
    LoadTimer = new QTimer(this);
    LoadTimer->setObjectName("LoadTimer");
    LoadTimer->setInterval(250);
    connect(LoadTimer, &QTimer::timeout, this, [this] { LoadTimerTimer(); });
}

void TFieldSelectForm::InitPage() {
    TPageForm::InitPage();
    SystemManager& system = System();
    AddReplacement = system.FindButton(AddButton);
    ImportReplacement = system.FindButton(ShapeImportButton);
    // These six are built but not offered: their replacements are hidden, and a button without a
    // replacement is passed over.
    for (TBitBtn* hidden :
         {DistrictChangeButton, CellChangeButton, CellChangeButton1, CellEditButton, FlyButton, PCExitButton})
        if (TRGButton* replacement = system.FindButton(hidden)) SetControlVisible(replacement, false);
    FarmLabel1->setText(ToQString(UString(" ").Concat(Tr("Farm")).ConcatChars(":")));
    FieldLabel1->setText(ToQString(UString(" ").Concat(Tr("Field")).ConcatChars(":")));
}

// Kind 1 opens the farm list and kind 2 the field list on top of the main entry, so going back
// from a list returns there; other kinds stop at the main entry. While the farms are still loading
// the progress page comes up instead, and LoadTimerTimer opens the main entry when the load ends.
void TFieldSelectForm::ShowPage(int kind) {
    SystemManager& system = System();
    if (system.LoadThreadRunning()) {
        system.PushPage(LoadProgressPanel, LoadProgressMenu, 0);
        // Called once by hand, so the bar shows the present progress without waiting 250 ms for
        // the first tick.
        LoadTimerTimer();
        LoadTimer->start();
        system.LoadProgress(true);
        return;
    }
    // Cleared before the lists are opened below, since opening one sets it again.
    Changed = false;
    UpdateDisplay();
    system.PushPage(FieldSelectPanel, FieldMainMenu, 0);
    if (kind == 1) FarmChangeButtonClick(nullptr);
    if (kind == 2) FieldChangeButtonClick(nullptr);
}

// Takes the lock itself although callers such as SelectGridDrawCell already hold it, so the lock
// must be one that the same thread can take again.
uint32_t TFieldSelectForm::ListCount() {
    auto lock = Farms().Lock();
    if (ListMode == 1) return Farms().Count();
    if (ListMode == 2) return Guide().Data().CurrentFarm()->Fields.Count();
    return 0;
}

// Null when no list is open or the index is past the end. The pointer leads into the list and dies
// with the node, and this method holds no lock on return: a caller that changes the node takes the
// lock around both, as OnNameEntered does.
GPSTreeType* TFieldSelectForm::HighlightedNode() {
    if (Highlighted >= ListCount()) return nullptr;
    if (ListMode == 1) return &Farms().Item(Highlighted);
    if (ListMode == 2) return &Guide().Data().CurrentFarm()->Fields.Item(Highlighted);
    return nullptr;
}

// Brings the labels, the buttons that depend on the list, and the grid in line with the farm data.
// It changes no farm or field, so the handlers call it after a failed or cancelled step too. The
// grid is hidden while its rows change and shown again at the end.
void TFieldSelectForm::UpdateDisplay() {
    GuideData& data = Guide().Data();
    SelectGrid->hide();
    {
        // One lock over all three labels, so that the names, areas and totals belong to the same
        // state of the data.
        auto lock = Farms().Lock();
        GPSFarm& farm = *data.CurrentFarm();
        GPSField& field = *data.CurrentField();
        // The areas are in square metres: 25000 shows as 2.5 Ha.
        FarmLabel->setText(
            ToQString(farm.Name().Concat(UString::Format("  [%.1lf Ha]", farm.TotalArea() / 10000))));
        FieldLabel->setText(
            ToQString(field.Name().Concat(UString::Format("  [%.2lf Ha]", field.GetArea() / 10000))));
        if (GPSJob* job = data.CurrentJob())
            JobLabel->setText(ToQString(job->Name().Concat(
                UString::Format("  [%.2lf Ha / %.0lf L]", job->CoveredArea() / 10000, job->TotalApplied()))));
    }
    FarmPaint->update();

    // Hidden first and shown again for the field list only, so neither the farm list nor the main
    // entry offers the import.
    ShowPageButton(ShapeImportButton, false);
    uint32_t count = 0;
    if (ListMode == 1) {
        count = ListCount();
        SelectLabel->setText(ToQString(UString(" ").Concat(Tr("Farms")).ConcatChars(":")));
        ShowPageButton(FarmZoneButton, true);
        ShowPageButton(MapEditButton1, false);
    } else if (ListMode == 2) {
        count = ListCount();
        SelectLabel->setText(ToQString(UString(" ").Concat(Tr("Fields")).ConcatChars(":")));
        ShowPageButton(ShapeImportButton, true);
        ShowPageButton(MapEditButton1, true);
        ShowPageButton(FarmZoneButton, false);
    }
    // Rounds up to whole rows of three: 7 nodes need 3 rows, and an empty list needs none.
    SelectGrid->setRowCount(int((count + 2) / 3));
    // Has to follow the change of the row count: new rows get the square size, and the section
    // size read below is up to date.
    LayoutGrid();
    // Scrolls if the highlighted row would not fit when counted from the top. With 3 rows visible,
    // index 10 is row 3 and is moved to the top as far as the range allows, while index 8 is row 2
    // and leaves the position alone.
    if (Highlighted < count) {
        const int row = int(Highlighted / 3);
        // At least 1, because the viewport's height is divided by it.
        const int cell = std::max(SelectGrid->verticalHeader()->defaultSectionSize(), 1);
        const int visible = std::max(SelectGrid->viewport()->height() / cell, 1);
        if (row >= visible) SelectGrid->verticalScrollBar()->setValue(row);
        SelectGrid->horizontalScrollBar()->setValue(0);
    }
    SelectGrid->show();
    SelectGrid->viewport()->update();
}

// A third of the width less a margin: 630 pixels give 195. Rows and columns get the same size,
// which makes the cells square, and the floor of 1 covers a grid that is too narrow or has no
// width yet.
void TFieldSelectForm::LayoutGrid() {
    const int cell = std::max(SelectGrid->width() / 3 - 15, 1);
    SelectGrid->horizontalHeader()->setDefaultSectionSize(cell);
    SelectGrid->verticalHeader()->setDefaultSectionSize(cell);
    for (int column = 0; column < SelectGrid->columnCount(); ++column)
        SelectGrid->setColumnWidth(column, cell);
    for (int row = 0; row < SelectGrid->rowCount(); ++row)
        SelectGrid->setRowHeight(row, cell);
}

// Paints one cell, with the name in a text row at the top and the picture of the farm or field
// below it. The table holds no items; the node follows from the position, so row 2, column 1 is
// index 7.
void TFieldSelectForm::SelectGridDrawCell(QObject*, int column, int row, const QRect& rect, UCanvas& canvas) {
    if (ListMode == 0) return;
    const uint32_t index = uint32_t(row) * 3 + uint32_t(column);
    const bool night = System().ColorMode;
    canvas.Font.Family = QStringLiteral("Liberation Sans");
    canvas.Font.Points = 14;
    canvas.Font.Height = 0;
    const int textHeight = canvas.TextHeight(QStringLiteral("^_"));
    const int width = std::max(rect.width(), 1);
    // At least one pixel, since Qt cannot paint on an image without height.
    const int height = std::max(rect.height() - textHeight, 1);
    // The highlight wins over the night colours.
    const uint32_t background = index == Highlighted ? kSilver : night ? UCanvas::kBlack : UCanvas::kWhite;
    const uint32_t ink = night ? UCanvas::kWhite : UCanvas::kBlack;
    canvas.Brush = {background, UCanvas::Style::Solid};
    canvas.Pen = {background, 1, UCanvas::Style::Solid};
    canvas.Rectangle(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height());

    // Held until the picture is done, so the node cannot leave the list between the count and the
    // drawing.
    auto lock = Farms().Lock();
    const uint32_t count = ListCount();
    // The last row can have cells beyond the last node, such as 7 and 8 in a list of seven; they
    // are crossed out.
    if (index >= count) {
        canvas.Pen = {ink, 1, UCanvas::Style::Solid};
        canvas.Line(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height());
        canvas.Line(rect.left(), rect.top() + rect.height(), rect.left() + rect.width(), rect.top());
        return;
    }
    // The picture is drawn into an image of its own with the origin at 0, 0, so nothing in it can
    // spill over the name or the neighbouring cells.
    QImage thumbnail(width, height, QImage::Format_RGB32);
    QtCanvas picture(thumbnail);
    thumbnails_->BeginDraw(&picture, uint32_t(width), uint32_t(height), false);
    picture.Brush = {background, UCanvas::Style::Solid};
    picture.Pen = {background, 1, UCanvas::Style::Solid};
    picture.Rectangle(0, 0, width, height);
    const UVector::Coord2 size(width, height);
    UString name;
    if (ListMode == 1) {
        // The -1 stands where FarmPaintPaint passes the current field's index: a thumbnail names
        // no field.
        thumbnails_->DrawFarm(UVector::Coord2(0, 0), size, int32_t(index), -1);
        name = Farms().Item(index).Name();
    } else {
        GPSField& field = Guide().Data().CurrentFarm()->Fields.Item(index);
        thumbnails_->DrawField(UVector::Coord2(0, 0), size, field);
        name = field.Name();
    }
    thumbnails_->EndDraw();
    picture.End();
    canvas.Font.Colour = ink;
    canvas.TextOut(rect.left() + 2, rect.top(), ToQString(name));
    canvas.Draw(rect.left(), rect.top() + textHeight, thumbnail);
}

// Moves the highlight only; the current farm or field changes in CommitSelection. With 7 nodes,
// row 2, column 0 is index 6 and is taken, while column 1 is index 7, a crossed cell, and is
// ignored.
void TFieldSelectForm::SelectGridSelectCell(QObject*, int column, int row) {
    const uint32_t index = uint32_t(row) * 3 + uint32_t(column);
    const bool accepted = row >= 0 && column >= 0 && index < ListCount();
    if (accepted) {
        Highlighted = index;
        Changed = true;
    }
    System().RedrawMap(false);
    if (accepted) SelectGrid->viewport()->update();
}

// Makes the highlighted node current, so ListMode must still name its list when this is called.
// With no list open, or with an index past the end, the current node stays, but the saving and the
// refresh still happen.
void TFieldSelectForm::CommitSelection(bool save) {
    SystemManager& system = System();
    {
        auto lock = Farms().Lock();
        if (ListMode == 1 && Highlighted < Farms().Count()) {
            Farms().SetCurrentIndex(Highlighted);
            system.RedrawMap(false);
        } else if (ListMode == 2) {
            GPSFarm& farm = *Guide().Data().CurrentFarm();
            if (Highlighted < farm.Fields.Count()) {
                farm.Fields.SetCurrentIndex(Highlighted);
                system.RedrawMap(false);
            }
        }
    }
    if (save) SaveFarmAndList();
    UpdateDisplay();
}

// Writes the list and the farm that is current at this moment, so the current index has to be set
// before. A farm that is merely highlighted is not written; OnZoneEntered saves such a farm
// itself.
void TFieldSelectForm::SaveFarmAndList() {
    System().SaveFarmList();
    auto lock = Farms().Lock();
    Guide().Data().CurrentFarm()->Save();
}

// Called ahead of whatever may change the current farm or field: the run is stopped and the
// pending record flushed while the field it was made in is still current. Flushed later, it could
// meet another one.
void TFieldSelectForm::HoldRecording() {
    RunHold = false;
    if (RunlineForm != nullptr) RunlineForm->SubStopButtonClick(nullptr);
    System().FlushPendingRecord();
}

// Leaves the page, saving before the recalculation and popping the page before the swath check.
// The runline, mark and fly buttons go through here too, so they save and recalculate in the same
// way.
void TFieldSelectForm::MainBackButtonClick(QObject*) {
    SystemManager& system = System();
    ListMode = 0;
    SaveFarmAndList();
    // The runlines are left alone when nothing was touched, and also while one is being recorded.
    if (Changed && !Guide().Runline.Recording) system.RecalculateRunlines(true);
    system.Back();
    system.CheckSwathMismatch();
    system.RedrawMap(false);
}

void TFieldSelectForm::FarmChangeButtonClick(QObject*) {
    Changed = true;
    HoldRecording();
    ListMode = 1;
    // The cursor starts on the current farm, so going back without a touch commits the farm that
    // was current already.
    Highlighted = Farms().CurrentIndex();
    System().PushPage(SelectPanel, FieldSelectMenu, 0);
    UpdateDisplay();
}

// Works like the farm list, but within the farm that is current now. A farm that is merely
// highlighted has to be committed first, as CellChangeButton1Click does.
void TFieldSelectForm::FieldChangeButtonClick(QObject*) {
    Changed = true;
    HoldRecording();
    ListMode = 2;
    Highlighted = Guide().Data().CurrentFarm()->Fields.CurrentIndex();
    System().PushPage(SelectPanel, FieldSelectMenu, 0);
    UpdateDisplay();
}

void TFieldSelectForm::FarmPaintPaint(QObject*, UCanvas& canvas) {
    Drawer->BeginPaint(canvas);
    const int32_t farm = Farms().CurrentIndex();
    const int32_t field = Guide().Data().CurrentFarm()->Fields.CurrentIndex();
    Drawer->DrawFarm(UVector::Coord2(0, 0), UVector::Coord2(FarmPaint->width(), FarmPaint->height()), farm,
                     field);
    Drawer->EndDraw();
}

// Converts the touch to the farm's coordinates and makes the first field whose boundary holds it
// current, so where two fields overlap the lower index wins. A touch outside them changes no
// index, though recording has been held by then.
void TFieldSelectForm::FarmPaintMouseUp(QObject*, Qt::MouseButton, int x, int y) {
    Changed = true;
    // A pick makes another field current like a list does: what was pending is recorded first.
    HoldRecording();
    const UVector::Coord2 at =
        Drawer->ScreenToWorld(x, y, uint32_t(FarmPaint->width()), uint32_t(FarmPaint->height()));
    bool picked = false;
    {
        auto lock = Farms().Lock();
        GPSFarm& farm = *Guide().Data().CurrentFarm();
        for (uint32_t i = 0; i < farm.Fields.Count(); ++i) {
            const GPSPerimeterList& boundaries = farm.Fields.Item(i).Perimeters;
            // A field without a valid boundary cannot be picked here, but it can still be chosen
            // from the list.
            if (boundaries.HasValid() && boundaries.Contains(at, true)) {
                // Set in memory only; a later save, such as the one in MainBackButtonClick, writes
                // it.
                farm.Fields.SetCurrentIndex(i);
                picked = true;
                break;
            }
        }
    }
    if (!picked) return;
    System().RedrawMap(false);
    UpdateDisplay();
}

void TFieldSelectForm::PaintBox1Paint(QObject*, UCanvas&) {
    // The labels follow whenever the panel is painted; the refresh itself waits for the paint to end.
    if (refreshQueued_) return;
    // Paints that follow before the timer fires add no second refresh. The flag falls before
    // UpdateDisplay runs, so a later paint can ask for a new one. With the form as its context,
    // the timer's call is dropped if the form goes first.
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshQueued_ = false;
        UpdateDisplay();
    });
}

// Serves both the main bar and the list's bar. From a list the highlighted node is committed
// first, so the job page opens on it; from the main entry ListMode is 0 and the current node
// stays.
void TFieldSelectForm::JobChangeButtonClick(QObject*) {
    HoldRecording();
    CommitSelection(true);
    if (JobForm != nullptr) JobForm->ShowPage(0);
}

void TFieldSelectForm::RunlineButtonClick(QObject* sender) {
    MainBackButtonClick(sender);
    // MainBackButtonClick has already popped this page; this second step leaves the page below it
    // as well before the runline panel is shown.
    System().Back();
    if (RunlineForm != nullptr) RunlineForm->ShowPanel();
}

void TFieldSelectForm::SwathButtonClick(QObject* sender) {
    if (MarkForm != nullptr) MarkForm->SwathButtonClick(sender);
}

// Leaves through the back button's handler, so the choice is saved, and the runlines recalculated
// where needed, before the mark page takes over.
void TFieldSelectForm::MarkButtonClick(QObject* sender) {
    MainBackButtonClick(sender);
    if (MarkForm != nullptr) MarkForm->MarkButtonClick(sender);
}

void TFieldSelectForm::MapEditButtonClick(QObject*) {
    if (MapEditForm != nullptr) MapEditForm->Open();
}

// The commit must come first: once ListMode is 0 it could no longer tell which list the highlight
// belongs to.
void TFieldSelectForm::SelectBackButtonClick(QObject*) {
    CommitSelection(true);
    ListMode = 0;
    System().Back();
}

// Closes the list and then the main entry, in that order, so the highlighted node is current by
// the time the second call saves and recalculates.
void TFieldSelectForm::FlyButtonClick(QObject* sender) {
    SelectBackButtonClick(sender);
    MainBackButtonClick(sender);
}

void TFieldSelectForm::CellEditButtonClick(QObject*) {
    CommitSelection(true);
}

// Leaves the list first, so the editor opens with the highlighted field already current.
void TFieldSelectForm::MapEditButton1Click(QObject* sender) {
    SelectBackButtonClick(sender);
    MapEditButtonClick(sender);
}

void TFieldSelectForm::PCExitButtonClick(QObject*) {
    if (PCForm != nullptr) PCForm->ShowPage(0);
}

void TFieldSelectForm::FarmOtherButtonClick(QObject*) {
    // Over the list, which stays shown.
    System().PushPage(SelectPanel, FarmOtherMenu, 0);
}

// Goes from the farm list straight to a field list: the first call commits the farm, so the second
// lists that farm's fields.
void TFieldSelectForm::CellChangeButton1Click(QObject* sender) {
    SelectBackButtonClick(sender);
    FieldChangeButtonClick(sender);
}

void TFieldSelectForm::SelectUpButtonClick(QObject*) {
    QScrollBar* bar = SelectGrid->verticalScrollBar();
    if (bar->value() > 0) bar->setValue(bar->value() - 1);
}

void TFieldSelectForm::SelectDownButtonClick(QObject*) {
    QScrollBar* bar = SelectGrid->verticalScrollBar();
    if (bar->value() < bar->maximum()) bar->setValue(bar->value() + 1);
}

void TFieldSelectForm::FarmBackButtonClick(QObject*) {
    System().Back();
}

// ---- add, rename and delete ----

void TFieldSelectForm::AddButtonClick(QObject*) {
    // Appends a node, gives it a free name and a folder, then makes it current and offers the name
    // for editing. If naming or the folder fails, the entry and any folder still empty are removed
    // again before the message.
    SystemManager& system = System();
    UString name;
    UString caption;
    {
        auto lock = Farms().Lock();
        if (ListMode == 1) {
            // The count before AddNew is the index of the appended farm; the way back removes by
            // it.
            const uint32_t index = Farms().Count();
            GPSFarm& farm = Farms().AddNew();
            // Relies on a new farm coming with one field already in it, which is named along with
            // the farm.
            GPSField& field = farm.Fields.Item(0);
            farm.Fields.SetCurrentIndex(0);
            // Named "Farm01" and "Field01" onwards, then their folders made.
            if (!farm.SetUniqueName(true, true, UString()) || !field.SetUniqueName(true, true, UString()) ||
                !farm.CreateDirectory()) {
                // The field's folder goes before the farm's, since rmdir would refuse a farm
                // folder that still held it. The list entry goes last, because farm and field are
                // references into it.
                RemoveEmptyFolder(field);
                RemoveEmptyFolder(farm);
                Farms().RemoveAt(index);
                system.ShowMessage(Tr("Unable to create a new farm"), nullptr, false);
                return;
            }
            // CommitSelection below goes by this index, which is how the new farm becomes current.
            Highlighted = index;
            name = farm.Name();
            caption = Tr("Farm Title");
        } else if (ListMode == 2) {
            GPSFarm& farm = *Guide().Data().CurrentFarm();
            const uint32_t index = farm.Fields.Count();
            GPSField& field = farm.Fields.AddNew();
            if (!field.SetUniqueName(true, true, UString()) || !field.CreateDirectory()) {
                RemoveEmptyFolder(field);
                farm.Fields.RemoveAt(index);
                system.ShowMessage(Tr("Unable to create a new field"), nullptr, false);
                return;
            }
            Highlighted = index;
            name = field.Name();
            caption = UString("Cell Title");
        } else {
            return;
        }
    }
    // The new node is current and saved before the name dialog opens, so cancelling the dialog
    // keeps it under its generated name.
    CommitSelection(true);
    if (EditTextForm != nullptr)
        EditTextForm->EditText(
            [this](bool accepted, const UString& text) { return OnNameEntered(accepted, text); }, caption,
            name);
    system.RedrawMap(false);
    Changed = true;
}

void TFieldSelectForm::RenameButtonClick(QObject*) {
    GPSTreeType* node = HighlightedNode();
    if (node == nullptr || EditTextForm == nullptr) return;
    // The answer comes later, so the callback carries no node pointer; it finds the node again by
    // the highlight.
    EditTextForm->EditText(
        [this](bool accepted, const UString& text) { return OnNameEntered(accepted, text); },
        Tr(ListMode == 1 ? "Farm Title" : "Field Title"), node->Name());
}

// Takes the answer for a new node and for a rename alike. Blanks around the name are cut off, and
// a highlight that no longer fits the list renames nothing. The display is refreshed after a
// cancel too.
bool TFieldSelectForm::OnNameEntered(bool accepted, const UString& text) {
    if (accepted) {
        bool renamed = false;
        {
            auto lock = Farms().Lock();
            if (GPSTreeType* node = HighlightedNode()) renamed = node->RenameChecked(text.Trim(), true);
        }
        // The farm list and the farm name their current farm and field: they follow at once.
        if (renamed) SaveFarmAndList();
    }
    UpdateDisplay();
    return true;
}

// Only asks. The deletion happens in the answer's handler, which goes by the highlight at that
// moment. With no list open there is no question.
void TFieldSelectForm::DeleteButtonClick(QObject*) {
    if (ListMode == 1)
        System().ShowMessage(
            Tr("Confirm Delete Farm? (All its Fields + Runlines + Jobs will also be Deleted)"),
            [this](bool yes) { OnDeleteFarmAnswer(yes); }, true);
    else if (ListMode == 2)
        System().ShowMessage(
            Tr("Confirm Delete Field? (All its Runlines and Jobs will also be Deleted)"),
            [this](bool yes) { OnDeleteFieldAnswer(yes); }, true);
}

namespace {

// Removes the node at index after its folder went to the trash; the current index stays on the item
// that was current, or falls on the one after a current item that went.
template <class List> bool DeleteItem(List& list, uint32_t index) {
    if (index >= list.Count()) return false;
    // Closed first, so the writer is not still working in a folder that is about to go.
    GPSTrailWriter::Instance().Close();
    // A failed delete stops the removal only while the folder still exists, so a node whose folder
    // is already gone can be taken off the list.
    if (!list.Item(index).DeleteDirectory() && UPath(list.Item(index).Path()).Exists()) return false;
    uint32_t current = list.CurrentIndex();
    list.RemoveAt(index);
    // With item 4 current, removing 2 moves the index to 3 and removing 5 leaves it at 4. Removing
    // 4 also leaves it at 4, which is then the item that followed.
    if (index < current) --current;
    list.SetCurrentIndex(current);
    return true;
}

} // namespace

// The highlight is moved to the current farm whether or not the deletion worked, so it does not
// stay on the removed one's place. The failure message waits until the lock is released.
void TFieldSelectForm::OnDeleteFarmAnswer(bool yes) {
    if (!yes) return;
    bool deleted;
    {
        auto lock = Farms().Lock();
        deleted = DeleteItem(Farms(), Highlighted);
        Highlighted = Farms().CurrentIndex();
    }
    if (!deleted) System().ShowMessage(Tr("Unable to delete the farm's folder"), nullptr, false);
    System().RedrawMap(false);
    UpdateDisplay();
}

// Does for the current farm's fields what OnDeleteFarmAnswer does for the farms. The shorter list
// is written by a later save, such as the one on leaving the list.
void TFieldSelectForm::OnDeleteFieldAnswer(bool yes) {
    if (!yes) return;
    bool deleted;
    {
        auto lock = Farms().Lock();
        GPSFarm& farm = *Guide().Data().CurrentFarm();
        deleted = DeleteItem(farm.Fields, Highlighted);
        Highlighted = farm.Fields.CurrentIndex();
    }
    if (!deleted) System().ShowMessage(Tr("Unable to delete the field's folder"), nullptr, false);
    System().RedrawMap(false);
    UpdateDisplay();
}

// ---- shapefiles ----

void TFieldSelectForm::ShapeImportButtonClick(QObject*) {
    Picker->Open(Tr("Shape Files"), {QStringLiteral("shp")},
                 [this](const UString& path) { ImportShapefile(path); });
}

// Adds a field to the current farm, names it after the file and fills its boundaries from the
// shapefile. When a step fails, the field list, the current index and the zone end up as they were
// before.
void TFieldSelectForm::ImportShapefile(const UString& path) {
    SystemManager& system = System();
    const UString title = UPath(path).FileTitle();
    system.ShowWaitMessage(Tr("Importing Shape Files. Please wait..."), Tr("Shape File Import"), UString(),
                           nullptr);
    GPSField* imported = nullptr;
    UString failure;
    bool zoneChanged = false;
    {
        auto lock = Farms().Lock();
        GPSFarm& farm = *Guide().Data().CurrentFarm();
        // Kept for the way back: the import gets the zone by address and may change it.
        const uint16_t zone = farm.Zone;
        const uint16_t previous = farm.Fields.CurrentIndex();
        const uint32_t index = farm.Fields.Count();
        GPSField& field = farm.Fields.AddNew();
        // Named after the file and the field count; a number a sibling holds already gives way to the next.
        UString name;
        // With 4 fields and a file called north the tries run from north 5 to north 104. The first
        // accepted name is used; if there is none the import stops.
        for (uint32_t n = index + 1; n <= index + 100 && name.IsEmpty(); ++n) {
            const UString candidate = title.Concat(UString::Format(" %u", n));
            if (field.AcceptsName(candidate, false)) name = candidate;
        }
        if (name.IsEmpty()) {
            // The wait message goes first, because the check that follows may put up a message of
            // its own.
            system.HideWaitMessage();
            // The same rule, shown: why the file's name does not make a field's.
            field.AcceptsName(title.Concat(UString::Format(" %u", index + 1)), true);
            // The current index and the zone have not been touched yet, so taking the field off
            // again is enough.
            farm.Fields.RemoveAt(index);
            return;
        }
        farm.Fields.SetCurrentIndex(index);
        field.Rename(name, true);
        // Held in a variable so that the pointer from c_str stays valid through the import call.
        const std::string narrow = UFile::NativePath(path);
        if (!field.CreateDirectory()) {
            failure = Tr("Unable to create the field's folder");
        } else if (!ImportBoundaryShapefile(&field, narrow.c_str(), &farm.Zone)) {
            failure = Tr("Unable to import the boundaries of").ConcatChars(" ").Concat(path);
            // The folder was made just now and the import wrote nothing into it.
            RemoveEmptyFolder(field);
        }
        if (!failure.IsEmpty()) {
            // The new field was the last one, so removing it leaves the earlier index pointing at
            // the same field as before.
            farm.Fields.RemoveAt(index);
            farm.Fields.SetCurrentIndex(previous);
            farm.Zone = zone;
        } else {
            // The address is used again after the lock is released; OnImportNameEntered compares
            // it with the list before it renames anything.
            imported = &field;
            Highlighted = index;
            zoneChanged = farm.Zone != zone;
        }
    }
    // The boundaries are stored in the zone's grid: the zone is saved with them.
    if (zoneChanged) SaveFarmAndList();
    system.RedrawMap(false);
    UpdateDisplay();
    system.HideWaitMessage();
    if (imported == nullptr) {
        system.ShowMessage(failure, nullptr, false);
        return;
    }
    // The name dialog's answer goes by this pointer and not by the highlight, which can have moved
    // by then.
    PendingImportedField = imported;
    if (EditTextForm != nullptr)
        EditTextForm->EditText(
            [this](bool accepted, const UString& text) { return OnImportNameEntered(accepted, text); },
            UString("Field Title"), imported->Name());
}

bool TFieldSelectForm::OnImportNameEntered(bool accepted, const UString& text) {
    GPSField* field = PendingImportedField;
    // Cleared at once, so an import is answered once only. After a cancel the field keeps the name
    // made from the file's.
    PendingImportedField = nullptr;
    if (!accepted || field == nullptr) return true;
    bool renamed = false;
    {
        auto lock = Farms().Lock();
        // Only while it is still a field of the current farm.
        GPSListTreeType<GPSField>& fields = Guide().Data().CurrentFarm()->Fields;
        // The pointer is only compared until a match shows that the field still exists; a field
        // removed meanwhile is not touched.
        for (uint32_t i = 0; i < fields.Count(); ++i)
            if (&fields.Item(i) == field) renamed = field->RenameChecked(text.Trim(), true);
    }
    if (renamed) SaveFarmAndList();
    UpdateDisplay();
    return true;
}

void TFieldSelectForm::ShapeExportButtonClick(QObject*) {
    const UString name = Guide().Data().CurrentField()->Name();
    Picker->Save(Tr("Export Files"), QStringLiteral("shp"), name,
                 [this](const UString& path) { ExportShapefile(path); });
}

void TFieldSelectForm::ExportShapefile(const UString& path) {
    const std::string narrow = UFile::NativePath(path);
    // Carried out of the block below, so the lock is not held while a message is shown.
    bool exported;
    {
        auto lock = Farms().Lock();
        exported = ExportBoundaryShapefile(Guide().Data().CurrentField(), narrow.c_str());
    }
    if (!exported)
        System().ShowMessage(Tr("Unable to export the boundaries to").ConcatChars(" ").Concat(path), nullptr,
                             false);
}

// ---- the farm's zone and offset ----

void TFieldSelectForm::FarmZoneButtonClick(QObject*) {
    // The zone edited is that of the highlighted farm, which need not be the current one. It is
    // copied under the lock, so the dialog holds no reference into the list.
    if (ListMode != 1 || EditNumberForm == nullptr) return;
    uint16_t zone;
    {
        auto lock = Farms().Lock();
        if (Highlighted >= Farms().Count()) return;
        zone = Farms().Item(Highlighted).Zone;
    }
    EditNumberForm->EditValue(
        [this](bool accepted, const UString& text) { return OnZoneEntered(accepted, text); },
        UString::Format("%u", unsigned(zone)), UString("Farm WGS84 Zone"), 0, kMaxZone);
}

// A zone above the limit, such as 61, is explained to the operator, stored nowhere and answered
// with false. A cancel gives true and stores nothing either; 0 and 60 both pass.
bool TFieldSelectForm::OnZoneEntered(bool accepted, const UString& text) {
    if (!accepted) return true;
    bool read = false;
    const uint16_t zone = text.ToUInt16(&read, 10, 100);
    if (zone > kMaxZone) {
        ShowMessageBox(UString::Format("The zone must be between 0 and %u", unsigned(kMaxZone)),
                       UString("Farm WGS84 Zone"), UMessageButton::Ok);
        return false;
    }
    {
        auto lock = Farms().Lock();
        // The list may have changed while the dialog was open, so the mode and the index are
        // tested again before the farm is touched.
        if (ListMode != 1 || Highlighted >= Farms().Count()) return true;
        GPSFarm& farm = Farms().Item(Highlighted);
        farm.Zone = zone;
        // Saved on its own, because SaveFarmAndList would write the current farm, which may be
        // another one.
        farm.Save();
    }
    System().SaveFarmList();
    System().RedrawMap(false);
    return true;
}

// Turns the shift that the guidance was using into a move of the current farm itself, not of the
// highlighted one. If the guidance does not hand its shift back, nothing is moved; moving anyway
// would apply the shift twice.
void TFieldSelectForm::FarmOffsetButtonClick(QObject*) {
    if (ShowMessageBox(UString("Permanently move Farm including all Fields/Perimeters/Runlines?"),
                       UString("Offset Farm"),
                       UMessageButton::Ok | UMessageButton::Cancel) != UMessageButton::Ok)
        return;
    SystemManager& system = System();
    GuideMain& guide = Guide();
    // The guidance thread takes its shift back first; only then do the farm's coordinates move by it.
    UVector::Coord3 shift;
    if (!guide.TakeBackZeroXte(shift)) {
        system.ShowMessage(Tr("The guidance engine did not answer: the farm was not moved"), nullptr, false);
        return;
    }
    GPSPoint offset;
    // The signs turn round: a shift of 2, -1 moves the farm by -2, 1.
    offset.x = -shift.x;
    offset.y = -shift.y;
    bool saved;
    {
        auto lock = Farms().Lock();
        saved = guide.Data().CurrentFarm()->ApplyOffset(offset);
    }
    // A failed save does not undo the move in memory, so the runlines and the layout are renewed
    // below in either case.
    if (!saved) system.ShowMessage(Tr("The farm was moved but could not be saved"), nullptr, false);
    system.RecalculateRunlines(false);
    guide.RebuildLayout();
    if (MainForm != nullptr) MainForm->MarkMapChanged();
}

// ---- the preload's progress ----

void TFieldSelectForm::LoadTimerTimer() {
    // Runs at each tick of LoadTimer. Progress comes as a fraction, so 0.5 sets the bar to 50. At
    // the end the progress page is popped before the main entry is pushed; otherwise it would lie
    // underneath and come up again on going back.
    SystemManager& system = System();
    if (system.LoadThreadRunning()) {
        LoadBar->setValue(int(system.LoadProgress(false) * 100));
        return;
    }
    LoadTimer->stop();
    LoadBar->setValue(100);
    system.Back();
    ShowPage(0);
}

// Leaves the progress page without stopping the load. The timer has to stop, or its tick after the
// load would open the main entry unasked. Opening the page again during the load brings the
// progress back.
void TFieldSelectForm::LoadCancelButtonClick(QObject*) {
    LoadTimer->stop();
    System().Back();
}
