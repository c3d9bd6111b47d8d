/*
 * Lets the user tick parts of the current farm in a tree and draws the ticked parts on a map that
 * can be dragged and zoomed. The tree mirrors the farm by position, so fields, jobs and runlines
 * are matched to their nodes by index and both sides must keep the same order. A tick leads to a
 * repaint, in which the view is refitted if the ticked area changed, runline paths are rebuilt if
 * their number changed, and the map is rendered into shown_. Drag and wheel moves change the view
 * at once but merely shift or stretch shown_ while previewOnly_ is set. Timer then counts down and
 * asks for a full render once the pointer has been quiet.
 */
#include "Mapeditpage.h"

#include "GPSFarm.h"
#include "GuideMain.h"
#include "MapCoverageList.h"
#include "MapView2D.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "TPaintBox.h"
#include "UPrinter.h"
#include "UiText.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <GL/gl.h>

#include <cmath>

TMapEditForm* MapEditForm = nullptr;

namespace {

// The page's view draws on the GUI thread, in one context of its own.
class MapEditView : public MapView2D {
public:
    using MapView2D::AdoptCurrentContext;
    using MapView2D::PrepareLabels;
};

// The cast holds because the constructor creates view_ as a MapEditView. Replacing view_ with
// another kind of MapView2D would make it undefined behaviour.
MapEditView& EditView(MapView2D& view) {
    return static_cast<MapEditView&>(view);
}

// Counts the ancestors, so a field gives 0, its Jobs group 1, a job 2 and that job's Coverage Map
// 3. The tick box hit test needs this to allow for indentation. The item must not be null.
int Level(const QTreeWidgetItem* item) {
    int level = 0;
    for (const QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent())
        ++level;
    return level;
}

// Each point goes in as a box of zero size. A locus without points leaves the box as it was, so it
// can still count as empty.
void LocusBounds(const ULocus_TraverseBase& locus, mapedit::Box& box) {
    for (uint32_t i = 0; i < locus.Count(); ++i) {
        const UVector::Coord2 p = locus.PointXY(i);
        box.Add(p, p);
    }
}

} // namespace

