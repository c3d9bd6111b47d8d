// What a map view draws on the ground: the scene's order, the coverage strips, the application maps, the
// boundaries and guidance paths, the grid and the mini-map.

#include "MapView2D.h"

#include "MapCoverageCache.h"
#include "MapMiniImage.h"

#include <QOpenGLFunctions>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace {

// Takes red from the lowest byte and ignores the top one: 0x00008000 becomes 0, 128/255 (about
// 0.5), 0.
void ColourRef(uint32_t colour, float rgb[3]) {
    rgb[0] = float(colour & 0xFF) / 255.0f;
    rgb[1] = float((colour >> 8) & 0xFF) / 255.0f;
    rgb[2] = float((colour >> 16) & 0xFF) / 255.0f;
}

double HeightOffset(const ApplicationMap& map) {
    return map.Offset.z + map.OffsetPermanent.z;
}

double Radians(double degrees) {
    return degrees * UPi / 180.0;
}

// Strips drawn as they come, relative to the centre, each set of cells in a 1D texture of its own: loading
// new texels into a texture the pending drawing still uses makes the software renderer draw everything
// queued so far first, once per strip.
class ImmediateSink : public MapStripSink {
public:
    ImmediateSink(double cx, double cy) : cx_(cx), cy_(cy) {}
    // Deletes the textures the walk made, so a sink has to end while the context it drew in is
    // still current.
    ~ImmediateSink() override {
        for (const auto& [cells, texture] : textures_) {
            const GLuint name = texture;
            glDeleteTextures(1, &name);
        }
    }
    // A copy would delete the same texture names a second time.
    ImmediateSink(const ImmediateSink&) = delete;
    ImmediateSink& operator=(const ImmediateSink&) = delete;

    // A record with its whole width on needs no pattern, so texturing goes off and the plain
    // colour fills the strip. The binding has to come before glBegin, since OpenGL refuses it
    // between glBegin and glEnd.
    void Begin(const Bits256& cells) override {
        if (cells.IsAll(true)) {
            glDisable(GL_TEXTURE_1D);
        } else {
            glBindTexture(GL_TEXTURE_1D, TextureOf(cells));
            glEnable(GL_TEXTURE_1D);
        }
        glBegin(GL_QUAD_STRIP);
    }
    void Colour(const float rgba[4]) override { glColor4fv(rgba); }
    void Vertex(float s, double x, double y) override {
        glTexCoord1f(s);
        // The centre is taken off in double precision. A float near 5,000,000 moves in steps of
        // 0.5, so world coordinates handed to OpenGL unshifted could make the strips jitter.
        glVertex2d(x - cx_, y - cy_);
    }
    void End() override { glEnd(); }

private:
    // Looks the pattern up among those this sink has already met and uploads it on the first
    // meeting, 256 RGBA texels in one row. A new texture is left bound, and Begin binds the result
    // in either case.
    GLuint TextureOf(const Bits256& cells) {
        for (const auto& [known, texture] : textures_)
            if (known == cells) return texture;
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_1D, texture);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        // The default minifying filter expects mipmaps; without this the texture would be
        // incomplete and have no effect. Nearest also keeps the edge between an on and an off cell
        // sharp.
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        uint8_t texels[256 * 4];
        MapCellTexels(cells, texels);
        glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        textures_.emplace_back(cells, texture);
        return texture;
    }

    double cx_;
    double cy_;
    std::vector<std::pair<Bits256, GLuint>> textures_;
};

} // namespace

// ---- the scene ----

