/*
 * Turns coverage records into strip calls on a sink, and values into ramp colours. Walk takes
 * records in index order, asks Drawable whether the segment from the record before is shown, works
 * out the edge across the record and lets EmitPair send its two vertices. What the next record
 * needs from the last one is kept in MapStripState, so Walk updates the state only after emitting.
 * Continue prepares such a state for a walk that starts in the middle of a strip.
 */
#include "MapCoverageStrips.h"

#include "UAngle.h"

#include <cmath>
#include <cstring>

namespace {

void Blend(const float from[3], const float to[3], double t, float rgba[4]) {
    for (int c = 0; c < 3; ++c)
        rgba[c] = float(from[c] + (to[c] - from[c]) * t);
}

void Copy(const float from[3], float rgba[4]) {
    for (int c = 0; c < 3; ++c)
        rgba[c] = from[c];
}

} // namespace

void MapValueRamp::Colour(double value, double rate, bool useRate, float rgba[4]) const {
    // Set first, because Copy and Blend write only the three colour channels.
    rgba[3] = 196.0f / 255.0f;
    if (Levelling) {
        if (!DesignValid) {
            Copy(MidColour, rgba);
            return;
        }
        // With Reference 100 and ScaleY 0.5, a value of 100.25 gives t 0.5, halfway from MidColour
        // to MaxColour; 99.75 gives -0.5, which is blended at 0.5 between MinColour and MidColour.
        const double t = (value - Reference) / ScaleY;
        if (t >= 1)
            Copy(MaxColour, rgba);
        else if (t >= 0)
            Blend(MidColour, MaxColour, t, rgba);
        else if (t >= -1)
            Blend(MinColour, MidColour, t + 1, rgba);
        else
            Copy(MinColour, rgba);
        return;
    }
    const double v = useRate ? rate : value;
    // The order of these tests keeps the divisors above zero: the first blend is reached only with
    // Mid <= v < Max, the second only with Min < v < Mid. Limits that coincide therefore skip
    // their blend.
    if (v >= Max)
        Copy(MaxColour, rgba);
    else if (v >= Mid)
        Blend(MidColour, MaxColour, (v - Mid) / (Max - Mid), rgba);
    else if (v > Min)
        Blend(MinColour, MidColour, (v - Min) / (Mid - Min), rgba);
    else
        Copy(MinColour, rgba);
}

bool MapValueRamp::operator==(const MapValueRamp& o) const {
    return Levelling == o.Levelling && DesignValid == o.DesignValid && Reference == o.Reference &&
           ScaleY == o.ScaleY && Max == o.Max && Mid == o.Mid && Min == o.Min &&
           std::memcmp(MaxColour, o.MaxColour, sizeof MaxColour) == 0 &&
           std::memcmp(MidColour, o.MidColour, sizeof MidColour) == 0 &&
           std::memcmp(MinColour, o.MinColour, sizeof MinColour) == 0;
}

bool MapStripWalker::BinOn(int64_t i) const {
    // The index just past the list is the live record, whose bin state and rate come from the
    // options.
    if (uint64_t(i) == list_.Count()) return options_.liveOn;
    return list_.BinOn(uint32_t(i), options_.bin);
}

double MapStripWalker::RateOf(int64_t i) const {
    if (uint64_t(i) == list_.Count()) return options_.liveRate;
    return list_.Rate(uint32_t(i), options_.bin);
}

void MapStripWalker::ColourOf(int64_t i, float rgba[4]) const {
    options_.ramp.Colour(Record(i).value, RateOf(i), options_.useRate, rgba);
}

bool MapStripWalker::Drawable(const MapStripState& state, int64_t i) const {
    if (state.prev < 0) return false;
    // In colour mode the bin of the record before decides for the segment; otherwise the record
    // itself does.
    const bool drawable = options_.colourMode ? BinOn(state.prev) : Record(i).Applying();
    if (!drawable || !options_.cull) return drawable;
    // The segment from the record before may touch the box.
    const MapCoverageRecord& r = Record(i);
    const MapCoverageRecord& p = Record(state.prev);
    const double w = r.width;
    // One side of the box at a time, widened by the full record width. The segment is dropped only
    // when both its ends lie beyond the same side: with left 0 and w 3, ends at x -5 and -4 are
    // dropped, -5 and 2 are kept.
    const auto passes = [&](const MapCoverageRecord& q, int test) {
        switch (test) {
        case 0:
            return q.x + w >= options_.left;
        case 1:
            return q.y + w >= options_.bottom;
        case 2:
            return q.x - w <= options_.right;
        default:
            return q.y - w <= options_.top;
        }
    };
    for (int test = 0; test < 4; ++test)
        if (!passes(r, test) && !passes(p, test)) return false;
    return true;
}

