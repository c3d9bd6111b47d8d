#include "OperatorType.h"

FrameList<OperatorType>& OperatorList() {
    // Never destroyed: the guidance thread may still count into it while the program ends.
    static FrameList<OperatorType>* list = new FrameList<OperatorType>;
    return *list;
}