void MapView2D::DrawScene() {
    // Comes before any drawing, because texture names kept from another context mean nothing in
    // this one.
    AdoptCurrentContext();
    glMatrixMode(GL_PROJECTION);
    glDisable(GL_DEPTH_TEST);
    // The background is a quad, black at night and white by day, laid down before any rotation and
    // with the depth test off so that later drawing covers it.
    const float level = Facts.Night ? 0.0f : 1.0f;
    glColor4f(level, level, level, 1.0f);
    glBegin(GL_QUADS);
    glVertex3d(-2000000, -2000000, -2);
    glVertex3d(2000000, -2000000, -2);
    glVertex3d(2000000, 2000000, -2);
    glVertex3d(-2000000, 2000000, -2);
    glEnd();
    // This turns the projection matrix and is not undone here, so the projection has to be loaded
    // afresh before the next scene; otherwise the rotation would add up from frame to frame.
    glRotated(Rotation.Degrees(), 0, 0, 1);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glRotated(MapHeading.Degrees(), 0, 0, 1);
    // An override of PrepareGround may change the matrix freely; the pop gives DrawLayers the map
    // heading alone again.
    glPushMatrix();
    PrepareGround();
    glPopMatrix();
    DrawLayers();
    if (Facts.CanEngage && Facts.FieldHasRunlines && Facts.RunlineHasPoints)
        DrawGuidanceMarker(Facts.TrackPoint, URadian(Facts.TrackAngle));
    glPopMatrix();
    // The ground was layered by drawing order with the depth test off; the vehicle and the marks
    // are drawn with it on.
    glEnable(GL_DEPTH_TEST);

    if (DrawVehicleFlag == 1) {
        // Cleared first, so that the test after DrawVehicle tells whether this frame drew the
        // implement. The whippy line starts at the hitch point and makes sense only then.
        ImplementDrawn = 0;
        DrawVehicle(Vehicle, Implement);
        if (ImplementDrawn && Vehicle.Setup().WhippyLine && Facts.CanEngage)
            DrawWhippyLine(HitchPoint, Vehicle.State().Velocity.y, FlatLabels != 0);
    }

    glPushMatrix();
    glRotated(MapHeading.Degrees(), 0, 0, 1);
    // The sum of the two rotations now on the matrices, in radians, handed to the marks and
    // labels: 30 and 60 degrees give about 1.57.
    const double angle = Rotation.Value() + MapHeading.Value();
    const bool flat = FlatLabels != 0;
    DrawMarks(FieldMarks, angle, flat);
    DrawMarks(JobMarks, angle, flat);
    // The flags come from the path loop in DrawLayers, so the marks of the layout paths have to
    // follow the layers.
    for (uint32_t p = 0; p < LayoutPaths.Count(); ++p)
        if (LayoutPaths.Get(p).Flag) DrawMarks(LayoutPaths.Get(p).Marks, angle, flat);
    const MapFrame frame = FrameOf(Map);
    if (frame.Framed) {
        DrawMapLabels(frame.Origin, frame.Offset, frame.Angle, Map.Description, angle, flat);
        DrawMapLabels(frame.Origin, frame.Offset, frame.Angle, Map.Reference, angle, flat);
    }
    glPopMatrix();
    glDisable(GL_DEPTH_TEST);
}

// Draws with the line width the caller has set. While a boundary is being recorded, the last
// perimeter counts as the one in progress.
void MapView2D::DrawBoundaries() {
    glColor4ub(0, 0, 255, 255);
    const MapSceneFacts& f = Facts;
    const bool beingRecorded = f.Recording && f.BoundaryMode;
    for (uint32_t k = 0; k < Perimeters.Count(); ++k) {
        const GPSPerimeter& perimeter = Perimeters.Get(k);
        // In boundary recording that has not begun, the outer rings are left out; the holes below
        // are drawn regardless.
        if (!beingRecorded || f.BoundaryBegun) {
            // The unfinished ring stays open and runs on to the live point instead of closing on
            // its first point.
            if (beingRecorded && k + 1 == Perimeters.Count())
                DrawLocus(perimeter, false, &f.LivePoint);
            else
                DrawLocus(perimeter, true);
        }
        for (uint32_t h = 0; h < perimeter.Holes.Count(); ++h)
            DrawLocus(perimeter.Holes.Get(h), true);
    }
}

// The order is the layering: grid, coverage, boundaries, then guidance paths. With the depth test
// off, a later item covers an earlier one, so moving a call changes what is hidden.
void MapView2D::DrawLayers() {
    glPushMatrix();
    DrawGrid(100);
    RedrawCoverage();
    glLineWidth(2);
    DrawBoundaries();

    const MapSceneFacts& f = Facts;
    if ((!f.Recording || f.SideMode) && LayoutPaths.Count() > 0) {
        // Seen from far off, the paths would merge into a solid patch. With a first path Width of
        // 12, the paths other than the current one drop out once CameraDistance passes 12000. The
        // width of path 0 stands for the whole layout.
        const bool far = 1000 * LayoutPaths.Get(0).Width < CameraDistance;
        const uint32_t count = LayoutPaths.Count();
        for (uint32_t p = 0; p < count; ++p) {
            MapLayoutPath& path = LayoutPaths.Get(p);
            // Cleared ahead of the distance test, so a path skipped by the continue below does not
            // keep a flag from an earlier frame.
            path.Flag = false;
            if (int32_t(p) == f.CurrentPath && f.CanEngage) {
                glLineWidth(3);
                glColor4ub(0, 255, 0, 255);
                path.Flag = true;
            } else if (far) {
                continue;
            } else {
                glLineWidth(1);
                glColor4ub(128, 0, 128, 255);
            }
            const UVector::Coord2* extra = nullptr;
            bool close = path.Line.IsClosed();
            if (f.Recording && !f.SideMode) {
                for (const MapSceneFacts::MarkedPoint& marked : f.Marked)
                    if (marked.Set && marked.Path == int32_t(p)) {
                        extra = &marked.Point;
                        break;
                    }
                if (p + 1 == count) close = false;
            }
            DrawLocus(path.Line, close, extra);
        }
    }
    glLineWidth(1);
    glPopMatrix();
}

