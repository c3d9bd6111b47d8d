#pragma once

// The level targets of the implement, on the GUI thread once per main timer tick: the design height ahead
// of the implement and at its end, the target tilt between them, written into the implement state of the
// guidance data (the next hand-over takes them to the implement node), and every second call the design
// profile ahead for the levelling widgets.

#include "DesignSurface.h"
#include "UArray.h"
#include "UVector.h"

class GuideData;

class LevelTarget {
public:
    // False when the implement does not level: nothing is written then. profile and profileFlag are the
    // levelling profile store's; profile keeps the count its owner chose, at least one point.
    bool Update(GuideData& data, UArray<ApplicationMap_Point>& profile, bool& profileFlag);

    // The records of the last evaluation: at the look-ahead point and at the implement's end.
    ApplicationMap_Point Centre;
    ApplicationMap_Point End;

private:
    bool profileTurn_ = false;
};

// The run's level-target step on the guidance data and the levelling profile store; what the main timer
// calls.
bool UpdateLevelTarget();
