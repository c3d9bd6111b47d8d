#pragma once

// The root of a widget tree: it owns the view the tree is drawn in, turns window pointer input into
// events and draws the frames. Its units are window pixels once its view rectangle is set.

#include "GUIFrame.h"
#include "GUIView.h"

#include <cstdint>

class GUIPage : public GUIFrame {
public:
    // Creates the view on the window, then prepares (loads the images) and lays out the tree. A page
    // whose view could not be made draws nothing but still answers pointer events.
    bool CreateView(QOpenGLWidget* window);
    // The view's viewport (x, y from the window's top left) and the page's rectangle of the same size.
    virtual void SetViewRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t windowHeight);
    // A window pixel (from the top left) with the buttons held; true when the page took the point.
    bool PointerEvent(int32_t x, int32_t y, bool down, bool right);
    // One frame: clear, the tree, flush.
    virtual void Render();

    // With no view given, the page's own; nothing while the view is invalid.
    void Prepare(GUIView* view) override;
    // Subclasses lay out.
    void Layout() override {}

    GUIView View;

private:
    bool previousDown_ = false;
};