void MapView2D::RedrawCoverage() {
    // The null pointer leaves the choice of a live record to RecordingLive.
    DrawCoverageCached(Trail, nullptr, false);
}

// ---- coverage ----

bool MapView2D::CoverageColourMode(MapStripOptions& options, bool plain) {
    // Picks one of three results: a height ramp when bit 0x04 is set and the map is a plane, a
    // rate ramp when rate colouring is on with a 0x18 bit and without 0x04, or false for plain
    // coverage. valueRamp_ and RampColours change only on success, so after false they still hold
    // the previous ramp.
    options.colourMode = false;
    if (plain) return false;
    const ImplementSetup& setup = Implement.Setup();
    const uint32_t guideMode = setup.GuideMode;
    MapValueRamp ramp;
    float coverage[3];
    ColourRef(Facts.CoverageColour, coverage);
    if ((guideMode & 0x04) != 0 && Map.Type == kMapPlane) {
        options.bin = 0;
        ramp.Levelling = true;
        // The indexes are red, green, blue: the high end gets blue, the middle half-bright green
        // and the low end red.
        ramp.MaxColour[2] = 1;
        ramp.MidColour[1] = 0.5f;
        ramp.MinColour[0] = 1;
        // The design is evaluated at the view centre before the next line reads the z of
        // DesignPoint for the reference height.
        ramp.DesignValid = ApplicationMap::DesignHeightAt(DesignPoint, kDisplayDesign, Map, Centre);
        ramp.Reference = DesignPoint.z + HeightOffset(Map);
        // A scale below 0.01 is replaced with 1, so a setting of 0 cannot collapse the ramp; 0.05
        // is taken as it is.
        ramp.ScaleY = setup.Levelling.DisplayScaleY < 0.01 ? 1.0 : setup.Levelling.DisplayScaleY;
        options.useRate = false;
    } else if (Facts.RateColouring && (guideMode & 0x04) == 0 && (guideMode & 0x18) != 0) {
        options.bin = Facts.SelectedBin;
        const BinList& bins = Implement.Applicator.Bins;
        // The selected bin is a copied setting and may lie beyond the applicator's list; coverage
        // is then drawn plain.
        if (options.bin >= bins.Count()) return false;
        const BinSetup& bin = bins.Get(options.bin).Setup();
        RampMax = bin.Scale.Max;
        RampMin = bin.Scale.Min;
        RampMid = (RampMax + RampMin) / 2;
        // The scale has to span more than 0.03. From 100 to 200 the middle is 150 and the ramp is
        // used; from 0 to 0.03 there is none.
        if (RampMin + 0.03 >= RampMax) return false;
        ramp.Max = RampMax;
        ramp.Mid = RampMid;
        ramp.Min = RampMin;
        ColourRef(Facts.HighColour, ramp.MaxColour);
        // The middle of the ramp is the ordinary coverage colour, so a rate at mid-scale looks
        // like plain coverage.
        std::copy(coverage, coverage + 3, ramp.MidColour);
        ColourRef(Facts.LowColour, ramp.MinColour);
        options.useRate = true;
    } else {
        return false;
    }
    // Nine floats in the order high, middle, low, three for each colour.
    std::copy(ramp.MaxColour, ramp.MaxColour + 3, RampColours);
    std::copy(ramp.MidColour, ramp.MidColour + 3, RampColours + 3);
    std::copy(ramp.MinColour, ramp.MinColour + 3, RampColours + 6);
    options.ramp = ramp;
    options.colourMode = true;
    valueRamp_ = ramp;
    valueUseRate_ = options.useRate;
    return true;
}

