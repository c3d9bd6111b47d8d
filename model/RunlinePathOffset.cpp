// The line of a runline at an offset for planting and plot paths. Open lines are extended so that the
// boundary clipping finds their ends outside the field; convex corners grow as arcs of short pieces, and
// then every corner is rounded with a fillet of about 10 m radius so that the passes can be driven.
//
// Curved lines are offset on a ring list of vertices. The offset runs in steps: each step is as large as
// no segment vanishing interrupts, and only the trims (how far each end of a segment has moved along it)
// change. The segments move sideways once, at the end.
#include "RunlinePathOffset.h"

#include "GPSRunline.h"
#include "RunlineOffset.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using UVector::Coord2;
using Seg = GPSRunline_LineSeg;

namespace {

constexpr double kLineReach = 20000.0;   // metres each way of a straight line
constexpr double kEndExtension = 2000.0; // metres added at both ends of an open curve
constexpr double kReversalTurn = 3.1415; // turns beyond this are reversals
constexpr double kMinRate = 1e-7;        // rates and tangents below this count as no change
constexpr double kVanishMargin = 0.001;  // a segment counts as vanished at 1 mm
constexpr double kSmoothing = 10.0;      // metres of each smoothing pass: the fillet radius
constexpr double kMinSegment = 1e-6;     // metres: shorter segments have no direction
// Bounds for absurd offsets; real ones stay far below (3000 m gives at most 4713 arc pieces a corner).
constexpr double kMaxArcPieces = 100000.0;
constexpr double kMaxFilletPieces = 1000.0;

bool IsFinite(const Coord2& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Of a vertex's heading.
Coord2 RightOf(const Seg* v) {
    return Coord2(v->Direction().y, -v->Direction().x);
}

// The vertex after v in list order: none past the last one, and none after a full turn of a ring.
Seg* After(const GPSRunline_LineSegList& list, const Seg* v) {
    Seg* next = v->Next();
    return next == list.First() ? nullptr : next;
}

std::vector<Seg*> Vertices(const GPSRunline_LineSegList& list) {
    std::vector<Seg*> all;
    for (Seg* v = list.First(); v; v = After(list, v))
        all.push_back(v);
    return all;
}

bool Collapsed(const GPSRunline_LineSegList& list) {
    return list.IsEmpty() || list.First()->Next() == list.First();
}

// Deletes a vanished vertex and settles the corner it leaves. False when the line collapsed.
bool DeleteVertex(GPSRunline_LineSegList& list, Seg* v) {
    Seg* next = v->Next();
    const bool nextSurvives = next && next != v;
    delete v;
    if (Collapsed(list)) return false;
    if (nextSurvives && !Seg::ResolveReversals(next)) return false;
    return !Collapsed(list);
}

// One vertex per segment of the runline's walk; a closed runline becomes a ring. Repeated points are
// left out: a segment without length has no heading to offset along.
bool BuildVertices(GPSRunline& runline, GPSRunline_LineSegList& list, bool extend) {
    const bool closed = runline.IsClosed();
    if (runline.Count() > 0) runline.PointAt(0).SetConnected(closed);
    struct WalkPoint {
        Coord2 p;
        bool brk;
    };
    std::vector<WalkPoint> walk;
    const uint32_t n = runline.VertexCount();
    walk.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const GPSPoint& point = runline.PointAt(i);
        const Coord2 p(point.x, point.y);
        if (!IsFinite(p)) return false;
        if (!walk.empty() && walk.back().p.Distance(p) < kMinSegment) continue;
        walk.push_back({p, (point.Flags & GPSPoint::kBreak) != 0});
    }
    if (walk.size() < 2) return false;
    for (std::size_t i = 0; i + 1 < walk.size(); ++i) {
        Seg* v = list.AddNew();
        v->Point = walk[i].p;
        v->Break = walk[i].brk;
        v->Length = walk[i].p.Distance(walk[i + 1].p);
        v->SetHeading(walk[i].p.AngleTo(walk[i + 1].p));
    }
    list.SetClosed(closed);
    if (extend && !closed) {
        Seg* first = list.First();
        first->Point.Subtract(first->Direction().Scaled(kEndExtension));
        first->Length += kEndExtension;
        list.Last()->Length += kEndExtension;
    }
    return true;
}

// Settles every reversal of a freshly built list, walking it once.
bool ResolveAllReversals(GPSRunline_LineSegList& list) {
    const std::size_t count = Vertices(list).size();
    Seg* v = list.First();
    for (std::size_t i = 0; i < count && v; ++i) {
        v = Seg::ResolveReversals(v);
        if (!v) return false;
        v = v->Next();
    }
    return !Collapsed(list);
}

// How far the offset can go on before v vanishes; its rate is at least kMinRate.
double VanishAfter(const Seg* v, double rate) {
    return (v->TrimmedLength() - kVanishMargin) / rate;
}

} // namespace

