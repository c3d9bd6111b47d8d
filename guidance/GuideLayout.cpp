#include "GuideLayout.h"

#include <utility>

GuideLayout::GuideLayout(MapLayout&& paths) {
    // The paths themselves move over, slot by slot; none is copied.
    const uint32_t count = paths.Count();
    paths_.SetCount(count);
    for (uint32_t i = 0; i < count; ++i)
        std::swap(paths_.begin()[i], paths.begin()[i]);
    paths.DeleteAll();
    entries_.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Every slot holds its path, so that no read of a shared layout creates one.
        const ULocus_TraverseSmall& line = paths_.At(i).Line;
        entries_[i].index.Build(line);
        entries_[i].length = line.Length();
    }
}

const MapLayout& GuideLayoutHold::Paths() const {
    static const MapLayout none;
    return layout_ ? layout_->Paths() : none;
}

GuideLayoutPtr GuideLayoutHold::Take(GuideLayoutPtr layout) {
    std::swap(layout_, layout);
    // Grows only for a layout with more paths than any before.
    starts_.assign(layout_ ? layout_->Count() : 0, 0);
    return layout;
}

int32_t GuideLayoutHold::Nearest(uint32_t i, const UVector::Coord2& p, bool clamp, double* distance) {
    const ULocus_NearestIndex* index = layout_ ? layout_->Index(i) : nullptr;
    if (index == nullptr || i >= starts_.size()) return -1;
    return index->Nearest(p, clamp, starts_[i], nullptr, nullptr, distance);
}

double GuideLayoutHold::LengthTo(uint32_t i, uint32_t vertex) const {
    const ULocus_NearestIndex* index = layout_ ? layout_->Index(i) : nullptr;
    return index != nullptr ? index->LengthTo(vertex) : 0.0;
}
