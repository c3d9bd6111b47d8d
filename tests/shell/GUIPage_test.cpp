// The widget layer drawn on Mesa under Xvfb: rectangles, buttons, labels, clipping and offsets, by day
// and at night, checked at chosen pixels of the widget's framebuffer.

#include "GUIButton.h"
#include "GUIDraw.h"
#include "GUILabel.h"
#include "GUIPage.h"
#include "SystemManager.h"
#include "TempFolderTest.h"

#include "GLTestApplication.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>

namespace {

const QColor white(255, 255, 255);
const QColor black(0, 0, 0);
const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);
// These values hold alpha in the top byte, then blue, green and red, so red sits in the lowest
// byte. QColor above takes red first.
constexpr uint32_t Red = 0xFF0000FF;
constexpr uint32_t Green = 0xFF00FF00;
constexpr uint32_t Blue = 0xFFFF0000;

// An object that draws what its callback says, in its own coordinates.
struct Shape : GUIObject {
    // The callback goes into OnDraw, so a test can paint anything at the object's place in the
    // tree without a subclass of its own.
    explicit Shape(std::function<void(GUIObject&)> draw) { OnDraw = std::move(draw); }
};

// A 120 x 80 page on its own widget; every frame checks its context and the error flag.
struct Drawing : TempFolderTest {
    void SetUp() override {
        TempFolderTest::SetUp();
        InstallSystem(&system, nullptr);
        widget.resize(120, 80);
        page.SetViewRect(0, 0, 120, 80, 80);
        page.View.ImageFolder = UString(dir_.c_str());
        ASSERT_TRUE(page.CreateView(&widget));
        // The legacy context is current only while the widget paints, so both checks run in here
        // and are kept for Frame to assert. The error flag is read after Render because it reports
        // what the drawing calls left behind.
        widget.OnPaint = [this] {
            compatibility = CompatibilityContext();
            page.Render();
            error = NoGLError();
        };
    }
    void TearDown() override {
        // The view is released while the widget and its context still exist, and the system is
        // uninstalled before the member it points to is destroyed.
        page.View.Release();
        InstallSystem(nullptr, nullptr);
        TempFolderTest::TearDown();
    }
    QImage Frame(const std::string& name) {
        // Grabbing makes the widget paint, which runs OnPaint and refreshes both results. The
        // picture is saved before they are checked, so a failing frame can still be looked at.
        const QImage image = widget.grabFramebuffer();
        SaveArtefact(image, name);
        EXPECT_TRUE(compatibility);
        EXPECT_TRUE(error);
        return image;
    }
    // A square picture of one colour in the image folder.
    void Picture(const char* name, QColor colour) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString((dir_ / (std::string(name) + ".png")).string())));
    }

    // Members are destroyed in reverse order, so the page goes before the widget and the system it
    // was drawn with. The two results start as failures: a frame that never painted cannot pass.
    SystemManager system;
    GUIViewWidget widget;
    GUIPage page;
    ::testing::AssertionResult compatibility = ::testing::AssertionFailure();
    ::testing::AssertionResult error = ::testing::AssertionFailure();
};

TEST_F(Drawing, FilledOutlinedAndTranslucentRectangles) {
    // Outlines through pixel centres: the line at 10.5 lights column 10.
    Shape filled([](GUIObject& o) { GUIDrawRectangle(0, 0, o.width, o.height, Red, 0); });
    // Covers columns 5 to 24 and rows 5 to 14, so the pixel at 24, 14 is the last red one and
    // column 25 is white again.
    filled.SetRect(5, 5, 20, 10);
    // A colour of 0 leaves that part out: here the fill, in the filled shape the outline.
    Shape outlined([](GUIObject&) { GUIDrawRectangle(0.5f, 0.5f, 20, 20, 0, Blue); });
    outlined.SetRect(40, 10, 30, 30);
    Shape both([](GUIObject&) { GUIDrawRectangle(0.5f, 0.5f, 20, 20, Green, Blue); });
    both.SetRect(80, 10, 30, 30);
    Shape translucent([](GUIObject& o) {
        // Blending is switched on for this shape alone. Alpha 0x80 is 128 of 255, so white keeps
        // 127 in green and blue while red stays at 255.
        GUIBlend(true);
        GUIDrawRectangle(0, 0, o.width, o.height, 0x800000FF, 0);
        GUIBlend(false);
    });
    translucent.SetRect(5, 50, 20, 20);
    for (GUIObject* shape : {&filled, &outlined, &both, &translucent})
        page.Add(shape);
    const QImage image = Frame("rectangles");

    ExpectPagePixels(image,
                     {
                         {5, 5, red},
                         {24, 14, red},
                         {25, 10, white},
                         {15, 15, white},
                         {40, 20, blue}, // the outline's four sides
                         {60, 20, blue},
                         {50, 10, blue},
                         {50, 30, blue},
                         {50, 20, white}, // and nothing inside
                         {100, 20, blue},
                         {90, 30, blue},
                         {90, 20, QColor(0, 255, 0)},
                         {15, 60, QColor(255, 127, 127)}, // half red over white, and the picture stays opaque
                     });
}