// What the main offset keeps for a vertex: its trims are settled up to offset `since` and have grown at
// the two rates since then, so that an event touches only the vertices next to it.
struct GPSRunline_OffsetSlot {
    GPSRunline_LineSeg* seg = nullptr; // cleared when the vertex is deleted
    double since = 0.0;
    double startRate = 0.0;
    double endRate = 0.0;
    double at = 0.0;             // offset of the pending event, while there is one
    uint32_t place = UINT32_MAX; // of the pending event in the queue; none without one
};

namespace {

// The main offset: trims of |offset| metres towards the side of its sign. The vertices vanish in order
// of the offset at which they would reach the margin (on a tie the later vertex first); each one that
// goes changes the rates of its neighbours only.
class MainOffset {
public:
    MainOffset(GPSRunline_LineSegList& list, double offset)
        : list_(list), sign_(offset < 0.0 ? -1.0 : 1.0), total_(std::fabs(offset)) {
        const std::vector<Seg*> all = Vertices(list);
        slots_.resize(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            slots_[i].seg = all[i];
            all[i]->Slot = &slots_[i];
        }
    }
    ~MainOffset() {
        for (GPSRunline_OffsetSlot& slot : slots_)
            if (slot.seg) slot.seg->Slot = nullptr;
    }
    MainOffset(const MainOffset&) = delete;
    MainOffset& operator=(const MainOffset&) = delete;

    bool Run() {
        queue_.reserve(slots_.size());
        for (GPSRunline_OffsetSlot& slot : slots_)
            Reschedule(slot.seg);
        while (!queue_.empty()) {
            GPSRunline_OffsetSlot& slot = slots_[queue_[0]];
            Unschedule(slot);
            // A vertex deleted by a merge leaves its event behind.
            if (!slot.seg) continue;
            at_ = std::max(at_, slot.at);
            if (!Vanish(slot.seg)) return false;
        }
        at_ = total_;
        for (Seg* v = list_.First(); v; v = After(list_, v))
            Settle(v);
        return true;
    }

private:
    // The queue of pending events is a binary heap of slot numbers, each slot knowing its place in it, so
    // that a vertex's event moves when its rates change instead of piling up stale ones.
    // The earliest event first, and of equal ones the later vertex.
    bool Before(uint32_t a, uint32_t b) const {
        const double x = slots_[a].at;
        const double y = slots_[b].at;
        return x != y ? x < y : a > b;
    }

    void Put(uint32_t place, uint32_t slot) {
        queue_[place] = slot;
        slots_[slot].place = place;
    }

    void Rise(uint32_t place) {
        const uint32_t slot = queue_[place];
        while (place > 0) {
            const uint32_t parent = (place - 1) / 2;
            if (!Before(slot, queue_[parent])) break;
            Put(place, queue_[parent]);
            place = parent;
        }
        Put(place, slot);
    }

    void Sink(uint32_t place) {
        const uint32_t slot = queue_[place];
        const uint32_t n = uint32_t(queue_.size());
        for (;;) {
            uint32_t child = 2 * place + 1;
            if (child >= n) break;
            if (child + 1 < n && Before(queue_[child + 1], queue_[child])) ++child;
            if (!Before(queue_[child], slot)) break;
            Put(place, queue_[child]);
            place = child;
        }
        Put(place, slot);
    }

