#pragma once

// The button glyph library: a hidden form whose bitmap buttons carry the shared button pictures, each
// captioned with the picture's name and a leading "=" ("=Accept"). A page button captioned so shows the
// library's picture instead of its own. Made right after the main window and never shown.

#include "PageForm.h"

#include <QPixmap>
#include <QString>

#include <array>

class TButtonForm : public TPageForm {
    Q_OBJECT
public:
    // The captions of the library's buttons, in the form's order.
    static const std::array<const char*, 58>& Captions();

    // Reads the pictures from "glyphs" in the program's data folder; a missing picture leaves its button
    // without a glyph.
    TButtonForm();

    // The glyph of the first child bitmap button whose caption equals the name exactly (case and the "="
    // included); null when none does or it has no picture. The library keeps the glyph.
    const QPixmap* GlyphByCaption(const QString& name) const;

    // The library is never shown.
    void ShowPage(int kind = 0);
};

// A picture of the program's data folder, "glyphs/<name>.png"; a null pixmap when it is missing.
QPixmap LoadGlyph(const QString& name);

extern TButtonForm* ButtonForm;
