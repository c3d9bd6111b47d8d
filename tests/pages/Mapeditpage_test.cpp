#include "shell/GLTestApplication.h"
#include "shell/MapViewTest.h"

#include "Mapeditpage.h"
#include "MapView2D.h"
#include "TestRunlines.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <vector>

namespace {

// Field "Paddock" (a 100 x 50 m boundary, jobs "Job1" and "Job2", runlines "East" and an untitled one,
// the second current) and field "North" (a 40 m square far to the north), Paddock current.
class MapEditTest : public MapViewTest {
protected:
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
        paddock.ParallelNo = 1;

        GPSField& other = guide.Farms.Current().Fields.AddNew();
        other.SetName("North");
        Ring(other.Perimeters.AddNew(), {{0, 500}, {40, 500}, {40, 540}, {0, 540}});
        guide.Farms.Current().Fields.SetCurrentIndex(0);

        form = std::make_unique<TMapEditForm>();
        form->resize(800, 600);
    }
    void TearDown() override {
        form.reset();
        GPSTrail::CloseAppendFile();
        MapViewTest::TearDown();
    }

    static void Ring(ULocus_TraversePoint& ring, std::vector<UVector::Coord2> points) {
        for (const UVector::Coord2& p : points) {
            GPSPoint& point = ring.AddPoint();
            point.x = p.x;
            point.y = p.y;
            point.SetConnected(true);
        }
        ring.SetClosed(true);
    }

    QTreeWidgetItem* Node(std::vector<int> path) const {
        QTreeWidgetItem* item = form->TreeView->topLevelItem(path[0]);
        for (size_t i = 1; i < path.size() && item != nullptr; ++i)
            item = item->child(path[i]);
        return item;
    }
    // Clicks the tree row at x pixels from its left edge.
    void ClickRow(QTreeWidgetItem* item, int x) {
        form->TreeView->scrollToItem(item);
        const QRect row = form->TreeView->visualItemRect(item);
        QTest::mouseClick(form->TreeView->viewport(), Qt::LeftButton, {}, QPoint(x, row.center().y()));
    }
    // The colour within two pixels of a world point.
    static ::testing::AssertionResult Around(const MapView2D& view, const QImage& image, double x, double y,
                                             QColor colour) {
        const double m = view.MetresPerPixel;
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (Near(At(view, image, x + dx * m, y + dy * m), colour, 40)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no " << qPrintable(colour.name()) << " near (" << x << ", " << y << ")";
    }
    void Tick(std::vector<int> path, bool ticked) { TMapEditForm::SetTicked(Node(path), ticked); }
    QImage Render() {
        if (!form->isVisible()) form->Open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->PaintBox->repaint();
        return form->Shown();
    }

    std::unique_ptr<TMapEditForm> form;
};

TEST_F(MapEditTest, TreeFollowsTheModelWithItsFirstTicks) {
    form->Open();
    QTreeWidget* tree = form->TreeView;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    struct Row {
        std::vector<int> path;
        const char* text;
        bool ticked;
    } rows[] = {
        {{0}, "Field: Paddock", true},       {{0, 0}, "Jobs", true},
        {{0, 0, 0}, "Job01", false},          {{0, 0, 1}, "Job02", true},
        {{0, 0, 1, 0}, "Coverage Map", true}, {{0, 0, 1, 1}, "Application Map", true},
        {{0, 1}, "Runlines", false},         {{0, 1, 0}, "East", false},
        {{0, 1, 1}, "Untitled", true},       {{0, 2}, "Boundary", true},
        {{0, 3}, "Marked Points", true},     {{1}, "Field: North", false},
        {{1, 0}, "Jobs", true},              {{1, 1}, "Runlines", false},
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
    guide.Farms.Current().Fields.Clear();
    form->Open();
    EXPECT_EQ(form->TreeView->topLevelItemCount(), 0);
    const QImage image = Render();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(PixelNear(image, image.width() / 2, image.height() / 2, Qt::white));
}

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
    EXPECT_EQ(form->Layout().Get(0).Line.PointXY(0).x, 5.0) << "still the north-south runline's paths";
}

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
    MapView2D& view = form->View();
    EXPECT_TRUE(Around(view, image, 50, 0, QColor(0, 0, 255)));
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
    EXPECT_NEAR(form->View().Centre.x, centre.x - 100 * metresPerPixel, metresPerPixel);
    EXPECT_NEAR(form->View().Centre.y, centre.y - 50 * metresPerPixel, metresPerPixel);
    EXPECT_EQ(form->RedrawCountdown(), 2);
    // The preview is the old picture moved, white where nothing was.
    EXPECT_TRUE(PixelNear(form->Shown(), 50, h / 2, Qt::white));
    form->PaintBoxMouseUp();

    // Zoom mode: a drag outwards to twice the distance halves the extent.
    form->ZoomButton->click();
    const double before = form->View().MinWidth;
    form->PaintBoxMouseDown(Qt::LeftButton, cx + 100, h / 2);
    form->PaintBoxMouseMove(Qt::LeftButton, cx + 200, h / 2);
    EXPECT_NEAR(form->View().MinWidth, before / 2, before * 0.02);
    form->PaintBoxMouseUp();
    // A move without the button ends the drag and zooms nothing.
    const double after = form->View().MinWidth;
    form->PaintBoxMouseDown(Qt::LeftButton, cx + 100, h / 2);
    form->PaintBoxMouseMove(Qt::NoButton, cx + 300, h / 2);
    form->PaintBoxMouseMove(Qt::LeftButton, cx + 300, h / 2);
    EXPECT_DOUBLE_EQ(form->View().MinWidth, after);
}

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

TEST_F(MapEditTest, PointerShowsTheMapCoordinates) {
    form->Open();
    (void)Render();
    const int h = form->PaintBox->height();
    form->PaintBoxMouseMove(Qt::NoButton, form->PaintBox->width() / 2, h / 2);
    EXPECT_EQ(form->EastLabel->text(), "60.0E");
    EXPECT_EQ(form->NorthLabel->text(), "30.0N");
}

} // namespace