MapStripOptions MapView2D::CoverageOptions(const bool* live, bool noCull, bool plain) {
    MapStripOptions options;
    // Has to come first: it also settles options.bin, which the live rate below is looked up with.
    CoverageColourMode(options, plain);
    options.live = live != nullptr ? *live : RecordingLive != 0;
    if (options.live) {
        // The live record stands for the implement as it is now, at its full width with the whole
        // set of cells on, joined to what was recorded before. It exists only in the options and
        // is not added to the list.
        MapCoverageRecord& r = options.liveRecord;
        r.x = ImplementPosition.x;
        r.y = ImplementPosition.y;
        r.value = Implement.State().z;
        r.width = Implement.Setup().Width;
        r.flags = GPSPoint::kJoined;
        r.cells.SetAll(true);
        // The attitude is kept in degrees here, while the walk is given radians.
        options.liveHeading = Radians(Implement.State().Attitude.z);
        const BinList& bins = Implement.Applicator.Bins;
        if (options.bin < bins.Count()) {
            options.liveRate = bins.Get(options.bin).State().Rate;
            options.liveOn = bins.Get(options.bin).State().On != 0;
        }
    }
    if (!noCull) {
        options.cull = true;
        // The box is centred on the view with 100 to spare on each side: a centre x of 1000 and an
        // OrthoWidth of 200 give 700 to 1300.
        options.left = Centre.x - (OrthoWidth + 100);
        options.right = Centre.x + (OrthoWidth + 100);
        options.bottom = Centre.y - (OrthoHeight + 100);
        options.top = Centre.y + (OrthoHeight + 100);
    }
    return options;
}

void MapView2D::BeginCoverage() {
    float coverage[3];
    ColourRef(Facts.CoverageColour, coverage);
    // Alpha 196/255, about 0.77, lets the ground show through. This colour holds until a walk sets
    // one of its own.
    glColor4f(coverage[0], coverage[1], coverage[2], 196.0f / 255.0f);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Unbinds the 1D texture and turns texturing and blending off, but leaves the depth test off and
// the current colour as it was; callers that need either set it themselves.
void MapView2D::EndCoverage() {
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_1D, 0);
}

void MapView2D::DrawCoverage(const MapCoverageList& list, bool noCull, uint32_t first, const bool* live,
                             bool plain) {
    if (QOpenGLContext::currentContext() == nullptr) return;
    AdoptCurrentContext();
    const MapStripOptions options = CoverageOptions(live, noCull, plain);
    const MapStripWalker walker(list, options);
    const uint32_t n = walker.Count();
    // A strip needs two records. The sum is made in 64 bits because a first of 0xFFFFFFFF would
    // wrap to 0 in 32 bits and pass the test.
    if (uint64_t(first) + 1 >= n) return;
    BeginCoverage();
    MapStripState state;
    // Prepares the walk's state for a start in the middle of the list and returns the index to
    // walk from, so it has to precede Walk.
    const uint32_t from = walker.Continue(state, first);
    ImmediateSink sink(Centre.x, Centre.y);
    walker.Walk(state, from, n, sink);
    EndCoverage();
}

// Draws in two parts: the full blocks through the cache, then the remaining records strip by
// strip. Culling is off because a block is kept whole and reused when the view moves.
void MapView2D::DrawCoverageCached(const MapCoverageList& list, const bool* live, bool plain) {
    if (QOpenGLContext::currentContext() == nullptr) return;
    AdoptCurrentContext();
    const MapStripOptions options = CoverageOptions(live, true, plain);
    const MapStripWalker walker(list, options);
    const uint32_t n = walker.Count();
    if (n < 2) return;
    BeginCoverage();
    MapStripOptions blocks = options;
    // The live record moves with the implement, so it must not get into blocks that are kept
    // between frames.
    blocks.live = false;
    MapStripState state = coverageCache_->Draw(list, blocks, Centre.x, Centre.y);
    // The records after the last full block, and the live one, afresh from where the blocks end.
    const uint32_t from = list.FullBlocks() * MapCoverageList::kBlockRecords;
    ImmediateSink sink(Centre.x, Centre.y);
    // The state returned by the cache carries on into this walk, so the strip continues across the
    // seam. If there are no full blocks, from is 0 and the whole list is drawn here.
    walker.Walk(state, from, n, sink);
    EndCoverage();
}

void MapView2D::SetValueColour(double value, double rate) {
    float rgba[4];
    // Uses the ramp left by the last successful CoverageColourMode, so a coverage drawing in
    // colour mode has to come before this call.
    valueRamp_.Colour(value, rate, valueUseRate_, rgba);
    glColor4fv(rgba);
}

// ---- application maps ----

