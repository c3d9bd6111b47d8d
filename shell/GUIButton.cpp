/*
 * Draws a button from a texture and turns pointer events into a click. The texture is looked up in
 * Prepare, and again in Draw while it is still 0, so an image named later appears at the next
 * drawing. HitTest sets Pressed, which Draw reads for the shrunken look, and reports each change
 * through the event's redraw flag.
 */
#include "GUIButton.h"

#include "GUIView.h"
#include "SystemManager.h"

#include <GL/gl.h>

std::function<void()>& GUIButton::ClickSound() {
    // Returned by reference, so an assignment changes the sound of every button; an empty function
    // silences it.
    static std::function<void()> sound = [] { System().PlayClick(); };
    return sound;
}

void GUIButton::Prepare(GUIView* view) {
    GUIObject::Prepare(view);
    if (Texture == 0 && !Image.IsEmpty() && view != nullptr) Texture = view->LoadImage(Image, false);
}

void GUIButton::Draw(GUIView* view) {
    if (Texture == 0 && !Image.IsEmpty() && view != nullptr) Texture = view->LoadImage(Image, false);
    if (Texture == 0) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, Texture);
    const GLubyte level = System().ColorMode ? 128 : 255;
    glColor4ub(level, level, level, Dimmed ? 128 : 255);
    float left = 0;
    float bottom = 0;
    float w = width;
    float h = height;
    if (Pressed) {
        // A width of 100 is drawn from 5 to 95.
        left = 0.05f * width;
        bottom = 0.05f * height;
        w = 0.9f * width;
        h = 0.9f * height;
    }
    glBegin(GL_QUAD_STRIP);
    // Row 0 of the texture is the image's top, so the bottom edge takes t = 1.
    glTexCoord2f(0, 1);
    glVertex2f(left, bottom);
    glTexCoord2f(1, 1);
    glVertex2f(left + w, bottom);
    glTexCoord2f(0, 0);
    glVertex2f(left, bottom + h);
    glTexCoord2f(1, 0);
    glVertex2f(left + w, bottom + h);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

bool GUIButton::HitTest(GUIEvent& event) {
    if (!Contains(event.x, event.y)) {
        if (Pressed) {
            Pressed = false;
            event.redraw = true;
        }
        return false;
    }
    event.target = this;
    if (event.down) {
        if (!Pressed) {
            Pressed = true;
            event.redraw = true;
        }
    } else if (Pressed) {
        // Cleared before Click runs, so the handler finds the button already released.
        Pressed = false;
        event.redraw = true;
        if (ClickSound()) ClickSound()();
        Click(event);
    }
    return true;
}
