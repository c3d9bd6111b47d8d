/*
 * Runs each widget step through an optional callback, and stores a rectangle before laying out, so
 * OnLayout reads the new size.
 */
#include "GUIObject.h"

GUIObject::GUIObject() : GUIRect{0, 0, 1, 1} {}

void GUIObject::Prepare(GUIView*) {
    if (OnPrepare) OnPrepare(*this);
}

void GUIObject::Layout() {
    if (OnLayout) OnLayout(*this);
}

void GUIObject::Draw(GUIView*) {
    if (OnDraw) OnDraw(*this);
}

bool GUIObject::HitTest(GUIEvent& event) {
    if (!Contains(event.x, event.y)) return false;
    // Set before Click, which acts on it.
    event.target = this;
    if (event.click) Click(event);
    return true;
}

void GUIObject::SetRect(float newX, float newY, float newWidth, float newHeight) {
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    Layout();
}
