/*
 * Turns characters into cells of shared texture pages. Build renders the basic glyphs and Glyph
 * adds others on demand, both through RenderGlyph, which paints into cell_, converts the ink to
 * alpha in pixels_ and uploads the result. cellsUsed_ picks the page and cell and only grows until
 * Release, so cells are not reused in between.
 */
#include "GUIViewFont.h"

#include "UiText.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

QString FontFamilyFor(const UString& face) {
    const QString name = ToQString(face);
    const QString lower = name.toLower();
    if (lower == "arial" || lower == "ms sans serif") return "Liberation Sans";
    if (lower == "arial unicode ms") return "Noto Sans CJK SC";
    if (lower == "courier new") return "DejaVu Sans Mono";
    return name;
}

QFont FontForCellHeight(const QString& family, int cellHeight, int weight) {
    QFont font(family);
    font.setWeight(QFont::Weight(weight));
    // Grey-scale anti-aliasing and no hinting: the same coverage and widths whatever the machine's
    // font settings.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(cellHeight);
    const QFontMetricsF metrics(font);
    const double cell = metrics.ascent() + metrics.descent();
    // Scales the first try by its measured cell: at 128 pixels a cell of 160 gives 128 * 128 / 160
    // = 102.4, floored to 102 so the cell stays within 128.
    if (cell > 0) font.setPixelSize(std::max(1, int(std::floor(cellHeight * cellHeight / cell))));
    return font;
}

uint32_t NewClampedTexture() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // There are no mipmaps, and the default minifying filter would leave the texture incomplete
    // without them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return texture;
}

GUIViewFont::GUIViewFont(const UString& face, bool proportional)
    : Proportional(proportional), FaceName(face), font_(FontForCellHeight(FontFamilyFor(face), CellSize)) {
    // drawText places text by its baseline, so this offset keeps the top of the font inside the
    // cell.
    ascent_ = QFontMetrics(font_).ascent();
}

char16_t GUIViewFont::BasicCharacter(int entry) {
    if (entry == 126) return u'\u0394';
    if (entry == 127) return u'\u00B0';
    return char16_t(entry);
}

void GUIViewFont::Build() {
    if (built_) return;
    for (int entry = 0; entry < 128; ++entry)
        RenderGlyph(BasicCharacter(entry), basic_[entry]);
    built_ = true;
}

int GUIViewFont::InkWidth(char16_t c) const {
    return QFontMetrics(font_).horizontalAdvance(QString(QChar(c)));
}

// Matches the advance RenderGlyph stores, so text measures the same before and after the build.
// The clamp to 128 also fits the byte.
uint8_t GUIViewFont::MeasureAdvance(char16_t code) const {
    if (!Proportional) return uint8_t(CellSize);
    const char16_t c = code < 128 ? BasicCharacter(code) : code;
    return uint8_t(std::clamp(InkWidth(c), 0, CellSize));
}

void GUIViewFont::RenderGlyph(char16_t c, GUIViewFontChar& glyph) {
    if (cell_.isNull()) {
        cell_ = QImage(CellSize, CellSize, QImage::Format_RGB32);
        pixels_.assign(size_t(CellPitch) * CellPitch * 4, 0);
    }
    glyph.Code = c;
    constexpr uint32_t cellsPerPage = CellsPerRow * CellsPerRow;
    // A page holds 225 cells, so glyphs 0, 225 and 450 each open one.
    if (cellsUsed_ % cellsPerPage == 0) {
        // A new page; what no cell covers is never sampled.
        const GLuint page = NewClampedTexture();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, PageSize, PageSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        pages_.push_back(page);
    }
    glyph.Texture = pages_.back();
    glyph.Cell = uint16_t(cellsUsed_ % cellsPerPage);
    ++cellsUsed_;

    int width = InkWidth(c);
    cell_.fill(Qt::white);
    {
        QPainter painter(&cell_);
        painter.setFont(font_);
        painter.setPen(Qt::black);
        // A glyph wider than the cell (a wide sign at this size) is narrowed to the cell's row.
        if (width > CellSize) {
            painter.scale(double(CellSize) / width, 1.0);
            width = CellSize;
        }
        painter.drawText(0, ascent_, QString(QChar(c)));
    }
    width = std::max(width, 0);
    glyph.Advance = Proportional ? uint8_t(width) : uint8_t(CellSize);

    // White texels with the ink as alpha; black ink on white paper becomes opaque, the paper clear.
    std::fill(pixels_.begin(), pixels_.end(), 0);
    for (int row = 0; row < CellSize; ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(cell_.constScanLine(row));
        // Skips the border row and column: row 0 starts at texel 131 of the 130-wide buffer.
        uint8_t* texel = pixels_.data() + (size_t(row + 1) * CellPitch + 1) * 4;
        // The border and the columns past width stay clear, so linear filtering does not pick up a
        // neighbouring glyph.
        for (int column = 0; column < width; ++column, texel += 4) {
            texel[0] = texel[1] = texel[2] = 255;
            // Paper at 255 gives alpha 0, black ink 255, and an edge pixel of 128 gives 127.
            texel[3] = uint8_t(255 - qRed(line[column]));
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, glyph.Texture);
    // Starts one texel before the cell so the border is uploaded too: cell 16 has its corner at
    // 131 and is written from 130.
    glTexSubImage2D(GL_TEXTURE_2D, 0, CellX(glyph.Cell) - 1, CellY(glyph.Cell) - 1, CellPitch, CellPitch,
                    GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Basic codes return empty entries until Build has run. Other codes are searched one by one, and a
// miss renders, which needs the context current and no open glBegin.
const GUIViewFontChar& GUIViewFont::Glyph(char16_t code) {
    if (code < 128) return basic_[code];
    for (uint32_t i = 0; i < extra_.Count(); ++i)
        if (extra_.Get(i).Code == code) return extra_.Get(i);
    GUIViewFontChar& glyph = extra_.AddNew();
    RenderGlyph(code, glyph);
    return glyph;
}

void GUIViewFont::Release(bool deleteTextures) {
    if (deleteTextures && !pages_.empty()) glDeleteTextures(GLsizei(pages_.size()), pages_.data());
    pages_.clear();
    // Has to be reset along with pages_: the next RenderGlyph then opens a page instead of calling
    // back() on an empty list.
    cellsUsed_ = 0;
    for (GUIViewFontChar& glyph : basic_)
        glyph = GUIViewFontChar();
    extra_.Clear();
    // Lets SelectFont build the font again.
    built_ = false;
}