TMapEditForm::TMapEditForm()
    : TPageForm("MapEditForm", "Edit / Print Map Details"), view_(std::make_unique<MapEditView>()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    EditPanel = new QFrame(this);
    EditPanel->setObjectName("EditPanel");
    EditPanel->setFixedWidth(280);
    auto* column = new QVBoxLayout(EditPanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    ButtonPanel = new QFrame(EditPanel);
    ButtonPanel->setObjectName("ButtonPanel");
    ButtonPanel->setFixedHeight(130);
    ExitButton = new TBitBtn(ButtonPanel, "ExitButton", "=MenuBack", QString(), 4, 4);
    PrintButton = new TBitBtn(ButtonPanel, "PrintButton", "Print", QString(), 84, 4);
    MoveButton = new QPushButton(QStringLiteral("Move"), ButtonPanel);
    MoveButton->setObjectName("MoveButton");
    ZoomButton = new QPushButton(QStringLiteral("Zoom"), ButtonPanel);
    ZoomButton->setObjectName("ZoomButton");
    for (QPushButton* button : {MoveButton, ZoomButton})
        button->setCheckable(true);
    MoveButton->setGeometry(164, 4, 54, 38);
    ZoomButton->setGeometry(222, 4, 54, 38);
    auto* group = new QButtonGroup(ButtonPanel);
    // Exclusive buttons keep one mode in force. The drag code tests ZoomButton alone and treats
    // the other state as Move.
    group->setExclusive(true);
    group->addButton(MoveButton, 1);
    group->addButton(ZoomButton, 2);
    MoveButton->setChecked(true);
    EastLabel = new QLabel(QStringLiteral("E"), ButtonPanel);
    EastLabel->setObjectName("EastLabel");
    EastLabel->setGeometry(164, 50, 112, 30);
    NorthLabel = new QLabel(QStringLiteral("N"), ButtonPanel);
    NorthLabel->setObjectName("NorthLabel");
    NorthLabel->setGeometry(164, 84, 112, 30);
    column->addWidget(ButtonPanel);

    TreeView = new QTreeWidget(EditPanel);
    TreeView->setObjectName("TreeView");
    TreeView->setHeaderHidden(true);
    TreeView->setIndentation(19);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse presses in an item view arrive at its viewport, so the filter has to sit there and not
    // on TreeView itself.
    TreeView->viewport()->installEventFilter(this);
    column->addWidget(TreeView, 1);

    Panel1 = new QFrame(EditPanel);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(40);
    auto* scaleRow = new QHBoxLayout(Panel1);
    scaleRow->setContentsMargins(0, 0, 0, 0);
    ScalePaint = new TPaintBox(Panel1, "ScalePaint");
    ScalePaint->OnPaint = [this](QObject*, UCanvas& canvas) { ScalePaintPaint(canvas); };
    scaleRow->addWidget(ScalePaint);
    column->addWidget(Panel1);
    row->addWidget(EditPanel);

    PaintBox = new QWidget(this);
    PaintBox->setObjectName("PaintBox");
    // Qt no longer clears the background for this widget, so the paint code has to cover the whole
    // area itself.
    PaintBox->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events come only while a button is held, and the coordinate labels
    // would not follow a hovering pointer.
    PaintBox->setMouseTracking(true);
    PaintBox->installEventFilter(this);
    row->addWidget(PaintBox, 1);

    ExitButton->OnClick = [this](QObject* sender) { ExitButtonClick(sender); };
    PrintButton->OnClick = [this](QObject* sender) { PrintButtonClick(sender); };
    // The 200 ms period sets the redraw delay. A countdown of 2 ends on the second tick, so a full
    // render follows roughly 200 to 400 ms after the last pointer action.
    Timer.setInterval(200);
    connect(&Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    // A zero interval fires whenever the event loop is otherwise idle. It copies the plain flag
    // given to the wait message into the atomic that the path calculation receives, so an abort
    // gets through only if events are processed during the calculation.
    abortBridge_.setInterval(0);
    connect(&abortBridge_, &QTimer::timeout, this, [this] {
        if (abortFlag_ != 0) abort_.store(true);
    });
}

TMapEditForm::~TMapEditForm() {
    if (printer_) printer_->Close();
}

void TMapEditForm::ShowPage(int) {
    Open();
}

// Rebuilds the tree on each opening, so earlier ticks are dropped and the defaults return. The
// timer runs from here until the exit button stops it.
void TMapEditForm::Open() {
    BuildTree();
    setWindowState(Qt::WindowMaximized);
    show();
    Timer.start();
}

// ---- the tree ----

bool TMapEditForm::Ticked(const QTreeWidgetItem* item) {
    // A null item counts as unticked, which lets callers pass the result of Child straight in
    // without a check of their own.
    return item != nullptr && item->data(0, Qt::CheckStateRole).toInt() == Qt::Checked;
}

void TMapEditForm::SetTicked(QTreeWidgetItem* item, bool ticked) {
    if (item != nullptr) item->setData(0, Qt::CheckStateRole, ticked ? Qt::Checked : Qt::Unchecked);
}

// True when the item and its ancestors up to the field are all ticked. A null item passes the loop
// untouched and gives true, unlike Ticked.
bool TMapEditForm::TickedChain(const QTreeWidgetItem* item) {
    for (; item != nullptr; item = item->parent())
        if (!Ticked(item)) return false;
    return true;
}

// Gives null once i runs past the tree, which the loops over the farm take as the signal to stop.
// The index must not be negative.
QTreeWidgetItem* TMapEditForm::FieldNode(int i) const {
    return i < TreeView->topLevelItemCount() ? TreeView->topLevelItem(i) : nullptr;
}

// Accepts a null parent, so lookups can be nested. The indexes are fixed by BuildTree: under a
// field 0 is Jobs, 1 Runlines, 2 Boundary and 3 Marked Points; under a job 0 is Coverage Map and 1
// Application Map.
QTreeWidgetItem* TMapEditForm::Child(const QTreeWidgetItem* item, int index) {
    return item != nullptr && index < item->childCount() ? item->child(index) : nullptr;
}

// The order in which nodes are added is what the index lookups elsewhere rely on, so a new kind of
// node belongs after the existing ones unless those indexes change too.
void TMapEditForm::BuildTree() {
    TreeView->clear();
    auto node = [](QTreeWidgetItem* parent, const QString& text, bool ticked) {
        auto* item = new QTreeWidgetItem(parent, QStringList{text});
        // The user-checkable flag is left out, so Qt does not toggle the box on a click by itself.
        // TreeViewMouseDown does it, and with the flag set one click could toggle twice.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        SetTicked(item, ticked);
        return item;
    };
    GPSFarm* farm = Guide().Data().CurrentFarm();
    if (farm != nullptr) {
        for (uint32_t i = 0; i < farm->Fields.Count(); ++i) {
            GPSField& field = farm->Fields.Item(i);
            auto* fieldNode =
                new QTreeWidgetItem(QStringList{QStringLiteral("Field: ") + ToQString(field.Name())});
            fieldNode->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            SetTicked(fieldNode, false);
            TreeView->addTopLevelItem(fieldNode);
            QTreeWidgetItem* jobs = node(fieldNode, QStringLiteral("Jobs"), true);
            for (uint32_t j = 0; j < field.Jobs.Count(); ++j) {
                QTreeWidgetItem* job = node(jobs, ToQString(field.Jobs.Item(j).Name()), false);
                node(job, QStringLiteral("Coverage Map"), true);
                node(job, QStringLiteral("Application Map"), true);
            }
            // The current job starts ticked while its siblings do not, so ticking another field
            // shows that field's current job straight away.
            if (field.Jobs.Count() != 0 && int(field.Jobs.CurrentIndex()) < jobs->childCount())
                SetTicked(jobs->child(field.Jobs.CurrentIndex()), true);
            QTreeWidgetItem* runlines = node(fieldNode, QStringLiteral("Runlines"), false);
            for (uint32_t j = 0; j < field.Runlines.Count(); ++j) {
                const UString name = field.Runlines.Get(j).Name();
                node(runlines, name.IsEmpty() ? QStringLiteral("Untitled") : ToQString(name), false);
            }
            // With no runlines the index becomes -1 and nothing is ticked. The Runlines group
            // itself starts unticked, so the current runline appears once the user ticks the
            // group.
            const int current = field.Runlines.Count() != 0 ? field.CurrentRunlineNo() : -1;
            if (current >= 0 && current < runlines->childCount()) SetTicked(runlines->child(current), true);
            node(fieldNode, QStringLiteral("Boundary"), true);
            node(fieldNode, QStringLiteral("Marked Points"), true);
        }
        const int current = farm->Fields.CurrentIndex();
        if (farm->Fields.Count() != 0 && current < TreeView->topLevelItemCount()) {
            SetTicked(TreeView->topLevelItem(current), true);
            TreeView->topLevelItem(current)->setExpanded(true);
        }
    }
    // The fit is forced because the ticked area may equal the last one while the view has since
    // been dragged or zoomed. It also recalculates the runlines for the new tree.
    FitToTicked(true);
}

// Applies the same three conditions as CalculateRunlines: field, Runlines group and runline must
// be ticked. The two have to agree, since RenderMap compares this count with calculated_ to decide
// on a recalculation.
int TMapEditForm::CountTickedRunlines() const {
    int count = 0;
    for (int i = 0; i < TreeView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* field = TreeView->topLevelItem(i);
        QTreeWidgetItem* runlines = Child(field, 1);
        if (!Ticked(field) || !Ticked(runlines)) continue;
        for (int j = 0; j < runlines->childCount(); ++j)
            if (Ticked(runlines->child(j))) ++count;
    }
    return count;
}

// ---- fitting and paths ----

void TMapEditForm::FitToTicked(bool force) {
    GPSFarm* farm = Guide().Data().CurrentFarm();
    mapedit::Box box;
    if (farm != nullptr) {
        for (uint32_t i = 0; i < farm->Fields.Count(); ++i) {
            QTreeWidgetItem* fieldNode = FieldNode(int(i));
            if (fieldNode == nullptr) break;
            if (!Ticked(fieldNode)) continue;
            GPSField& field = farm->Fields.Item(i);
            UVector::Coord2 min, max;
            // The field's own bounds count as soon as the field is ticked, whatever its Boundary
            // node says.
            if (field.GetBounds(min, max, false)) box.Add(min, max);
            QTreeWidgetItem* jobs = Child(fieldNode, 0);
            if (!Ticked(jobs)) continue;
            for (uint32_t j = 0; j < field.Jobs.Count() && int(j) < jobs->childCount(); ++j) {
                QTreeWidgetItem* jobNode = jobs->child(int(j));
                if (!Ticked(jobNode)) continue;
                GPSJob& job = field.Jobs.Item(j);
                if (Ticked(Child(jobNode, 0))) {
                    // The job must be loaded before its points are read, because the job itself is
                    // the locus that LocusBounds walks.
                    if (!job.IsLoaded()) job.Load(false);
                    LocusBounds(job, box);
                }
                if (Ticked(Child(jobNode, 1)) && job.Map.ExtendBounds(min, max, false)) box.Add(min, max);
            }
        }
    }
    // Nothing found keeps the view as it was.
    if (box.Empty) return;
    // The exact comparison of doubles works because unchanged ticks and data lead to the same sums
    // again. It is meant to detect sameness, not closeness.
    if (!force && box.Min.x == boxMin_.x && box.Min.y == boxMin_.y && box.Max.x == boxMax_.x &&
        box.Max.y == boxMax_.y)
        return;
    boxMin_ = box.Min;
    boxMax_ = box.Max;
    MapView2D& view = *view_;
    // Leaves a margin of 2.5 percent on each side. Bounds of 200 by 100 ask for 210 by 105,
    // centred on the middle of the box.
    view.MinWidth = (box.Max.x - box.Min.x) * 1.05;
    view.ViewHeight = (box.Max.y - box.Min.y) * 1.05;
    view.Centre = UVector::Coord2((box.Min.x + box.Max.x) / 2, (box.Min.y + box.Max.y) / 2);
    view.Rotation = URadian(0);
    CalculateRunlines();
}

// Rebuilds layout_ from scratch for the ticked runlines and records in calculated_ how many were
// handled. An aborted runline is counted as well, so the next paint does not start the same
// calculation again.
void TMapEditForm::CalculateRunlines() {
    layout_.Clear();
    calculated_ = 0;
    GPSFarm* farm = Guide().Data().CurrentFarm();
    if (farm == nullptr) return;
    bool waiting = false;
    abortBridge_.start();
    for (uint32_t i = 0; i < farm->Fields.Count(); ++i) {
        QTreeWidgetItem* fieldNode = FieldNode(int(i));
        if (fieldNode == nullptr) break;
        QTreeWidgetItem* runlines = Child(fieldNode, 1);
        if (!Ticked(fieldNode) || !Ticked(runlines)) continue;
        GPSField& field = farm->Fields.Item(i);
        for (uint32_t j = 0; j < field.Runlines.Count() && int(j) < runlines->childCount(); ++j) {
            if (!Ticked(runlines->child(int(j)))) continue;
            // Both flags are cleared before each runline, so an abort during one does not carry
            // over to the next.
            abortFlag_ = 0;
            abort_.store(false);
            // The wait message goes up once, at the first ticked runline, so nothing flashes up
            // when there is no work.
            if (!waiting) {
                waiting = true;
                System().ShowWaitMessage(UString("Calculating Runlines. Please wait..."),
                                         UString("Calculating Runlines"), UString(), &abortFlag_);
                field.MakeRunlinePaths(field.Runlines.Get(j), layout_, &abort_, true);
            } else {
                // Later runlines are built in a layout of their own and then appended, so the
                // paths already collected do not depend on how MakeRunlinePaths treats the layout
                // it is given.
                MapLayout more;
                field.MakeRunlinePaths(field.Runlines.Get(j), more, &abort_, true);
                for (uint32_t p = 0; p < more.Count(); ++p)
                    layout_.AddNew().Assign(more.Get(p));
            }
            ++calculated_;
        }
    }
    abortBridge_.stop();
    if (waiting) System().HideWaitMessage();
}

// ---- rendering ----

void TMapEditForm::PrepareView() {
    // Width and height are held to at least 1, so a widget that has not been laid out yet cannot
    // give a zero-sized view. Mouse handling calls this too, because converting pixels to world
    // positions needs the current size and projection.
    view_->SetViewSize(uint32_t(std::max(PaintBox->width(), 1)), uint32_t(std::max(PaintBox->height(), 1)));
    view_->SetProjection();
}

// The drawing order sets what lies on top: application map, coverage and job marks for each job,
// then the blue boundary, then the field's marks. A job's marks appear only if the job and the
// Jobs group are ticked as well as Marked Points.
void TMapEditForm::DrawFieldItems(GPSField& field, QTreeWidgetItem* jobs, bool boundary, bool marks) {
    MapEditView& view = EditView(*view_);
    if (Ticked(jobs)) {
        for (uint32_t j = 0; j < field.Jobs.Count() && int(j) < jobs->childCount(); ++j) {
            QTreeWidgetItem* jobNode = jobs->child(int(j));
            if (!Ticked(jobNode)) continue;
            GPSJob& job = field.Jobs.Item(j);
            // With only the application map ticked, FitToTicked has not loaded the job, so it is
            // loaded here on first use.
            if (!job.IsLoaded()) job.Load(false);
            if (Ticked(Child(jobNode, 1))) view.DrawApplicationMap(job.Map);
            if (Ticked(Child(jobNode, 0))) {
                MapCoverageList trail;
                // The coverage is drawn from a MapCoverageList filled from the job, because that
                // is the form DrawCoverage is given here.
                trail.Assign(job);
                view.DrawCoverage(trail, true, 0);
            }
            if (marks) {
                view.PrepareLabels(job.Marks);
                view.DrawMarks(job.Marks, 0, true);
            }
        }
    }
    if (boundary) {
        glLineWidth(2);
        glColor4ub(0, 0, 255, 255);
        for (uint32_t p = 0; p < field.Perimeters.Count(); ++p) {
            const GPSPerimeter& perimeter = field.Perimeters.Get(p);
            view.DrawLocus(perimeter, true);
            for (uint32_t h = 0; h < perimeter.Holes.Count(); ++h)
                view.DrawLocus(perimeter.Holes.Get(h), true);
        }
    }
    if (marks) {
        view.PrepareLabels(field.Marks);
        view.DrawMarks(field.Marks, 0, true);
    }
}

// Draws the ticked items into the view's buffer and reads the result back, so that Image can
// supply it. The fit comes first since it may change both the view and layout_.
void TMapEditForm::RenderMap() {
    FitToTicked(false);
    MapEditView& view = EditView(*view_);
    // A view this small has nothing to scale by, for instance when nothing was ever fitted or the
    // ticked data is a single point. A blank frame is produced instead.
    if (view.MinWidth < 0.1 || view.ViewHeight < 0.1) {
        view.EnsureBuffer();
        view.ClearBackground(false);
        view.FinishFrame();
        view.ReadBack();
        return;
    }
    // FitToTicked returns early when the bounds are unchanged, and ticking a runline does not
    // alter them. This comparison catches that case.
    if (CountTickedRunlines() != calculated_) CalculateRunlines();
    view.EnsureBuffer();
    // The context check has to precede the direct OpenGL calls below, which need a current
    // context.
    if (!view.HasContext()) return;
    view.AdoptCurrentContext();
    view.ClearBackground(false);
    glDisable(GL_DEPTH_TEST);
    GPSFarm* farm = Guide().Data().CurrentFarm();
    if (farm != nullptr) {
        for (uint32_t i = 0; i < farm->Fields.Count(); ++i) {
            QTreeWidgetItem* fieldNode = FieldNode(int(i));
            if (fieldNode == nullptr) break;
            if (!Ticked(fieldNode)) continue;
            DrawFieldItems(farm->Fields.Item(i), Child(fieldNode, 0), Ticked(Child(fieldNode, 2)),
                           Ticked(Child(fieldNode, 3)));
        }
    }
    // Runlines are drawn after the fields, so their purple lines stay visible over coverage and
    // maps.
    if (layout_.Count() != 0) {
        glLineWidth(1);
        glColor4ub(128, 0, 128, 255);
        for (uint32_t p = 0; p < layout_.Count(); ++p) {
            const MapLayoutPath& path = layout_.Get(p);
            view.DrawLocus(path.Line, path.Line.IsClosed());
        }
    }
    // Places the arrow towards the upper left of the view. With extents of 200 by 100 the offset
    // is 90 left and 45 up from the centre, and the size passed is 3.375, so the marker keeps its
    // proportion at any zoom.
    const UVector::Coord2 v = view.OrthoExtents().Scaled(0.45);
    view.DrawArrowMarker(view.Centre.Sum(UVector::Coord2(-v.x, v.y)), v.y * 0.075);
    view.FinishFrame();
    view.ReadBack();
}

void TMapEditForm::PaintBoxPaint() {
    QPainter painter(PaintBox);
    // A preview paint reuses shown_ as the pointer code left it. Otherwise the map is rendered and
    // shown_ replaced, which becomes the base for later previews.
    if (!previewOnly_) {
        PrepareView();
        RenderMap();
        shown_ = view_->Image();
    }
    if (shown_.isNull())
        painter.fillRect(PaintBox->rect(), Qt::white);
    else
        painter.drawImage(0, 0, shown_);
    // The scale bar depends on the view's zoom, so it is repainted along with the map, even during
    // a preview.
    ScalePaint->update();
}

void TMapEditForm::ScalePaintPaint(UCanvas& canvas) {
    PrepareView();
    mapedit::DrawScaleBar(canvas, 0, 0, ScalePaint->width(), ScalePaint->height(), view_->MetresPerPixel, 1);
}

// ---- pointer ----

bool TMapEditForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PaintBox) {
        switch (event->type()) {
        case QEvent::Paint:
            // Painting from the filter is allowed because the widget's paint event is being
            // delivered at this moment. Returning true then keeps the widget's own handler from
            // running.
            PaintBoxPaint();
            return true;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            PaintBoxMouseDown(mouse->button(), mouse->position().toPoint().x(),
                              mouse->position().toPoint().y());
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            PaintBoxMouseMove(mouse->buttons(), mouse->position().toPoint().x(),
                              mouse->position().toPoint().y());
            return true;
        }
        case QEvent::MouseButtonRelease:
            PaintBoxMouseUp();
            return true;
        case QEvent::Wheel:
            FormMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return true;
        default:
            break;
        }
    } else if (watched == TreeView->viewport() && event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // The clicked row is made current first, as TreeViewMouseDown works on the current item.
        // The press is still passed on afterwards, so the tree can handle selection and expanding.
        if (QTreeWidgetItem* item = TreeView->itemAt(at)) TreeView->setCurrentItem(item);
        TreeViewMouseDown(at.x(), at.y());
    }
    return TPageForm::eventFilter(watched, event);
}