MapView2D::MapFrame MapView2D::FrameOf(const ApplicationMap& map) {
    MapFrame frame;
    // The default frame means the map is drawn at its own coordinates. The test on the reference
    // count also guards the Get(0) below.
    if (map.Type == kMapPlane || map.Plane.adjustFlag == 0 || map.Reference.Count() == 0) return frame;
    frame.Framed = true;
    frame.Origin = UVector::Coord2(map.Plane.Point.x, map.Plane.Point.y);
    const GPSPoint& first = map.Reference.Get(0);
    // Chosen so that the first reference point lands on the origin. With origin (100, 50) and
    // first point (10, 20) the offset is (-90, -30); taking off offset and origin gives (0, 0),
    // which no rotation moves, and adding the origin gives (100, 50).
    frame.Offset = UVector::Coord2(first.x - frame.Origin.x, first.y - frame.Origin.y);
    // The inverse of the design's evaluation, so that the map is drawn where the levelling finds it.
    if (map.Reference.Count() > 1 && (map.Plane.Point1.x != 0 || map.Plane.Point1.y != 0)) {
        const GPSPoint& second = map.Reference.Get(1);
        const UVector::Coord2 a(first.x, first.y);
        const UVector::Coord2 b(second.x, second.y);
        // Both terms are degrees, and the sign is turned for the anticlockwise angle of the frame:
        // 10 plus 20 gives 30 degrees, stored as about -0.52 radians.
        const double degrees = WrapDegrees(map.Plane.Bearing.Value() + a.AngleTo(b).Degrees());
        frame.Angle = -Radians(degrees);
    }
    return frame;
}

// Rate maps go to DrawApplicationLayers. Other maps get their surface coloured by cut and fill,
// with the outlines on top; a single-surface map draws nothing.
void MapView2D::DrawApplicationMap(const ApplicationMap& map) {
    if (map.IsSingleSurface()) return;
    if (map.Type == kMapRates) {
        DrawApplicationLayers(map);
        return;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_1D, RampTexture());
    glEnable(GL_TEXTURE_1D);
    // The ramp's texels are multiplied by this colour: white leaves them as they are, grey halves
    // their brightness for the night.
    if (Facts.Night)
        glColor4ub(128, 128, 128, 224);
    else
        glColor4ub(255, 255, 255, 224);
    const MapFrame frame = FrameOf(map);
    const ImplementSetup& setup = Implement.Setup();
    // Twice the display scale, so that the ramp spans from minus to plus that scale. The lower
    // limit also keeps the division below away from zero.
    const double s = setup.Levelling.DisplayScaleY < 0.01 ? 2.0 : 2 * setup.Levelling.DisplayScaleY;
    const bool addOffset = setup.Levelling.OffsetAdjust.NoOriginal;
    const double offset = HeightOffset(map);
    const uint32_t triangles = map.Surface.Triangles.Count();
    glBegin(GL_TRIANGLES);
    for (uint32_t t = 0; t < triangles; ++t) {
        GPSPoint corners[3];
        if (!map.TriangleAt(kDisplayCutFill, t, corners[0], corners[1], corners[2])) continue;
        for (GPSPoint& corner : corners) {
            double h = corner.z;
            if (addOffset) h += offset;
            UVector::Coord2 p(corner.x, corner.y);
            // The same placing as in DrawLocusTransformed; the two have to stay alike or the
            // surface would part from its outlines.
            if (frame.Framed)
                p = frame.Origin.Sum(p.Difference(frame.Offset).Difference(frame.Origin).Rotate(URadian(frame.Angle)));
            // No cut or fill falls on the middle of the ramp. With a display scale of 0.5, s is 1
            // and a height of 0.25 gives 0.75; 0.5 and -0.5 reach the two ends.
            glTexCoord1d(h / s + 0.5);
            glVertex3d(p.x - Centre.x, p.y - Centre.y, 0);
        }
    }
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, 0);

    glColor4ub(255, 255, 0, 255);
    glLineWidth(2);
    const auto ring = [&](const ULocus_TraverseBase& locus, bool close) {
        if (frame.Framed)
            DrawLocusTransformed(frame.Origin, frame.Offset, frame.Angle, locus, close);
        else
            DrawLocus(locus, close);
    };
    for (uint32_t l = 0; l < map.Layers.Count(); ++l) {
        const ApplicationLayer& layer = map.Layers.Get(l);
        ring(layer.Boundary, true);
        for (uint32_t r = 0; r < layer.Rings.Count(); ++r)
            ring(layer.Rings.Get(r), true);
    }
    // Features are lines rather than rings, so they stay open.
    for (uint32_t f = 0; f < map.Features.Count(); ++f)
        ring(map.Features.Get(f), false);
    glLineWidth(1);
}

