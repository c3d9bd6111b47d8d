/*
 * Stores a trail as a run of shared blocks, each with its records and the pools their per-bin
 * rates and states lie in. Writing goes through Append, which fills the last block and stamps it
 * with a serial once full; from then on it is only read, so copies and AppendFrom can share it by
 * pointer. Cutting or replacing inside a full block builds a private one instead. Operations that
 * may alter records already held also take a new layout number, while appending keeps it.
 */
#include "MapCoverageList.h"

#include <algorithm>
#include <atomic>

namespace {

// Starts at 1 because serial 0 marks a block that may still grow. Atomic, since lists on different
// threads draw from the same counter.
std::atomic<uint64_t> nextSerial{1};
std::atomic<uint64_t> nextLayout{1};

// Leaves binCount and binAt at 0; the Append functions set them, as the offset depends on the
// receiving block.
MapCoverageRecord RecordOf(const GPSPoint& point) {
    MapCoverageRecord r;
    r.x = point.x;
    r.y = point.y;
    r.value = point.z;
    r.width = point.Second.x;
    r.heading = point.Value;
    r.headingValid = point.HasValue ? 1 : 0;
    r.flags = point.Flags;
    r.cells = point.Sections;
    return r;
}

} // namespace

uint64_t MapCoverageList::NewLayout() {
    // Relaxed order is enough: the number only has to be unique and orders no other data.
    return nextLayout.fetch_add(1, std::memory_order_relaxed);
}

MapCoverageList::MapCoverageList(const MapCoverageList& other) {
    *this = other;
}

MapCoverageList& MapCoverageList::operator=(const MapCoverageList& other) {
    if (this == &other) return *this;
    blocks_ = other.blocks_;
    count_ = other.count_;
    layout_ = NewLayout(); // its records from here on are not other's
    // The last block may still grow: each list has its own.
    if (!blocks_.empty() && blocks_.back()->serial == 0) blocks_.back() = std::make_shared<Block>(*blocks_.back());
    return *this;
}

double MapCoverageList::Rate(uint32_t i, uint32_t bin) const {
    const Block& block = *blocks_[i / kBlockRecords];
    const MapCoverageRecord& r = block.records[i % kBlockRecords];
    // binAt is the record's first slot in the block's pools. After two records of 3 bins each, the
    // third has binAt 6, so its bin 1 is rates[7].
    return bin < r.binCount ? block.rates[r.binAt + bin] : 0.0;
}

bool MapCoverageList::BinOn(uint32_t i, uint32_t bin) const {
    const Block& block = *blocks_[i / kBlockRecords];
    const MapCoverageRecord& r = block.records[i % kBlockRecords];
    return bin < r.binCount && block.states[r.binAt + bin] != 0;
}

void MapCoverageList::Clear() {
    blocks_.clear();
    count_ = 0;
    layout_ = NewLayout();
}

// A full last block, possibly shared, is not returned: a new one is started, so Append cannot
// write into another list's records.
MapCoverageList::Block& MapCoverageList::Writable() {
    if (blocks_.empty() || blocks_.back()->records.size() >= kBlockRecords) {
        blocks_.push_back(std::make_shared<Block>());
        blocks_.back()->records.reserve(kBlockRecords);
    }
    return *blocks_.back();
}

void MapCoverageList::Append(const MapCoverageRecord& record, const double* rates, const uint8_t* states) {
    Block& block = Writable();
    MapCoverageRecord& r = block.records.emplace_back(record);
    // Replaces whatever offset the record came with, which pointed into the pools of its former
    // block. Rates and states must grow together, as one offset serves both.
    r.binAt = uint32_t(block.rates.size());
    for (uint16_t b = 0; b < r.binCount; ++b) {
        block.rates.push_back(rates[b]);
        block.states.push_back(states[b]);
    }
    ++count_;
    // The stamp comes after the last record and its bins are in, because the serial declares the
    // contents final.
    if (block.records.size() == kBlockRecords) block.serial = nextSerial.fetch_add(1);
}

void MapCoverageList::Append(const GPSPoint& point) {
    MapCoverageRecord r = RecordOf(point);
    // Capped to what the 16-bit binCount can hold; bins beyond 65535 are dropped.
    const uint32_t bins = std::min<uint32_t>(point.Values.Count(), 0xFFFF);
    r.binCount = uint16_t(bins);
    double rates[64];
    uint8_t states[64];
    // Up to 64 bins go through the stack, sparing two heap allocations per record. A bin without a
    // state counts as off.
    if (bins <= 64) {
        for (uint32_t b = 0; b < bins; ++b) {
            rates[b] = point.Values.begin()[b];
            states[b] = b < point.States.Count() && point.States.begin()[b] ? 1 : 0;
        }
        Append(r, rates, states);
        return;
    }
    std::vector<double> manyRates(bins);
    std::vector<uint8_t> manyStates(bins);
    for (uint32_t b = 0; b < bins; ++b) {
        manyRates[b] = point.Values.begin()[b];
        manyStates[b] = b < point.States.Count() && point.States.begin()[b] ? 1 : 0;
    }
    Append(r, manyRates.data(), manyStates.data());
}

