#pragma once

// An image of a view's texture cache, and the conversion of a bitmap into a texture's pixels.

#include "UString.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

struct GLImage {
    UString Name;         // lower case; empty for an image added by texture
    uint32_t Texture = 0; // its texture in the view's context
};

// A bitmap as texture pixels: RGBA bytes, row 0 the bitmap's top row, sides powers of two (at most 1024)
// sampled with one step in both directions, so the bitmap is cropped on its longer side, never stretched.
struct GLImagePixels {
    uint32_t Width = 0;
    uint32_t Height = 0;
    double Step = 0;
    std::vector<uint8_t> Rgba;
};

// False for an empty bitmap or one above 2048 pixels either way. With transparent, pixels of the top
// left pixel's colour become fully transparent.
bool GLImageToPixels(const QImage& bitmap, bool transparent, GLImagePixels& pixels);

// Replaces the English caption printed at the top of a button image by caption: the old one is painted
// over with the background colour, the new one drawn centred in black, bold.
void GLImageRelabel(QImage& image, const QString& caption);