// Fills each layer in one flat colour, taken from its rate for the selected bin. Needs a 0x18 bit
// in the guide mode, layers in the map and a usable scale for the bin.
void MapView2D::DrawApplicationLayers(const ApplicationMap& map) {
    const uint32_t guideMode = Implement.Setup().GuideMode;
    if (map.Layers.Count() == 0 || (guideMode & 0x18) == 0) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const uint32_t bin = Facts.SelectedBin;
    const BinList& bins = Implement.Applicator.Bins;
    if (bin >= bins.Count()) {
        glDisable(GL_BLEND);
        return;
    }
    const BinSetup& setup = bins.Get(bin).Setup();
    MapValueRamp ramp;
    ramp.Max = RampMax = setup.Scale.Max;
    ramp.Min = RampMin = setup.Scale.Min;
    ramp.Mid = RampMid = (RampMax + RampMin) / 2;
    if (RampMin + 0.03 >= RampMax) {
        glDisable(GL_BLEND);
        return;
    }
    ColourRef(Facts.HighColour, ramp.MaxColour);
    ColourRef(Facts.CoverageColour, ramp.MidColour);
    ColourRef(Facts.LowColour, ramp.MinColour);
    GLboolean mask[4];
    // The caller's mask is kept and put back rather than set to true, because a view may protect
    // its alpha channel with it.
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);

    // Sends a ring as a triangle fan and, if given a box, widens it to the ring's extent. The
    // holes pass null, as the boundary's box already sets the area to paint.
    const auto fan = [this](const ULocus_TraverseBase& ring, double* box) {
        glBegin(GL_TRIANGLE_FAN);
        for (uint32_t i = 0; i < ring.Count(); ++i) {
            const UVector::Coord2 p = ring.PointXY(i);
            if (box != nullptr) {
                box[0] = std::min(box[0], p.x);
                box[1] = std::min(box[1], p.y);
                box[2] = std::max(box[2], p.x);
                box[3] = std::max(box[3], p.y);
            }
            glVertex2d(p.x - Centre.x, p.y - Centre.y);
        }
        glEnd();
    };
    for (uint32_t l = 0; l < map.Layers.Count(); ++l) {
        const ApplicationLayer& layer = map.Layers.Get(l);
        // The rate and its validity are separate lists, so the bin is checked against both before
        // either is read. The test for an empty boundary ensures that the box below receives real
        // points.
        if (bin >= layer.Rates.Count() || bin >= layer.RateValid.Count() || !layer.RateValid.begin()[bin] ||
            layer.Boundary.Count() == 0)
            continue;
        const double value = layer.Rates.begin()[bin];
        float rgba[4];
        ramp.Colour(value, value, true, rgba);
        glColor4fv(rgba);
        // Each fan inverts the stencil where it covers: 1 is left where an odd number of them overlap,
        // which fills non-convex rings and leaves the holes out.
        glStencilMask(1);
        glClear(GL_STENCIL_BUFFER_BIT);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, 1);
        glStencilOp(GL_INVERT, GL_INVERT, GL_INVERT);
        glDisable(GL_BLEND);
        // The fan of a non-convex ring has triangles winding both ways; culling one kind would
        // spoil the odd and even count.
        glDisable(GL_CULL_FACE);
        double box[4] = {1e300, 1e300, -1e300, -1e300};
        fan(layer.Boundary, box);
        for (uint32_t r = 0; r < layer.Rings.Count(); ++r)
            fan(layer.Rings.Get(r), nullptr);
        // From here the stencil is read and no longer changed. A point in a hole of a convex
        // boundary was inverted twice, 0 to 1 to 0, and stays unpainted; a point outside the hole
        // was inverted once and is painted by the box.
        glStencilFunc(GL_EQUAL, 1, 1);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glColorMask(mask[0], mask[1], mask[2], mask[3]);
        glDepthMask(GL_TRUE);
        glEnable(GL_BLEND);
        glBegin(GL_TRIANGLE_FAN);
        glVertex2d(box[0] - Centre.x, box[1] - Centre.y);
        glVertex2d(box[2] - Centre.x, box[1] - Centre.y);
        glVertex2d(box[2] - Centre.x, box[3] - Centre.y);
        glVertex2d(box[0] - Centre.x, box[3] - Centre.y);
        glEnd();
        glDisable(GL_STENCIL_TEST);
    }
    // Depth testing is on after a completed drawing, so whatever follows has to turn it off if it
    // relies on drawing order, as BeginCoverage does.
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
}

// ---- grid, loci and the mini-map ----

