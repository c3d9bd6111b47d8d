#pragma once

// A frame with a list of children that it does not own: they are members of the class that builds it.

#include "GUIFrameBase.h"
#include "UArray.h"

class GUIFrame : public GUIFrameBase {
public:
    GUIObject* ChildAt(uint32_t index) override {
        return index < Children.Count() ? Children.Get(index) : nullptr;
    }
    uint32_t ChildCount() override { return Children.Count(); }
    // Appends a child: drawn after those before it, hit-tested before them.
    void Add(GUIObject* child) { Children.Add(child); }

    UArraySmall<GUIObject*> Children;
};
