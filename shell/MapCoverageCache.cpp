/*
 * Draws the full blocks of a coverage trail from display lists, remaking only what changed. Draw
 * first discards entries that no longer match the walk options, colours or block serials, then
 * extends the entries with a walk that draws nothing, and finally culls, makes and calls the
 * lists. Each entry's start state comes from the walk of the block before it, so entries are valid
 * only as an unbroken run from block 0. Colours and cell textures are baked into the lists, while
 * the position relative to the centre is applied at each call.
 */
#include "MapCoverageCache.h"

#include "MapTextures.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// Counts nothing: the walk only advances its state.
class NullSink : public MapStripSink {
public:
    void Begin(const Bits256&) override {}
    void Colour(const float[4]) override {}
    void Vertex(float, double, double) override {}
    void End() override {}
};

// Records a block's strips, relative to the block's origin, with a row per distinct set of cells.
class Recorder : public MapStripSink {
public:
    enum Kind : uint8_t { BeginStrip, SetColour, AddVertex, EndStrip };
    struct Command {
        Kind kind;
        float a = 0, b = 0, c = 0, d = 0; // row or s, x, y; or the colour
    };

    Recorder(double ox, double oy) : ox_(ox), oy_(oy) {}

    void Begin(const Bits256& cells) override {
        uint32_t row;
        // A hash match is confirmed against the stored cells. When two different sets share a key,
        // the second gets its own row; at worst a repeated set is stored twice, but a strip still
        // refers to the right cells.
        const auto key = Key(cells);
        auto found = rows_.find(key);
        if (found != rows_.end() && masks_[found->second] == cells) {
            row = found->second;
        } else {
            row = uint32_t(masks_.size());
            masks_.push_back(cells);
            rows_.emplace(key, row);
        }
        commands.push_back({BeginStrip, float(row)});
    }
    void Colour(const float rgba[4]) override { commands.push_back({SetColour, rgba[0], rgba[1], rgba[2], rgba[3]}); }
    void Vertex(float s, double x, double y) override {
        // The origin is subtracted in double before narrowing. A float near 500000 has steps of
        // 0.03125 m, which would show as jagged strips; offsets within a block keep much finer
        // steps.
        commands.push_back({AddVertex, s, float(x - ox_), float(y - oy_)});
        ++vertices;
    }
    void End() override { commands.push_back({EndStrip}); }

    const std::vector<Bits256>& Masks() const { return masks_; }

    std::vector<Command> commands;
    uint32_t vertices = 0;

private:
    // Xor-and-multiply hash over the cells written out to 256 bytes. Equal cells give equal keys,
    // but the reverse is not certain, hence the comparison in Begin.
    static uint64_t Key(const Bits256& cells) {
        uint8_t bytes[256];
        cells.ToBytes(bytes, 1);
        uint64_t h = 1469598103934665603ull;
        for (uint8_t b : bytes)
            h = (h ^ b) * 1099511628211ull;
        return h;
    }

    double ox_;
    double oy_;
    std::vector<Bits256> masks_;
    std::unordered_multimap<uint64_t, uint32_t> rows_;
};

// Grows the box by the record's full width on every side: x = 10 and width 3 cover 7 to 13. A
// negative width counts as 0 so that it cannot shrink the box.
void Widen(double& minX, double& minY, double& maxX, double& maxY, const MapCoverageRecord& r) {
    const double w = std::max(r.width, 0.0);
    minX = std::min(minX, r.x - w);
    minY = std::min(minY, r.y - w);
    maxX = std::max(maxX, r.x + w);
    maxY = std::max(maxY, r.y + w);
}

} // namespace

// The matrix's third column is left out because z is 0. With the identity matrix a box from 2 to 3
// has every corner above w = 1 and is outside. Corners beyond different planes do not count
// together, so a box near a corner of the view may be kept although nothing of it shows; that
// costs a draw, not a gap.
bool MapCoverageCache::OutsideView(const double m[16], double minX, double minY, double maxX, double maxY) {
    // Clip coordinates of the four corners; outside when all lie beyond one plane.
    double clip[4][4];
    const double corners[4][2] = {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}};
    for (int k = 0; k < 4; ++k)
        for (int r = 0; r < 4; ++r)
            clip[k][r] = m[r] * corners[k][0] + m[4 + r] * corners[k][1] + m[12 + r];
    for (int axis = 0; axis < 3; ++axis) {
        bool allBelow = true;
        bool allAbove = true;
        for (int k = 0; k < 4; ++k) {
            if (clip[k][axis] >= -clip[k][3]) allBelow = false;
            if (clip[k][axis] <= clip[k][3]) allAbove = false;
        }
        if (allBelow || allAbove) return true;
    }
    return false;
}