    void Schedule(GPSRunline_OffsetSlot& slot, double at) {
        const uint32_t index = uint32_t(&slot - slots_.data());
        if (slot.place == UINT32_MAX) {
            slot.at = at;
            queue_.push_back(index);
            Rise(uint32_t(queue_.size() - 1));
            return;
        }
        const bool earlier = at < slot.at;
        slot.at = at;
        if (earlier)
            Rise(slot.place);
        else
            Sink(slot.place);
    }

    void Unschedule(GPSRunline_OffsetSlot& slot) {
        const uint32_t place = slot.place;
        if (place == UINT32_MAX) return;
        slot.place = UINT32_MAX;
        const uint32_t last = queue_.back();
        queue_.pop_back();
        if (place == queue_.size()) return;
        Put(place, last);
        Rise(place);
        Sink(slots_[last].place);
    }

    void Settle(Seg* v) {
        GPSRunline_OffsetSlot& slot = *v->Slot;
        const double grown = at_ - slot.since;
        if (grown != 0.0) {
            v->StartTrim += slot.startRate * grown;
            v->EndTrim += slot.endRate * grown;
        }
        slot.since = at_;
    }

    void Reschedule(Seg* v) {
        Settle(v);
        GPSRunline_OffsetSlot& slot = *v->Slot;
        slot.startRate = v->Previous() ? sign_ * v->TurnTangent : 0.0;
        const Seg* next = v->Next();
        slot.endRate = next ? sign_ * next->TurnTangent : 0.0;
        const double rate = slot.startRate + slot.endRate;
        if (rate < kMinRate) {
            Unschedule(slot);
            return;
        }
        // Already down to the margin: it goes now, before it could turn inside out.
        const double vanish = std::max(VanishAfter(v, rate), 0.0);
        // Events are taken in order of offset: one beyond the whole offset would never be reached.
        const double at = at_ + vanish;
        if (std::isnan(vanish) || at > total_) {
            Unschedule(slot);
            return;
        }
        Schedule(slot, at);
    }

    void RescheduleIfAlive(GPSRunline_OffsetSlot* slot) {
        if (slot && slot->seg) Reschedule(slot->seg);
    }

    // Deletes a vanished vertex, settles the reversals it leaves and the rates of what is next to it.
    bool Vanish(Seg* x) {
        Seg* w = x->Previous();
        Seg* y = x->Next();
        // The slot tells afterwards whether w survived the merges.
        GPSRunline_OffsetSlot* ws = w && w != x ? w->Slot : nullptr;
        if (y == x) y = nullptr;
        delete x;
        if (Collapsed(list_)) return false;
        Seg* r = y;
        while (r) {
            // Merging reads and moves trims: bring both vertices up to date first.
            Settle(r);
            if (Seg* p = r->Previous()) Settle(p);
            if (!r->UpdateTurn()) break;
            r = Seg::MergeReversal(r);
        }
        if (y && !r) return false;
        if (Collapsed(list_)) return false;
        // Only the corner at r has changed, and w may have lost its successor.
        RescheduleIfAlive(ws);
        if (r) {
            Reschedule(r);
            if (Seg* p = r->Previous()) Reschedule(p);
        }
        return true;
    }