void MapView2D::DrawGrid(double s) {
    // Written this way round so that NaN is turned away along with zero and negative spacings.
    if (!(s > 0)) return;
    double whole;
    // Finds the grid line next to the centre on the side towards zero, so the grid stays fixed to
    // the world. A centre x of 250 with spacing 100 leaves 0.5, so ox is -50, which is world x
    // 200.
    const double ox = -std::modf(Centre.x / s, &whole) * s;
    const double oy = -std::modf(Centre.y / s, &whole) * s;
    glLineWidth(1);
    glColor3f(0.85f, 0.85f, 0.85f);
    glBegin(GL_LINES);
    // 63 lines each way, reaching 31 spacings from there: 3100 for a spacing of 100. Beyond that
    // there is no grid.
    for (int k = -31; k <= 31; ++k) {
        glVertex2d(ox + k * s, oy - 31 * s);
        glVertex2d(ox + k * s, oy + 31 * s);
        glVertex2d(ox - 31 * s, oy + k * s);
        glVertex2d(ox + 31 * s, oy + k * s);
    }
    glEnd();
}

void MapView2D::DrawLocus(const ULocus_TraverseBase& locus, bool close, const UVector::Coord2* extra,
                          bool polygon) {
    DrawLocusTransformed(UVector::Coord2(), UVector::Coord2(), 0, locus, close, extra, polygon);
}

// Placing a point takes off offset and origin, rotates, and adds the origin again. The extra point
// is already in world coordinates and skips this.
void MapView2D::DrawLocusTransformed(const UVector::Coord2& origin, const UVector::Coord2& offset, double angle,
                                     const ULocus_TraverseBase& locus, bool close, const UVector::Coord2* extra,
                                     bool polygon) {
    const uint32_t n = locus.Count();
    // With an extra point a single locus point is enough for a line; without one it takes two.
    if (n < (extra != nullptr ? 1u : 2u)) return;
    const bool moved = angle != 0 || origin.x != 0 || origin.y != 0 || offset.x != 0 || offset.y != 0;
    const auto place = [&](UVector::Coord2 p) {
        if (moved) p = origin.Sum(p.Difference(offset).Difference(origin).Rotate(URadian(angle)));
        glVertex2d(p.x - Centre.x, p.y - Centre.y);
    };
    glBegin(polygon ? GL_POLYGON : GL_LINE_STRIP);
    for (uint32_t i = 0; i < n; ++i)
        place(locus.PointXY(i));
    if (extra != nullptr) glVertex2d(extra->x - Centre.x, extra->y - Centre.y);
    // Runs after the extra point, so a closed line goes through it on the way back to the start.
    if (close) place(locus.PointXY(0));
    glEnd();
}

void MapView2D::DrawMiniMap() {
    if (QOpenGLContext::currentContext() == nullptr) return;
    AdoptCurrentContext();
    const float level = Facts.Night ? 0.0f : 1.0f;
    glColor4f(level, level, level, 1.0f);
    glBegin(GL_QUADS);
    glVertex2d(-10000, -10000);
    glVertex2d(10000, -10000);
    glVertex2d(10000, 10000);
    glVertex2d(-10000, 10000);
    glEnd();
    // The background is already down, so the heading turns only the map's contents.
    glPushMatrix();
    glRotated(MapHeading.Degrees(), 0, 0, 1);
    DrawGrid(100);
    RampTexture();
    DrawApplicationMap(Map);
    const MapStripOptions options = CoverageOptions(nullptr, true, false);
    MapStripOptions recorded = options;
    recorded.live = false; // the live record moves: it is drawn over the image, never into it
    // If the image cannot be made, the coverage is drawn directly, including the live record.
    if (UpdateMiniImage(recorded))
        DrawMiniImage(options);
    else
        DrawCoverageCached(Trail, nullptr, false);
    glLineWidth(2);
    DrawBoundaries();
    glLineWidth(1);
    glPopMatrix();
}

namespace {

// Decides whether strips already in the image still match. Bin, rate and ramp count only in colour
// mode, so a new bin does not force a redraw of plain coverage.
bool SameWalk(const MapStripOptions& a, const MapStripOptions& b) {
    if (a.colourMode != b.colourMode) return false;
    return !a.colourMode || (a.bin == b.bin && a.useRate == b.useRate && a.ramp == b.ramp);
}

} // namespace

