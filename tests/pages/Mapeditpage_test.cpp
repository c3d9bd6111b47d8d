/*
 * Drives the map edit form as a user would, from tree ticks, drags and wheel turns to printing
 * into PDF files. The fixture builds a farm model with boundaries, jobs and runlines, then the
 * form; opening the form fills its tree from that model. Ticks decide what the view fits, which
 * runline paths are calculated and what is drawn. Screen tests render the form and probe pixels at
 * world positions. Print tests answer the options dialog from a timer and examine the PDF with the
 * pdftotext and pdftoppm command line tools.
 */
#include "shell/GLTestApplication.h"
#include "shell/MapViewTest.h"

#include "MapView2D.h"
#include "Mapeditpage.h"
#include "Mapprintpage.h"
#include "MessageBoxSink.h"
#include "Msgpage.h"
#include "QtPrinterCanvas.h"
#include "RecordingMessageBox.h"
#include "TBitBtn.h"
#include "TestCommand.h"
#include "TestRunlines.h"
#include "UPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <map>
#include <vector>

namespace {

// Field "Paddock" (a 100 x 50 m boundary, jobs "Job1" and "Job2", runlines "East" and an untitled one,
// the second current) and field "North" (a 40 m square far to the north), Paddock current.
class MapEditTest : public MapViewTest {
protected:
    // The order matters: the base set-up provides the current field, the boundary comes before
    // UpdateArea, and a job is loaded before it takes points. The model is finished before the
    // form is made.
    void SetUp() override {
        MapViewTest::SetUp();
        GPSField& paddock = Field();
        Ring(paddock.Perimeters.AddNew(), {{0, 0}, {100, 0}, {100, 50}, {0, 50}});
        paddock.UpdateArea();
        ASSERT_NE(paddock.Jobs.CreateJob(), nullptr);
        ASSERT_NE(paddock.Jobs.CreateJob(), nullptr);
        paddock.Jobs.SetCurrentIndex(1);
        // The current job drove out to (120, 60), beyond the boundary.
        GPSJob& job = paddock.Jobs.Current();
        job.Load(false);
        ASSERT_TRUE(job.AddPoint(Record(10, 10), true));
        ASSERT_TRUE(job.AddPoint(Record(120, 60), true));
        paddock.Width = 10;
        GPSRunline& east = paddock.Runlines.Add();
        east = MakeRunline(GPSRunline::kStraightAB, {{0, 5}, {100, 5}});
        east.SetName("East");
        GPSRunline& north = paddock.Runlines.Add();
        north = MakeRunline(GPSRunline::kStraightAB, {{5, 0}, {5, 50}});
        north.SetName(UString());
        // Makes the second, untitled runline the current one, which is why the tree first ticks
        // "Untitled" and not "East".
        paddock.ParallelNo = 1;

        GPSField& other = guide.Farms.Current().Fields.AddNew();
        other.SetName("North");
        Ring(other.Perimeters.AddNew(), {{0, 500}, {40, 500}, {40, 540}, {0, 540}});
        // Puts Paddock back as the current field whatever adding the second field did to the
        // index.
        guide.Farms.Current().Fields.SetCurrentIndex(0);

        form = std::make_unique<TMapEditForm>();
        // A fixed size gives the paint box room for the drags of up to 300 pixels used below.
        form->resize(800, 600);
    }
    void TearDown() override {
        // The form goes first, while the model it shows still exists. The trail's append file,
        // opened by adding points, is closed before the base tears down.
        form.reset();
        GPSTrail::CloseAppendFile();
        MapViewTest::TearDown();
    }

    // Each point is connected and the ring is marked closed, so the corners are listed once
    // without repeating the first.
    static void Ring(ULocus_TraversePoint& ring, std::vector<UVector::Coord2> points) {
        for (const UVector::Coord2& p : points) {
            GPSPoint& point = ring.AddPoint();
            point.x = p.x;
            point.y = p.y;
            point.SetConnected(true);
        }
        ring.SetClosed(true);
    }