    GPSRunline_LineSegList& list_;
    const double sign_;
    const double total_;
    double at_ = 0.0; // offset reached
    std::vector<GPSRunline_OffsetSlot> slots_;
    std::vector<uint32_t> queue_; // slot numbers, the next event first
};

// One smoothing pass of 10 m towards the side of sign, trimming only the corners that shrink there and
// marking them for a fillet.
bool SmoothCorners(GPSRunline_LineSegList& list, double sign) {
    double remaining = kSmoothing;
    while (remaining > 0.0) {
        double step = remaining;
        Seg* noted = nullptr;
        for (Seg* v = list.First(); v; v = After(list, v)) {
            bool& mark = sign > 0.0 ? v->GrownRight : v->GrownLeft;
            mark = false;
            double rate = 0.0;
            if (v->Previous() && sign * v->TurnTangent >= kMinRate) {
                mark = true;
                rate = sign * v->TurnTangent;
            }
            if (const Seg* next = v->Next(); next && sign * next->TurnTangent >= kMinRate)
                rate += sign * next->TurnTangent;
            if (rate < kMinRate) continue;
            const double vanish = VanishAfter(v, rate);
            if (vanish <= 0.0) {
                step = 0.0;
                noted = v;
                break;
            }
            if (vanish <= step) {
                step = vanish;
                noted = v;
            }
        }
        if (step > 0.0) {
            for (Seg* v = list.First(); v; v = After(list, v)) {
                const bool marked = sign > 0.0 ? v->GrownRight : v->GrownLeft;
                Seg* previous = v->Previous();
                if (!marked || !previous) continue;
                const double trim = sign * step * v->TurnTangent;
                previous->EndTrim += trim;
                v->StartTrim += trim;
            }
        }
        remaining -= step;
        if (noted && !DeleteVertex(list, noted)) return false;
    }
    return true;
}

// Makes the trims real, drops what is left without length, and moves every segment offset metres to
// its right.
bool ApplyTrims(GPSRunline_LineSegList& list, double offset) {
    for (Seg* v : Vertices(list)) {
        v->Point.Add(v->Direction().Scaled(v->StartTrim));
        v->Length = v->TrimmedLength();
        v->StartTrim = 0.0;
        v->EndTrim = 0.0;
        if (v->Length >= kMinSegment) continue;
        delete v;
        if (Collapsed(list)) return false;
    }
    for (Seg* v = list.First(); v; v = After(list, v))
        v->Point.Add(RightOf(v).Scaled(offset));
    return true;
}

ULine2S SegmentLine(const Seg* v) {
    return ULine2S(v->Point, v->Point.Sum(v->Direction().Scaled(v->Length)));
}

// Rounds each marked corner with the largest circle that touches both of its trimmed segments.
void InsertFillets(GPSRunline_LineSegList& list) {
    std::vector<Seg*> corners;
    for (Seg* v = list.First(); v; v = After(list, v))
        if ((v->GrownRight || v->GrownLeft) && v->Previous() && v->Previous() != v) corners.push_back(v);
    for (Seg* v : corners) {
        // A corner that no longer turns has no fillet; its radius would not be defined.
        if (std::fabs(v->TurnTangent) < kMinRate) continue;
        const Seg* u = v->Previous();
        const ULine2S lineU = SegmentLine(u);
        ULine2S lineV = SegmentLine(v);
        double tu = 0.0;
        double tv = 0.0;
        if (!lineU.Intersect(lineV, &tu, &tv)) continue;
        const double beyondU = lineU.Length() * (tu - 1.0);
        const double beforeV = -lineV.Length() * tv;
        const double reach = std::min(beyondU, beforeV);
        if (!std::isfinite(reach)) continue;
        if (reach <= 0.0) {
            // A segment reaches past the crossing (a smoothing pass removed a segment next to a corner it
            // had opened): no room for a circle, so the corner stays sharp at the crossing.
            if (tu < 0.0 || tv > 1.0) continue;
            const Coord2 crossing = lineU.PointAt(tu, false);
            if (beforeV <= 0.0) {
                v->Point = crossing;
                v->Length = lineV.Length() * (1.0 - tv);
            } else {
                v->InsertNewBefore()->Point = crossing;
            }
            continue;
        }
        if (beforeV > beyondU) {
            const Coord2 end = lineV.PointAt(1.0, false);
            v->Point = lineV.PointAtDistance(beyondU - beforeV, false);
            v->Length += beforeV - beyondU;
            lineV = ULine2S(v->Point, end);
        }
        const double turn = v->Turn.Value();
        const double radius = -std::tan((UPi - turn) / 2.0) * reach;
        const Coord2 centre = lineV.PointAtOffset(0.0, radius, false);
        const double pieces = std::clamp(std::floor(std::fabs(turn * radius * 0.5)), 1.0, kMaxFilletPieces);
        const uint32_t n = static_cast<uint32_t>(pieces);
        for (uint32_t m = 0; m < n; ++m) {
            Seg* point = v->InsertNewBefore();
            point->Point = centre.Sum(Coord2(0.0, radius).Rotate(u->Heading + URadian(m * turn / n)));
        }
    }
}

// How far the offset of a runline's vertices got.
enum class VertexOffset {
    kNoVertices, // the runline has no two distinct points, or one that is not finite
    kCollapsed,  // the line collapsed on the way
    kDone,
};

// A pattern offsets the same runline hundreds of times: the vertices built from its points, with their
// reversals settled, are kept for the next offset of the same points (one runline's, in each thread) and
// copied from there. The points are compared to the last bit, so a copy is what building them again
// would give.
class PreparedVertices {
public:
    VertexOffset Build(GPSRunline& runline, GPSRunline_LineSegList& list, bool extend) {
        const bool closed = runline.IsClosed();
        if (runline.Count() > 0) runline.PointAt(0).SetConnected(closed);
        if (!SameSource(runline, closed, extend)) {
            valid_ = false;
            vertices_.clear();
            result_ = !BuildVertices(runline, list, extend) ? VertexOffset::kNoVertices
                      : !ResolveAllReversals(list)          ? VertexOffset::kCollapsed
                                                            : VertexOffset::kDone;
            if (result_ == VertexOffset::kDone)
                for (const Seg* v = list.First(); v; v = After(list, v))
                    vertices_.push_back(*v);
            TakeSource(runline, closed, extend);
            return result_;
        }
        if (result_ == VertexOffset::kDone) {
            for (const Seg& prepared : vertices_)
                *list.AddNew() = prepared;
            list.SetClosed(closed);
        }
        return result_;
    }

private:
    struct SourcePoint {
        uint64_t x, y; // the coordinates' bits
        bool brk;
        bool operator==(const SourcePoint&) const = default;
    };

