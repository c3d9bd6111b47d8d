// The main window's layout: the page in the main panel, the bottom bar, the display panels at the side
// and along the bottom with their separators, the camera column, the main view's rectangle, the pop-up;
// pointer input to the run screen with drags that turn and zoom the 3D map; the shaded frames; the
// window's own buttons.

#include "Fieldselect.h"
#include "Gpsmain.h"
#include "Gpspage.h"
#include "GuideMain.h"
#include "MainView.h"
#include "Markpage.h"
#include "Operatorpage.h"
#include "PageForm.h"
#include "Pcpage.h"
#include "RGButton.h"
#include "Runlinepage.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "Vehiclepage.h"

#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

// Least height of the bottom bar and of a display panel along the bottom: ArrangePanels stretches
// a lower one to this, and keeps a higher one as it is.
constexpr int kBarHeight = 85;
constexpr int kSeparator = 5;
// Width kept free at the left edge as soon as there is one video stream; with none the column is 0
// and the map starts at the edge.
constexpr int kVideoColumn = 193;

// The child fills its parent.
void FillWith(QWidget* parent, QWidget* child) {
    // Constructing the layout on the parent installs it there and gives the parent ownership. Qt
    // accepts one layout per widget, so call this once for each parent.
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

} // namespace

// Must run before pages, keys or the Scroll Lock LED are used: CreateKeyParts makes the state that
// the LED code dereferences, and ShowPage needs the layout that is put on MainPanel here.
void TMainForm::CreateLayoutParts() {
    CreateKeyParts();
    ReverseDisplay = std::make_unique<UDisplayPanel>(ReversePanel);
    ShutdownDisplay = std::make_unique<UDisplayPanel>(ShutdownPanel);
    NavDisplay = std::make_unique<UDisplayPanel>(NavPanel);

    auto* pages = new QVBoxLayout(MainPanel);
    pages->setContentsMargins(0, 0, 0, 0);
    for (QWidget* box : {ButtonPanelPaintBox, BlankPanelPaintBox, PopUpPaint, RunHoldPaintBox, EngagePaintBox}) {
        FillWith(box->parentWidget(), box);
        box->installEventFilter(this);
        // Qt then leaves out erasing the background, so whoever paints the box must cover all of
        // it; eventFilter does so by filling the rectangle first.
        box->setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // Wraps a member function as a button's OnClick. The closure holds a bare pointer to the
    // window, so the buttons must not be clicked after the window is gone.
    auto bind = [this](TBitBtn* button, void (TMainForm::*handler)(QObject*)) {
        button->OnClick = [this, handler](QObject* sender) { (this->*handler)(sender); };
    };
    bind(MainMenuButton, &TMainForm::MainMenuButtonClick);
    bind(MainMenuHideButton, &TMainForm::MainMenuHideButtonClick);
    bind(FieldButton, &TMainForm::FieldButtonClick);
    bind(GPSButton, &TMainForm::GPSButtonClick);
    bind(VehicleButton, &TMainForm::VehicleButtonClick);
    bind(ImplementButton, &TMainForm::ImplementButtonClick);
    bind(OtherButton, &TMainForm::OtherButtonClick);
    bind(OperatorButton, &TMainForm::OperatorButtonClick);
    // MarkForm is looked up at the click and not here, so the form may be created after this
    // binding.
    MapButton->OnClick = [](QObject*) {
        if (MarkForm != nullptr) MarkForm->ShowMapMenu();
    };
    bind(DisengageAcceptButton, &TMainForm::DisengageAcceptButtonClick);
    bind(DisengageCancelButton, &TMainForm::DisengageCancelButtonClick);
    bind(V_AutoButton, &TMainForm::V_AutoButtonClick);
    bind(V_AutoXButton, &TMainForm::V_AutoButtonClick);
    bind(V_ManualButton, &TMainForm::V_ManualButtonClick);
    bind(I_AutoButton, &TMainForm::I_AutoButtonClick);
    bind(I_AutoXButton, &TMainForm::I_AutoButtonClick);
    bind(I_ManualButton, &TMainForm::I_ManualButtonClick);
}

// Page hosting.

void TMainForm::ShowPage(QWidget* page) {
    // Swaps the page in the main panel; null takes the page away and leaves the run screen. Asking
    // for the current page only shows it again. The panels give way to the page, or come back,
    // when ArrangePanels next reads PageControl.
    if (page == PageControl) {
        if (page != nullptr) page->show();
        return;
    }
    QWidget* previous = PageControl;
    PageControl = page;
    if (page != nullptr) {
        // Qt hides a widget when its parent changes, so show() has to come after this.
        if (page->parentWidget() != MainPanel) page->setParent(MainPanel);
        if (MainPanel->layout()->indexOf(page) < 0) MainPanel->layout()->addWidget(page);
        RunPanelClick(page, this);
        page->show();
    }
    if (previous != nullptr) {
        previous->hide();
        // Leaving the layout does not change the parent: the old page stays a hidden child of
        // MainPanel. When it returns, setParent is skipped but it must be added to the layout
        // again.
        MainPanel->layout()->removeWidget(previous);
    }
}

// The hot-key handler changes only together with the bar: passing the bar already shown keeps the
// old handler and drops the new one. A null bar clears the bar but still installs the handler
// given.
void TMainForm::ShowBottomBar(QWidget* bar, ::HotKeyHandler hotKeys) {
    if (bar != BottomBar) {
        if (BottomBar != nullptr) BottomBar->hide();
        BottomBar = bar;
        HotKeyHandler = std::move(hotKeys);
    }
    if (bar != nullptr) {
        if (bar->parentWidget() != this) bar->setParent(this);
        bar->move(0, height() - bar->height());
        bar->show();
        bar->raise();
    }
    UpdateReverseDisplay();
}

void TMainForm::ShowGuiMenu(void* menu, ::HotKeyHandler hotKeys) {
    if (BottomBar != nullptr) BottomBar->hide();
    // With no bar, the function keys look for their buttons in ButtonPanel instead. The handler is
    // replaced on each call here, unlike in ShowBottomBar.
    BottomBar = nullptr;
    if (MainView != nullptr) MainView->SetMenu(menu);
    HotKeyHandler = std::move(hotKeys);
    UpdateReverseDisplay();
}

void TMainForm::UpdateLayout() {
    // The pop-up was placed from its anchor's position, which the new arrangement may move, so it
    // closes first.
    HidePopUp();
    ArrangePanels();
    RefreshPages();
    if (RunlineForm != nullptr) RunlineForm->UpdateDisplay();
}

// Separators form a pool that grows on demand and is reused by each arrangement. The geometry set
// here is provisional; ArrangePanels gives the strip its place, and hides those it does not need.
QWidget* TMainForm::GetSeparator(std::size_t index) {
    while (Separators.size() <= index) {
        auto* strip = new QWidget(this);
        strip->setObjectName(QStringLiteral("Separator%1").arg(Separators.size()));
        strip->setGeometry(0, 0, width(), kSeparator);
        auto* box = new QWidget(strip);
        box->setObjectName(QStringLiteral("SeparatorPaintBox"));
        box->setAttribute(Qt::WA_OpaquePaintEvent);
        box->installEventFilter(this);
        FillWith(strip, box);
        Separators.push_back(strip);
    }
    return Separators[index];
}

// Works inwards from the edges: left and bottom count the pixels used so far, and the map gets the
// rest. Example: a 1000 by 700 window with one video, a 60 high bar, a 200 wide side panel and a
// 50 high bottom panel. The bar makes bottom 90, the side panel makes left 193 + 200 + 5 = 398,
// the bottom panel makes bottom 90 + 85 + 5 = 180, so the map is 602 by 520 at (398, 0).
void TMainForm::ArrangePanels() {
    if (MainView != nullptr) MainView->Invalidate();
    const int W = width();
    const int H = height();
    VideoList& videos = System().Videos;
    int left = videos.Count() > 0 ? kVideoColumn : 0;
    int bottom = 0;
    BottomPanelShown = false;
    MainPanel->setGeometry(0, MainPanel->y(), W, MainPanel->height());

    if (BottomBar != nullptr) {
        const int barHeight = std::max(BottomBar->height(), kBarHeight);
        BottomBar->setGeometry(0, H - barHeight, W, barHeight);
        bottom = barHeight + kSeparator;
        // Reaches 5 pixels above the bar and lies behind it, so only that strip shows, as the
        // bar's upper edge.
        BlankPanel->setGeometry(0, H - barHeight - kSeparator, W, bottom);
        BlankPanel->lower();
        BlankPanel->show();
    } else {
        BlankPanel->hide();
    }

    std::size_t separator = 0;
    std::vector<QWidget*> sides;
    UDisplayPanelList& panels = System().DisplayPanels;
    for (std::size_t i = 0; i < panels.Count(); ++i) {
        UDisplayPanel* entry = panels.Item(i);
        QWidget* panel = entry->Panel();
        if (panel == nullptr) continue;
        // An open page hides every display panel. Skipping the rest of the loop also leaves the
        // separator index alone, so the strips in use stay consecutive.
        if (!entry->IsShown() || PageControl != nullptr) {
            panel->hide();
            continue;
        }
        if (panel->parentWidget() != this) panel->setParent(this);
        if (entry->IsSide()) {
            // Only the position is set here: the height depends on the bottom panels, some of
            // which may come later in the list.
            panel->move(left, 0);
            panel->show();
            // GetSeparator has to be called before Separators is indexed, since it creates the
            // strip if it is missing.
            GetSeparator(separator)->setGeometry(left + panel->width(), 0, kSeparator, H);
            Separators[separator]->show();
            left += panel->width() + kSeparator;
            sides.push_back(panel);
        } else {
            const int panelHeight = std::max(panel->height(), kBarHeight);
            // Added before the panel is placed, so that H - bottom is the panel's top edge.
            bottom += panelHeight;
            panel->setGeometry(0, H - bottom, W, panelHeight);
            panel->show();
            BottomPanelShown = true;
            GetSeparator(separator)->setGeometry(0, H - (bottom + kSeparator), W, kSeparator);
            Separators[separator]->show();
            bottom += kSeparator;
        }
        ++separator;
    }
    // Now bottom is final, and the side panels can be ended above everything that lies along the
    // bottom.
    if (PageControl == nullptr)
        for (QWidget* panel : sides)
            panel->resize(panel->width(), H - panel->y() - bottom);
    for (std::size_t i = separator; i < Separators.size(); ++i)
        Separators[i]->hide();
    // Strips beside side panels were made the full window height and are shortened here. They are
    // told from the horizontal ones by being higher than wide.
    for (QWidget* strip : Separators)
        if (!strip->isHidden() && strip->height() > strip->width()) strip->resize(strip->width(), H - bottom);

    // The main screen draws the engage and record states itself.
    EngagePanel->hide();
    RunHoldPanel->hide();

    if (PageControl != nullptr) {
        MainPanel->setGeometry(0, 0, W, H - bottom);
        PageControl->setGeometry(MainPanel->rect());
        MainPanel->show();
        // The page covers the run screen: its view would otherwise stay on top of the page.
        if (MainView != nullptr) MainView->SetViewRect(0, 0, 0, 0, height());
        videos.SetVisible(false);
    } else {
        MainPanel->hide();
        const int viewWidth = std::max(0, W - left);
        const int viewHeight = std::max(0, H - bottom);
        // SelectedVideo counts from 1, with 0 for none. A number left over from a longer list
        // counts as none, so the map gets the main area back.
        const bool selected = SelectedVideo != 0 && SelectedVideo <= videos.Count();
        if (!selected) SetMainViewRect(left, 0, viewWidth, viewHeight);
        // Next free height in the video column. The enlarged stream does not add to it, so the
        // others close up without a gap.
        int y = 0;
        for (std::size_t k = 0; k < videos.Count(); ++k) {
            VideoStream& stream = videos.Item(k);
            if (k + 1 == SelectedVideo) {
                stream.SetPosition(left, 0, viewWidth, H - bottom);
            } else {
                stream.SetPosition(0, y, left, stream.HeightForWidth(left));
                y += stream.Rect().height();
            }
            stream.SetOwner(this);
            stream.Start(true);
        }
        // With a stream enlarged the map takes the column below the others.
        if (selected && H - bottom - y > 0) SetMainViewRect(0, y, left, H - bottom - y);
        // Raised after the streams have been placed and started, so that the panels end up on top.
        if (videos.Count() > 0) {
            for (std::size_t i = 0; i < panels.Count(); ++i)
                if (QWidget* panel = panels.Item(i)->Panel(); panel != nullptr && !panel->isHidden()) panel->raise();
            EngagePanel->raise();
        }
    }
    if (MainView != nullptr) MainView->Layout();
}

// MainViewRect is kept for FormMouseUp, which uses it to tell a click on the map from one on a
// video.
void TMainForm::SetMainViewRect(int left, int top, int width, int height) {
    MainViewRect = QRect(left, top, width, height);
    if (MainView != nullptr) MainView->SetViewRect(left, top, width, height, this->height());
}

void TMainForm::ShowNavPanel(bool shown) {
    NavDisplay->SetShown(shown);
    ArrangePanels();
}

// The pop-up.

void TMainForm::HidePopUp() {
    PopUpPanel->hide();
    if (PopUpContent != nullptr) PopUpContent->hide();
    // Clearing this lets the same content open again; otherwise the next request would be taken as
    // the second click that closes it.
    PopUpContent = nullptr;
}

// A second call with the same content closes the pop-up. The pop-up is centred over the anchor but
// stands on the top edge of the anchor's parent. Example: content of 200 by 100 gives a panel of
// 210 by 105; with the anchor's middle at 400 and the parent's top at 615 it goes to (295, 510).
void TMainForm::ShowPopUp(QWidget* content, QWidget* anchor) {
    if (content == PopUpContent) {
        HidePopUp();
        return;
    }
    HidePopUp();
    if (content == nullptr || anchor == nullptr || anchor->parentWidget() == nullptr) return;
    PopUpPanel->resize(content->width() + 10, content->height() + 5);
    content->setParent(PopUpPanel);
    content->move(5, 5);
    content->show();
    content->raise();
    const int centre = mapFromGlobal(anchor->mapToGlobal(QPoint(anchor->width() / 2, 0))).x();
    const int top = mapFromGlobal(anchor->parentWidget()->mapToGlobal(QPoint(0, 0))).y();
    PopUpPanel->move(centre - PopUpPanel->width() / 2, top - PopUpPanel->height());
    PopUpPanel->show();
    PopUpPanel->raise();
    PopUpContent = content;
    PopUpStyle = 0;
}

// Takes screen coordinates. Style 3 opens to the right of the point, centred on its height; the
// others stand centred above it. For content of 200 by 100 at window point (300, 400), style 3
// gives 210 by 110 at (300, 345), the others 210 by 105 at (195, 295).
void TMainForm::ShowPopUpAt(QWidget* content, int screenX, int screenY, int style) {
    if (content == PopUpContent) {
        HidePopUp();
        return;
    }
    HidePopUp();
    if (content == nullptr) return;
    PopUpContent = content;
    PopUpStyle = style;
    const QPoint at = mapFromGlobal(QPoint(screenX, screenY));
    if (style == 3) {
        PopUpPanel->resize(content->width() + 10, content->height() + 10);
        PopUpPanel->move(at.x(), at.y() - PopUpPanel->height() / 2);
    } else {
        PopUpPanel->resize(content->width() + 10, content->height() + 5);
        PopUpPanel->move(at.x() - PopUpPanel->width() / 2, at.y() - PopUpPanel->height());
    }
    content->setParent(PopUpPanel);
    content->move(5, 5);
    content->show();
    content->raise();
    PopUpPanel->show();
    PopUpPanel->raise();
}

// Drawing.

void TMainForm::Redraw() {
    // Does nothing while a page is open, so callers need not check for one.
    if (PageControl == nullptr && MainView != nullptr) MainView->Render();
}

void TMainForm::MarkMapChanged() {
    if (MainView != nullptr) MainView->MarkChanged();
}

void TMainForm::ButtonPanelPaintBoxPaint(QPainter& canvas, int width, int height) {
    DrawShadedEdge(canvas, 0, 0, 0, width, kSeparator);
    if (BottomBar == nullptr) {
        // The corner piece depends on what lies below, which ArrangePanels recorded in
        // BottomPanelShown.
        if (BottomPanelShown)
            DrawShadedEdge(canvas, 6, width - 5, 0, 0, kSeparator);
        else
            DrawShadedEdge(canvas, 3, width - 1, 0, 0, kSeparator);
    }
    DrawShadedEdge(canvas, 1, width - 5, 5, height - 5, kSeparator);
}

void TMainForm::EngagePaintBoxPaint(QPainter& canvas, int width, int height) {
    DrawShadedEdge(canvas, 0, 5, 0, width, kSeparator);
    DrawShadedEdge(canvas, BottomPanelShown || BottomBar != nullptr ? 6 : 2, 0, 0, 0, kSeparator);
    DrawShadedEdge(canvas, 1, 0, 5, height - 5, kSeparator);
}

void TMainForm::BlankPanelPaintBoxPaint(QPainter& canvas, int width, int height) {
    // The box's shape decides which edge is drawn, so one routine serves the blank panel and
    // separators in both directions.
    if (width >= height)
        DrawShadedEdge(canvas, 0, 0, 0, width, kSeparator);
    else
        DrawShadedEdge(canvas, 1, 0, 0, height, kSeparator);
}

void TMainForm::PopUpPaintPaint(QPainter& canvas, int width, int height) {
    DrawShadedEdge(canvas, 0, 5, 0, width - 5, kSeparator);
    DrawShadedEdge(canvas, 1, 0, 5, height - 10, kSeparator);
    DrawShadedEdge(canvas, 1, width - 5, 5, height - 10, kSeparator);
    DrawShadedEdge(canvas, 2, 0, 0, 0, kSeparator);
    DrawShadedEdge(canvas, 3, width - 1, 0, 0, kSeparator);
    // Style 3 gets a closed lower edge. The others have only the two corner pieces there, leaving
    // the bottom open towards what they stand on.
    if (PopUpStyle == 3) {
        DrawShadedEdge(canvas, 0, 5, height - 5, width - 10, kSeparator);
        DrawShadedEdge(canvas, 4, 0, height - 1, 0, kSeparator);
        DrawShadedEdge(canvas, 5, width - 1, height - 1, 0, kSeparator);
    } else {
        DrawShadedEdge(canvas, 5, 4, height - 1, 0, kSeparator);
        DrawShadedEdge(canvas, 4, width - 5, height - 1, 0, kSeparator);
    }
}

// Paints the boxes in place of their own paint handler, which returning true suppresses. The cast
// relies on the filter being installed on widgets only; a box not named here, such as a
// separator's, is drawn like the blank panel.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint) return TForm::eventFilter(watched, event);
    auto* box = static_cast<QWidget*>(watched);
    QPainter canvas(box);
    canvas.fillRect(box->rect(), box->palette().color(QPalette::Window));
    if (box == ButtonPanelPaintBox)
        ButtonPanelPaintBoxPaint(canvas, box->width(), box->height());
    else if (box == EngagePaintBox || box == RunHoldPaintBox)
        EngagePaintBoxPaint(canvas, box->width(), box->height());
    else if (box == PopUpPaint)
        PopUpPaintPaint(canvas, box->width(), box->height());
    else
        BlankPanelPaintBoxPaint(canvas, box->width(), box->height());
    return true;
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    TForm::resizeEvent(event);
    if (Started) ArrangePanels();
}