// The edge is passed in, because Walk also sends an old record with the edge of the new segment.
// The colour goes first so that it holds for both vertices.
void MapStripWalker::EmitPair(MapStripSink& sink, int64_t i, double ex, double ey) const {
    const MapCoverageRecord& r = Record(i);
    if (options_.colourMode) {
        float rgba[4];
        ColourOf(i, rgba);
        sink.Colour(rgba);
    }
    sink.Vertex(0.0f, r.x - ex, r.y - ey);
    sink.Vertex(1.0f, r.x + ex, r.y + ey);
}

uint32_t MapStripWalker::Continue(MapStripState& state, uint32_t first) const {
    // Needs a record on each side of first; otherwise the state stays as given and the walk starts
    // at first.
    if (first <= 1 || uint64_t(first) + 1 >= Count()) return first;
    if (!Record(first).Applying() || !Record(first + 1).Applying()) return first;
    const MapCoverageRecord& r = Record(first);
    const MapCoverageRecord& before = Record(first - 1);
    // The same edge rule as the walk, so the join meets the strip drawn before without a seam.
    double bearing = UHalfPi - std::atan2(r.y - before.y, r.x - before.x);
    if (r.headingValid) bearing = r.heading * UPi / 180.0;
    state = MapStripState();
    state.prev = first;
    state.continuation = true;
    state.edgeX = std::cos(bearing) * r.width / 2;
    state.edgeY = -std::sin(bearing) * r.width / 2;
    state.corner = bearing + UHalfPi;
    return first + 1;
}

void MapStripWalker::Walk(MapStripState& state, uint32_t first, uint32_t end, MapStripSink& sink) const {
    if (state.open && state.prev >= 0) {
        sink.Begin(Record(state.prev).cells);
        EmitPair(sink, state.prev, state.edgeX, state.edgeY);
    }
    const uint64_t liveIndex = list_.Count();
    for (uint32_t i = first; i < end; ++i) {
        if (Drawable(state, i)) {
            const MapCoverageRecord& r = Record(i);
            const MapCoverageRecord& p = Record(state.prev);
            double bearing;
            double corner;
            if (i == liveIndex) {
                bearing = options_.liveHeading;
                corner = bearing + UHalfPi;
            } else {
                const double dx = r.x - p.x;
                const double dy = r.y - p.y;
                if (state.open && std::sqrt(dx * dx + dy * dy) < kShortStep) {
                    corner = r.headingValid ? r.heading * UPi / 180.0 + UHalfPi : state.corner;
                    bearing = corner - UHalfPi;
                } else {
                    bearing = UHalfPi - std::atan2(dy, dx);
                    if (r.headingValid) bearing = r.heading * UPi / 180.0;
                    corner = bearing + UHalfPi;
                }
            }
            // A bearing of 0 (north) and a width of 6 give the edge (3, 0), so the right side lies
            // east; a bearing of 90 degrees gives (0, -3), south.
            const double ex = std::cos(bearing) * r.width / 2;
            const double ey = -std::sin(bearing) * r.width / 2;

            // A segment shows the cells of the record it starts from, so a change there needs a
            // new strip.
            const bool cellsChanged = state.prevprev >= 0 && p.cells != Record(state.prevprev).cells;
            // A fresh strip has no corner before it to fold.
            const bool turning = state.open || state.continuation;
            if (!state.open || cellsChanged) {
                const bool wasOpen = state.open;
                if (wasOpen) sink.End();
                sink.Begin(p.cells);
                const bool keep = wasOpen || state.continuation;
                // A strip that carries on from another starts with the old edge, so that the two
                // share both vertices.
                EmitPair(sink, state.prev, keep ? state.edgeX : ex, keep ? state.edgeY : ey);
                state.open = true;
                state.continuation = false;
            }
            // A sharp turn: the corner gets the old record's pair again along the new edge.
            if (turning && std::fabs(WrapRadians(corner - state.corner)) > kCornerFold)
                EmitPair(sink, state.prev, ex, ey);
            EmitPair(sink, i, ex, ey);
            state.edgeX = ex;
            state.edgeY = ey;
            state.corner = corner;
            state.prevprev = state.prev;
        } else {
            // A gap also clears prevprev, so that cells are not compared across it.
            if (state.open) sink.End();
            state.open = false;
            state.prevprev = -1;
        }
        state.prev = i;
    }
    if (state.open) sink.End();
}

void MapCellTexels(const Bits256& cells, uint8_t texels[256 * 4]) {
    std::memset(texels, 255, 256 * 4);
    // Cell 2 sets byte 11. The counter is wider than a byte because a uint8_t could never reach
    // 256.
    for (uint16_t c = 0; c < 256; ++c)
        texels[c * 4 + 3] = cells.Test(c) ? 255 : 0;
}
