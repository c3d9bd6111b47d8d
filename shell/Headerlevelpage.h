#pragma once

// The levelling profile store: the points of the design surface ahead of the implement with their design
// heights, and whether the current design has such a profile. The level-target step writes them, the
// levelling profile widget reads them; the store computes nothing. No window of its own.

#include "DesignSurface.h"
#include "PageForm.h"
#include "UArray.h"

class THeaderLevelForm : public TPageForm {
    Q_OBJECT
public:
    THeaderLevelForm();

    // Nothing to show or refresh.
    void ShowPage(int kind = 0);
    void InitPage() override {}
    void UpdateDisplay() override {}
    // The implement-change refresh.
    void UpdateImplementDisplay() {}

    // Points of the profile ahead, evenly spaced over its length; the level-target step gives an empty
    // store this many.
    static constexpr uint32_t kProfilePoints = 50;

    // An element is made on first access to its index; a smaller count deletes the elements past it.
    UArray<ApplicationMap_Point> ProfilePoints;
    // Clear while the current design is a single surface.
    bool ProfileFlag = false;
};

extern THeaderLevelForm* HeaderLevelForm;
