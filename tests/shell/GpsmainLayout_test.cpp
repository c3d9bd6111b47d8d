/*
 * Checks where the main window puts its bars, side panels, camera streams and pop-up, and how
 * mouse drags become turns and zooms of the map. The fixture gives the window a recording view in
 * place of the map. A test then drives the window through the system's page stack or its mouse
 * handlers, and reads back widget geometry or what the view recorded. The expected numbers are for
 * an 800 by 600 window unless a test resizes it. Pushing a page or going back also runs the
 * layout, so several tests call Back() just for that.
 */
#include "ShellForms.h"

#include "PointerSink.h"
#include "QtPointerSink.h"

#include <QDir>
#include <QLabel>

namespace {

class LayoutTest : public ShellForms {
protected:
    // The view goes in before Start(), so whatever the start-up lays out or draws already has it.
    LayoutTest() {
        MainForm->SetMainView(&view);
        Start();
    }
    // The view is a member of this class and is destroyed before the ShellForms destructor runs,
    // so the window must let go of it here.
    ~LayoutTest() override { MainForm->SetMainView(nullptr); }

    // The 725 pixels are deliberately not the window's width, which shows that the layout
    // stretches the bar. It starts hidden, and its Qt parent owns it, so no test deletes it.
    QFrame* Bar(int height) {
        auto* bar = new QFrame(PCForm);
        bar->setGeometry(0, 0, 725, height);
        bar->hide();
        return bar;
    }
    static QRect Rect(const QWidget* widget) { return widget->geometry(); }