    // Follows child indices from the top level, so {0, 0, 1} is the second job of the first field.
    // Qt returns null for an index that does not exist, and the loop stops there. The path must
    // not be empty.
    QTreeWidgetItem* Node(std::vector<int> path) const {
        QTreeWidgetItem* item = form->TreeView->topLevelItem(path[0]);
        for (size_t i = 1; i < path.size() && item != nullptr; ++i)
            item = item->child(path[i]);
        return item;
    }
    // Clicks the tree row at x pixels from its left edge.
    void ClickRow(QTreeWidgetItem* item, int x) {
        // A row outside the visible part could not be hit, so it is scrolled into view first. The
        // rectangle is in viewport coordinates, and so the click goes to the viewport, not the
        // tree.
        form->TreeView->scrollToItem(item);
        const QRect row = form->TreeView->visualItemRect(item);
        QTest::mouseClick(form->TreeView->viewport(), Qt::LeftButton, {}, QPoint(x, row.center().y()));
    }
    // The colour within two pixels of a world point.
    static ::testing::AssertionResult Around(const MapView2D& view, const QImage& image, double x, double y,
                                             QColor colour) {
        // Probes a square of 5 by 5 pixels by stepping in metres per pixel. Thin lines can land a
        // pixel off after rounding, so one match within the tolerance of 40 is enough.
        const double m = view.MetresPerPixel;
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (Near(At(view, image, x + dx * m, y + dy * m), colour, 40))
                    return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "no " << qPrintable(colour.name()) << " near (" << x << ", " << y << ")";
    }
    // Changes the tick without a mouse click. Nothing here fits or redraws; a test that needs that
    // calls FitToTicked, CalculateRunlines or Render afterwards.
    void Tick(std::vector<int> path, bool ticked) { TMapEditForm::SetTicked(Node(path), ticked); }
    QImage Render() {
        if (!form->isVisible()) form->Open();
        // A window that is not exposed yet may not be painted. Once it is, repaint draws at once
        // instead of queueing an update, so Shown returns the current picture.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->PaintBox->repaint();
        return form->Shown();
    }

