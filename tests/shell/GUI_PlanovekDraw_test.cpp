// The levelling widget drawn on Mesa under Xvfb: the grade's cut/fill ramp runs red at the bottom to blue
// at the top with the pointer at the height error, and the profile strip fills from the bottom.

#include "GLTestApplication.h"

#include "GUIView.h"
#include "GUI_Planovek.h"
#include "GuideMain.h"
#include "SystemManager.h"
#include "TempFolderTest.h"

#include <QOpenGLFramebufferObject>

namespace {

class PlanovekDrawing : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        InstallSystem(&system, &guide);
    }
    void TearDown() override {
        InstallSystem(nullptr, nullptr);
        TempFolderTest::TearDown();
    }
    SystemManager system;
    GuideMain guide;
};

TEST_F(PlanovekDrawing, TheGradeRampAndTheProfileStrip) {
    GUIViewWidget window;
    window.resize(600, 400);
    window.show();
    GUIView view;
    ASSERT_TRUE(view.Create(&window));
    view.MakeCurrent();
    ASSERT_TRUE(CompatibilityContext());
    QOpenGLFramebufferObject fbo(600, 400);
    ASSERT_TRUE(fbo.bind());
    view.SetViewport(0, 0, 600, 400, 400);
    view.SetProjection();
    view.Clear(false);

    GUI_Planovek widget;
    widget.Prepare(&view);
    ASSERT_NE(widget.Ramp, 0u);
    PlanovekValues& v = widget.Values;
    v.Levelling = true;
    v.HasJob = true;
    v.DesignType = kMapDesign;
    v.Level.Targets.HeightValid = true;
    v.Level.HeightError = 0.5;
    v.Level.MeasuredHeight = 100.5;
    v.Level.Targets.TargetHeight = 100;
    for (int i = 0; i < 3; ++i) {
        ApplicationMap_Point& p = v.Profile.At(uint32_t(i));
        p.Valid = true;
        p.z = 0; // on the design: the strip reaches halfway up
    }
    widget.SetUnit(100);
    widget.SetRect(0, 0, 600, 400);
    widget.Draw(&view);
    EXPECT_TRUE(NoGLError());
    glFinish();
    const QImage image = fbo.toImage();
    fbo.release();
    SaveArtefact(image, "levelling-widget");

    // The grade: 150 wide, 200 high at the bottom left; its ramp over the right 30 %.
    const QColor bottom = image.pixelColor(140, 398);
    EXPECT_TRUE(bottom.red() > 200 && bottom.blue() < 40) << qPrintable(bottom.name());
    const QColor top = image.pixelColor(140, 202);
    EXPECT_TRUE(top.blue() > 200 && top.red() < 40) << qPrintable(top.name());
    // The pointer, grey (96, 96, 96), left of the strip at three quarters of the height.
    EXPECT_TRUE(PixelNear(image, 100, 400 - 150, QColor(96, 96, 96), 4));
    // The profile, 100 high from x = 175: filled near the bottom, not above the middle.
    const QColor filled = image.pixelColor(400, 395);
    EXPECT_TRUE(filled.blue() > 200 && filled.red() < 40) << qPrintable(filled.name());
    const QColor empty = image.pixelColor(300, 320);
    EXPECT_TRUE(std::abs(empty.red() - empty.blue()) < 10) << qPrintable(empty.name());
    view.Release();
}

} // namespace
