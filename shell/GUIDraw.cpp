/*
 * Draws rectangles with immediate-mode OpenGL under the matrix in force. Both shapes lay a quad
 * strip for the fill first and a line loop for the border over it. The colour set last stays
 * current after the call, and blending is left to the caller.
 */
#include "GUIDraw.h"

#include <GL/gl.h>

void GUISetColour(uint32_t colour) {
    // The casts keep the low eight bits: 0x80FF0000 gives red 0, green 0, blue 255 and alpha 128.
    glColor4ub(GLubyte(colour), GLubyte(colour >> 8), GLubyte(colour >> 16), GLubyte(colour >> 24));
}

void GUIBlend(bool on) {
    if (on) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

void GUIDrawRectangle(float x, float y, float width, float height, uint32_t fill, uint32_t border) {
    if (fill != 0 || border == 0) {
        if (fill != 0) GUISetColour(fill);
        // A quad strip takes its points in pairs, here the left edge and then the right; going
        // round the outline instead would twist the area.
        glBegin(GL_QUAD_STRIP);
        glVertex2f(x, y);
        glVertex2f(x, y + height);
        glVertex2f(x + width, y);
        glVertex2f(x + width, y + height);
        glEnd();
    }
    if (border != 0) {
        GUISetColour(border);
        glBegin(GL_LINE_LOOP);
        glVertex2f(x, y);
        glVertex2f(x + width, y);
        glVertex2f(x + width, y + height);
        glVertex2f(x, y + height);
        glVertex2f(x, y);
        glEnd();
    }
}

namespace {

// A quarter circle of radius 1 from a corner: abscissa and height of five points.
constexpr float cornerX[5] = {0.0f, 0.076f, 0.293f, 0.617f, 1.0f};
// The points lie 22.5 degrees apart on a circle about (1, 1): 1 - cos 45° is 0.293. Swapping
// abscissa and height mirrors the arc, so this is cornerX reversed.
constexpr float cornerY[5] = {1.0f, 0.617f, 0.293f, 0.076f, 0.0f};

} // namespace

// The radius is not limited here: above half the shorter side the corners would overlap.
void GUIDrawRoundedRectangle(float x, float y, float width, float height, float r, uint32_t fill,
                             uint32_t border) {
    if (fill != 0 || border == 0) {
        if (fill != 0) GUISetColour(fill);
        glBegin(GL_QUAD_STRIP);
        // Each pair spans the shape from bottom to top. With r = 10 and height 40, i = 1 gives y +
        // 6.17 and y + 33.83. The second loop counts down so that the pairs keep moving right, and
        // the strip bridges the middle between them.
        for (int i = 0; i < 5; ++i) {
            glVertex2f(x + cornerX[i] * r, y + cornerY[i] * r);
            glVertex2f(x + cornerX[i] * r, y + height - cornerY[i] * r);
        }
        for (int i = 4; i >= 0; --i) {
            glVertex2f(x + width - cornerX[i] * r, y + cornerY[i] * r);
            glVertex2f(x + width - cornerX[i] * r, y + height - cornerY[i] * r);
        }
        glEnd();
    }
    if (border != 0) {
        GUISetColour(border);
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < 5; ++i) // bottom left, from the left edge to the bottom edge
            glVertex2f(x + cornerX[i] * r, y + cornerY[i] * r);
        for (int i = 4; i >= 0; --i) // bottom right, up to the right edge
            glVertex2f(x + width - cornerX[i] * r, y + cornerY[i] * r);
        for (int i = 0; i < 5; ++i) // top right, to the top edge
            glVertex2f(x + width - cornerX[i] * r, y + height - cornerY[i] * r);
        for (int i = 4; i >= 0; --i) // top left, down to the left edge
            glVertex2f(x + cornerX[i] * r, y + height - cornerY[i] * r);
        glEnd();
    }
}