void TMapEditForm::TreeViewMouseDown(int x, int y) {
    QTreeWidgetItem* item = TreeView->currentItem();
    if (item == nullptr) return;
    const QRect row = TreeView->visualItemRect(item);
    // A click in the empty space below the rows leaves an older item current. This check stops
    // such a click from toggling it.
    if (y < row.top() || y > row.bottom()) return;
    if (!mapedit::TickBoxHit(0, TreeView->viewport()->width(), Level(item), x)) return;
    SetTicked(item, !Ticked(item));
    TreeView->viewport()->update();
    // Lets the tree show the new tick before the map render, which can take long when jobs must be
    // loaded or runlines calculated.
    QCoreApplication::processEvents();
    // Ends any preview so that the coming paint renders the changed selection instead of reusing
    // the old image.
    previewOnly_ = false;
    PaintBox->update();
}

void TMapEditForm::PaintBoxMouseDown(Qt::MouseButton button, int x, int y) {
    if (button != Qt::LeftButton) return;
    // Qt counts y downwards while the view counts upwards. In a box 600 high, a click at 100
    // becomes 500.
    y = PaintBox->height() - y;
    PrepareView();
    lastX_ = x;
    lastY_ = y;
    UVector::Coord2 p;
    if (view_->ScreenToWorld(x, y, p)) {
        // The grabbed point is kept relative to the centre, so it can be compared with later
        // positions even after the view has moved.
        grab_ = p.Difference(view_->Centre);
        dragging_ = 1;
    }
}

