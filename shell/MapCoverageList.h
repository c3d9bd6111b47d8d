#pragma once

// A map view's own copy of a job's trail, in the compact form its drawing reads: position, value, width,
// heading, the applying flag, the 256 coverage cells and the per-bin rates of each record.
//
// The records live in blocks of kBlockRecords. Every block but the last is full and never changes again,
// so copies of a list share their full blocks (a view hands its trail to its ground view without copying
// a season of records) and each full block carries a serial number that names its contents: a drawing
// cache keyed on it stays right for as long as the block is shared. The last block is each list's own.
//
// A list is used by one thread at a time (its view's lock keeps the GUI and render threads apart); the
// blocks it shares with other lists are only read.

#include "Bits256.h"
#include "GPSPoint.h"
#include "ULocus.h"

#include <cstdint>
#include <memory>
#include <vector>

struct MapCoverageRecord {
    double x = 0;
    double y = 0;
    double value = 0; // the record's height: the measured height in levelling work
    double width = 0; // metres
    float heading = 0; // degrees clockwise from north, when headingValid
    uint8_t headingValid = 0;
    uint8_t flags = 0;      // bit 0: applying
    uint16_t binCount = 0;  // per-bin rates and on flags at binAt of the block's pools
    uint32_t binAt = 0;
    Bits256 cells;

    bool Applying() const { return (flags & GPSPoint::kJoined) != 0; }
};

class MapCoverageList {
public:
    static constexpr uint32_t kBlockRecords = 2048;

    struct Block {
        std::vector<MapCoverageRecord> records;
        std::vector<double> rates;
        std::vector<uint8_t> states;
        uint64_t serial = 0; // set when the block is full; 0 while it may still grow
    };

    MapCoverageList() = default;
    // Shares the full blocks, copies the last.
    MapCoverageList(const MapCoverageList& other);
    MapCoverageList& operator=(const MapCoverageList& other);
    MapCoverageList(MapCoverageList&&) noexcept = default;
    MapCoverageList& operator=(MapCoverageList&&) noexcept = default;

    uint32_t Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    const MapCoverageRecord& At(uint32_t i) const {
        return blocks_[i / kBlockRecords]->records[i % kBlockRecords];
    }
    // Per-bin rate and on flag of a record; 0 and off for a bin it does not carry.
    double Rate(uint32_t i, uint32_t bin) const;
    bool BinOn(uint32_t i, uint32_t bin) const;

    uint32_t BlockCount() const { return uint32_t(blocks_.size()); }
    const Block& BlockAt(uint32_t b) const { return *blocks_[b]; }
    // Blocks that are full (and shared by copies).
    uint32_t FullBlocks() const { return count_ / kBlockRecords; }

    void Clear();
    void Append(const GPSPoint& point);
    void Append(const MapCoverageRecord& record, const double* rates, const uint8_t* states);
    // The last record becomes point: rewritten where it lies in this list's own last block; a shared full
    // block is left to its other holders and this list takes its own copy of it.
    void ReplaceLast(const GPSPoint& point);
    // Keeps the first n records (n at most the count).
    void Truncate(uint32_t n);
    // Appends other's records from index first up to (not including) last; full blocks of other that
    // line up with this list's end are shared, not copied.
    void AppendFrom(const MapCoverageList& other, uint32_t first, uint32_t last);

    // The list is the whole of the points, in order.
    void Assign(const ULocus_TraversePoint& points);
    // The points from index first are appended.
    void AppendPoints(const ULocus_TraversePoint& points, uint32_t first);
    // Whether record i holds what point does (position, width, flags and cells).
    static bool Same(const MapCoverageRecord& record, const GPSPoint& point);

    // Names the records up to the count: it changes whenever a record already held may have changed
    // (cleared, cut or copied over), not when records are appended.
    uint64_t Layout() const { return layout_; }

    // Bytes held by this list's own last block and the shared full blocks, for the memory figures.
    std::size_t BytesHeld() const;

private:
    Block& Writable();

    std::vector<std::shared_ptr<Block>> blocks_;
    uint32_t count_ = 0;
    uint64_t layout_ = NewLayout();

    static uint64_t NewLayout();
};
