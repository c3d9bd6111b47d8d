#pragma once

// What the map views' tests share: a system manager and a guidance façade installed over a farm tree in a
// fresh folder (farm "Home", field "Paddock"), views drawn on the GUI thread in their own off-screen
// context, world points turned into image pixels, and the coverage colour over white. Include after
// GLTestApplication.h.

#include "GPSFarm.h"
#include "GuideMain.h"
#include "MapView2D.h"
#include "SystemManager.h"
#include "TempFolderTest.h"

#include <QColor>
#include <QImage>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

class MapViewTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        InstallSystem(&system, &guide);
        guide.Farms.SetName(UString((dir_ / "Farm").c_str()));
        guide.Farms.AddNew().SetName("Home");
        guide.Farms.Current().Fields.AddNew().SetName("Paddock");
    }
    void TearDown() override {
        // The append file stays open on the last trail recorded: closed before its folder goes.
        GPSTrail::CloseAppendFile();
        InstallSystem(nullptr, nullptr);
        TempFolderTest::TearDown();
    }

    GPSField& Field() { return *guide.CurrentField(); }
    // The field's job, made on first use.
    GPSJob& Job() {
        GPSField& field = Field();
        if (field.Jobs.Count() == 0) field.Jobs.AddNew().SetName("Job1");
        return field.Jobs.Current();
    }

    // A view of width x height pixels showing metres per pixel around the centre, drawn on this thread.
    static void Frame(MapView2D& view, uint32_t width, uint32_t height, double metresPerPixel,
                      UVector::Coord2 centre = UVector::Coord2()) {
        view.SetViewSize(width, height);
        view.MinWidth = width * metresPerPixel;
        view.ViewHeight = height * metresPerPixel;
        view.Centre = centre;
    }

    // Draws into the view's own framebuffer on this thread and reads the frame back.
    static QImage Draw(MapView2D& view, const std::function<void()>& draw, bool night = false) {
        view.EnsureBuffer();
        EXPECT_TRUE(CompatibilityContext());
        view.ClearBackground(night);
        glDisable(GL_DEPTH_TEST);
        draw();
        view.FinishFrame();
        view.ReadBack();
        EXPECT_TRUE(NoGLError());
        return view.Image();
    }

    // The image pixel that shows a world point.
    static QColor At(const MapView2D& view, const QImage& image, double x, double y) {
        const double px = (x - view.Centre.x) / view.OrthoWidth * image.width() + image.width() / 2.0;
        const double py = (y - view.Centre.y) / view.OrthoHeight * image.height() + image.height() / 2.0;
        const int column = int(std::floor(px));
        const int row = image.height() - 1 - int(std::floor(py));
        if (column < 0 || row < 0 || column >= image.width() || row >= image.height()) return QColor();
        return image.pixelColor(column, row);
    }

    // A colour at alpha 196/255 over another.
    static QColor Over(QColor top, QColor under = QColor(255, 255, 255)) {
        const double a = 196.0 / 255.0;
        const auto mix = [a](int t, int u) { return int(std::lround(t * a + u * (1 - a))); };
        return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
    }
    static QColor Coverage() { return Over(QColor(0, 128, 0)); } // the default coverage colour, 0x8000

    static ::testing::AssertionResult Near(QColor got, QColor expected, int tolerance = 2) {
        if (std::abs(got.red() - expected.red()) <= tolerance && std::abs(got.green() - expected.green()) <= tolerance &&
            std::abs(got.blue() - expected.blue()) <= tolerance)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << qPrintable(got.name()) << " instead of " << qPrintable(expected.name());
    }

    // Bounded: a render thread that never finishes fails the test instead of hanging it.
    static bool WaitIdle(const MapView2D& view) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (view.IsBusy()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // A coverage record heading north or wherever the points lead.
    static GPSPoint Record(double x, double y, double width = 10, bool joined = true) {
        GPSPoint p;
        p.x = x;
        p.y = y;
        p.Second.x = width;
        p.Flags = joined ? GPSPoint::kJoined : 0;
        p.Sections.SetAll(true);
        return p;
    }

    SystemManager system;
    GuideMain guide;
};