void TMapEditForm::PaintBoxMouseMove(Qt::MouseButtons buttons, int x, int y) {
    y = PaintBox->height() - y;
    PrepareView();
    UVector::Coord2 p;
    if (!view_->ScreenToWorld(x, y, p)) return;
    EastLabel->setText(QString::asprintf("%.1lfE", p.x));
    NorthLabel->setText(QString::asprintf("%.1lfN", p.y));
    const UVector::Coord2 w = p.Difference(view_->Centre);
    // The labels are updated before this test, so the coordinates also follow the pointer when
    // nothing is being dragged.
    if (dragging_ == 0) return;
    // Ends a drag whose release never reached this widget. Without it the map would follow a
    // pointer with no button held.
    if (!(buttons & Qt::LeftButton)) {
        dragging_ = 0;
        return;
    }
    if (ZoomButton->isChecked()) {
        const double f = mapedit::ZoomDragFactor(grab_, w);
        view_->MinWidth *= f;
        view_->ViewHeight *= f;
        // The view's extents grow by f, so the picture must shrink by the same factor: doubling
        // the extents halves the image. grab_ stays unchanged here, so later moves are still
        // measured from the original grab.
        PreviewStretch(1 / f);
    } else {
        // Moves the centre against the pointer so that the grabbed ground stays under it. With
        // grab_ at 10 and w at 15 the centre goes 5 west. The pointer's offset from the new centre
        // is still 15, hence grab_ takes w.
        view_->Centre = view_->Centre.Sum(grab_.Difference(w));
        grab_ = w;
        // The y difference is negated because lastY_ and y count upwards while the image is
        // shifted in downward pixels.
        PreviewShift(x - lastX_, -(y - lastY_));
    }
    lastX_ = x;
    lastY_ = y;
    // Restarts the wait on each move, so the full render is put off while the drag goes on.
    countdown_ = 2;
}

