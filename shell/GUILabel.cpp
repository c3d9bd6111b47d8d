/*
 * Fills the optional background box first, then draws the text over it in Colour, passing the
 * label's width as the limit for shrinking.
 */
#include "GUILabel.h"

#include "GUIDraw.h"
#include "GUIView.h"

void GUILabel::Draw(GUIView* view) {
    if (Background != 0) {
        const float left = HAlign == 1 ? -width / 2 : HAlign == 2 ? -width : 0;
        const float bottom = VAlign == 0 ? -height : VAlign == 1 ? -height / 2 : 0;
        GUIDrawRectangle(left, bottom, width, height, Background, 0);
    }
    GUISetColour(Colour);
    if (view != nullptr) view->DrawText(Font, 0, 0, height, Text, HAlign, VAlign, Depth, Rotation, width);
}
