#pragma once

// The valve temperature table's edits on its point list, with the grid's selected row (-1: none). The
// points stay in the operator's order: the move buttons put them in order of temperature.

#include "ControlSetup.h"

namespace TempTable {

using List = ControlModule::Control::TempList;

inline bool Valid(const List& list, int row) {
    return row >= 0 && uint32_t(row) < list.Count();
}
// A point {0, 0} after the selected row, or at the end without one; gives its row.
int Add(List& list, int selected);
// Removes the selected point; gives the row selected then (as Kept). Nothing without a valid row.
int Delete(List& list, int selected);
// The selection one row up or down, not past the ends.
int SelectUp(const List& list, int selected);
int SelectDown(const List& list, int selected);
// The selected point exchanged with the one above or below; gives the row it moved to.
int MoveUp(List& list, int selected);
int MoveDown(List& list, int selected);
// The row that stays selected after a refresh: the selected one while it exists, else row 0 (-1 empty).
int Kept(const List& list, int selected);

} // namespace TempTable