    std::unique_ptr<TMapEditForm> form;
};

// Ticks start on the current job and the current runline. They do not depend on their parents:
// "Untitled" is ticked under an unticked "Runlines", and North's "Jobs" is ticked although North
// is not.
TEST_F(MapEditTest, TreeFollowsTheModelWithItsFirstTicks) {
    form->Open();
    QTreeWidget* tree = form->TreeView;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    struct Row {
        std::vector<int> path;
        const char* text;
        bool ticked;
    } rows[] = {
        {{0}, "Field: Paddock", true},
        {{0, 0}, "Jobs", true},
        {{0, 0, 0}, "Job01", false},
        {{0, 0, 1}, "Job02", true},
        {{0, 0, 1, 0}, "Coverage Map", true},
        {{0, 0, 1, 1}, "Application Map", true},
        {{0, 1}, "Runlines", false},
        {{0, 1, 0}, "East", false},
        {{0, 1, 1}, "Untitled", true},
        {{0, 2}, "Boundary", true},
        {{0, 3}, "Marked Points", true},
        {{1}, "Field: North", false},
        {{1, 0}, "Jobs", true},
        {{1, 1}, "Runlines", false},
    };
    for (const Row& row : rows) {
        QTreeWidgetItem* item = Node(row.path);
        ASSERT_NE(item, nullptr) << row.text;
        EXPECT_EQ(item->text(0), row.text);
        EXPECT_EQ(TMapEditForm::Ticked(item), row.ticked) << row.text;
    }
    EXPECT_TRUE(Node({0})->isExpanded());
    EXPECT_FALSE(Node({1})->isExpanded());
}

TEST_F(MapEditTest, FarmWithoutFieldsGivesAnEmptyTreeAndAWhiteMap) {
    // The fields are removed before the form opens, so the tree is built from an empty list.
    guide.Farms.Current().Fields.Clear();
    form->Open();
    EXPECT_EQ(form->TreeView->topLevelItemCount(), 0);
    const QImage image = Render();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(PixelNear(image, image.width() / 2, image.height() / 2, Qt::white));
}

// The boundary reaches (100, 50) and the trail (120, 60), so the union is 120 by 60 m around (60,
// 30). BuildTree already fits the view, without the form being shown.
TEST_F(MapEditTest, FitGivesTheUnionOfTickedItemsWithAFivePercentMargin) {
    form->BuildTree();
    // The boundary and the current job's trail.
    EXPECT_DOUBLE_EQ(form->View().MinWidth, 120 * 1.05);
    EXPECT_DOUBLE_EQ(form->View().ViewHeight, 60 * 1.05);
    EXPECT_DOUBLE_EQ(form->View().Centre.x, 60);
    EXPECT_DOUBLE_EQ(form->View().Centre.y, 30);

    // Without the coverage map the boundary alone; with the second field both.
    Tick({0, 0, 1, 0}, false);
    form->FitToTicked(false);
    EXPECT_DOUBLE_EQ(form->View().MinWidth, 100 * 1.05);
    Tick({1}, true);
    form->FitToTicked(false);
    EXPECT_DOUBLE_EQ(form->View().ViewHeight, 540 * 1.05);
    EXPECT_DOUBLE_EQ(form->View().Centre.y, 270);

    // Nothing ticked leaves the view where it was.
    Tick({0}, false);
    Tick({1}, false);
    form->FitToTicked(true);
    EXPECT_DOUBLE_EQ(form->View().ViewHeight, 540 * 1.05);
}

// The paths are kept until the number of ticked runlines or the fitted box differs from the last
// calculation. A ticked runline counts only while "Runlines" above it is ticked, so the first
// render calculates none.
TEST_F(MapEditTest, PathsAreRecalculatedWhenTheTickedCountOrBoxChanges) {
    form->Open();
    (void)Render();
    EXPECT_EQ(form->CalculatedCount(), 0); // "Runlines" is not ticked
    EXPECT_EQ(form->Layout().Count(), 0u);

    Tick({0, 1}, true);
    (void)Render();
    EXPECT_EQ(form->CalculatedCount(), 1);
    const uint32_t one = form->Layout().Count();
    EXPECT_GT(one, 1u);

    Tick({0, 1, 0}, true);
    (void)Render();
    EXPECT_EQ(form->CalculatedCount(), 2);
    EXPECT_GT(form->Layout().Count(), one);

    // One off and the other on again: the same count and box, no recalculation.
    Tick({0, 1, 0}, false);
    (void)Render();
    const uint32_t single = form->Layout().Count();
    Tick({0, 1, 1}, false);
    Tick({0, 1, 0}, true);
    (void)Render();
    EXPECT_EQ(form->Layout().Count(), single);
    // The north-south runline lies at x = 5 and East starts at x = 0, so this value tells whose
    // paths are still held although East is the one now ticked.
    EXPECT_EQ(form->Layout().Get(0).Line.PointXY(0).x, 5.0) << "still the north-south runline's paths";
}

// The counts for East alone and for both give the bounds for the aborted run: fewer paths than
// both, but no fewer than the second runline's share, both - eastOnly.
TEST_F(MapEditTest, AnAbortStopsOnlyTheRunlineBeingComputed) {
    form->Open();
    Tick({0, 1}, true);
    Tick({0, 1, 1}, false);
    Tick({0, 1, 0}, true);
    form->CalculateRunlines();
    const uint32_t eastOnly = form->Layout().Count();
    Tick({0, 1, 1}, true);
    form->CalculateRunlines();
    const uint32_t both = form->Layout().Count();
    ASSERT_GT(both, eastOnly);

    // The wait window's abort button, pressed as soon as it shows for the first runline ("East").
    TMessageForm wait;
    MessageForm = &wait;
    bool offered = false;
    // The timer cannot fire until events are processed, which has to happen inside
    // CalculateRunlines while the wait window shows. If it did not, offered would stay false.
    // Having wait as the context drops the timer should the window be gone.
    QTimer::singleShot(0, &wait, [&] {
        offered = wait.AbortButton->isVisible();
        wait.AbortButton->click();
    });
    form->CalculateRunlines();
    // The global must not keep pointing at the local window after the test returns.
    MessageForm = nullptr;
    EXPECT_TRUE(offered);
    // The aborted runline is counted as calculated too.
    EXPECT_EQ(form->CalculatedCount(), 2);
    EXPECT_LT(form->Layout().Count(), both);
    EXPECT_GE(form->Layout().Count(), both - eastOnly) << "the second runline's paths are all there";
    EXPECT_FALSE(System().WaitMessageShown());
}

// At level 1 the box covers 39 to 52. The first click at 64 falls past it and only selects the
// row, and the second at 46 flips the tick. For the field row at level 0 the box starts at 20, so
// 27 hits.
TEST_F(MapEditTest, ATickFlipsOnlyInsideTheTickBox) {
    form->Open();
    QTreeWidgetItem* boundary = Node({0, 2});
    ASSERT_TRUE(TMapEditForm::Ticked(boundary));
    ClickRow(boundary, 19 + 40 + 5); // the row's text
    EXPECT_EQ(form->TreeView->currentItem(), boundary);
    EXPECT_TRUE(TMapEditForm::Ticked(boundary));
    ClickRow(boundary, 19 + 20 + 7); // level 1
    EXPECT_FALSE(TMapEditForm::Ticked(boundary));
    ClickRow(Node({0}), 20 + 7);
    EXPECT_FALSE(TMapEditForm::Ticked(Node({0})));
}

TEST_F(MapEditTest, TheMapShowsTheBoundaryTheCoverageAndThePaths) {
    form->Open();
    Tick({0, 1}, true);
    const QImage image = Render();
    ASSERT_FALSE(image.isNull());
    SaveArtefact(image, "mapedit-page");
    SaveArtefact(form->grab().toImage(), "mapedit-form");
    MapView2D& view = form->View();
    EXPECT_TRUE(Around(view, image, 50, 0, QColor(0, 0, 255)));
    // The point lies midway between x = 25 and x = 35, where paths spaced by the field's width of
    // 10 from x = 5 would run.
    EXPECT_TRUE(Near(At(view, image, 30, 25), Qt::white, 2)) << "inside";
    EXPECT_TRUE(Around(view, image, 5, 40, QColor(128, 0, 128))) << "the runline's own path";
}

TEST_F(MapEditTest, PanMovesTheCentreWithThePointerAndZoomFollowsIt) {
    form->Open();
    (void)Render();
    const double metresPerPixel = form->View().MetresPerPixel;
    const UVector::Coord2 centre = form->View().Centre;
    const int h = form->PaintBox->height();
    const int cx = form->PaintBox->width() / 2;

    form->PaintBoxMouseDown(Qt::LeftButton, cx, h / 2);
    form->PaintBoxMouseMove(Qt::LeftButton, cx + 100, h / 2 - 50);
    // The ground follows the pointer, so the centre moves the other way: 100 pixels right take it
    // west, and 50 pixels up take it south. The tolerance is one pixel.
    EXPECT_NEAR(form->View().Centre.x, centre.x - 100 * metresPerPixel, metresPerPixel);
    EXPECT_NEAR(form->View().Centre.y, centre.y - 50 * metresPerPixel, metresPerPixel);
    EXPECT_EQ(form->RedrawCountdown(), 2);
    // The preview is the old picture moved, white where nothing was.
    EXPECT_TRUE(PixelNear(form->Shown(), 50, h / 2, Qt::white));
    form->PaintBoxMouseUp();

    // Zoom mode: a drag outwards to twice the distance halves the extent.
    form->ZoomButton->click();
    const double before = form->View().MinWidth;
    // The distance from the middle grows from 100 to 200 pixels, which is a factor of 100 / 200 =
    // 0.5. The 2 % allowance covers rounding to pixels.
    form->PaintBoxMouseDown(Qt::LeftButton, cx + 100, h / 2);
    form->PaintBoxMouseMove(Qt::LeftButton, cx + 200, h / 2);
    EXPECT_NEAR(form->View().MinWidth, before / 2, before * 0.02);
    form->PaintBoxMouseUp();
    // A move without the button ends the drag and zooms nothing.
    const double after = form->View().MinWidth;
    form->PaintBoxMouseDown(Qt::LeftButton, cx + 100, h / 2);
    form->PaintBoxMouseMove(Qt::NoButton, cx + 300, h / 2);
    // The left button is down again here, but without a new press; the drag has ended, so the
    // extent must stay.
    form->PaintBoxMouseMove(Qt::LeftButton, cx + 300, h / 2);
    EXPECT_DOUBLE_EQ(form->View().MinWidth, after);
}

// One wheel step divides the extent by 1.1 and the opposite step multiplies it back. Each change
// sets the countdown to 2, and the timer handler is called by hand, so the test need not wait for
// real ticks.
TEST_F(MapEditTest, WheelZoomsAndTheTimerRendersTwoTicksLater) {
    form->Open();
    (void)Render();
    const double width = form->View().MinWidth;
    form->FormMouseWheel(120);
    EXPECT_DOUBLE_EQ(form->View().MinWidth, width / 1.1);
    form->FormMouseWheel(-120);
    EXPECT_DOUBLE_EQ(form->View().MinWidth, width);
    EXPECT_EQ(form->RedrawCountdown(), 2);
    form->TimerTimer();
    EXPECT_EQ(form->RedrawCountdown(), 1);
    form->TimerTimer();
    EXPECT_EQ(form->RedrawCountdown(), 0);
    // The render after the countdown shows the map again: the boundary is back.
    const QImage image = Render();
    EXPECT_TRUE(Around(form->View(), image, 50, 0, QColor(0, 0, 255)));
}

// The first fit centres the view on (60, 30), so the middle of the paint box must read exactly
// that, with one decimal.
TEST_F(MapEditTest, PointerShowsTheMapCoordinates) {
    form->Open();
    (void)Render();
    const int h = form->PaintBox->height();
    form->PaintBoxMouseMove(Qt::NoButton, form->PaintBox->width() / 2, h / 2);
    EXPECT_EQ(form->EastLabel->text(), "60.0E");
    EXPECT_EQ(form->NorthLabel->text(), "30.0N");
}

// Printing into PDF files in a print folder of the test's own.
class MapEditPrintTest : public MapEditTest {
protected:
    // The factory, the message box sink and the options dialog are hooked in through globals that
    // point at this fixture. North gets its job before the form opens, so the tree lists it.
    void SetUp() override {
        MapEditTest::SetUp();
        printFolder = QString::fromStdString((dir_ / "Print").string());
        UPrinter::SetCanvasFactory([this] { return std::make_unique<QtPrinterCanvas>(printFolder); });
        platform::SetMessageBoxSink(&box);
        MapPrintForm = &options;
        guide.Farms.Current().Zone = 55;
        // North's current job drove 30 m.
        GPSField& north = guide.Farms.Current().Fields.Item(1);
        GPSJob* job = north.Jobs.CreateJob();
        ASSERT_NE(job, nullptr);
        job->Load(false);
        ASSERT_TRUE(job->AddPoint(Record(0, 505), true));
        ASSERT_TRUE(job->AddPoint(Record(30, 505), true));
        form->Open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // Unhooks the globals before the base tears down. The canvas factory captures this, so it must
    // not outlive the fixture.
    void TearDown() override {
        MapPrintForm = nullptr;
        platform::SetMessageBoxSink(nullptr);
        UPrinter::SetCanvasFactory(nullptr);
        MapEditTest::TearDown();
    }

    // Prints through the print button with the options chosen in the dialog; the PDF, or empty.
    std::string Print(bool landscape, int side, bool map, bool job) {
        // The print button's handler blocks in the dialog, so the answers have to be queued first.
        // They run in the dialog's event loop, and the final click closes it.
        QTimer::singleShot(0, &options, [&] {
            options.OrientationCombo->setCurrentIndex(landscape ? 0 : 1);
            QRadioButton* radios[] = {options.LeftRadio, options.RightRadio, options.BottomRightRadio};
            radios[side]->setChecked(true);
            options.MapCheck->setChecked(map);
            options.JobCheck->setChecked(job);
            options.BitBtn1->Click();
        });
        form->PrintButtonClick(form->PrintButton);
        auto* device =
            form->Printer() != nullptr ? dynamic_cast<QtPrinterCanvas*>(form->Printer()->Canvas()) : nullptr;
        if (device == nullptr || device->FileName().isEmpty() || !QFile::exists(device->FileName()))
            return {};
        return device->FileName().toStdString();
    }
    static std::string Text(const std::string& pdf) {
        // Error output is merged in, so a missing tool or an unreadable PDF shows up in the
        // failure message.
        return Shell("pdftotext -layout '" + pdf + "' - 2>&1");
    }
    // Page images at 50 dots per inch, one file per page.
    std::vector<QImage> Pages(const std::string& pdf, const std::string& name) {
        const std::string stem = (dir_ / name).string();
        Shell("pdftoppm -r 50 -png '" + pdf + "' '" + stem + "' 2>&1");
        std::vector<QImage> pages;
        // The loop ends at the first missing page but tries one more than the two expected, so a
        // surplus page fails the size check.
        for (int i = 1; i <= 3; ++i) {
            QImage image(QString::fromStdString(stem + "-" + std::to_string(i) + ".png"));
            if (image.isNull()) break;
            SaveArtefact(image, name + "-" + std::to_string(i));
            pages.push_back(image);
        }
        return pages;
    }
    // Pixels near the boundary's blue within a box of a page image.
    static int BlueIn(const QImage& image, QRect box) {
        int count = 0;
        box = box.intersected(image.rect());
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() - c.red() > 60 && c.blue() - c.green() > 60) ++count;
            }
        return count;
    }
    // A rectangle in 300 dpi printer pixels on a 50 dpi page image (the printable area starts 5 mm in).
    static QRect OnImage(const mapedit::Rect& r) {
        // A printer pixel is 50 / 300 of an image pixel, and the 5 mm margin is about 9.8 image
        // pixels. The result is drawn in by 2 pixels on each side, so frame lines and rounding at
        // the edges do not count.
        const double s = 50.0 / 300.0;
        const double margin = 5.0 / 25.4 * 50.0;
        return QRect(int(margin + r.x * s) + 2, int(margin + r.y * s) + 2, int(r.width * s) - 4,
                     int(r.height * s) - 4);
    }

