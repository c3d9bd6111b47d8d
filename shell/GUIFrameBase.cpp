/*
 * Passes preparation, refreshing, drawing and pointer events on to a frame's children, reached
 * through ChildAt and ChildCount so that a subclass decides how they are stored. Draw translates
 * the matrix by Offset and each child's position, and HitTest subtracts the same amounts from the
 * event's point. The two must stay in step, or a widget would react somewhere other than where it
 * is drawn.
 */
#include "GUIFrameBase.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

void GUIFrameBase::Prepare(GUIView* view) {
    GUIObject::Prepare(view);
    // Hidden children are prepared too, so they are ready when shown.
    for (uint32_t i = 0; i < ChildCount(); ++i)
        if (GUIObject* child = ChildAt(i)) child->Prepare(view);
}

void GUIFrameBase::Refresh() {
    for (uint32_t i = 0; i < ChildCount(); ++i)
        if (GUIObject* child = ChildAt(i)) child->Refresh();
}

void GUIFrameBase::Draw(GUIView* view) {
    if (!IsVisible()) return;
    // The scissor box is in window pixels: the frame's origin is where the translations of its parents
    // put it, inside the viewport. A clipping frame inside another keeps within the outer box, and the
    // outer box is back in force after it.
    GLint outerBox[4] = {0, 0, 0, 0};
    GLboolean outerClip = GL_FALSE;
    if (ClipFlag) {
        outerClip = glIsEnabled(GL_SCISSOR_TEST);
        glGetIntegerv(GL_SCISSOR_BOX, outerBox);
        GLfloat modelview[16];
        GLint viewport[4];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        glGetIntegerv(GL_VIEWPORT, viewport);
        // Elements 12 and 13 hold the matrix's translation. They are read before Offset is
        // applied, so the clip box stays put while the content shifts. One unit must equal one
        // pixel for this to fit.
        GLint left = viewport[0] + GLint(std::trunc(modelview[12]));
        GLint bottom = viewport[1] + GLint(std::trunc(modelview[13]));
        GLint right = left + GLint(std::trunc(width));
        GLint top = bottom + GLint(std::trunc(height));
        if (outerClip) {
            // An outer box from 0 to 100 and a frame from 80 to 150 leave 80 to 100. Without
            // overlap the size would be negative, which glScissor rejects, hence the limit at 0
            // below.
            left = std::max(left, outerBox[0]);
            bottom = std::max(bottom, outerBox[1]);
            right = std::min(right, outerBox[0] + outerBox[2]);
            top = std::min(top, outerBox[1] + outerBox[3]);
        }
        glEnable(GL_SCISSOR_TEST);
        glScissor(left, bottom, std::max(right - left, 0), std::max(top - bottom, 0));
    }
    if (OffsetFlag) glTranslatef(Offset.x, Offset.y, 0);
    GUIObject::Draw(view);
    for (uint32_t i = 0; i < ChildCount(); ++i) {
        GUIObject* child = ChildAt(i);
        if (child == nullptr || !child->IsVisible()) continue;
        glTranslatef(child->x, child->y, 0);
        child->Draw(view);
        glTranslatef(-child->x, -child->y, 0);
    }
    if (OffsetFlag) glTranslatef(-Offset.x, -Offset.y, 0);
    if (ClipFlag) {
        if (outerClip)
            glScissor(outerBox[0], outerBox[1], outerBox[2], outerBox[3]);
        else
            glDisable(GL_SCISSOR_TEST);
    }
}

bool GUIFrameBase::HitTest(GUIEvent& event) {
    if (Contains(event.x, event.y))
        event.target = this;
    else if (!ChildrenOverflow())
        return false;
    const float receivedX = event.x;
    const float receivedY = event.y;
    if (OffsetFlag) {
        event.x -= Offset.x;
        event.y -= Offset.y;
    }
    const float shiftedX = event.x;
    const float shiftedY = event.y;
    // The results of the children are ignored and the loop stops only on handled. Children away
    // from the point thus see the event too, which lets a pressed button let go when the pointer
    // leaves it.
    for (uint32_t i = ChildCount(); i-- > 0;) {
        GUIObject* child = ChildAt(i);
        if (child == nullptr || !child->IsVisible()) continue;
        event.x = shiftedX - child->x;
        event.y = shiftedY - child->y;
        child->HitTest(event);
        event.x = shiftedX;
        event.y = shiftedY;
        if (event.handled) break;
    }
    // Runs before the received point is restored, so Click sees it with Offset taken off. Inner
    // frames come first, and a click they handle is not repeated here.
    if (event.click && !event.handled) Click(event);
    event.x = receivedX;
    event.y = receivedY;
    return true;
}
