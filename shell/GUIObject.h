#pragma once

// The base of the run screen's widget tree. Coordinates are floats in the page's units, origin at the
// bottom left and Y up; an object's rectangle is in its parent's coordinates, and it draws itself in its
// own (0..width, 0..height).

#include "GUIEvent.h"

#include <functional>

class GUIView;

struct GUIPoint {
    float x = 0;
    float y = 0;
};

struct GUIRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

class GUIObject : public GUIRect {
public:
    using Callback = std::function<void(GUIObject&)>;

    GUIObject();
    virtual ~GUIObject() = default;
    GUIObject(const GUIObject&) = delete;
    GUIObject& operator=(const GUIObject&) = delete;

    virtual bool IsButton() const { return false; }
    // Loads what drawing needs (textures) with the view's context current.
    virtual void Prepare(GUIView* view);
    virtual void Layout();
    virtual void Draw(GUIView* view);
    // The 200 ms refresh: widgets reload their content.
    virtual void Refresh() {}
    // True for a frame whose children lie outside it and still take points there.
    virtual bool ChildrenOverflow() const { return false; }
    // True when the point lies inside; sets the target and, on a click, runs Click.
    virtual bool HitTest(GUIEvent& event);
    // Menus and widgets act here on the event's target.
    virtual void Click(GUIEvent&) {}
    // Buttons: the dimmed flag.
    virtual void SetState(bool) {}

    // Stores the rectangle, then lays out.
    void SetRect(float x, float y, float width, float height);
    void SetVisible(bool visible) { visible_ = visible; }
    bool IsVisible() const { return visible_; }
    // For a point relative to this object's origin; the edges count as inside.
    bool Contains(float px, float py) const { return px >= 0 && px <= width && py >= 0 && py <= height; }

    // Each runs with the object when set.
    Callback OnLayout;
    Callback OnDraw;
    Callback OnPrepare;

private:
    bool visible_ = true;
};
