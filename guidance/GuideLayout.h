#pragma once

// The layout the guidance thread follows. The GUI thread makes it whole, with the nearest-segment index and
// the length of every path, and hands it to the thread by pointer: the cycle that takes a new layout only
// swaps the pointer, however long its paths are. Once made it is never changed, so both threads may read
// it; the thread keeps its own search state beside it (GuideLayoutHold).

#include "MapLayout.h"
#include "ULocus.h"
#include "UVector.h"

#include <cstdint>
#include <memory>
#include <vector>

class GuideLayout {
public:
    GuideLayout() = default;
    // Takes the paths over (paths is left empty) and indexes them.
    explicit GuideLayout(MapLayout&& paths);
    GuideLayout(const GuideLayout&) = delete;
    GuideLayout& operator=(const GuideLayout&) = delete;

    const MapLayout& Paths() const { return paths_; }
    uint32_t Count() const { return paths_.Count(); }
    // Path i's index and length; null and 0 past the paths.
    const ULocus_NearestIndex* Index(uint32_t i) const {
        return i < entries_.size() ? &entries_[i].index : nullptr;
    }
    double Length(uint32_t i) const { return i < entries_.size() ? entries_[i].length : 0.0; }

private:
    struct Entry {
        ULocus_NearestIndex index;
        double length = 0;
    };

    MapLayout paths_;
    std::vector<Entry> entries_;
};

using GuideLayoutPtr = std::shared_ptr<const GuideLayout>;

// The guidance thread's hold on the layout it follows, with where each path's last nearest-segment search
// ended (a moving vehicle is found there again). Guidance thread only.
class GuideLayoutHold {
public:
    // An empty layout until one was taken.
    const MapLayout& Paths() const;
    const GuideLayoutPtr& Layout() const { return layout_; }
    // Takes layout (null: none) and gives back the one held before, which the caller releases: freeing a
    // long layout has no place in the cycle.
    GuideLayoutPtr Take(GuideLayoutPtr layout);

    // Path i's segment nearest to p, as ULocus_TraverseBase::Nearest finds it; -1 past the paths.
    int32_t Nearest(uint32_t i, const UVector::Coord2& p, bool clamp, double* distance = nullptr);
    double Length(uint32_t i) const { return layout_ ? layout_->Length(i) : 0.0; }
    // Path i's length up to a vertex, as ULocus_TraverseBase::LengthTo gives it, without the walk from the
    // start.
    double LengthTo(uint32_t i, uint32_t vertex) const;

private:
    GuideLayoutPtr layout_;
    std::vector<uint32_t> starts_; // per path
};
