#pragma once

// How coverage records become quad strips: the walk over a trail that decides where a strip starts and
// ends, the edge of each record, the corner folds and the cells each strip shows, and the colours of the
// rate and elevation ramp. No OpenGL here: the walk hands its strips to a sink, which draws them at once,
// records them for a cached drawing, or only counts them.
//
// The walk's state between two records is a value (MapStripState), so a walk can stop at any record and
// go on later exactly as if it had not stopped: the cached drawing keeps the state at the start of each
// block of records and draws a block, or the records after the last block, from there.

#include "Bits256.h"
#include "MapCoverageList.h"

#include <cstdint>

// The value colour (rate or elevation) of a record, alpha 196/255.
struct MapValueRamp {
    // Levelling: heights against the design height at the view centre.
    bool Levelling = false;
    bool DesignValid = false;
    double Reference = 0; // design height at the centre plus the map's height offset
    double ScaleY = 1;    // the implement's display scale, 1 when below 0.01
    // Rates (or values) against the ramp limits.
    double Max = 0;
    double Mid = 0;
    double Min = 0;
    float MaxColour[3] = {0, 0, 0};
    float MidColour[3] = {0, 0, 0};
    float MinColour[3] = {0, 0, 0};

    // useRate: the rate is coloured (levelling off), else the value.
    void Colour(double value, double rate, bool useRate, float rgba[4]) const;
    bool operator==(const MapValueRamp& other) const;
};

class MapStripSink {
public:
    virtual ~MapStripSink() = default;
    // A new strip showing cells (all set: untextured).
    virtual void Begin(const Bits256& cells) = 0;
    virtual void Colour(const float rgba[4]) = 0;
    // s: 0 at the left edge, 1 at the right; x and y in world metres.
    virtual void Vertex(float s, double x, double y) = 0;
    virtual void End() = 0;
};

// Where a walk stands after a record.
struct MapStripState {
    bool open = false;          // a strip is open
    bool continuation = false;  // the next strip starts with edge (a partial redraw's join)
    int64_t prev = -1;          // index of the record before, -1 none
    int64_t prevprev = -1;      // of the one before that while drawing, -1 none
    double edgeX = 0;           // the last edge (half the width across the record, to the right)
    double edgeY = 0;
    double corner = 0;          // the last corner angle, radians
};

struct MapStripOptions {
    // Colour mode: strips are drawn while a record's bin is on, in the ramp's colours.
    bool colourMode = false;
    uint32_t bin = 0;
    bool useRate = true; // in colour mode: the rate is coloured, else the value
    MapValueRamp ramp;
    // Culling box (world metres) unless noCull.
    bool cull = false;
    double left = 0, right = 0, bottom = 0, top = 0;
    // The live record after the list's last (index Count()), when live is set: at the implement.
    bool live = false;
    MapCoverageRecord liveRecord;
    double liveHeading = 0; // radians, clockwise from north
    double liveRate = 0;
    bool liveOn = false;
};

class MapStripWalker {
public:
    static constexpr double kCornerFold = 0.349062359730385; // 20 degrees
    static constexpr double kShortStep = 0.1;                // metres

    MapStripWalker(const MapCoverageList& list, const MapStripOptions& options)
        : list_(list), options_(options) {}

    // Records in the walk: the list's, and the live one after them.
    uint32_t Count() const { return list_.Count() + (options_.live ? 1 : 0); }
    const MapCoverageRecord& Record(int64_t i) const {
        return uint64_t(i) == list_.Count() ? options_.liveRecord : list_.At(uint32_t(i));
    }

    // The join of a partial redraw from first (above 1, both records applying): the state stands on
    // record first with its edge, and the walk goes on from first + 1. Gives the index to walk from.
    uint32_t Continue(MapStripState& state, uint32_t first) const;
    // Walks records first to end - 1 from state. A strip open at the start is begun again with the
    // last pair; one open at the end is ended for the sink but stays open in the state.
    void Walk(MapStripState& state, uint32_t first, uint32_t end, MapStripSink& sink) const;

    void ColourOf(int64_t i, float rgba[4]) const;

private:
    bool Drawable(const MapStripState& state, int64_t i) const;
    bool BinOn(int64_t i) const;
    double RateOf(int64_t i) const;
    void EmitPair(MapStripSink& sink, int64_t i, double ex, double ey) const;

    const MapCoverageList& list_;
    const MapStripOptions& options_;
};

// The 256 cells as the alpha of white RGBA texels: 255 for a cell that is set, 0 for one that is clear.
void MapCellTexels(const Bits256& cells, uint8_t texels[256 * 4]);