// Can be called again on the same entry: the names and vertex count are zeroed, so a second call
// deletes nothing and takes nothing more from the total.
void MapCoverageCache::DeleteNames(Entry& entry) {
    if (entry.list != 0) glDeleteLists(entry.list, 1);
    if (entry.texture != 0) {
        const GLuint texture = entry.texture;
        glDeleteTextures(1, &texture);
    }
    vertices_ -= entry.vertices;
    entry.list = 0;
    entry.texture = 0;
    entry.vertices = 0;
}

void MapCoverageCache::DropFrom(std::size_t block) {
    for (std::size_t b = block; b < entries_.size(); ++b)
        DeleteNames(entries_[b]);
    if (block < entries_.size()) {
        // The walk resumes where the first dropped block began. The state has to be taken before
        // the resize destroys that entry.
        end_ = entries_[block].start;
        entries_.resize(block);
    }
    if (entries_.empty()) end_ = MapStripState();
}

// Only the GL objects go. The boxes, start states and serials remain, so a change of ramp does not
// cost another walk of the trail to find them.
void MapCoverageCache::DropLists() {
    for (Entry& entry : entries_)
        DeleteNames(entry);
}

void MapCoverageCache::Release() {
    DropFrom(0);
    colourValid_ = false;
}

// Makes no GL calls, unlike Release, so the vertex total has to be cleared here by hand.
void MapCoverageCache::Forget() {
    entries_.clear();
    end_ = MapStripState();
    colourValid_ = false;
    vertices_ = 0;
}

uint32_t MapCoverageCache::BlocksMade() const {
    uint32_t n = 0;
    for (const Entry& entry : entries_)
        if (entry.list != 0) ++n;
    return n;
}