TEST_F(Drawing, RoundedRectanglesLeaveTheirCornersOut) {
    Shape rounded([](GUIObject& o) { GUIDrawRoundedRectangle(0, 0, o.width, o.height, 10, Red, 0); });
    // The corner's circle has its centre at 20, 20 and radius 10. The middle of pixel 10, 10 is
    // about 13.4 away and stays white; that of pixel 13, 13 is about 9.2 away and is red.
    rounded.SetRect(10, 10, 60, 40);
    Shape outline([](GUIObject& o) { GUIDrawRoundedRectangle(0.5f, 0.5f, o.width, o.height, 8, 0, Blue); });
    outline.SetRect(80, 10, 30, 60);
    page.Add(&rounded);
    page.Add(&outline);
    const QImage image = Frame("rounded");
    ExpectPagePixels(image, {
                                {10, 10, white}, // each corner is cut
                                {69, 49, white},
                                {10, 30, red}, // the straight edges are not
                                {40, 10, red},
                                {13, 13, red},
                                {40, 30, red},
                                {80, 40, blue},
                                {95, 10, blue},
                                {80, 10, white},
                                {95, 40, white},
                            });
}

TEST_F(Drawing, AButtonShrinksWhilePressedAndTakesTheNightAndDimmedTints) {
    // The file has to exist before Prepare, which loads the button's texture from the image
    // folder.
    Picture("Button_Blue", blue);
    GUIButton button;
    button.Image = UString("Button_Blue");
    button.SetRect(20, 20, 40, 40);
    GUIButton none; // no image: not drawn
    none.SetRect(70, 20, 40, 40);
    page.Add(&button);
    page.Add(&none);
    page.Prepare(nullptr);
    EXPECT_NE(button.Texture, 0u);

    QImage image = Frame("button");
    ExpectPagePixels(image, {
                                {20, 20, blue},
                                {59, 59, blue},
                                {90, 40, white},
                            });

    button.Pressed = true; // 90 % about the centre: 36 x 36 from (22, 22)
    image = Frame("button_pressed");
    // The shrunken button covers pixels 22 to 57 each way. The probes keep one pixel clear of its
    // edge on the inside, where filtering could blend the colours.
    ExpectPagePixels(image, {
                                {21, 21, white},
                                {58, 40, white},
                                {23, 23, blue},
                                {56, 56, blue},
                            });

    button.Pressed = false;
    system.ColorMode = true; // night: a black page, the image at half brightness
    image = Frame("button_night");
    EXPECT_TRUE(PagePixelNear(image, 5, 5, black));
    EXPECT_TRUE(PagePixelNear(image, 40, 40, QColor(0, 0, 128)));

    // The dimmed button covers half of what lies beneath: at night 128 over black gives 64, by day
    // blue over white gives 127, 127, 255.
    button.SetState(true); // dimmed: half covering
    image = Frame("button_night_dimmed");
    EXPECT_TRUE(PagePixelNear(image, 40, 40, QColor(0, 0, 64)));
    system.ColorMode = false;
    image = Frame("button_dimmed");
    EXPECT_TRUE(PagePixelNear(image, 40, 40, QColor(127, 127, 255)));
}