void MapCoverageList::Truncate(uint32_t n) {
    if (n >= count_) return;
    layout_ = NewLayout();
    // Rounded up to whole blocks: n = 5000 keeps (5000 + 2047) / 2048 = 3 blocks, with 5000 - 4096
    // = 904 records in the last. A multiple of 2048 leaves only full blocks, which stay shared.
    const uint32_t keepBlocks = (n + kBlockRecords - 1) / kBlockRecords;
    blocks_.resize(keepBlocks);
    count_ = n;
    const uint32_t inLast = n % kBlockRecords;
    if (inLast != 0) {
        // The cut block becomes this list's own last block again.
        auto last = std::make_shared<Block>();
        const Block& old = *blocks_.back();
        last->records.reserve(kBlockRecords);
        last->records.assign(old.records.begin(), old.records.begin() + inLast);
        // The first dropped record's binAt is where the kept records' bins end.
        const uint32_t pool = inLast < old.records.size() ? old.records[inLast].binAt : uint32_t(old.rates.size());
        last->rates.assign(old.rates.begin(), old.rates.begin() + pool);
        last->states.assign(old.states.begin(), old.states.begin() + pool);
        blocks_.back() = std::move(last);
    }
}

void MapCoverageList::ReplaceLast(const GPSPoint& point) {
    // An empty list stays empty; the point is not added.
    if (count_ == 0) return;
    Block& last = *blocks_.back();
    if (last.serial == 0) {
        layout_ = NewLayout();
        // The last record's bins lie at the end of the pools, so cutting back to its binAt removes
        // just those.
        const uint32_t pool = last.records.back().binAt;
        last.records.pop_back();
        last.rates.resize(pool);
        last.states.resize(pool);
        --count_;
    } else {
        // Rebuilds the full block with 2047 records of its own; the Append below fills it again
        // under a new serial, which tells a cache to remake it.
        Truncate(count_ - 1);
    }
    Append(point);
}

// Sharing needs both lists on a block boundary. Copying 0 to 5000 into an empty list shares two
// blocks and copies 904 records; starting at 100 copies every record, because source index 2048
// then meets a count of 1948.
void MapCoverageList::AppendFrom(const MapCoverageList& other, uint32_t first, uint32_t last) {
    last = std::min(last, other.count_);
    uint32_t i = first;
    while (i < last) {
        const uint32_t b = i / kBlockRecords;
        const Block& source = *other.blocks_[b];
        // A whole full block that starts where this list's full blocks end is shared.
        if (i % kBlockRecords == 0 && count_ % kBlockRecords == 0 && source.serial != 0 &&
            i + kBlockRecords <= last) {
            blocks_.push_back(other.blocks_[b]);
            count_ += kBlockRecords;
            i += kBlockRecords;
            continue;
        }
        const MapCoverageRecord& r = source.records[i % kBlockRecords];
        Append(r, source.rates.data() + r.binAt, source.states.data() + r.binAt);
        ++i;
    }
}

void MapCoverageList::Assign(const ULocus_TraversePoint& points) {
    Clear();
    AppendPoints(points, 0);
}

void MapCoverageList::AppendPoints(const ULocus_TraversePoint& points, uint32_t first) {
    const uint32_t n = points.Count();
    for (uint32_t i = first; i < n; ++i)
        Append(points.Get(i));
}

// Compares exactly, without tolerance, and ignores height, heading and per-bin rates: a point
// differing only in those counts as the same.
bool MapCoverageList::Same(const MapCoverageRecord& record, const GPSPoint& point) {
    return record.x == point.x && record.y == point.y && record.width == point.Second.x &&
           record.flags == point.Flags && record.cells == point.Sections;
}

// Shared blocks are counted in full for each list holding them, so adding up several lists
// overstates the memory used.
std::size_t MapCoverageList::BytesHeld() const {
    std::size_t bytes = blocks_.capacity() * sizeof(blocks_[0]);
    for (const auto& block : blocks_)
        bytes += sizeof(Block) + block->records.capacity() * sizeof(MapCoverageRecord) +
                 block->rates.capacity() * sizeof(double) + block->states.capacity();
    return bytes;
}