    static SourcePoint Of(const GPSPoint& p) {
        return {std::bit_cast<uint64_t>(p.x), std::bit_cast<uint64_t>(p.y), (p.Flags & GPSPoint::kBreak) != 0};
    }

    bool SameSource(const GPSRunline& runline, bool closed, bool extend) const {
        if (!valid_ || closed != closed_ || extend != extend_ || runline.Count() != source_.size()) return false;
        for (uint32_t i = 0; i < runline.Count(); ++i)
            if (!(Of(runline.PointAt(i)) == source_[i])) return false;
        return true;
    }

    void TakeSource(const GPSRunline& runline, bool closed, bool extend) {
        source_.resize(runline.Count());
        for (uint32_t i = 0; i < runline.Count(); ++i)
            source_[i] = Of(runline.PointAt(i));
        closed_ = closed;
        extend_ = extend;
        valid_ = true;
    }

    std::vector<SourcePoint> source_;
    bool closed_ = false;
    bool extend_ = false;
    bool valid_ = false;
    VertexOffset result_ = VertexOffset::kNoVertices;
    std::vector<Seg> vertices_; // in list order
};

// The points of the offset line in order, the end of an open line last. In the output line every point
// after the first is joined, and the first too when the runline is closed.
VertexOffset OffsetVertices(GPSRunline& runline, std::vector<Coord2>& points, double offset, bool noExtension) {
    points.clear();
    GPSRunline_LineSegList list;
    thread_local PreparedVertices prepared;
    const VertexOffset built = prepared.Build(runline, list, !noExtension);
    if (built != VertexOffset::kDone) return built;
    InsertCornerArcs(list, offset);
    if (!OffsetTrims(list, offset)) return VertexOffset::kCollapsed;
    // A zero offset smooths like a positive one, as it grows its arcs like one.
    const double sign = offset < 0.0 ? -1.0 : 1.0;
    if (!SmoothCorners(list, -sign) || !SmoothCorners(list, sign)) return VertexOffset::kCollapsed;
    if (!ApplyTrims(list, offset)) return VertexOffset::kCollapsed;
    InsertFillets(list);

    for (const Seg* v = list.First(); v; v = After(list, v))
        points.push_back(v->Point);
    if (!runline.IsClosed()) {
        const Seg* last = list.Last();
        points.push_back(last->Point.Sum(last->Direction().Scaled(last->Length)));
    }
    return VertexOffset::kDone;
}

// Whether wanted keeps the points of output's line.
bool Wanted(const GPSRunline::PathLineTest& wanted, const ULocus_TraversePoint& output) {
    std::vector<Coord2> points(output.Count());
    for (uint32_t k = 0; k < output.Count(); ++k)
        points[k] = output.PointXY(k);
    return wanted(points);
}

} // namespace

