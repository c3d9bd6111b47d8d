// The 3D map view on Mesa under Xvfb, drawn into a "main screen" context of the test's own: the flat
// switch, the zoom limits, when a ground image is asked for, the newest records kept out of it while
// recording and drawn live on top, and the coverage drawn in full before the first ground image.

#include "GLTestApplication.h"

#include "MapView3D.h"
#include "MapViewTest.h"

#include <QOffscreenSurface>
#include <QOpenGLFramebufferObject>

#include <GL/glu.h>

#include <functional>
#include <limits>

namespace {

const QColor kWhite(255, 255, 255);

// The GUI thread's context the main screen draws the 3D view into.
class Screen {
public:
    Screen(int width, int height) : width_(width), height_(height) {
        surface_.create();
        context_.create();
        context_.makeCurrent(&surface_);
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        format.setInternalTextureFormat(GL_RGBA8);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(width, height, format);
    }
    ~Screen() {
        context_.makeCurrent(&surface_);
        fbo_.reset();
        context_.doneCurrent();
    }
    // One frame of the view over the whole screen.
    QImage Draw(MapView3D& view) {
        context_.makeCurrent(&surface_);
        fbo_->bind();
        view.SetViewport(0, 0, width_, height_, height_);
        glClearColor(1, 1, 1, 1);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // An opaque frame: the image read back is taken as premultiplied by its alpha.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        view.DrawPerspective();
        // Where world points land, while the frame's matrices are current.
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview_);
        glGetDoublev(GL_PROJECTION_MATRIX, projection_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
        centre_ = view.Centre;
        glFinish();
        EXPECT_TRUE(CompatibilityContext());
        EXPECT_TRUE(NoGLError());
        return fbo_->toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The pixel of the last frame that shows a ground point (a heading of 0 leaves the scene unturned).
    QColor At(const QImage& image, double x, double y) const {
        double wx = 0;
        double wy = 0;
        double wz = 0;
        gluProject(x - centre_.x, y - centre_.y, 0, modelview_, projection_, viewport_, &wx, &wy, &wz);
        const int column = int(std::floor(wx));
        const int row = image.height() - 1 - int(std::floor(wy));
        if (column < 0 || row < 0 || column >= image.width() || row >= image.height()) return QColor();
        return image.pixelColor(column, row);
    }
    bool Current() { return context_.makeCurrent(&surface_); }

private:
    int width_;
    int height_;
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    double modelview_[16] = {};
    double projection_[16] = {};
    int viewport_[4] = {};
    UVector::Coord2 centre_;
};

// Draws until the ground view's image is in the view's texture (bounded).
bool SettleGround(Screen& screen, MapView3D& view) {
    for (int i = 0; i < 200; ++i) {
        screen.Draw(view);
        if (view.GroundTexture != 0 && !view.GroundPending && !view.Ground.IsBusy()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

class MapView3DTest : public MapViewTest {
protected:
    // Records every metre from y 0 to count - 1 along x 0, 10 m wide.
    static void Pass(MapView3D& view, int count) {
        for (int i = 0; i < count; ++i)
            view.Trail.Append(Record(0, i));
    }
};

TEST_F(MapView3DTest, TheCameraLiesFlatBeyondAboutTwoThousandTwoHundredAndEightySixMetres) {
    // The tilt atan(200 / distance) falls below 5 degrees at 200 / tan(5 degrees) = 2286.0 m.
    struct Case {
        double distance;
        bool viewFlat;
        uint8_t flat;
    };
    const Case cases[] = {{80, false, 0}, {2280, false, 0}, {2292, false, 1}, {80, true, 1}, {50000, false, 1}};
    Screen screen(64, 48);
    for (const Case& c : cases) {
        MapView3D view;
        view.CameraDistance = c.distance;
        view.Facts.ViewFlat = c.viewFlat;
        screen.Draw(view);
        EXPECT_EQ(view.FlatLabels, c.flat) << c.distance << (c.viewFlat ? " asked flat" : "");
        if (c.flat)
            EXPECT_EQ(view.Tilt, 0) << c.distance;
        else
            EXPECT_NEAR(view.Tilt, std::atan(200 / c.distance), 1e-12) << c.distance;
    }
}

TEST_F(MapView3DTest, ZoomsBeyondTheLimitsAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double from;
        bool in;
        double factor;
        double to;
    };
    const Case cases[] = {
        {"in", 80, true, 3, 80.0 / 3},
        {"in to below 20 m", 80, true, 4.5, 80},
        {"in to 20 m exactly", 80, true, 4, 80},
        {"out", 80, false, 2, 160},
        {"out to 2,000 km", 1000000, false, 2, 1000000},
        {"out to just below", 1000000, false, 1.999, 1999000},
        {"a factor of 1", 80, true, 1, 80},
        {"a factor below 1", 80, false, 0.5, 80},
        {"no number", 80, true, nan, 80},
    };
    for (const Case& c : cases) {
        MapView3D view;
        view.CameraDistance = c.from;
        if (c.in)
            view.ZoomIn(c.factor);
        else
            view.ZoomOut(c.factor);
        EXPECT_NEAR(view.CameraDistance, c.to, 1e-6) << c.what;
    }
    MapView3D view;
    view.ZoomOut(10);
    view.ResetView(true);
    EXPECT_EQ(view.CameraDistance, 80) << "the reset distance";
    view.SetViewport(0, 0, 100, 0, 0);
    EXPECT_EQ(view.Height, 1u) << "a viewport of no height";
    EXPECT_EQ(view.WindowHeight, 1);
}

TEST_F(MapView3DTest, AGroundImageIsAskedForOnAMoveOfFifteenMetresATurnOfFiveDegreesOrAZoom) {
    Screen screen(64, 48);
    MapView3D view;
    Pass(view, 50);
    view.VehiclePosition = UVector::Coord2(0, 50);
    view.Heading = URadian(178 * UPi / 180);
    view.StartGround();
    ASSERT_TRUE(SettleGround(screen, view));
    ASSERT_FALSE(view.GroundNeeded()) << "a ground image of the view as it stands";

    const double degree = UPi / 180;
    struct Case {
        const char* what;
        std::function<void(MapView3D&)> change;
        bool needed;
    };
    const Case cases[] = {
        {"a move of 14.9 m", [](MapView3D& v) { v.VehiclePosition = UVector::Coord2(14.9, 50); }, false},
        {"a move of 15 m", [](MapView3D& v) { v.VehiclePosition = UVector::Coord2(9, 62); }, true},
        {"a turn of 4.9 degrees through 180",
         [&](MapView3D& v) { v.MapHeading = URadian(-177.1 * degree); }, false},
        {"a turn of 5.1 degrees through 180",
         [&](MapView3D& v) { v.MapHeading = URadian(-176.9 * degree); }, true},
        {"a turn of the map by hand", [&](MapView3D& v) { v.Rotation = URadian(-6 * degree); }, true},
        {"a zoom", [](MapView3D& v) { v.CameraDistance *= 1.01; }, true},
        {"a switch to flat", [](MapView3D& v) { v.FlatLabels = 1; }, true},
        {"new data", [](MapView3D& v) { v.Changed = 1; }, true},
        {"an invalidation", [](MapView3D& v) { v.Invalidate(); }, true},
    };
    for (const Case& c : cases) {
        UVector::Coord2 position = view.VehiclePosition;
        const URadian heading = view.MapHeading;
        const URadian rotation = view.Rotation;
        const double distance = view.CameraDistance;
        const uint8_t flat = view.FlatLabels;
        c.change(view);
        EXPECT_EQ(view.GroundNeeded(), c.needed) << c.what;
        view.VehiclePosition = position;
        view.MapHeading = heading;
        view.Rotation = rotation;
        view.CameraDistance = distance;
        view.FlatLabels = flat;
        view.Changed = 0;
        view.ChangedGround = 0;
    }

    // One request at a time: frames while the ground view draws ask for nothing more.
    const uint32_t before = MapGroundRequests.load();
    view.VehiclePosition = UVector::Coord2(0, 80);
    screen.Draw(view);
    screen.Draw(view);
    screen.Draw(view);
    EXPECT_EQ(MapGroundRequests.load() - before, 1u);
    ASSERT_TRUE(SettleGround(screen, view));
    EXPECT_EQ(MapGroundRequests.load() - before, 1u);
    EXPECT_FALSE(view.GroundNeeded());
}

TEST_F(MapView3DTest, WhileRecordingTheNewestTwentyRecordsStayOutOfTheGroundImage) {
    struct Case {
        int records;
        uint8_t recording;
        uint32_t inGround;
    };
    const Case cases[] = {{100, 1, 80}, {100, 0, 100}, {21, 1, 1}, {20, 1, 0}, {5, 1, 0}};
    Screen screen(64, 48);
    for (const Case& c : cases) {
        MapView3D view;
        Pass(view, c.records);
        view.RecordingLive = c.recording;
        view.VehiclePosition = UVector::Coord2(0, c.records);
        view.StartGround();
        ASSERT_TRUE(SettleGround(screen, view));
        EXPECT_EQ(view.Ground.Trail.Count(), c.inGround) << c.records << (c.recording ? " recording" : "");
        EXPECT_EQ(view.GroundCount, c.inGround);
        if (c.inGround != 0) EXPECT_EQ(view.Ground.Trail.At(c.inGround - 1).y, c.inGround - 1) << "the oldest";
    }
}

TEST_F(MapView3DTest, TheNewestRecordsAreDrawnLiveOverTheGroundImageAndAllBeforeTheFirst) {
    Screen screen(160, 120);
    MapView3D view;
    view.DrawVehicleFlag = 0;
    Pass(view, 200);
    view.RecordingLive = 1;
    view.VehiclePosition = UVector::Coord2(0, 200);
    view.ImplementPosition = UVector::Coord2(0, 200);
    view.CameraDistance = 200;
    const QColor coverage = Coverage();

    // Before the first ground image: every record drawn in this frame.
    QImage image = screen.Draw(view);
    SaveArtefact(image, "map3d-before-ground");
    EXPECT_TRUE(Near(screen.At(image, 0, 190), coverage)) << "a newest record";
    EXPECT_TRUE(Near(screen.At(image, 0, 175), coverage)) << "an older record";
    EXPECT_TRUE(Near(screen.At(image, 20, 175), kWhite)) << "beside the pass";

    view.StartGround();
    ASSERT_TRUE(SettleGround(screen, view));
    image = screen.Draw(view);
    SaveArtefact(image, "map3d-ground");
    const QImage ground = view.GroundImage();
    ASSERT_FALSE(ground.isNull());
    SaveArtefact(ground, "map3d-ground-image");
    EXPECT_EQ(view.Ground.Trail.Count(), 180u);
    EXPECT_TRUE(Near(screen.At(image, 0, 190), coverage)) << "a newest record, drawn live";
    EXPECT_TRUE(Near(screen.At(image, 0, 175), coverage)) << "an older record, from the ground image";
    EXPECT_TRUE(Near(screen.At(image, 20, 175), kWhite)) << "beside the pass";

    // The ground image alone lacks the newest records: drawn without the live ones they are open ground.
    view.Trail.Truncate(180);
    view.RecordingLive = 0;
    image = screen.Draw(view);
    EXPECT_TRUE(Near(screen.At(image, 0, 190), kWhite)) << "past the ground image's records";
    EXPECT_TRUE(Near(screen.At(image, 0, 175), coverage));
}

TEST_F(MapView3DTest, TheViewsThreadsStopBeforeTheViewGoes) {
    Screen screen(64, 48);
    {
        MapView3D view;
        Pass(view, 30);
        view.StartGround();
        screen.Draw(view);
        EXPECT_TRUE(view.IsRunning());
        // A stop asks and does not wait; the thread ends soon after.
        view.Stop();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (view.IsRunning() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(view.IsRunning());
        view.Stop(); // twice is harmless
        view.ReleaseContext();
        view.ReleaseContext();
    }
    {
        MapView3D view;
        view.StartGround();
        screen.Draw(view);
        // Freed with its ground thread running: the destructor stops it first.
    }
    EXPECT_TRUE(screen.Current());
    EXPECT_TRUE(NoGLError());
}
