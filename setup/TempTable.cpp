/*
 * Edits the temperature point list and answers with the row to select next, so the caller should
 * store each result as its new selection. No selection is kept here.
 */
#include "TempTable.h"

#include <utility>

namespace TempTable {

int Add(List& list, int selected) {
    const ControlModule::Control::TempPoint point;
    if (!Valid(list, selected)) {
        list.Add(point);
        return int(list.Count()) - 1;
    }
    list.Insert(uint32_t(selected + 1), point);
    return selected + 1;
}

int Delete(List& list, int selected) {
    // The next point slides into the freed row and becomes selected. Of three points, removing row
    // 1 keeps 1, while removing row 2 falls back to 0.
    if (!Valid(list, selected)) return Kept(list, selected);
    list.RemoveAt(uint32_t(selected));
    return Kept(list, selected);
}

int SelectUp(const List& list, int selected) {
    if (!Valid(list, selected)) return Kept(list, selected);
    return selected > 0 ? selected - 1 : selected;
}

int SelectDown(const List& list, int selected) {
    if (!Valid(list, selected)) return Kept(list, selected);
    return selected + 1 < int(list.Count()) ? selected + 1 : selected;
}

int MoveUp(List& list, int selected) {
    // An invalid row is handed back unchanged here, whereas SelectUp and SelectDown pass it
    // through Kept.
    if (!Valid(list, selected) || selected == 0) return selected;
    std::swap(list.At(uint32_t(selected)), list.At(uint32_t(selected - 1)));
    return selected - 1;
}

int MoveDown(List& list, int selected) {
    if (!Valid(list, selected) || selected + 1 >= int(list.Count())) return selected;
    std::swap(list.At(uint32_t(selected)), list.At(uint32_t(selected + 1)));
    return selected + 1;
}

int Kept(const List& list, int selected) {
    if (list.Count() == 0) return -1;
    return Valid(list, selected) ? selected : 0;
}

} // namespace TempTable
