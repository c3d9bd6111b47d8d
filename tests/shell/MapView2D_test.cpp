// The 2D map view on Mesa under Xvfb: the render thread's hand-over, the incremental sync, the heading
// smoothing, the camera's edge cases, the off-screen buffer's stencil and the label pictures.

#include "GLTestApplication.h"

#include "GuideFlags.h"
#include "MessageBoxSink.h"
#include "MapViewTest.h"
#include "TimeSource.h"

#include <QOpenGLContext>
#include <QPainter>

#include <future>
#include <mutex>

namespace {

class RecordingBox : public platform::MessageBoxSink {
public:
    uint32_t Show(const std::u16string& text, const std::u16string&, uint32_t, uint32_t) override {
        texts.push_back(UString(text));
        return platform::MessageButton::Ok;
    }
    std::vector<UString> texts;
};

// Holds a view's lock on a thread of its own until released: the render thread cannot begin a frame.
class LockHolder {
public:
    explicit LockHolder(MapView2D& view)
        : thread_([this, &view] {
              std::lock_guard<UCriticalSection> hold(view);
              held_.set_value();
              release_.get_future().wait();
          }) {
        held_.get_future().wait();
    }
    ~LockHolder() {
        release_.set_value();
        thread_.join();
    }

private:
    std::promise<void> held_;
    std::promise<void> release_;
    std::thread thread_;
};

} // namespace