void MapCoverageCache::Make(Entry& entry, const MapCoverageList& list, uint32_t block,
                            const MapStripOptions& options) {
    const MapStripWalker walker(list, options);
    const uint32_t first = block * MapCoverageList::kBlockRecords;
    // Must be the same record that Draw translates by, since the recorded vertices are offsets
    // from it.
    const MapCoverageRecord& origin = list.At(first);
    Recorder recorder(origin.x, origin.y);
    // A copy, so that entry.start survives and the block can be made again after its list was let
    // go.
    MapStripState state = entry.start;
    walker.Walk(state, first, first + MapCoverageList::kBlockRecords, recorder);

    // The cells of the block's strips, a row each.
    const std::vector<Bits256>& masks = recorder.Masks();
    // At least one row, so that a block without strips still gets a valid texture.
    const uint32_t rows = std::max<uint32_t>(uint32_t(masks.size()), 1);
    std::vector<uint8_t> texels(size_t(rows) * 256 * 4, 255);
    for (uint32_t r = 0; r < masks.size(); ++r)
        MapCellTexels(masks[r], &texels[size_t(r) * 256 * 4]);
    const GLuint texture = NewMapTexture(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, GLsizei(rows), 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

    const GLuint displayList = glGenLists(1);
    glNewList(displayList, GL_COMPILE);
    // Compiled into the list, so each replay selects its own block's texture.
    glBindTexture(GL_TEXTURE_2D, texture);
    float t = 0;
    for (const Recorder::Command& c : recorder.commands) {
        switch (c.kind) {
        case Recorder::BeginStrip:
            // Aims at the middle of the row, so that neighbouring rows do not bleed in: row 1 of 4
            // gives 1.5 / 4 = 0.375.
            t = (c.a + 0.5f) / float(rows);
            glBegin(GL_QUAD_STRIP);
            break;
        case Recorder::SetColour:
            glColor4f(c.a, c.b, c.c, c.d);
            break;
        case Recorder::AddVertex:
            glTexCoord2f(c.a, t);
            glVertex2f(c.b, c.c);
            break;
        case Recorder::EndStrip:
            glEnd();
            break;
        }
    }
    glEndList();
    glBindTexture(GL_TEXTURE_2D, 0);
    entry.list = displayList;
    entry.texture = texture;
    entry.vertices = recorder.vertices;
    vertices_ += recorder.vertices;
}

MapStripState MapCoverageCache::Draw(const MapCoverageList& list, const MapStripOptions& options,
                                     double centreX, double centreY) {
    lastMade_ = 0;
    lastDrawn_ = 0;
    ++draws_;
    const WalkKey key{options.colourMode, options.bin, options.useRate};
    if (!(key == walkKey_)) {
        DropFrom(0);
        walkKey_ = key;
    }
    // The ramp matters only in colour mode. Switching the mode itself changes the walk key and has
    // already dropped everything above.
    if (options.colourMode && (!colourValid_ || !(options.ramp == colourKey_))) DropLists();
    colourKey_ = options.ramp;
    colourValid_ = options.colourMode;

    // Blocks no longer in the list, or replaced, go with everything after them.
    const uint32_t full = list.FullBlocks();
    // Keeps the leading entries whose serials still match. With 5 entries, 4 full blocks and a new
    // serial at block 2, entries 0 and 1 stay; the later ones go because their start states
    // followed from the replaced records.
    std::size_t keep = std::min<std::size_t>(entries_.size(), full);
    for (std::size_t b = 0; b < keep; ++b)
        if (entries_[b].serial != list.BlockAt(uint32_t(b)).serial) {
            keep = b;
            break;
        }
    DropFrom(keep);

    // The walk's state at each new block.
    const MapStripWalker walker(list, options);
    NullSink none;
    while (entries_.size() < full) {
        const uint32_t b = uint32_t(entries_.size());
        Entry entry;
        entry.serial = list.BlockAt(b).serial;
        // Taken before the walk below moves end_ on to the next block.
        entry.start = end_;
        const uint32_t first = b * MapCoverageList::kBlockRecords;
        entry.minX = entry.minY = 1e300;
        entry.maxX = entry.maxY = -1e300;
        // A strip may run on from the record before the block. Leaving that record out of the box
        // could cull the block while its first piece is in view.
        if (entry.start.prev >= 0) Widen(entry.minX, entry.minY, entry.maxX, entry.maxY, list.At(uint32_t(entry.start.prev)));
        for (uint32_t i = first; i < first + MapCoverageList::kBlockRecords; ++i)
            Widen(entry.minX, entry.minY, entry.maxX, entry.maxY, list.At(i));
        walker.Walk(end_, first, first + MapCoverageList::kBlockRecords, none);
        entries_.push_back(entry);
    }

    double projection[16];
    double modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    double combined[16];
    // Projection times modelview, both column-major as GL returns them: column c of the result is
    // the projection applied to column c of the modelview.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += projection[k * 4 + r] * modelview[c * 4 + k];
            combined[c * 4 + r] = sum;
        }

    glDisable(GL_TEXTURE_1D);
    glEnable(GL_TEXTURE_2D);
    for (uint32_t b = 0; b < entries_.size(); ++b) {
        Entry& entry = entries_[b];
        if (OutsideView(combined, entry.minX - centreX, entry.minY - centreY, entry.maxX - centreX,
                        entry.maxY - centreY))
            continue;
        if (entry.list == 0) {
            Make(entry, list, b, options);
            ++lastMade_;
        }
        const MapCoverageRecord& origin = list.At(b * MapCoverageList::kBlockRecords);
        glPushMatrix();
        // Only this shift depends on the centre, so the lists stay usable as the view moves. An
        // origin at 500100 with the centre at 500000 is drawn at 100.
        glTranslated(origin.x - centreX, origin.y - centreY, 0);
        glCallList(entry.list);
        glPopMatrix();
        entry.seen = draws_;
        ++lastDrawn_;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    // Making blocks is what raises the vertex total, so other frames skip the check. A budget
    // lowered by SetVertexBudget therefore takes effect at the next Draw that makes a block.
    if (lastMade_ > 0) KeepToBudget();
    return end_;
}

// Lets go of the longest unseen first and stops once within budget: with 300000 held, a budget of
// 250000 and unseen blocks of 30000 and 40000, both go, leaving 230000. Blocks of the current
// frame are exempt, so a wide view can stay above the budget.
void MapCoverageCache::KeepToBudget() {
    if (vertices_ <= budget_) return;
    std::vector<Entry*> unseen;
    for (Entry& entry : entries_)
        if (entry.list != 0 && entry.seen != draws_) unseen.push_back(&entry);
    std::sort(unseen.begin(), unseen.end(), [](const Entry* a, const Entry* b) { return a->seen < b->seen; });
    for (Entry* entry : unseen) {
        if (vertices_ <= budget_) break;
        DeleteNames(*entry);
    }
}