GPSRunline_LineSeg::~GPSRunline_LineSeg() {
    if (Slot) Slot->seg = nullptr;
}

namespace {

// The vertices this thread dropped, for the next ones it makes; a few thousand at most are kept.
class SegFreeList {
public:
    ~SegFreeList() {
        while (head_ != nullptr) {
            Node* next = head_->next;
            ::operator delete(static_cast<void*>(head_));
            head_ = next;
        }
    }
    void* Take() {
        if (head_ == nullptr) return ::operator new(sizeof(Seg));
        Node* node = head_;
        head_ = node->next;
        --count_;
        return node;
    }
    void Give(void* memory) {
        if (count_ >= kKept) {
            ::operator delete(memory);
            return;
        }
        Node* node = static_cast<Node*>(memory);
        node->next = head_;
        head_ = node;
        ++count_;
    }

private:
    struct Node {
        Node* next;
    };
    static constexpr uint32_t kKept = 16384;
    Node* head_ = nullptr;
    uint32_t count_ = 0;
};

SegFreeList& FreeSegs() {
    thread_local SegFreeList list;
    return list;
}

} // namespace

// Under AddressSanitizer every vertex comes from the general allocator, which then sees each use after
// free.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

void* GPSRunline_LineSeg::operator new(std::size_t size) {
    if (!kPooled || size != sizeof(Seg)) return ::operator new(size);
    return FreeSegs().Take();
}

void GPSRunline_LineSeg::operator delete(void* memory, std::size_t size) noexcept {
    if (memory == nullptr) return;
    if (!kPooled || size != sizeof(Seg)) {
        ::operator delete(memory);
        return;
    }
    FreeSegs().Give(memory);
}

bool GPSRunline_LineSeg::UpdateTurn() {
    const Seg* previous = Previous();
    if (!previous) {
        Turn = URadian(0.0);
        TurnTangent = 0.0;
        return false;
    }
    Turn = Heading - previous->Heading;
    TurnTangent = std::tan(-Turn.Value() / 2.0);
    return Turn.Value() < -kReversalTurn || Turn.Value() > kReversalTurn;
}

// The lengths compared are what is left between the trims: once the offset has trimmed both segments,
// only those parts overlap.
GPSRunline_LineSeg* GPSRunline_LineSeg::MergeReversal(GPSRunline_LineSeg* vertex) {
    Seg* u = vertex->Previous();
    if (!u || u == vertex) return vertex;
    GPSRunline_LineSegList* list = vertex->Owner();
    Seg* before = u->Previous();
    Seg* after = vertex->Next();
    const bool beforeSurvives = before && before != vertex;
    const bool afterSurvives = after && after != u;
    const double lengthU = u->TrimmedLength();
    const double lengthV = vertex->TrimmedLength();
    if (lengthU < lengthV) {
        vertex->StartTrim += lengthU;
        delete u;
        return vertex;
    }
    if (lengthU > lengthV) {
        u->EndTrim += lengthV;
        delete vertex;
        return afterSurvives ? after : u;
    }
    delete vertex;
    delete u;
    if (list->IsEmpty()) return nullptr;
    if (afterSurvives) return after;
    if (beforeSurvives) return before;
    return list->First();
}

GPSRunline_LineSeg* GPSRunline_LineSeg::ResolveReversals(GPSRunline_LineSeg* vertex) {
    while (vertex && vertex->UpdateTurn())
        vertex = MergeReversal(vertex);
    return vertex;
}