    QString printFolder;
    RecordingMessageBox box;
    TMapPrintForm options;
};

TEST_F(MapEditPrintTest, WithoutAPrinterTheMessageBoxTellsSo) {
    UPrinter::SetCanvasFactory(nullptr);
    // The handler is called directly, not through Print, since no dialog appears that would need
    // an answer.
    form->PrintButtonClick(form->PrintButton);
    ASSERT_EQ(box.Texts.size(), 1u);
    EXPECT_EQ(box.Texts[0], "There are no printers to print to!");
    EXPECT_EQ(box.Captions[0], "No Available Printer");
    EXPECT_FALSE(QDir(printFolder).exists() && !QDir(printFolder).isEmpty());
}

// The dialog is accepted, but with both page kinds off no file may appear in the print folder.
TEST_F(MapEditPrintTest, BothPageKindsOffPrintsNothing) {
    EXPECT_EQ(Print(true, 0, false, false), "");
    EXPECT_FALSE(QDir(printFolder).exists() && !QDir(printFolder).isEmpty());
}

// Prints all four combinations of orientation and legend side, and checks each PDF as page images
// for placement and as text for content. The map and the job records make two pages.
TEST_F(MapEditPrintTest, MapPageWithTheLegendOnEitherSideAndTheJobRecords) {
    TMapEditForm::SetTicked(Node({1}), true);    // both fields
    TMapEditForm::SetTicked(Node({0, 1}), true); // the current runline's paths
    for (bool landscape : {true, false}) {
        for (int side : {0, 1}) {
            SCOPED_TRACE(std::string(landscape ? "landscape" : "portrait") +
                         (side == 0 ? " left" : " right"));
            const std::string pdf = Print(landscape, side, true, true);
            ASSERT_FALSE(pdf.empty());
            const std::vector<QImage> pages =
                Pages(pdf, std::string("mapedit-print-") + (landscape ? "landscape" : "portrait") +
                               (side == 0 ? "-left" : "-right"));
            ASSERT_EQ(pages.size(), 2u);
            EXPECT_EQ(pages[0].width() > pages[0].height(), landscape);
            auto* device = dynamic_cast<QtPrinterCanvas*>(form->Printer()->Canvas());
            // The page width and height depend on the orientation, so it is set before they are
            // read to work out the same layout as the print.
            device->SetOrientation(landscape);
            const mapedit::PageLayout layout =
                mapedit::LayoutPage(device->PageWidth(), device->PageHeight(), uint8_t(side), landscape);
            EXPECT_GT(BlueIn(pages[0], OnImage(layout.Map)), 20) << "the boundary on the map";
            EXPECT_EQ(BlueIn(pages[0], OnImage(layout.Legend)), 0) << "nothing of the map in the legend";
            // The crosses' labels are clipped to the map: nothing leaks into the margin beside it.
            const QRect page = OnImage(layout.Page);
            int ink = 0;
            for (int y = 0; y < pages[0].height(); ++y)
                for (int x = 0; x < page.left() - 4; ++x)
                    if (pages[0].pixelColor(x, y).lightness() < 160) ++ink;
            // Everything dark left of the page counts, with 4 pixels of slack for the frame.
            EXPECT_EQ(ink, 0);

            const std::string text = Text(pdf);
            // The degree sign is written as its two UTF-8 bytes, the form in which pdftotext
            // returns it.
            for (const char* expected :
                 {"Printed: ", "Farm:", "Zone: 55 = CM+147\xC2\xB0", "Fields:", "Paddock(Job02)",
                  "North(Job01)", "Area: 1 Ha", "Coverage:", "Start:", "  Field: Paddock",
                  "    Area: 0.5000 Ha", "    Job: Job02", "      ", "  Field: North"})
                EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
            // Both fields' travel: 120.8 m in Paddock and 30 m in North.
            EXPECT_NE(text.find("Distance: 151 m"), std::string::npos) << text;
            // The crosses are labelled; each runline row is labelled once.
            const std::string boxes = Shell("pdftotext -f 1 -l 1 -bbox '" + pdf + "' - 2>&1");
            // The word boxes are in points, 72 to the inch, while the layout is in printer pixels,
            // 300 to the inch.
            const double points = 72.0 / 300.0;
            const double margin = 5.0 / 25.4 * 72.0;
            // The raw strings need their own delimiter, because the pattern contains a parenthesis
            // followed by a quote. Group 5 is the number and group 6 its letter: cross labels end
            // in E or N, row labels have none.
            const QRegularExpression word(
                R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">(-?[0-9]+)([EN]?)</word>)re");
            int crosses = 0;
            std::map<QString, int> rows;
            for (auto it = word.globalMatch(QString::fromStdString(boxes)); it.hasNext();) {
                const auto match = it.next();
                const mapedit::Rect& m = layout.Map;
                const double left = match.captured(1).toDouble();
                const bool onMap = left >= margin + m.x * points && left <= margin + (m.x + m.width) * points;
                if (!onMap) continue; // the legend's own figures
                if (match.captured(6).isEmpty())
                    ++rows[match.captured(5)];
                else
                    ++crosses;
            }
            // The lower bounds keep the loop over the rows from passing with nothing found.
            EXPECT_GT(crosses, 4);
            EXPECT_GT(rows.size(), 3u);
            for (const auto& [row, count] : rows)
                EXPECT_EQ(count, 1) << "row " << row.toStdString();
            // Job01 of Paddock is not ticked.
            EXPECT_EQ(text.find("Job: Job01\n      Created"), std::string::npos);
        }
    }
}

