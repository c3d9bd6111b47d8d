#include "OperatorType.h"

FrameList<OperatorType>& OperatorList() {
    // Never destroyed: the guidance thread may still count into it while the program ends.
    static FrameList<OperatorType>* list = new FrameList<OperatorType>;
    return *list;
}

uint32_t AddOperator(FrameList<OperatorType>& list) {
    list.AddNew();
    const uint32_t index = list.Count() - 1;
    SetCurrentOperator(list, index);
    return index;
}

void SetCurrentOperator(FrameList<OperatorType>& list, uint32_t index) {
    list.SetCurrentIndex(index < list.Count() && index <= UINT16_MAX ? uint16_t(index) : 0);
}

void DeleteOperator(FrameList<OperatorType>& list, uint32_t index) {
    if (index >= list.Count()) return;
    uint32_t current = list.CurrentIndex() < list.Count() ? list.CurrentIndex() : 0;
    list.DeleteAt(index);
    if (index < current)
        --current; // moved up with the others
    else if (index == current)
        current = 0;
    SetCurrentOperator(list, current);
}