void TMainForm::paintEvent(QPaintEvent* event) {
    // The window paints first, so that its own painting does not cover the run screen.
    TForm::paintEvent(event);
    Redraw();
}

// Pointer input.

void TMainForm::FormMouseDown(int x, int y, bool left, bool right) {
    // A drag starts where the pointer goes down: a touch has no moves before its press.
    LastMouseX = x;
    LastMouseY = y;
    if (MainView != nullptr) MainView->PointerEvent(x, y, left, right);
}

void TMainForm::FormMouseMove(int x, int y, bool left, bool right) {
    const bool taken = MainView != nullptr && MainView->PointerEvent(x, y, left, right);
    // Without a drag of its own to follow, the window keeps moving the reference point along, so a
    // later drag starts from here and not with a jump.
    if (taken || !left) {
        LastMouseX = x;
        LastMouseY = y;
        MouseDragged = false;
        return;
    }
    if (MainView == nullptr || !MainView->InViewport(x, y)) return;
    const int dx = x - LastMouseX;
    // Screen y grows downwards, so dy is positive when the pointer moves up.
    const int dy = LastMouseY - y;
    if (dx != 0 || dy != 0) MouseDragged = true;
    if (std::abs(dx) > 10) {
        // 15 pixels to the right turn the map by -2. Up to 10 pixels LastMouseX stays put, so slow
        // sideways drags add up as well.
        MainView->RotateBy(dx / -7.5);
        LastMouseX = x;
    }
    // Slow vertical drags add up until they make a step.
    if (const double out = dy / -20.0; out > 1) {
        // Only factors above 1 are passed on: 30 pixels down zoom out by 1.5, while 20 give
        // exactly 1 and wait for more movement.
        MainView->ZoomOut(out);
    } else if (const double in = dy / 20.0; in > 1) {
        MainView->ZoomIn(in);
    } else {
        return;
    }
    LastMouseY = y;
}