TEST_F(MapViewTest, TheRenderThreadDrawsOnRequestAndTheSyncNeverWaitsForIt) {
    Job().AddPoint(Record(0, -20), true);
    Job().AddPoint(Record(0, 20), true);
    MapView2D view;
    view.Mode = 3;
    Frame(view, 64, 64, 1);
    view.SyncFromModel(true);
    ASSERT_EQ(view.Trail.Count(), 2u);
    MapThreadStatus.store(0);
    ASSERT_TRUE(view.Start());
    view.RequestRedraw();
    ASSERT_TRUE(WaitIdle(view));
    const QImage first = view.Image();
    ASSERT_EQ(first.size(), QSize(64, 64));
    EXPECT_TRUE(Near(At(view, first, 0, 0), Coverage()));
    EXPECT_TRUE(Near(At(view, first, 20, 0), QColor(255, 255, 255)));
    SaveArtefact(first, "map-coverage-thread");

    {
        // While the request is pending the sync copies nothing and does not wait for the lock, and the
        // image stays the last one.
        LockHolder hold(view);
        view.RequestRedraw();
        EXPECT_TRUE(view.IsBusy());
        Job().AddPoint(Record(20, 20), true);
        auto sync = std::async(std::launch::async, [&view] { view.SyncFromModel(true); });
        ASSERT_EQ(sync.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(view.Trail.Count(), 2u);
        EXPECT_EQ(view.Image(), first);
        // A second request while one is pending is absorbed by it.
        view.RequestRedraw();
        EXPECT_TRUE(view.IsBusy());
    }
    ASSERT_TRUE(WaitIdle(view));
    view.SyncFromModel(true);
    EXPECT_EQ(view.Trail.Count(), 3u);
    view.RequestRedraw();
    ASSERT_TRUE(WaitIdle(view));
    EXPECT_TRUE(Near(At(view, view.Image(), 10, 20), Coverage()));

    // Stop ends the loop, which releases its context on its own thread.
    view.StopThread();
    EXPECT_TRUE(view.Stop(MapView2D::kStopMilliseconds));
    EXPECT_FALSE(view.IsRunning());
    EXPECT_TRUE(view.RunResult());
    EXPECT_EQ(MapThreadStatus.load(), 2u);
    EXPECT_FALSE(view.HasContext());
    // Releasing again is harmless.
    view.ReleaseContext();
}

TEST_F(MapViewTest, AViewWithoutAContextEndsItsThreadAtOnceAndSaysWhy) {
    RecordingBox box;
    platform::SetMessageBoxSink(&box);
    // A view made off the GUI thread has no off-screen surface, so no context.
    std::thread([] {
        MapView2D view;
        EXPECT_FALSE(view.CreateContext());
        EXPECT_TRUE(view.Start());
        EXPECT_TRUE(view.Stop(MapView2D::kStopMilliseconds));
        EXPECT_FALSE(view.RunResult());
    }).join();
    // The message is shown on the GUI thread.
    QCoreApplication::processEvents();
    ASSERT_FALSE(box.texts.empty());
    EXPECT_EQ(box.texts[0].Left(22), UString("OpenGL::hrc == NULL : "));
    platform::SetMessageBoxSink(nullptr);
}

TEST_F(MapViewTest, TheSyncAppendsNewRecordsAndCopiesAfreshWhenTheTrailIsAnotherOne) {
    for (int i = 1; i <= 3; ++i)
        Job().AddPoint(Record(0, i * 10), true);
    MapView2D view;
    view.SyncFromModel(false);
    EXPECT_EQ(view.Trail.Count(), 3u);
    EXPECT_EQ(view.Changed, 1);

    view.Changed = 0;
    Job().AddPoint(Record(0, 40), true);
    Job().AddPoint(Record(0, 50), true);
    view.SyncFromModel(false);
    EXPECT_EQ(view.Trail.Count(), 5u);
    EXPECT_EQ(view.Changed, 0) << "appending is no change";
    EXPECT_EQ(view.Trail.At(4).y, 50);

    // Fewer records: copied whole.
    Job().RemovePoint(4);
    view.SyncFromModel(false);
    EXPECT_EQ(view.Trail.Count(), 4u);
    EXPECT_EQ(view.Changed, 1);

    // As many records but other ones (the oldest dropped, one more recorded): copied whole, not kept.
    view.Changed = 0;
    Job().RemovePoint(0);
    Job().AddPoint(Record(0, 60), true);
    view.SyncFromModel(false);
    ASSERT_EQ(view.Trail.Count(), 4u);
    EXPECT_EQ(view.Trail.At(0).y, 20);
    EXPECT_EQ(view.Trail.At(3).y, 60);
    EXPECT_EQ(view.Changed, 1);

    // Another job: a new copy.
    view.Changed = 0;
    GPSJob& second = Field().Jobs.AddNew();
    second.SetName("Job2");
    Field().Jobs.SetCurrentIndex(1);
    second.AddPoint(Record(5, 5), true);
    view.SyncFromModel(false);
    EXPECT_EQ(view.JobIndex, 1);
    ASSERT_EQ(view.Trail.Count(), 1u);
    EXPECT_EQ(view.Trail.At(0).x, 5);
    EXPECT_EQ(view.Changed, 1);
}

namespace {

// The full blocks a view holds, each by where it lies and the serial that names its contents: a copy made
// afresh shows as other serials.
using HeldBlocks = std::vector<std::pair<const void*, uint64_t>>;

// The first n of them.
HeldBlocks Held(const MapView2D& view, size_t n = ~size_t(0)) {
    HeldBlocks blocks;
    for (uint32_t b = 0; b < view.Trail.FullBlocks() && b < n; ++b)
        blocks.emplace_back(&view.Trail.BlockAt(b), view.Trail.BlockAt(b).serial);
    return blocks;
}

} // namespace

TEST_F(MapViewTest, RecordingCopiesOnlyTheNewRecordsAndTheOneRewrittenInPlace) {
    constexpr uint32_t kBlock = MapCoverageList::kBlockRecords;
    for (uint32_t i = 0; i + 3 < 3 * kBlock; ++i)
        ASSERT_TRUE(Job().AddPoint(Record(0, 1 + i * 0.5), true));
    double y = 1 + 3 * kBlock * 0.5;
    // The section control's views sync the coverage only, the run screen's view everything.
    for (const bool coverageOnly : {true, false}) {
        SCOPED_TRACE(coverageOnly);
        MapView2D view;
        view.SyncFromModel(coverageOnly);
        ASSERT_EQ(view.Trail.Count(), Job().Count());
        const HeldBlocks held = Held(view);
        ASSERT_GE(held.size(), 2u);
        view.Changed = 0;

        // Recorded points: appended, the blocks held stay, and again at once.
        for (int sync = 0; sync < 2; ++sync) {
            Job().AddPoint(Record(0, y += 0.5), true);
            view.SyncFromModel(coverageOnly);
            ASSERT_EQ(view.Trail.Count(), Job().Count());
            EXPECT_EQ(view.Trail.At(view.Trail.Count() - 1).y, y);
            EXPECT_EQ(Held(view, held.size()), held);
        }
        EXPECT_EQ(view.Changed, 0);

        // The last record rewritten where it lies, in the view's own last block and as the last of a full
        // block: only it is taken again, the blocks before it stay.
        for (const uint32_t more : {1u, 0u}) {
            SCOPED_TRACE(more);
            while (Job().Count() % kBlock != more)
                ASSERT_TRUE(Job().AddPoint(Record(0, y += 0.5), true));
            view.SyncFromModel(coverageOnly);
            const HeldBlocks before = Held(view);
            view.Changed = 0;
            GPSPoint& last = Job().PointAt(Job().Count() - 1);
            last.x = 0.25;
            last.Sections.SetAll(false);
            view.SyncFromModel(coverageOnly);
            ASSERT_EQ(view.Trail.Count(), Job().Count());
            const MapCoverageRecord& copied = view.Trail.At(view.Trail.Count() - 1);
            EXPECT_EQ(copied.x, 0.25);
            EXPECT_TRUE(copied.cells == last.Sections);
            const HeldBlocks after = Held(view);
            ASSERT_EQ(after.size(), before.size());
            // A rewritten full block is the view's own new one; every other stays.
            const size_t kept = more == 0 ? before.size() - 1 : before.size();
            EXPECT_EQ(Held(view, kept), HeldBlocks(before.begin(), before.begin() + long(kept)));
            if (kept < before.size()) EXPECT_NE(after.back().second, before.back().second);
            EXPECT_EQ(view.Changed, 1);
        }
    }
}

TEST_F(MapViewTest, LayoutPathsGrowByTheirNewPointsAndAreCopiedWholeOtherwise) {
    MapLayout& paths = guide.EditLayout();
    for (int p = 0; p < 2; ++p) {
        MapLayoutPath& path = paths.AddNew();
        path.PassNumber = p;
        for (int i = 0; i < 3; ++i)
            path.Line.SetPointXY(uint32_t(i), UVector::Coord2(p * 10.0, i * 10.0));
    }
    MapView2D view;
    view.SyncFromModel(false);
    ASSERT_EQ(view.LayoutPaths.Count(), 2u);
    EXPECT_EQ(view.LayoutChanged, 0);
    view.Changed = 0;

    // A path being recorded grows: only its new points come over.
    paths.Get(0).Line.SetPointXY(3, UVector::Coord2(0, 30));
    paths.Get(0).PassNumber = 7; // a header change alone is not looked at while the path only grows
    view.SyncFromModel(false);
    EXPECT_EQ(view.LayoutPaths.Get(0).Line.Count(), 4u);
    EXPECT_EQ(view.LayoutPaths.Get(0).PassNumber, 0);
    // Fewer points: copied whole.
    paths.Get(0).Line.SetCount(2);
    view.SyncFromModel(false);
    EXPECT_EQ(view.LayoutPaths.Get(0).Line.Count(), 2u);
    EXPECT_EQ(view.LayoutPaths.Get(0).PassNumber, 7);
    // The last path is always copied whole.
    paths.Get(1).Line.SetPointXY(0, UVector::Coord2(99, 0));
    view.SyncFromModel(false);
    EXPECT_EQ(view.LayoutPaths.Get(1).Line.PointXY(0).x, 99);
    // Another path count, or a change asked for: everything again.
    paths.AddNew().Line.SetPointXY(0, UVector::Coord2(1, 1));
    view.SyncFromModel(false);
    EXPECT_EQ(view.LayoutPaths.Count(), 3u);
    paths.Get(0).PassNumber = 8;
    view.MarkChanged();
    EXPECT_EQ(view.LayoutChanged, 1);
    view.SyncFromModel(false);
    EXPECT_EQ(view.LayoutPaths.Get(0).PassNumber, 8);
    EXPECT_EQ(view.LayoutChanged, 0);
    EXPECT_EQ(view.Changed, 1);
}

TEST_F(MapViewTest, TheHeadingIsSmoothedThroughOneEightyNotThroughZero) {
    RunModes modes;
    modes.Simulate(true);
    platform::FakeTimeSource clock;
    platform::ScopedTimeSource time(clock);
    clock.Advance(1000000);
    MapView2D view;
    VehicleTypeStatic& vehicle = *guide.CurrentVehicle();
    ASSERT_NE(vehicle.Setup().SteerType, 0);

    vehicle.State().Attitude.z = 179;
    view.SyncFromModel(false);
    EXPECT_EQ(view.HeadingValid, 1);
    EXPECT_DOUBLE_EQ(view.HeadingDegrees, 179);

    // A quarter second later at -179: halfway from 179 to 181 (-179), through 180.
    clock.Advance(250000);
    vehicle.State().Attitude.z = -179;
    view.SyncFromModel(false);
    EXPECT_NEAR(view.HeadingDegrees, -180, 1e-9);
    EXPECT_NEAR(view.Heading.Value(), -UPi, 1e-9);
    clock.Advance(250000);
    view.SyncFromModel(false);
    EXPECT_NEAR(view.HeadingDegrees, -179.5, 1e-9);
    // From the other side as well.
    clock.Advance(250000);
    vehicle.State().Attitude.z = 179;
    view.SyncFromModel(false);
    EXPECT_NEAR(view.HeadingDegrees, 179.75, 1e-9);

    // Half a second or more since the last sample, or a vehicle without steering: the new heading at once.
    clock.Advance(500000);
    vehicle.State().Attitude.z = 90;
    view.SyncFromModel(false);
    EXPECT_DOUBLE_EQ(view.HeadingDegrees, 90);
    vehicle.Setup().SteerType = 0;
    clock.Advance(100000);
    vehicle.State().Attitude.z = 100;
    view.SyncFromModel(false);
    EXPECT_DOUBLE_EQ(view.HeadingDegrees, 100);

    // Outside simulation a standing vehicle's heading means nothing.
    modes.Simulate(false);
    view.SyncFromModel(false);
    EXPECT_EQ(view.HeadingValid, 0);
}

TEST_F(MapViewTest, CameraEdgeCases) {
    MapView2D view;
    view.SetViewSize(100, 0);
    EXPECT_EQ(view.Height, 1u);

    // A very tall view uses an aspect of 0.01 at least; when the width from the height is below
    // minWidth, minWidth wins and the height grows.
    Frame(view, 1, 200, 1);
    view.SetProjection();
    ASSERT_TRUE(view.HasContext());
    EXPECT_TRUE(CompatibilityContext());
    EXPECT_DOUBLE_EQ(view.OrthoWidth, 2);
    EXPECT_DOUBLE_EQ(view.OrthoHeight, 200);
    view.MinWidth = 10;
    view.SetProjection();
    EXPECT_DOUBLE_EQ(view.OrthoWidth, 10);
    EXPECT_DOUBLE_EQ(view.OrthoHeight, 1000);
    Frame(view, 200, 100, 1);
    view.MinWidth = 400;
    view.SetProjection();
    EXPECT_DOUBLE_EQ(view.OrthoWidth, 400);
    EXPECT_DOUBLE_EQ(view.OrthoHeight, 200);
    EXPECT_DOUBLE_EQ(view.MetresPerPixel, 2);

    for (double factor : {1.0, 0.5, -3.0}) {
        view.ZoomIn(factor);
        view.ZoomOut(factor);
    }
    EXPECT_DOUBLE_EQ(view.MinWidth, 400);
    view.ZoomOut(2);
    EXPECT_DOUBLE_EQ(view.MinWidth, 800);
    EXPECT_DOUBLE_EQ(view.ViewHeight, 200);
    view.ZoomIn(4);
    EXPECT_DOUBLE_EQ(view.MinWidth, 200);
    view.RotateBy(URadian(3));
    view.RotateBy(URadian(1));
    EXPECT_NEAR(view.Rotation.Value(), 4 - UTwoPi, 1e-9);
    view.ResetView(false);
    EXPECT_EQ(view.Rotation.Value(), 0);
    EXPECT_EQ(view.LayoutChanged, 1);

    // Screen and world agree with the projection.
    Frame(view, 100, 100, 2, UVector::Coord2(1000, 2000));
    view.SetProjection();
    UVector::Coord2 world;
    ASSERT_TRUE(view.ScreenToWorld(75, 50, world));
    EXPECT_NEAR(world.x, 1050, 1e-4);
    EXPECT_NEAR(world.y, 2000, 1e-4);
    int sx = 0, sy = 0;
    ASSERT_TRUE(view.WorldToScreen(UVector::Coord2(1000, 1980), sx, sy));
    EXPECT_EQ(sx, 50);
    EXPECT_EQ(sy, 40);
    EXPECT_TRUE(NoGLError());
}

TEST_F(MapViewTest, TheOffscreenBufferHasDepthAndEightStencilBits) {
    MapView2D view;
    Frame(view, 32, 32, 1);
    view.EnsureBuffer();
    ASSERT_TRUE(view.HasContext());
    GLint stencil = 0;
    GLint depth = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    EXPECT_EQ(stencil, 8);
    EXPECT_GE(depth, 24);
    EXPECT_TRUE(NoGLError());
}

TEST_F(MapViewTest, LabelPicturesComeFromAButtonGlyphOrAreDrawnToFit) {
    // A long name shrinks until it fits 110 pixels, centred in the frame.
    const QImage label = MapView2D::LabelBitmap(UString("A very long label name"));
    ASSERT_EQ(label.size(), QSize(128, 128));
    EXPECT_EQ(label.pixelColor(1, 64), QColor(0, 0, 0));   // the frame
    EXPECT_EQ(label.pixelColor(5, 5), QColor(224, 224, 224)); // the ground
    int left = 128, right = -1;
    for (int y = 3; y < 125; ++y)
        for (int x = 3; x < 125; ++x)
            if (qGray(label.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_LT(left, right);
    EXPECT_GE(left, 8);
    EXPECT_LE(right, 120);
    EXPECT_GT(right - left, 80);

    // Pictures are stretched to powers of two and made opaque.
    GLImagePixels pixels;
    QImage odd(76, 40, QImage::Format_ARGB32);
    odd.fill(QColor(10, 20, 30));
    ASSERT_TRUE(MapView2D::BitmapPixels(odd, pixels));
    EXPECT_EQ(pixels.Width, 128u);
    EXPECT_EQ(pixels.Height, 64u);
    EXPECT_EQ(pixels.Rgba[3], 255);
    EXPECT_EQ(pixels.Rgba[0], 10);
    EXPECT_FALSE(MapView2D::BitmapPixels(QImage(), pixels));

    // The texture is made in the context that draws, once.
    MapView2D view;
    Frame(view, 32, 32, 1);
    EXPECT_EQ(view.LabelTexture(UString("Rock"), true), 0u);
    view.EnsureBuffer();
    const uint32_t texture = view.LabelTexture(UString("Rock"), false);
    EXPECT_NE(texture, 0u);
    EXPECT_EQ(view.LabelTexture(UString("Rock"), false), texture);
    EXPECT_TRUE(NoGLError());
}
