#pragma once

// The machine operators. The shell keeps the list and its current operator; the guidance engine adds the
// run's hours to the current operator, on the guidance thread only while the GUI thread waits for its
// hand-over.

#include "FrameList.h"
#include "UString.h"

struct OperatorType {
    UString Title = UString("Unnamed");
    double TotalTime = 0;       // hours
    double EngagedTime = 0;     // hours with steering or implement engaged
    double ApplicationTime = 0; // hours applying
};

// The run's operators; the current record is the operator at the controls.
FrameList<OperatorType>& OperatorList();