void TMainForm::FormMouseUp(int x, int y, bool left, bool right) {
    if (MainView != nullptr) MainView->PointerEvent(x, y, left, right);
    // A release outside the map selects the stream under it, if there is one; the second stream, k
    // = 1, is stored as 2. A release on the map without a drag clears the selection and gives the
    // map the main area again.
    if (!MainViewRect.contains(x, y)) {
        VideoList& videos = System().Videos;
        for (std::size_t k = 0; k < videos.Count(); ++k) {
            if (!videos.Item(k).Rect().contains(x, y)) continue;
            SelectedVideo = uint8_t(k + 1);
            ArrangePanels();
            return;
        }
        return;
    }
    if (!MouseDragged) {
        SelectedVideo = 0;
        ArrangePanels();
    }
}

void TMainForm::FormDblClick() {
    // Qt sends a double click in place of the second press, so the view is offered a left press
    // here at the last known position. Only if it declines is the view reset.
    const bool taken = MainView != nullptr && MainView->PointerEvent(LastMouseX, LastMouseY, true, false);
    if (!taken && MainView != nullptr) MainView->ResetView();
}

void TMainForm::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    FormMouseDown(at.x(), at.y(), event->buttons() & Qt::LeftButton, event->buttons() & Qt::RightButton);
}

