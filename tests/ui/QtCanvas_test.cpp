#include "QtCanvas.h"

#include "QtTestApplication.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

constexpr uint32_t kRed = UCanvas::Rgb(255, 0, 0);
constexpr uint32_t kBlue = UCanvas::Rgb(0, 0, 255);

QImage White(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

uint32_t At(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}

// Boxes end just inside their right and bottom corner, as on the designs' canvas; a clear pen draws no
// outline and a clear brush no fill.
TEST(QtCanvas, BoxesFillsAndOutlines) {
    QImage image = White(20, 20);
    {
        QtCanvas canvas(image);
        canvas.Pen.Colour = kRed;
        canvas.Brush.Colour = kBlue;
        canvas.Rectangle(2, 2, 10, 8);
        canvas.Pen.Kind = UCanvas::Style::Clear;
        canvas.Rectangle(12, 12, 15, 15);
        canvas.Pen.Kind = UCanvas::Style::Solid;
        canvas.Brush.Kind = UCanvas::Style::Clear;
        canvas.Rectangle(12, 2, 16, 6);
    }
    EXPECT_EQ(At(image, 2, 2), kRed);
    EXPECT_EQ(At(image, 9, 7), kRed);
    EXPECT_EQ(At(image, 10, 8), 0xFFFFFFu);
    EXPECT_EQ(At(image, 5, 5), kBlue);
    EXPECT_EQ(At(image, 12, 12), kBlue); // no outline
    EXPECT_EQ(At(image, 14, 14), kBlue);
    EXPECT_EQ(At(image, 15, 15), 0xFFFFFFu);
    EXPECT_EQ(At(image, 12, 2), kRed);
    EXPECT_EQ(At(image, 14, 4), 0xFFFFFFu); // no fill
}

// An arc runs counter-clockwise on the screen from the first ray to the second.
TEST(QtCanvas, ArcsRunCounterClockwise) {
    QImage image = White(41, 41);
    {
        QtCanvas canvas(image);
        canvas.Pen.Colour = kRed;
        // From the right (3 o'clock) to the top (12 o'clock): the upper right quarter.
        canvas.Arc(0, 0, 41, 41, 40, 20, 20, 0);
    }
    bool upperRight = false;
    bool lowerHalf = false;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
            if (At(image, x, y) != kRed) continue;
            if (x > 22 && y < 18) upperRight = true;
            if (y > 24) lowerHalf = true;
        }
    EXPECT_TRUE(upperRight);
    EXPECT_FALSE(lowerHalf);
}

// A canvas that has ended, or never began, draws nothing; pen and brush stay set through Begin.
TEST(QtCanvas, DrawsOnlyWhileActive) {
    QImage image = White(10, 10);
    QtCanvas canvas;
    canvas.Brush.Colour = kBlue;
    canvas.Rectangle(0, 0, 10, 10);
    EXPECT_FALSE(canvas.IsActive());
    ASSERT_TRUE(canvas.Begin(image));
    canvas.Pen.Kind = UCanvas::Style::Clear;
    canvas.Rectangle(0, 0, 5, 5);
    canvas.End();
    canvas.Rectangle(5, 5, 10, 10);
    EXPECT_EQ(At(image, 1, 1), kBlue);
    EXPECT_EQ(At(image, 7, 7), 0xFFFFFFu);
    QImage none;
    EXPECT_FALSE(canvas.Begin(none));
}

} // namespace
