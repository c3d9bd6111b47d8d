#pragma once

// The one drawing surface of everything that is drawn with a painter rather than with OpenGL (list
// thumbnails, the canvas map drawer, dials, graphs, printed pages): a pen, a brush and a font that stay
// as they were set between operations, the way the designs' canvas keeps them, and the few primitives
// those drawings use. Positions are whole pixels with y growing downwards; a box is given by two corners
// and, as on the designs' canvas, its right and bottom edges lie just outside what is drawn.
//
// QtCanvas draws on a QPainter (a widget's paint, an image, a printer page); tests draw on a recording
// canvas and check what was drawn.

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

class UCanvas {
public:
    // Colours are 0xRRGGBB.
    static constexpr uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue) {
        return uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    }
    // A coordinate in whole pixels, toward zero; far beyond any page (and for a value that is not a
    // number) it is held where the conversion is defined.
    static constexpr int32_t Px(double value) {
        if (!(value > -1e9)) return -1000000000;
        if (value > 1e9) return 1000000000;
        return static_cast<int32_t>(value);
    }
    static constexpr uint32_t kBlack = 0x000000;
    static constexpr uint32_t kWhite = 0xFFFFFF;

    enum class Style : uint8_t { Solid, Clear };

    struct Point {
        int32_t x = 0;
        int32_t y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };
    struct PenState {
        uint32_t Colour = kBlack;
        int Width = 1;
        Style Kind = Style::Solid;
    };
    struct BrushState {
        uint32_t Colour = kWhite;
        Style Kind = Style::Solid;
    };
    struct FontState {
        QString Family = QStringLiteral("Liberation Sans");
        // Whole points, unless Height is set: then the cell height in pixels.
        int Points = 10;
        int Height = 0;
        uint32_t Colour = kBlack;
    };

    virtual ~UCanvas() = default;

    // What the next operations draw with; set directly, kept until changed.
    PenState Pen;
    BrushState Brush;
    FontState Font;

    virtual void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    // Straight lines through the points in turn.
    virtual void Polyline(const std::vector<Point>& points) = 0;
    // Filled with the brush and outlined with the pen, each unless its style is clear.
    virtual void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void Polygon(const std::vector<Point>& points) = 0;
    // The part of the box's ellipse from the ray through (x3, y3) to the ray through (x4, y4),
    // counter-clockwise on the screen; the whole ellipse when the rays coincide.
    virtual void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                     int32_t y4) = 0;
    // Text in the font, the top left of its cell at (x, y), on the brush's colour unless the brush is
    // clear.
    virtual void TextOut(int32_t x, int32_t y, const QString& text) = 0;
    virtual int TextWidth(const QString& text) = 0;
    virtual int TextHeight(const QString& text) = 0;
    // The picture unscaled with its top left at (x, y), or stretched into the box.
    virtual void Draw(int32_t x, int32_t y, const QImage& picture) = 0;
    virtual void StretchDraw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const QImage& picture) = 0;
};