void TMainForm::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    FormMouseMove(at.x(), at.y(), event->buttons() & Qt::LeftButton, event->buttons() & Qt::RightButton);
}

void TMainForm::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // On a release, Qt's buttons() no longer contains the button let go, so the view sees that
    // button as up.
    FormMouseUp(at.x(), at.y(), event->buttons() & Qt::LeftButton, event->buttons() & Qt::RightButton);
}

void TMainForm::mouseDoubleClickEvent(QMouseEvent*) { FormDblClick(); }

// The window's own buttons.

void TMainForm::MainMenuButtonClick(QObject*) { System().PushPage(nullptr, MenuPanel, 1); }

void TMainForm::MainMenuHideButtonClick(QObject*) { System().Back(false); }

void TMainForm::FieldButtonClick(QObject*) {
    if (FieldSelectForm != nullptr) FieldSelectForm->ShowPage(0);
}

void TMainForm::GPSButtonClick(QObject*) {
    if (GPSForm != nullptr) GPSForm->ShowPage(0);
}

void TMainForm::VehicleButtonClick(QObject*) {
    if (VehicleForm != nullptr) VehicleForm->ShowPage(0);
}

// The implement's settings are page 1 of the same form that shows the vehicle's as page 0.
void TMainForm::ImplementButtonClick(QObject*) {
    if (VehicleForm != nullptr) VehicleForm->ShowPage(1);
}

void TMainForm::OtherButtonClick(QObject*) {
    if (PCForm != nullptr) PCForm->ShowPage(0);
}

void TMainForm::OperatorButtonClick(QObject*) {
    if (OperatorForm != nullptr) OperatorForm->ShowPage(0);
}

// Both steering modes are switched off before the page is left.
void TMainForm::DisengageAcceptButtonClick(QObject*) {
    Guide().SetVehicleAuto(false);
    Guide().SetImplementAuto(false);
    System().Back(false);
}

// Steering stays as it is; only the pages change.
void TMainForm::DisengageCancelButtonClick(QObject*) {
    System().DiscardTopPage();
    System().Back(false);
}

// Sets a fixed state, where the function key toggles, so a repeated click asks for the same again.
void TMainForm::V_AutoButtonClick(QObject*) { Guide().SetVehicleAuto(true); }

void TMainForm::V_ManualButtonClick(QObject*) { Guide().SetVehicleAuto(false); }

void TMainForm::I_AutoButtonClick(QObject*) { Guide().SetImplementAuto(true); }

void TMainForm::I_ManualButtonClick(QObject*) { Guide().SetImplementAuto(false); }
