#pragma once

// A widget that holds children: it prepares, refreshes, draws and hit-tests them. Children are drawn in
// list order and hit-tested in reverse, so the first child in the list that holds the point is the
// target a frame's Click sees.

#include "GUIObject.h"

#include <cstdint>

class GUIFrameBase : public GUIObject {
public:
    void Prepare(GUIView* view) override;
    void Draw(GUIView* view) override;
    void Refresh() override;
    bool HitTest(GUIEvent& event) override;

    virtual GUIObject* ChildAt(uint32_t index) = 0;
    virtual uint32_t ChildCount() = 0;

    // Drawing is clipped to the frame's rectangle.
    bool ClipFlag = false;
    // The content is shifted by Offset (drawn and hit-tested).
    bool OffsetFlag = false;
    GUIPoint Offset;
};
