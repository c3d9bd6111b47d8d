#pragma once

#include "UArray.h"

#include <cstdint>

// A list of records with a current index. The current record is the one at the index, or record 0 when
// the index is out of range; either is created when missing, so an empty list yields a default record.
template <class T> class FrameList : public UArray<T> {
public:
    T& Current() { return this->At(current_ < this->Count() ? current_ : 0); }
    uint16_t CurrentIndex() const { return current_; }
    void SetCurrentIndex(uint16_t index) { current_ = index; }

private:
    uint16_t current_ = 0;
};
