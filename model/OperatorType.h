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

// Changes to the list that the operator pages make. They keep the current operator the same person, so
// that the engine counts the hours to whoever is at the controls.
// Appends an operator with the defaults and makes it current; gives its index.
uint32_t AddOperator(FrameList<OperatorType>& list);
// Makes the operator at index current; an index past the end makes the first current.
void SetCurrentOperator(FrameList<OperatorType>& list, uint32_t index);
// Removes the operator at index, if there is one. The current operator stays current; when it is the one
// removed, the first operator is.
void DeleteOperator(FrameList<OperatorType>& list, uint32_t index);