// With side 2 the figures go into a block in the corner of the page, with shorter wording than the
// side legend has. The travel is again 120.8 + 30 m, rounded to 151.
TEST_F(MapEditPrintTest, TitleBlockAtTheBottomRightOnBothPages) {
    TMapEditForm::SetTicked(Node({1}), true);
    for (bool landscape : {true, false}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        const std::string pdf = Print(landscape, 2, true, true);
        ASSERT_FALSE(pdf.empty());
        const std::vector<QImage> pages =
            Pages(pdf, std::string("mapedit-print-") + (landscape ? "landscape" : "portrait") + "-block");
        ASSERT_EQ(pages.size(), 2u);
        const std::string text = Text(pdf);
        EXPECT_NE(text.find("Farm: Home"), std::string::npos) << text;
        EXPECT_NE(text.find("Field: Paddock + North"), std::string::npos) << text;
        EXPECT_NE(text.find("Travel length: 151m"), std::string::npos) << text;
        EXPECT_NE(text.find("Area/Coverage: 1/"), std::string::npos) << text;
        // The job records page shows the block too.
        const size_t second = text.find('\f');
        ASSERT_NE(second, std::string::npos);
        EXPECT_NE(text.find("Farm: Home", second), std::string::npos);
        EXPECT_NE(text.find("    Job: Job02", second), std::string::npos);
    }
}