void TMapEditForm::PaintBoxMouseUp() {
    dragging_ = 0;
}

void TMapEditForm::FormMouseWheel(int delta) {
    if (delta > 0) {
        view_->ZoomIn(1.1);
        PreviewStretch(1.1);
    } else if (delta < 0) {
        view_->ZoomOut(1.1);
        PreviewStretch(1 / 1.1);
    }
    countdown_ = 2;
}

void TMapEditForm::PreviewStretch(double factor) {
    const int w = PaintBox->width();
    const int h = PaintBox->height();
    QImage next(w, h, QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!shown_.isNull() && factor > 0) {
        QPainter painter(&next);
        const double hw = w / 2.0 * factor;
        const double hh = h / 2.0 * factor;
        painter.drawImage(QRectF(w / 2.0 - hw, h / 2.0 - hh, 2 * hw, 2 * hh), shown_);
    }
    shown_ = next;
    previewOnly_ = true;
    PaintBox->update();
}

// Moves the last picture by whole pixels and leaves the uncovered strip white until the full
// render fills it.
void TMapEditForm::PreviewShift(int dx, int dy) {
    QImage next(PaintBox->width(), PaintBox->height(), QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!shown_.isNull()) {
        QPainter painter(&next);
        painter.drawImage(dx, dy, shown_);
    }
    shown_ = next;
    previewOnly_ = true;
    PaintBox->update();
}

void TMapEditForm::TimerTimer() {
    // Zero means no render is pending, so an idle page does not repaint on each tick.
    if (countdown_ == 0) return;
    if (--countdown_ == 0) {
        previewOnly_ = false;
        PaintBox->update();
    }
}

void TMapEditForm::ExitButtonClick(QObject*) {
    System().SaveSettings(false);
    Timer.stop();
    close();
}
