#include "UPtr.h"

void UPtrObject::AddOwner(UPtrOwner* owner) {
    owners_.Add(owner);
}

void UPtrObject::RemoveOwner(UPtrOwner* owner) {
    for (std::uint32_t i = owners_.Count(); i > 0; --i) {
        if (owners_.Get(i - 1) == owner) {
            owners_.RemoveAt(i - 1);
            return;
        }
    }
}

UPtrObject::~UPtrObject() {
    // Each holder is taken off the list before it is told, so a holder that calls back into the list
    // anyway cannot make the walk skip or repeat anyone.
    while (owners_.Count() > 0) {
        const std::uint32_t last = owners_.Count() - 1;
        UPtrOwner* owner = owners_.Get(last);
        owners_.RemoveAt(last);
        owner->OnTargetDestroyed(this, true);
    }
    owners_.Clear();
}
