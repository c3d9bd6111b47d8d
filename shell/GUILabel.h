#pragma once

// A line of texture-font text. The text is anchored at the label's origin by its alignments, sized to
// the label's height and shrunk to its width; the background, when set, covers the same anchored box.

#include "GUIObject.h"
#include "UString.h"

#include <cstdint>

class GUIViewFont;

class GUILabel : public GUIObject {
public:
    void Draw(GUIView* view) override;

    GUIViewFont* Font = nullptr; // null: the view's default font
    UString Text;
    int32_t HAlign = 0;  // 0 left, 1 centre, 2 right of the origin
    int32_t VAlign = 0;  // 0 below the origin, 1 centred on it, 2 above it
    double Rotation = 0; // degrees
    double Depth = 0;
    uint32_t Colour = 0xFFFFFFFF; // RGBA word, red lowest
    uint32_t Background = 0;      // 0: none
};