TEST_F(Drawing, LabelsAreAnchoredAtTheirOrigin) {
    // A label's background covers the box its alignments anchor at the origin (60, 40).
    struct {
        // Alignment 0 starts the box at the origin's x and hangs it below the origin's y, 1
        // centres it and 2 puts it to the left and above. For 1, 1 the 40 x 10 box starts at 60 -
        // 20 = 40 and 40 - 5 = 35.
        int h, v;
        int left, bottom;
    } const cases[] = {{0, 0, 60, 30}, {1, 1, 40, 35}, {2, 2, 20, 40}, {1, 0, 40, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + "," + std::to_string(c.v));
        GUILabel label;
        label.SetRect(60, 40, 40, 10);
        label.Text = UString("Iiii");
        label.HAlign = c.h;
        label.VAlign = c.v;
        label.Background = Green;
        label.Colour = 0xFF000000;
        // The page keeps pointers, and the label of the row before has gone out of scope, so the
        // list is emptied before anything is drawn.
        page.Children.SetCount(0);
        page.Add(&label);
        const QImage image = Frame("label_" + std::to_string(c.h) + std::to_string(c.v));
        EXPECT_TRUE(PagePixelNear(image, c.left, c.bottom, QColor(0, 255, 0)));
        // The tolerance is wider at this corner, yet still tells green from white, whose red and
        // blue are 255 away.
        EXPECT_TRUE(PagePixelNear(image, c.left + 39, c.bottom + 9, QColor(0, 255, 0), 40));
        EXPECT_TRUE(PagePixelNear(image, c.left - 1, c.bottom + 5, white));
        EXPECT_TRUE(PagePixelNear(image, c.left + 20, c.bottom - 1, white));
        // The text's ink lies inside the box.
        int ink = 0;
        // The loop counts in page rows, so 79 - y turns them into image rows. Green is 255 in both
        // the background and the white page, so a low green value can only be the black text.
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                if (image.pixelColor(x, 79 - y).green() < 100) {
                    ++ink;
                    EXPECT_GE(x, c.left);
                    EXPECT_LT(x, c.left + 40);
                    EXPECT_GE(y, c.bottom);
                    EXPECT_LT(y, c.bottom + 10);
                }
        // Without this a label that drew no text would pass, since the checks in the loop run only
        // on dark pixels.
        EXPECT_GT(ink, 5);
    }
}

TEST_F(Drawing, ClippingAndOffsetFramesInsideATranslatedParent) {
    GUIFrame outer;
    outer.SetRect(10, 10, 100, 60);
    GUIFrame clipped;
    clipped.ClipFlag = true;
    clipped.OffsetFlag = true;
    // The offset moves the children but not the clip: the frame still shows 30..60 by 20..40,
    // while its content starts at column 35.
    clipped.Offset = GUIPoint{5, 0};
    clipped.SetRect(20, 10, 30, 20); // on the page: (30..60, 20..40)
    // Reaches past the frame on all four sides, so red ends exactly where the clip does.
    Shape big([](GUIObject&) { GUIDrawRectangle(-50, -50, 200, 200, Red, 0); });
    big.SetRect(0, 0, 10, 10);
    Shape marker([](GUIObject&) { GUIDrawRectangle(0, 0, 4, 4, Blue, 0); });
    marker.SetRect(0, 0, 4, 4); // shifted by the offset: (35..39, 20..24)
    Shape after([](GUIObject&) { GUIDrawRectangle(0, 0, 5, 5, Green, 0); });
    // Lies at 90..95 by 50..55 on the page, outside the clipped frame, so it would be missing if
    // the clip were still on.
    after.SetRect(80, 40, 5, 5); // drawn once the clip is over
    clipped.Add(&big);
    // Added after big and so painted over it; the other way round red would hide the marker.
    clipped.Add(&marker);
    outer.Add(&clipped);
    outer.Add(&after);
    page.Add(&outer);
    const QImage image = Frame("clip");
    ExpectPagePixels(image, {
                                {30, 20, red},
                                {59, 39, red},
                                {29, 30, white},
                                {60, 30, white},
                                {45, 40, white},
                                {45, 19, white},
                                {36, 21, blue},
                                {34, 21, red},
                                {92, 52, QColor(0, 255, 0)},
                            });
}

TEST(DrawingWithoutContext, APageWhoseViewFailedDrawsNothingButItsButtonsReact) {
    SystemManager system;
    InstallSystem(&system, nullptr);
    int sounds = 0;
    GUIButton::ClickSound() = [&] { ++sounds; };
    QOpenGLWidget core;
    // The format is requested before CreateView, since a widget's context keeps the format it was
    // created with.
    AskForCoreProfile(core);
    GUIPage page;
    page.SetViewRect(0, 0, 40, 40, 40);
    GUIButton button;
    button.Image = UString("Button_Missing");
    button.SetRect(0, 0, 40, 40);
    page.Add(&button);
    EXPECT_FALSE(page.CreateView(&core));
    page.Render();
    EXPECT_EQ(button.Texture, 0u);
    // Hit tests and clicks use only the page's rectangles, so they work although no view was made.
    EXPECT_TRUE(page.PointerEvent(20, 20, true, false));
    EXPECT_TRUE(button.Pressed);
    page.PointerEvent(20, 20, false, false);
    EXPECT_EQ(sounds, 1);
    // The callback holds a reference to the local counter and is shared by all buttons, so it must
    // not outlive this test.
    GUIButton::ClickSound() = nullptr;
    InstallSystem(nullptr, nullptr);
}

} // namespace