bool OffsetTrims(GPSRunline_LineSegList& list, double offset) {
    MainOffset mainOffset(list, offset);
    return mainOffset.Run();
}

void InsertCornerArcs(GPSRunline_LineSegList& list, double offset) {
    std::vector<Seg*> corners;
    for (Seg* v = list.First(); v; v = After(list, v))
        if (v->Previous() && v->Previous() != v) corners.push_back(v);
    for (Seg* v : corners) {
        const double turn = v->Turn.Value();
        if (!(offset >= 0.0 ? turn > 0.0 : turn < 0.0)) continue;
        const double pieces = std::floor(std::fabs(turn * offset * 0.5));
        if (!(pieces >= 1.0)) continue;
        const uint32_t n = static_cast<uint32_t>(std::min(pieces, kMaxArcPieces));
        const URadian from = v->Previous()->Heading;
        // The corner is where the segment starts after the trims a merged reversal left.
        const Coord2 corner = v->Point.Sum(v->Direction().Scaled(v->StartTrim));
        for (uint32_t k = 1; k <= n; ++k) {
            Seg* piece = v->InsertNewBefore();
            piece->Point = corner;
            piece->SetHeading(from + URadian(k * turn / n));
            piece->UpdateTurn();
        }
        v->UpdateTurn();
    }
}

bool GPSRunline::GeneratePathLine(ULocus_TraversePoint& output, double offset, bool noExtension) {
    bool unwanted = false;
    return MakePathLine(output, offset, noExtension, nullptr, unwanted);
}

bool GPSRunline::MakePathLine(ULocus_TraversePoint& output, double offset, bool noExtension,
                              const PathLineTest& wanted, bool& unwanted) {
    unwanted = false;
    output.Clear();
    output.SetClosed(false);
    if (!std::isfinite(offset)) return false;
    const bool test = wanted && !IsClosed();
    // The lines of few points are tested once made.
    const auto tested = [&](bool made) {
        if (made && test && output.Count() > 0 && !Wanted(wanted, output)) {
            output.Clear();
            unwanted = true;
        }
        return made;
    };

    if (Type == kStraightAPlus) return tested(GenerateAPlusLine(*this, output, offset));

    if (Type == kCircle1) {
        if (Count() < 1) return false;
        const Coord2 centre = PointXY(0);
        if (!IsFinite(centre)) return false;
        if (offset > 0.0) {
            AddCircle(output, centre, offset);
            return tested(true);
        }
        // At no offset, and inside the centre, the circle is its centre.
        AddLinePoint(output, centre, false);
        return tested(true);
    }

    if (Count() < 2) return false;

    if (Type == kStraightAB) {
        const Coord2 a = PointXY(0);
        const Coord2 b = PointXY(1);
        const ULine2S ab(a, b);
        const double length = ab.Length();
        // Without length the line has no direction to offset or extend along.
        if (!IsFinite(a) || !IsFinite(b) || length < kMinSegment) return false;
        const ULine2S moved = ab.Offset(Coord2(0.0, offset));
        const double l = std::max(length, 0.01);
        AddLinePoint(output, moved.PointAt(-kLineReach / l, false), false);
        AddLinePoint(output, moved.PointAt(kLineReach / l + 1.0, false), true);
        return tested(true);
    }

    if (Type == kCircle) return tested(GenerateThreePointCircle(*this, output, offset));

    // Most passes of a curve in a pattern keep nothing of their line: its points are tested before they
    // become the output's.
    const bool closed = IsClosed();
    std::vector<Coord2> points;
    const VertexOffset result = OffsetVertices(*this, points, offset, noExtension);
    if (result == VertexOffset::kNoVertices) return false;
    output.SetClosed(closed);
    if (result != VertexOffset::kDone) return false;
    if (test && !wanted(points)) {
        unwanted = true;
        return false;
    }
    for (std::size_t k = 0; k < points.size(); ++k)
        AddLinePoint(output, points[k], closed || k > 0);
    return output.Count() >= (closed ? 3u : 2u);
}
