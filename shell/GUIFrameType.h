#pragma once

// A frame that owns its children: a list of widget items of one type, each made on first access.

#include "GUIFrameBase.h"
#include "UArray.h"

template <class Item> class GUIFrameType : public GUIFrameBase {
public:
    GUIObject* ChildAt(uint32_t index) override { return &Items.At(index); }
    uint32_t ChildCount() override { return Items.Count(); }

    UArray<Item> Items;
};
