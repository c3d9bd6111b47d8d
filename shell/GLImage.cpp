/*
 * Turns bitmaps into texture pixels and replaces the caption printed on a button bitmap.
 * GLImageToPixels samples the nearest source pixel for each texel and leaves its source unchanged,
 * while GLImageRelabel changes the image in place. They share no state, so a new caption reaches a
 * texture only if relabelling comes before the conversion.
 */
#include "GLImage.h"

#include "GUIViewFont.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace {

// Rounds up but stops at 1024: 100 gives 128, 1500 gives 1024.
uint32_t PowerOfTwoAtLeast(uint32_t n) {
    uint32_t p = 1;
    while (p < n && p < 1024)
        p <<= 1;
    return p;
}

bool IsDark(QRgb pixel) {
    return qRed(pixel) < 32 && qGreen(pixel) < 32 && qBlue(pixel) < 32;
}

} // namespace

bool GLImageToPixels(const QImage& source, bool transparent, GLImagePixels& pixels) {
    const int w = source.width();
    const int h = source.height();
    if (w <= 0 || h <= 0 || w > 2048 || h > 2048) return false;
    const QImage bitmap = source.convertToFormat(QImage::Format_RGB32);
    pixels.Width = PowerOfTwoAtLeast(uint32_t(w));
    pixels.Height = PowerOfTwoAtLeast(uint32_t(h));
    // The smaller ratio keeps both directions inside the bitmap. For 300 x 100 the texture is 512
    // x 128 and the step 300/512, about 0.586, so the 128 rows cover only the top 75 of the
    // bitmap.
    pixels.Step = std::min(double(w) / pixels.Width, double(h) / pixels.Height);
    pixels.Rgba.assign(size_t(pixels.Width) * pixels.Height * 4, 0);
    // Compared without the top byte, so only the colour decides.
    const QRgb key = bitmap.pixel(0, 0) & 0xFFFFFF;
    uint8_t* texel = pixels.Rgba.data();
    for (uint32_t r = 0; r < pixels.Height; ++r) {
        const int sy = std::min(int(r * pixels.Step), h - 1);
        const auto* line = reinterpret_cast<const QRgb*>(bitmap.constScanLine(sy));
        for (uint32_t c = 0; c < pixels.Width; ++c, texel += 4) {
            const QRgb pixel = line[std::min(int(c * pixels.Step), w - 1)];
            if (transparent && (pixel & 0xFFFFFF) == key) continue; // stays 0
            texel[0] = uint8_t(qRed(pixel));
            texel[1] = uint8_t(qGreen(pixel));
            texel[2] = uint8_t(qBlue(pixel));
            texel[3] = 255;
        }
    }
    return true;
}

void GLImageRelabel(QImage& image, const QString& caption) {
    // The rows are accessed as QRgb below, which needs 32 bits per pixel.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0) return;

    // The largest of the sizes whose text fits the width with a margin and 40 % of the height.
    QFont font;
    // If no size fits, the loop ends with the smallest, 12, and the caption may be wider than the
    // image.
    for (int cell : {32, 28, 24, 20, 16, 12}) {
        font = FontForCellHeight("Liberation Sans", cell, QFont::Bold);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(caption) * 1.2 < w && metrics.height() < 0.4 * h) break;
    }

    // Paint the old caption over, row by row from the top, until enough rows in a row held no dark
    // pixel, and at least down to a quarter of the height.
    const QRgb background = image.pixel(w / 15, h / 25);
    const int margin = w / 25;
    int clearRows = 0;
    bool done = false;
    for (int y = 3; (y + 3) * 2 < h; ++y) {
        if (done && y >= h / 4) break;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        bool dark = false;
        for (int x = margin; x + margin < w; ++x) {
            if (!dark && IsDark(line[x])) dark = true;
            line[x] = background;
        }
        // For a height of 90, 5 clear rows in a row set done, yet painting goes on to row 22. Once
        // set, done stays set even if a dark row follows.
        clearRows = dark ? 0 : clearRows + 1;
        if (clearRows >= h / 18) done = true;
    }

    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    // drawText takes the baseline, so the ascent is added to put the top of the text at row 3.
    painter.drawText((w - metrics.horizontalAdvance(caption)) / 2, 3 + metrics.ascent(), caption);
}