bool MapView2D::UpdateMiniImage(const MapStripOptions& options) {
    MapMiniImage& mini = *miniImage_;
    // One failed attempt is remembered, so that the framebuffer is not tried again on each frame.
    if (mini.failed) return false;
    QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
    // The caller's framebuffer, bound again at the end (making the image's leaves the image's bound).
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    if (!mini.fbo) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        format.setInternalTextureFormat(GL_RGBA8);
        mini.fbo = std::make_unique<QOpenGLFramebufferObject>(MapMiniImage::kTexels, MapMiniImage::kTexels, format);
        if (!mini.fbo->isValid()) {
            mini.fbo.reset();
            mini.failed = true;
            f->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
            return false;
        }
        glBindTexture(GL_TEXTURE_2D, mini.fbo->texture());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        mini.valid = false;
    }
    const uint32_t n = Trail.Count();
    // New records can be added to the image but old ones cannot be taken out. A shorter trail, a
    // new layout or colouring, or a centre too far from the image's origin therefore means
    // starting again.
    const bool redraw = !mini.valid || Trail.Layout() != mini.layout || n < mini.drawn ||
                        !SameWalk(options, mini.walk) || Facts.CoverageColour != mini.colour ||
                        std::hypot(Centre.x - mini.originX, Centre.y - mini.originY) > MapMiniImage::kRecentre;
    // If 500 records are drawn and the trail has 520, the walk below adds just the last 20; with
    // 500 still there, the image is current.
    if (!redraw && n == mini.drawn) return true;



    // Saves the state changed below. The matrices and the framebuffer binding are not covered by
    // it and are restored by hand.
    glPushAttrib(GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT |
                 GL_SCISSOR_BIT | GL_STENCIL_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-MapMiniImage::kHalf, MapMiniImage::kHalf, -MapMiniImage::kHalf, MapMiniImage::kHalf, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    f->glBindFramebuffer(GL_FRAMEBUFFER, mini.fbo->handle()); // and back to the caller's below, Qt none the wiser
    glViewport(0, 0, MapMiniImage::kTexels, MapMiniImage::kTexels);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); // a view keeps its own alpha; the image needs it
    BeginCoverage();
    // Colour over, alpha accumulated: the image is the strips premultiplied.
    f->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (redraw) {
        // On a whole texel, so that the image's texels stay where they were for the same origin.
        mini.originX = std::round(Centre.x / 2) * 2;
        // The origin falls on an even number: a centre y of 101.3 is halved to 50.65, rounded to
        // 51 and doubled to 102.
        mini.originY = std::round(Centre.y / 2) * 2;
        // Zero alpha leaves the places without coverage transparent when the image is laid over
        // the map.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        mini.state = coverageCache_->Draw(Trail, options, mini.originX, mini.originY);
        // The cache has drawn exactly the full blocks, so the walk below starts at the first
        // record after them.
        mini.drawn = Trail.FullBlocks() * MapCoverageList::kBlockRecords;
        mini.layout = Trail.Layout();
        mini.walk = options;
        mini.colour = Facts.CoverageColour;
        mini.valid = true;
    }
    {
        const MapStripWalker walker(Trail, options);
        // Strips are placed relative to the image's origin, not the view centre, because the image
        // outlasts this position of the view.
        ImmediateSink sink(mini.originX, mini.originY);
        walker.Walk(mini.state, mini.drawn, n, sink);
    }
    mini.drawn = n;
    EndCoverage();
    f->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    return true;
}

// Lays the image where its origin lies relative to the centre, so it slides as the view moves
// without being redrawn: with the origin at x 102 and the centre at 110, it sits 8 to the left.
void MapView2D::DrawMiniImage(const MapStripOptions& options) {
    const MapMiniImage& mini = *miniImage_;
    const double left = mini.originX - MapMiniImage::kHalf - Centre.x;
    const double right = mini.originX + MapMiniImage::kHalf - Centre.x;
    const double bottom = mini.originY - MapMiniImage::kHalf - Centre.y;
    const double top = mini.originY + MapMiniImage::kHalf - Centre.y;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, mini.fbo->texture());
    // Takes the texels as they are; otherwise the current colour would tint the image.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    // The image's colours are already multiplied by their alpha, so the source factor is one;
    // using the alpha again would darken them.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2d(left, bottom);
    glTexCoord2f(1, 0);
    glVertex2d(right, bottom);
    glTexCoord2f(1, 1);
    glVertex2d(right, top);
    glTexCoord2f(0, 1);
    glVertex2d(left, top);
    glEnd();
    // The ramp and the cell patterns rely on being multiplied by the current colour, so the mode
    // is put back.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    if (options.live) {
        // The last record to the implement, from where the image's walk stands.
        BeginCoverage();
        // A copy, because the next update continues from the stored state, which must not include
        // the live record.
        MapStripState state = mini.state;
        const MapStripWalker walker(Trail, options);
        ImmediateSink sink(Centre.x, Centre.y);
        // The range starts just past the recorded trail, so this draws the live record alone.
        walker.Walk(state, Trail.Count(), walker.Count(), sink);
        EndCoverage();
    }
}