TEST_F(MapEditPrintTest, ZoneNoneAndAWideFarmNameShrunkIntoTheBlock) {
    guide.Farms.Current().Zone = 0;
    // The map page is switched off here, so the zone line must come from the job records page.
    const std::string pdf = Print(true, 0, false, true);
    ASSERT_FALSE(pdf.empty());
    EXPECT_NE(Text(pdf).find("Zone: (None Defined)"), std::string::npos);

    guide.Farms.Current().SetName("Wide Farm Name Of Many Words Beyond Any Block");
    const std::string block = Print(true, 2, true, false);
    ASSERT_FALSE(block.empty());
    (void)Pages(block, "mapedit-print-wide-name");
    // Every word of the name lies within the title block.
    auto* device = dynamic_cast<QtPrinterCanvas*>(form->Printer()->Canvas());
    device->SetOrientation(true);
    const mapedit::PageLayout layout =
        mapedit::LayoutPage(device->PageWidth(), device->PageHeight(), 2, true);
    const std::string boxes = Shell("pdftotext -bbox '" + block + "' - 2>&1");
    const double points = 72.0 / 300.0;
    const double margin = 5.0 / 25.4 * 72.0;
    // Three words stand for the whole name, among them its first and last. Groups 1 and 2 are a
    // word's left and right edges.
    const QRegularExpression word(
        R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">(Wide|Beyond|Block)</word>)re");
    int found = 0;
    for (auto it = word.globalMatch(QString::fromStdString(boxes)); it.hasNext();) {
        const auto match = it.next();
        ++found;
        // One point of slack on either side allows for rounding between the units.
        EXPECT_GE(match.captured(1).toDouble(), margin + layout.Legend.x * points - 1)
            << match.captured(3).toStdString();
        EXPECT_LE(match.captured(2).toDouble(), margin + (layout.Legend.x + layout.Legend.width) * points + 1)
            << match.captured(3).toStdString();
    }
    // Makes sure that the edges were really compared: a word that is missing or printed twice
    // changes the count.
    EXPECT_EQ(found, 3);
}

} // namespace