    RecordingMainView view;
};

TEST_F(LayoutTest, BottomBarIsRaisedTo85AboveItsBand) {
    // The second height is odd, so positions must come from the real size: the bar's top is 515 in
    // the first round and 682 in the second.
    for (const QSize size : {QSize(800, 600), QSize(1024, 767)}) {
        MainForm->resize(size);
        const int W = size.width(), H = size.height();
        QFrame* bar = Bar(60);
        system.PushPage(nullptr, bar, 1);
        // The bar asks for 60 pixels and gets 85. The panel behind it is 5 higher for the band, so
        // at a height of 600 it starts at 510, and the map above is 510 high.
        EXPECT_EQ(Rect(bar), QRect(0, H - 85, W, 85)) << W;
        EXPECT_FALSE(MainForm->BlankPanel->isHidden());
        EXPECT_EQ(Rect(MainForm->BlankPanel), QRect(0, H - 90, W, 90));
        EXPECT_TRUE(MainForm->MainPanel->isHidden()) << "the run screen";
        EXPECT_EQ(MainForm->MainViewRect, QRect(0, 0, W, H - 90));
        EXPECT_EQ(view.rect, QRect(0, 0, W, H - 90));
        EXPECT_EQ(view.clientHeight_, H);

        // A page covers everything above the bar.
        auto* page = new QFrame(PCForm);
        system.PushPage(page, bar, 1);
        EXPECT_FALSE(MainForm->MainPanel->isHidden());
        EXPECT_EQ(Rect(MainForm->MainPanel), QRect(0, 0, W, H - 90));
        EXPECT_EQ(page->parentWidget(), MainForm->MainPanel);
        EXPECT_TRUE(view.rect.isEmpty()) << "the map's own window would cover the page";
        // The layouts so far may have drawn the map, so the count is compared with its value here
        // and not with a fixed number.
        const int renders = view.renders;
        MainForm->Redraw();
        EXPECT_EQ(view.renders, renders) << "nothing draws the covered map";
        // After this one call the bottom band is gone as well as the page. The map has the full
        // height again, and the next size starts from a bare run screen.
        system.Back(true);
        EXPECT_TRUE(MainForm->BlankPanel->isHidden());
        EXPECT_EQ(MainForm->MainViewRect, QRect(0, 0, W, H));
        EXPECT_EQ(view.rect, QRect(0, 0, W, H));
        MainForm->Redraw();
        EXPECT_GT(view.renders, renders);
    }
}

TEST_F(LayoutTest, DisplayPanelsAtTheSideAndAlongTheBottomWithSeparators) {
    auto* sidePanel = new QFrame(PCForm);
    sidePanel->resize(120, 50);
    UDisplayPanel side(sidePanel, true, true, true);
    auto* lowPanel = new QFrame(PCForm);
    lowPanel->resize(300, 40);
    UDisplayPanel low(lowPanel, true, true, false);
    // The three panels differ in their last two flags. The middle one decides whether the panel is
    // shown at all, the last one whether it stands at the side (true) or lies along the bottom
    // (false).
    UDisplayPanel off(new QFrame(PCForm), true, false, false);
    system.DisplayPanels.Add(&side);
    system.DisplayPanels.Add(&low);
    system.DisplayPanels.Add(&off);

    QFrame* bar = Bar(85);
    system.PushPage(nullptr, bar, 1);
    // Bar 85 + 5, the bottom panel raised to 85 + 5 above it.
    EXPECT_EQ(Rect(lowPanel), QRect(0, 600 - 175, 800, 85));
    EXPECT_TRUE(MainForm->BottomPanelShown);
    // The panel that is switched off gets no strip, so there are two for three listed panels.
    ASSERT_EQ(MainForm->Separators.size(), 2u);
    EXPECT_EQ(Rect(MainForm->Separators[0]), QRect(120, 0, 5, 600 - 180)) << "upright strip down to the bottom items";
    EXPECT_EQ(Rect(MainForm->Separators[1]), QRect(0, 600 - 180, 800, 5));
    EXPECT_EQ(Rect(sidePanel), QRect(0, 0, 120, 600 - 180));
    EXPECT_TRUE(off.Panel()->isHidden());
    // Width: 800 less 120 for the side panel and 5 for its strip is 675. Height: 600 less 90 for
    // the bar and 90 for the bottom panel is 420.
    EXPECT_EQ(MainForm->MainViewRect, QRect(125, 0, 675, 600 - 180));

    // A page hides them all, and the strips with them.
    system.PushPage(new QFrame(PCForm), bar, 1);
    EXPECT_TRUE(sidePanel->isHidden());
    EXPECT_TRUE(lowPanel->isHidden());
    EXPECT_TRUE(MainForm->Separators[0]->isHidden());
    EXPECT_TRUE(MainForm->Separators[1]->isHidden());
    EXPECT_FALSE(MainForm->BottomPanelShown);
    system.Back();
    EXPECT_FALSE(lowPanel->isHidden());

    // The navigation notice joins the list.
    system.DisplayPanels.Add(MainForm->NavDisplay.get());
    MainForm->ShowNavPanel(true);
    EXPECT_FALSE(MainForm->NavPanel->isHidden());
    EXPECT_EQ(MainForm->NavPanel->height(), 85);
    MainForm->ShowNavPanel(false);
    EXPECT_TRUE(MainForm->NavPanel->isHidden());
    // Hiding the notice hides its strip but keeps it in the list, so the indexes of the other
    // strips do not move.
    EXPECT_EQ(MainForm->Separators.size(), 3u);
    EXPECT_TRUE(MainForm->Separators[2]->isHidden());
    // The list holds plain pointers. Three of the panels are locals of this test and the notice
    // belongs to the window, so all are taken out before the locals go.
    system.DisplayPanels.Remove(MainForm->NavDisplay.get());
    system.DisplayPanels.Remove(&side);
    system.DisplayPanels.Remove(&low);
    system.DisplayPanels.Remove(&off);
}

TEST_F(LayoutTest, CameraColumnAndItsSwap) {
    system.Videos.Add();
    // Going back runs the layout that gives the new stream its column.
    system.Back();
    EXPECT_EQ(MainForm->MainViewRect, QRect(193, 0, 607, 600));
    // The stream keeps the 640 by 480 shape in whole numbers: 193 * 480 / 640 is 144.75, cut to
    // 144. The map takes the other 607 of the 800 pixels.
    EXPECT_EQ(system.Videos.Item(0).Rect(), QRect(0, 0, 193, 193 * 480 / 640));
    EXPECT_EQ(system.Videos.Item(0).Owner(), MainForm);

    // A release on the stream enlarges it; the map goes below it in the column.
    MainForm->FormMouseUp(50, 50, false, false);
    // SelectedVideo counts from one, with zero for no enlarged stream, so stream 0 shows here as
    // 1.
    EXPECT_EQ(MainForm->SelectedVideo, 1);
    EXPECT_EQ(system.Videos.Item(0).Rect(), QRect(193, 0, 607, 600));
    EXPECT_EQ(MainForm->MainViewRect, QRect(0, 0, 193, 600));
    // A drag on the map does not swap back; a plain release does.
    MainForm->MouseDragged = true;
    MainForm->FormMouseUp(50, 300, false, false);
    EXPECT_EQ(MainForm->SelectedVideo, 1);
    MainForm->MouseDragged = false;
    MainForm->FormMouseUp(50, 300, false, false);
    EXPECT_EQ(MainForm->SelectedVideo, 0);
    EXPECT_EQ(MainForm->MainViewRect, QRect(193, 0, 607, 600));
    // A release on nothing changes nothing.
    MainForm->FormMouseUp(50, 400, false, false);
    EXPECT_EQ(MainForm->SelectedVideo, 0);

    // A page hides the streams.
    system.PushPage(new QFrame(PCForm), Bar(85), 1);
    EXPECT_FALSE(system.Videos.Item(0).Visible());
    system.Videos.Clear();
}

TEST_F(LayoutTest, PopUpTogglesAndSitsOnItsAnchorsBar) {
    QFrame* bar = Bar(85);
    auto* anchor = new TBitBtn(bar, "Anchor", "Utilities", "4", 242, 4);
    system.PushPage(nullptr, bar, 1);
    auto* content = new QFrame(PCForm);
    content->resize(200, 300);
    system.ShowPopUp(content, anchor);
    ASSERT_FALSE(MainForm->PopUpPanel->isHidden());
    EXPECT_EQ(MainForm->PopUpContent, content);
    EXPECT_EQ(content->parentWidget(), MainForm->PopUpPanel);
    EXPECT_EQ(content->pos(), QPoint(5, 5));
    // 210 x 305, centred on the anchor's centre (280), its bottom on the bar's top (515).
    EXPECT_EQ(Rect(MainForm->PopUpPanel), QRect(280 - 105, 515 - 305, 210, 305));
    // The same content a second time closes the pop-up. The content pointer is cleared too, so a
    // later call opens it afresh.
    system.ShowPopUp(content, anchor);
    EXPECT_TRUE(MainForm->PopUpPanel->isHidden());
    EXPECT_EQ(MainForm->PopUpContent, nullptr);

    // At a point, style 3: to the right of the point, centred on it.
    const QPoint screen = MainForm->mapToGlobal(QPoint(100, 200));
    // The call takes screen coordinates, hence the mapping above. The frame now has 5 pixels on
    // all four sides and is 310 high, not 305 as on a bar, so centring on y 200 puts its top at
    // 45.
    system.ShowPopUpAt(content, screen.x(), screen.y(), 3);
    EXPECT_EQ(Rect(MainForm->PopUpPanel), QRect(100, 200 - 155, 210, 310));
    EXPECT_EQ(MainForm->PopUpStyle, 3);
    // Any layout (a page push) closes it.
    system.PushPage(new QFrame(PCForm), bar, 1);
    EXPECT_TRUE(MainForm->PopUpPanel->isHidden());
    system.ShowPopUp(content, nullptr);
    EXPECT_TRUE(MainForm->PopUpPanel->isHidden());
}

TEST_F(LayoutTest, DragsTurnAndZoomTheMap) {
    system.Back();
    MainForm->FormMouseMove(400, 300, false, false); // the pointer's place before the press
    MainForm->FormMouseDown(400, 300, true, false);
    MainForm->FormMouseMove(390, 300, true, false); // 10 pixels: no turn
    EXPECT_TRUE(view.rotations.empty());
    EXPECT_TRUE(MainForm->MouseDragged);
    // The turn starts only past 10 pixels. The step before left the starting x at 400, so this one
    // counts 400 - 389 = 11 pixels and turns by 11 / 7.5, about 1.47. Then 389 becomes the new
    // start.
    MainForm->FormMouseMove(389, 300, true, false); // 11 pixels to the left
    ASSERT_EQ(view.rotations.size(), 1u);
    EXPECT_NEAR(view.rotations[0], 11 / 7.5, 1e-9);
    EXPECT_EQ(MainForm->LastMouseX, 389);

    // Vertical: short steps add up until they pass 20 pixels.
    MainForm->FormMouseMove(389, 310, true, false);
    MainForm->FormMouseMove(389, 320, true, false);
    EXPECT_TRUE(view.zoomsOut.empty());
    EXPECT_EQ(MainForm->LastMouseY, 300);
    // From the start at 300 the moves to 310 and 320 reach 20, which is not yet past the limit. At
    // 325 the distance is 25, which zooms out by 25 / 20 = 1.25, and 325 becomes the new start.
    // Moving back up by 25 zooms in by the same factor.
    MainForm->FormMouseMove(389, 325, true, false);
    ASSERT_EQ(view.zoomsOut.size(), 1u);
    EXPECT_NEAR(view.zoomsOut[0], 25 / 20.0, 1e-9);
    EXPECT_EQ(MainForm->LastMouseY, 325);
    MainForm->FormMouseMove(389, 300, true, false);
    ASSERT_EQ(view.zoomsIn.size(), 1u);
    EXPECT_NEAR(view.zoomsIn[0], 25 / 20.0, 1e-9);

    // A move the main screen takes, or one without the button, starts afresh.
    view.takes = true;
    // The starting point has to follow the pointer even here. Otherwise the next move on the map
    // would count the 289 pixels from 389 to 100 as one big turn.
    MainForm->FormMouseMove(100, 100, true, false);
    EXPECT_FALSE(MainForm->MouseDragged);
    EXPECT_EQ(MainForm->LastMouseX, 100);
    view.takes = false;

    // A double click resets the camera unless a main-screen widget takes it.
    MainForm->FormDblClick();
    EXPECT_EQ(view.resets, 1);
    view.takes = true;
    MainForm->FormDblClick();
    EXPECT_EQ(view.resets, 1);
}

TEST_F(LayoutTest, PanelPointerReachesTheWindowAsADrag) {
    system.Back();
    QtPointerSink sink(MainForm);
    const QPoint origin = MainForm->mapToGlobal(QPoint(0, 0));
    // The sink works in screen coordinates, so the window's origin is added. The 20 pixels to the
    // left turn the map by 20 / 7.5, and the release must not count as a click on a stream.
    sink.Press(origin.x() + 400, origin.y() + 300);
    sink.Move(origin.x() + 380, origin.y() + 300);
    sink.Release();
    // Events still in the queue are delivered here, before the recorded turns are counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(view.rotations.size(), 1u);
    EXPECT_NEAR(view.rotations[0], 20 / 7.5, 1e-9);
    EXPECT_EQ(MainForm->SelectedVideo, 0);
}

TEST_F(LayoutTest, FramesArePaintedWithTheBand) {
    QFrame* bar = Bar(85);
    system.PushPage(nullptr, bar, 1);
    const QImage blank = MainForm->BlankPanel->grab().toImage();
    // The band is the top 5 rows of the panel. Rows 0 and 4 are its pink edges and row 2 is its
    // yellow middle.
    EXPECT_EQ(blank.pixelColor(100, 0), QColor(255, 160, 160));
    EXPECT_EQ(blank.pixelColor(100, 2), QColor(255, 255, 0));
    EXPECT_EQ(blank.pixelColor(100, 4), QColor(255, 160, 160));
}

// Pictures for people to look at: a page with its bottom bar of glyph buttons by day and at night, and
// the message page. Written beside the test programs, never compared.
TEST_F(LayoutTest, ScreenshotsOfABottomBar) {
    auto* page = new QFrame(PCForm);
    auto* label = new QLabel("A page with its bottom bar", page);
    label->setGeometry(40, 40, 400, 40);
    QFrame* bar = Bar(85);
    // The doubled backslash puts a backslash and the letter n into the caption, not a real line
    // break.
    const char* captions[] = {"=MenuBack", "=ArrowUp", "=ArrowDown", "Map", "=Setup", "=Accept", "Start\\nCalibrate", "=Cancel"};
    for (int i = 0; i < 8; ++i)
        new TBitBtn(bar, QStringLiteral("Button%1").arg(i), captions[i], QString::number(i + 1), 2 + 80 * i, 4);
    // The owner-drawn buttons have to take the bitmap buttons' places before the grab, or the
    // pictures would show the wrong ones.
    system.ReplaceButtons(bar);
    system.PushPage(page, bar, 1);
    const QString folder = QDir::current().filePath("screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(MainForm->grab().save(folder + "/bottom-bar-day.png"));
    system.SetDisplayMode(true);
    EXPECT_TRUE(MainForm->grab().save(folder + "/bottom-bar-night.png"));
    // Back to day colours, so that the message page is pictured by day.
    system.SetDisplayMode(false);
    system.ShowMessage(UString("Delete operator \"Smith\"?"), [](bool) {}, true);
    EXPECT_TRUE(MainForm->grab().save(folder + "/message-page.png"));
    system.Back();
}

} // namespace
