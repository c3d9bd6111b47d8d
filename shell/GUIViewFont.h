#pragma once

// A texture font: each glyph is drawn once with QPainter into a 128 x 128 cell and kept in a texture
// that is white with the ink's coverage as alpha, so text takes the current colour. Codes 0 to 125 are
// made when the font is built, 126 shows the Greek capital delta and 127 the degree sign; characters from
// 128 up are made on first use.
//
// The cells share a few large textures (pages of 15 x 15 cells, each with a transparent border of one
// texel), so that a text is drawn with one texture and one batch of quads instead of a texture change
// per character: on the software renderer that change costs more than the quad.
//
// Building and rendering need the view's OpenGL context current.

#include "UArray.h"
#include "UString.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

// The family installed for a face name of the designs: Liberation Sans (Arial's widths) for Arial and
// MS Sans Serif, Noto Sans CJK SC for Arial Unicode MS, DejaVu Sans Mono for Courier New; others as named.
QString FontFamilyFor(const UString& face);
// The family's font whose cell (ascent plus descent) is cellHeight pixels at most, as fonts were sized.
QFont FontForCellHeight(const QString& family, int cellHeight, int weight = QFont::Normal);
// A new texture of the current context, bound, clamped at its edges and linearly filtered.
uint32_t NewClampedTexture();

struct GUIViewFontChar {
    uint32_t Texture = 0; // the page that holds the cell; 0: none
    uint8_t Advance = 0;  // in cell pixels
    char16_t Code = 0;
    uint16_t Cell = 0; // the cell's place on its page, row by row
};

class GUIViewFont {
public:
    static constexpr int CellSize = 128;
    static constexpr int CellPitch = CellSize + 2; // with the border
    static constexpr int CellsPerRow = 15;
    static constexpr int PageSize = 2048;
    // The texel of a cell's top left corner (inside its border) on its page.
    static int CellX(uint16_t cell) { return (cell % CellsPerRow) * CellPitch + 1; }
    static int CellY(uint16_t cell) { return (cell / CellsPerRow) * CellPitch + 1; }

    explicit GUIViewFont(const UString& face = UString("Arial"), bool proportional = true);
    GUIViewFont(const GUIViewFont&) = delete;
    GUIViewFont& operator=(const GUIViewFont&) = delete;

    bool IsBuilt() const { return built_; }
    // Renders the 128 basic glyphs.
    void Build();
    // The glyph that shows a character of a text; an extra one is rendered and kept on first use.
    const GUIViewFontChar& Glyph(char16_t code);
    // Draws c into the cell image and uploads it into the glyph's cell.
    void RenderGlyph(char16_t c, GUIViewFontChar& glyph);
    // A character's advance in cell pixels, measured without a texture (for an unbuilt font).
    uint8_t MeasureAdvance(char16_t code) const;
    uint32_t ExtraCount() const { return extra_.Count(); }
    // Deletes the textures with the context current, or only forgets them once the context is gone.
    void Release(bool deleteTextures);

    // The glyph advance is the measured width when set, else the whole cell.
    const bool Proportional;
    const UString FaceName;
    const QFont& Font() const { return font_; }

private:
    // The character a basic glyph entry shows.
    static char16_t BasicCharacter(int entry);
    int InkWidth(char16_t c) const;

    bool built_ = false;
    QFont font_;
    int ascent_ = 0;
    QImage cell_;
    std::vector<uint8_t> pixels_; // one cell with its border
    std::vector<uint32_t> pages_;
    uint32_t cellsUsed_ = 0;
    GUIViewFontChar basic_[128];
    UArray<GUIViewFontChar> extra_;
};
