#pragma once

// Old coverage kept on the GPU side, so that a frame's cost follows what is in view, not the length of
// the trail. Each full block of a coverage list (MapCoverageList) becomes one display list: its strips
// exactly as the walk of the whole trail draws them, with the cells of every strip in one texture of the
// block (a row per distinct set of cells). The walk's state at each block's start is kept, so a block is
// made without walking what comes before it again, and the records after the last full block are drawn
// afresh from the state there.
//
// Blocks are made lazily, in the context that draws them, when they first come into view (their box is
// tested against the current matrices); a block made is kept until its records, the walk or the colours
// change, or until the blocks held pass the vertex budget: then the blocks out of view the longest go
// first (never one the frame drew), and are made again when they come back into view. A season's job
// seen end to end would otherwise keep all of it on the GPU side. The owner makes the cache's context
// current before every call.

#include "MapCoverageList.h"
#include "MapCoverageStrips.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class MapCoverageCache {
public:
    MapCoverageCache() = default;
    ~MapCoverageCache() = default;
    MapCoverageCache(const MapCoverageCache&) = delete;
    MapCoverageCache& operator=(const MapCoverageCache&) = delete;

    // Draws the list's full blocks that the current matrices show, relative to the centre, with the
    // strips' GL state set by the caller (colour, blending, depth test); options are those of the walk
    // (no culling, no live record). Returns the walk's state after the last full block, from which the
    // caller draws the rest. The 2D texture unit is left off.
    MapStripState Draw(const MapCoverageList& list, const MapStripOptions& options, double centreX,
                       double centreY);

    // Deletes the display lists and textures (their context current), or forgets them.
    void Release();
    void Forget();

    // Blocks with a display list, and the blocks made or drawn by the last Draw.
    uint32_t BlocksMade() const;
    uint32_t LastMade() const { return lastMade_; }
    uint32_t LastDrawn() const { return lastDrawn_; }
    // Rows of the cells textures and vertices held, for the memory figures.
    std::size_t VerticesHeld() const { return vertices_; }
    // The vertices the blocks held may reach before those out of view are let go (40 to 70 bytes each
    // in the GL driver's lists on Mesa).
    static constexpr std::size_t kVertexBudget = 250000;
    void SetVertexBudget(std::size_t vertices) { budget_ = vertices; }

    // True when a box (world metres, relative to the centre, z = 0) lies outside the view of the
    // combined matrix (projection x modelview, column-major).
    static bool OutsideView(const double matrix[16], double minX, double minY, double maxX, double maxY);

private:
    struct Entry {
        uint64_t serial = 0;
        MapStripState start;     // the walk's state at the block's first record
        double minX = 0, minY = 0, maxX = 0, maxY = 0; // its records' box, widened by their widths
        uint32_t list = 0;       // display list, 0 until made
        uint32_t texture = 0;    // the cells of its strips
        uint32_t vertices = 0;
        uint64_t seen = 0;       // the last Draw that drew it
    };
    struct WalkKey {
        bool colourMode = false;
        uint32_t bin = 0;
        bool useRate = true;
        bool operator==(const WalkKey& other) const {
            return colourMode == other.colourMode && bin == other.bin && useRate == other.useRate;
        }
    };

    void DropFrom(std::size_t block);
    void DropLists();
    void Make(Entry& entry, const MapCoverageList& list, uint32_t block, const MapStripOptions& options);
    void DeleteNames(Entry& entry);
    void KeepToBudget();

    std::vector<Entry> entries_;
    MapStripState end_; // after the last entry's block
    WalkKey walkKey_;
    bool colourValid_ = false;
    MapValueRamp colourKey_;
    uint32_t lastMade_ = 0;
    uint32_t lastDrawn_ = 0;
    std::size_t vertices_ = 0;
    std::size_t budget_ = kVertexBudget;
    uint64_t draws_ = 0;
};
