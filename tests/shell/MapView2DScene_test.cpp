// What a map view draws on the ground, on Mesa under Xvfb, as chosen pixels: the coverage image of
// section control, cells and strip breaks, the cached drawing of old coverage against the drawing
// afresh, value colours, prescription layers filled by stencil inversion, design triangles, the grid and
// the boundaries.

#include "GLTestApplication.h"

#include "MapCoverageCache.h"
#include "MapViewTest.h"

#include <functional>

namespace {

const QColor kWhite(255, 255, 255);

GPSPoint Cells(GPSPoint p, uint16_t from, uint16_t to, bool set) {
    for (uint16_t c = from; c < to; ++c)
        p.Sections.Set(c, set);
    return p;
}

void Square(ULocus_TraverseBase& ring, double half) {
    ring.SetPointXY(0, UVector::Coord2(-half, -half));
    ring.SetPointXY(1, UVector::Coord2(half, -half));
    ring.SetPointXY(2, UVector::Coord2(half, half));
    ring.SetPointXY(3, UVector::Coord2(-half, half));
}

} // namespace

TEST_F(MapViewTest, TheCoverageImageLeavesUncoveredPixelsExactlyWhiteAndClearCellsOpen) {
    MapView2D view;
    view.Mode = 3;
    Frame(view, 80, 80, 1);
    // A full strip north, then one whose right half is clear.
    view.Trail.Append(Record(-20, -30));
    view.Trail.Append(Record(-20, 30));
    view.Trail.Append(Cells(Record(20, -30, 10, false), 128, 256, false));
    view.Trail.Append(Cells(Record(20, 30), 128, 256, false));
    view.RenderFrame();
    ASSERT_TRUE(view.HasImage());
    const QImage image = view.Image();
    SaveArtefact(image, "map-coverage-image");
    EXPECT_TRUE(Near(At(view, image, -20, 0), Coverage()));
    EXPECT_TRUE(Near(At(view, image, 17.5, 0), Coverage()));
    EXPECT_TRUE(Near(At(view, image, 22.5, 0), kWhite, 0)) << "clear cells leave a gap";
    for (auto [x, y] : {std::pair{0.0, 0.0}, {-35.0, 0.0}, {35.0, 35.0}, {-20.0, 36.0}})
        EXPECT_TRUE(Near(At(view, image, x, y), kWhite, 0)) << x << ", " << y;

    // With coverage-based switching off the image stays blank.
    view.Implement.Setup().Applicator.Action.Coverage = false;
    view.RenderFrame();
    EXPECT_TRUE(Near(At(view, view.Image(), -20, 0), kWhite, 0));
    EXPECT_TRUE(NoGLError());
}

TEST_F(MapViewTest, AStripBreaksWhereTheCellsChangeAndTheNextStartsAtThatRecord) {
    MapView2D view;
    Frame(view, 80, 80, 1);
    for (int y = -30; y <= 0; y += 10)
        view.Trail.Append(Record(0, y));
    for (int y = 10; y <= 30; y += 10)
        view.Trail.Append(Cells(Record(0, y), 0, 128, false));
    const bool noLive = false;
    const QImage image = Draw(view, [&] { view.DrawCoverage(view.Trail, true, 0, &noLive, true); });
    // Up to the record at y = 0 both halves; from there on only the right half, with no gap at y = 0.
    EXPECT_TRUE(Near(At(view, image, -2.5, -5), Coverage()));
    EXPECT_TRUE(Near(At(view, image, 2.5, -5), Coverage()));
    EXPECT_TRUE(Near(At(view, image, -2.5, 15), kWhite, 0));
    EXPECT_TRUE(Near(At(view, image, 2.5, 15), Coverage()));
    EXPECT_TRUE(Near(At(view, image, 2.5, 0.5), Coverage()));
}

TEST_F(MapViewTest, CachedOldCoverageGivesThePixelsOfTheTrailDrawnAfresh) {
    MapView2D view;
    Frame(view, 256, 256, 1, UVector::Coord2(500000.5, 6200000.25));
    // Passes up and down with wiggles, sharp turns at the ends, cell changes and gaps, over several
    // blocks, in grid coordinates far from the origin.
    const uint32_t n = MapCoverageList::kBlockRecords * 3 + 333;
    const double cx = view.Centre.x;
    const double cy = view.Centre.y;
    std::vector<UVector::Coord2> track;
    for (int pass = 0; track.size() < n + 1; ++pass) {
        const double base = cx - 118 + 9 * pass;
        const int dir = pass % 2 == 0 ? 1 : -1;
        for (int k = 0; k <= 250; ++k) {
            const double y = cy + dir * (-100 + 0.8 * k);
            track.emplace_back(base + 1.5 * std::sin((y - cy) / 7), y);
        }
        track.emplace_back(base + 3, cy + dir * 103);
        track.emplace_back(base + 6, cy + dir * 103);
    }
    for (uint32_t i = 0; i < n; ++i) {
        GPSPoint p = Record(track[i].x, track[i].y, 9, i % 400 != 17);
        const double dx = track[i + 1].x - track[i].x;
        const double dy = track[i + 1].y - track[i].y;
        p.Value = float(WrapDegrees(90 - std::atan2(dy, dx) * 180 / UPi));
        p.HasValue = i % 3 != 0;
        if ((i / 90) % 4 == 1) p = Cells(p, 40, 90, false);
        if ((i / 150) % 5 == 2) p = Cells(p, 200, 256, false);
        p.Values.Add(double(i % 100));
        p.States.Add(i % 250 < 240);
        view.Trail.Append(p);
    }
    const bool noLive = false;
    const auto compare = [&](const char* what, bool plain) {
        const QImage fresh = Draw(view, [&] { view.DrawCoverage(view.Trail, true, 0, &noLive, plain); });
        const QImage cached = Draw(view, [&] { view.DrawCoverageCached(view.Trail, &noLive, plain); });
        SaveArtefact(cached, std::string("map-cached-") + what);
        int covered = 0;
        int differ = 0;
        for (int r = 0; r < fresh.height(); ++r)
            for (int c = 0; c < fresh.width(); ++c) {
                if (fresh.pixel(c, r) != qRgb(255, 255, 255)) ++covered;
                if (!Near(fresh.pixelColor(c, r), cached.pixelColor(c, r))) ++differ;
            }
        EXPECT_GT(covered, 20000) << what;
        EXPECT_EQ(differ, 0) << what;
    };
    compare("plain", true);

    // In the colours of a bin's rate, too.
    view.Facts.RateColouring = true;
    view.Implement.Setup().GuideMode = 0x10;
    BinType& bin = view.Implement.Applicator.Bins.AddNew();
    bin.Setup().Scale.Min = 0;
    bin.Setup().Scale.Max = 100;
    compare("rates", false);
    EXPECT_TRUE(NoGLError());
}

// Driving across a large job keeps bringing new blocks into view: past the budget the blocks out of view
// are let go, and made again when the view comes back to them; a frame keeps what it drew.
TEST_F(MapViewTest, TheCacheLetsTheBlocksOutOfViewGoPastItsBudget) {
    MapView2D view;
    Frame(view, 64, 64, 1);
    // Three blocks far apart; a block's box reaches back to the record before it, so that the view of
    // one block also holds the next.
    const double at[3] = {0, 5000, 10000};
    for (uint32_t b = 0; b < 3; ++b)
        for (uint32_t i = 0; i < MapCoverageList::kBlockRecords; ++i)
            view.Trail.Append(Record(at[b], -20 + 40.0 * i / MapCoverageList::kBlockRecords));
    view.Trail.Append(Record(at[2], 25));
    MapCoverageCache cache;
    MapStripOptions options;
    view.EnsureBuffer();
    cache.SetVertexBudget(1);
    cache.Draw(view.Trail, options, at[0], 0);
    EXPECT_EQ(cache.LastMade(), 2u);
    EXPECT_EQ(cache.BlocksMade(), 2u) << "what the frame drew stays";
    cache.Draw(view.Trail, options, at[2], 0);
    EXPECT_EQ(cache.LastMade(), 1u);
    EXPECT_EQ(cache.BlocksMade(), 1u) << "the two out of view went";
    cache.Draw(view.Trail, options, at[1], 0);
    EXPECT_EQ(cache.LastMade(), 1u);
    EXPECT_EQ(cache.LastDrawn(), 2u);
    cache.Draw(view.Trail, options, at[0], 0);
    EXPECT_EQ(cache.LastMade(), 1u) << "the first made again";
    EXPECT_EQ(cache.BlocksMade(), 2u);
    // Within the budget nothing goes.
    cache.SetVertexBudget(MapCoverageCache::kVertexBudget);
    cache.Draw(view.Trail, options, at[2], 0);
    cache.Draw(view.Trail, options, at[0], 0);
    EXPECT_EQ(cache.LastMade(), 0u);
    EXPECT_EQ(cache.BlocksMade(), 3u);
    cache.Release();
    EXPECT_TRUE(NoGLError());
}

TEST_F(MapViewTest, TheCacheMakesOnlyTheBlocksInViewAndKeepsThem) {
    MapView2D view;
    Frame(view, 64, 64, 1);
    // Three blocks of records far apart and a last one in view.
    for (uint32_t b = 0; b < 4; ++b)
        for (uint32_t i = 0; i < MapCoverageList::kBlockRecords; ++i)
            view.Trail.Append(Record(b < 3 ? 5000.0 * (b + 1) : 0, -20 + 40.0 * i / MapCoverageList::kBlockRecords));
    view.Trail.Append(Record(0, 25));
    MapCoverageCache cache;
    MapStripOptions options;
    view.EnsureBuffer();
    cache.Draw(view.Trail, options, 0, 0);
    EXPECT_EQ(cache.LastMade(), 1u);
    EXPECT_EQ(cache.LastDrawn(), 1u);
    cache.Draw(view.Trail, options, 0, 0);
    EXPECT_EQ(cache.LastMade(), 0u);
    EXPECT_EQ(cache.BlocksMade(), 1u);
    // Another trail in its place (a full copy): made afresh.
    MapCoverageList other = view.Trail;
    other.Truncate(MapCoverageList::kBlockRecords);
    for (uint32_t i = 0; i < 3 * MapCoverageList::kBlockRecords; ++i)
        other.Append(Record(1, -20 + 40.0 * i / (3 * MapCoverageList::kBlockRecords)));
    cache.Draw(other, options, 0, 0);
    EXPECT_EQ(cache.LastMade(), 3u);
    cache.Release();
    EXPECT_EQ(cache.BlocksMade(), 0u);
    EXPECT_TRUE(NoGLError());
}

TEST_F(MapViewTest, RateColoursAndTheirNarrowRangeTurnedOff) {
    MapView2D view;
    Frame(view, 64, 64, 1);
    for (int i = 0; i < 3; ++i) {
        GPSPoint p = Record(0, -20 + 20 * i);
        p.Values.Add(100);
        p.States.Add(true);
        view.Trail.Append(p);
    }
    view.Facts.RateColouring = true;
    view.Implement.Setup().GuideMode = 0x08;
    BinType& bin = view.Implement.Applicator.Bins.AddNew();
    bin.Setup().Scale.Min = 0;
    bin.Setup().Scale.Max = 100;
    const bool noLive = false;
    QImage image = Draw(view, [&] { view.DrawCoverageCached(view.Trail, &noLive, false); });
    EXPECT_TRUE(Near(At(view, image, 0, 0), Over(QColor(255, 0, 0)))) << "at the max: the high colour";
    EXPECT_DOUBLE_EQ(view.RampMid, 50);
    // A range narrower than 0.03: the coverage colour.
    bin.Setup().Scale.Max = 0.02;
    image = Draw(view, [&] { view.DrawCoverageCached(view.Trail, &noLive, false); });
    EXPECT_TRUE(Near(At(view, image, 0, 0), Coverage()));
}

TEST_F(MapViewTest, PrescriptionLayersFillTheirRingsAndLeaveTheHolesOut) {
    MapView2D view;
    Frame(view, 100, 100, 1);
    view.Implement.Setup().GuideMode = 0x10;
    BinType& bin = view.Implement.Applicator.Bins.AddNew();
    bin.Setup().Scale.Min = 0;
    bin.Setup().Scale.Max = 100;
    ApplicationMap map;
    map.Type = kMapRates;
    ApplicationLayer& square = map.AddLayer();
    Square(square.Boundary, 30);
    Square(square.Rings.AddNew(), 8);
    square.Rates.Add(100);
    square.RateValid.Add(true);
    // A ring that is not convex: an L.
    ApplicationLayer& ell = map.AddLayer();
    const double points[6][2] = {{35, 35}, {48, 35}, {48, 40}, {40, 40}, {40, 48}, {35, 48}};
    for (uint32_t i = 0; i < 6; ++i)
        ell.Boundary.SetPointXY(i, UVector::Coord2(points[i][0], points[i][1]));
    ell.Rates.Add(0);
    ell.RateValid.Add(true);
    // A layer without a value for the bin is not filled.
    ApplicationLayer& none = map.AddLayer();
    Square(none.Boundary, 45);
    none.Rates.Add(50);
    none.RateValid.Add(false);

    const QImage image = Draw(view, [&] { view.DrawApplicationMap(map); });
    SaveArtefact(image, "map-prescription");
    EXPECT_TRUE(Near(At(view, image, 20, 0), Over(QColor(255, 0, 0))));
    EXPECT_TRUE(Near(At(view, image, 0, 0), kWhite)) << "inside the hole";
    EXPECT_TRUE(Near(At(view, image, 37, 37), Over(QColor(0, 0, 255))));
    EXPECT_TRUE(Near(At(view, image, 45, 45), kWhite)) << "in the notch of the L";
    EXPECT_TRUE(Near(At(view, image, -40, 0), kWhite));

    // Without variable rate or section control on the implement there are no layers.
    view.Implement.Setup().GuideMode = 0x04;
    EXPECT_TRUE(Near(At(view, Draw(view, [&] { view.DrawApplicationMap(map); }), 20, 0), kWhite));
}

TEST_F(MapViewTest, DesignTrianglesTakeTheRampByCutAndFillAndRingsAreYellow) {
    MapView2D view;
    Frame(view, 100, 100, 1);
    ApplicationMap map;
    map.Type = kMapDesign;
    // Two triangles: design on the surface (0: the ramp's middle, green), and 2 m above it (blue).
    const double corners[6][3] = {{-40, -40, 0}, {-5, -40, 0}, {-40, -5, 0}, {5, 5, 2}, {40, 5, 2}, {5, 40, 2}};
    for (uint32_t i = 0; i < 6; ++i) {
        GPSPoint& p = map.Surface.AddPoint();
        p.x = corners[i][0];
        p.y = corners[i][1];
        p.z = 100;
        p.Second.z = 100 + corners[i][2];
    }
    map.Surface.Triangles.AddNew() = UVector::TriangleIndex(0, 1, 2);
    map.Surface.Triangles.AddNew() = UVector::TriangleIndex(3, 4, 5);
    ApplicationLayer& layer = map.AddLayer(); // a further layer: not a single surface
    Square(layer.Boundary, 45);
    ASSERT_FALSE(map.IsSingleSurface());
    const QImage image = Draw(view, [&] { view.DrawApplicationMap(map); });
    SaveArtefact(image, "map-design");
    const auto over = [](QColor c) {
        const double a = 224.0 / 255.0;
        return QColor(int(std::lround(c.red() * a + 255 * (1 - a))), int(std::lround(c.green() * a + 255 * (1 - a))),
                      int(std::lround(c.blue() * a + 255 * (1 - a))));
    };
    EXPECT_TRUE(Near(At(view, image, -30, -30), over(QColor(0, 192, 0))));
    EXPECT_TRUE(Near(At(view, image, 15, 15), over(QColor(0, 3, 252))));
    EXPECT_TRUE(Near(At(view, image, 44.5, 0), QColor(255, 255, 0))) << "the layer's ring";
    EXPECT_TRUE(Near(At(view, image, 20, -20), kWhite));

    // A design with only its own surface draws nothing.
    map.Layers.Clear();
    EXPECT_TRUE(Near(At(view, Draw(view, [&] { view.DrawApplicationMap(map); }), -30, -30), kWhite));
}

TEST_F(MapViewTest, TheGridHasLinesEveryHundredMetres) {
    MapView2D view;
    Frame(view, 200, 200, 2, UVector::Coord2(31, 11));
    const QImage image = Draw(view, [&] { view.DrawGrid(100); });
    const QColor grey(217, 217, 217);
    for (auto [x, y] : {std::pair{0.0, 55.0}, {100.0, -70.0}, {-100.0, 40.0}, {60.0, 0.0}, {-20.0, 100.0}})
        EXPECT_TRUE(Near(At(view, image, x, y), grey)) << x << ", " << y;
    for (auto [x, y] : {std::pair{50.0, 55.0}, {-50.0, -50.0}, {3.0, 3.0}})
        EXPECT_TRUE(Near(At(view, image, x, y), kWhite, 0)) << x << ", " << y;
}

TEST_F(MapViewTest, TheBoundaryBeingRecordedIsDrawnOpenToTheLivePoint) {
    MapView2D view;
    Frame(view, 100, 100, 1, UVector::Coord2(0.25, 0.25)); // grid lines off the pixels looked at
    GPSPerimeter& perimeter = view.Perimeters.AddNew();
    perimeter.SetPointXY(0, UVector::Coord2(-30, -30));
    perimeter.SetPointXY(1, UVector::Coord2(30, -30));
    perimeter.SetPointXY(2, UVector::Coord2(30, 30));
    const QColor blue(0, 0, 255);
    QImage image = Draw(view, [&] { view.DrawLayers(); });
    EXPECT_TRUE(Near(At(view, image, 0.5, 0.5), blue)) << "the closing edge";
    view.Facts.Recording = true;
    view.Facts.BoundaryMode = true;
    view.Facts.BoundaryBegun = true;
    view.Facts.LivePoint = UVector::Coord2(-30, 30);
    image = Draw(view, [&] { view.DrawLayers(); });
    EXPECT_TRUE(Near(At(view, image, 0.5, 0.5), kWhite)) << "open while recorded";
    EXPECT_TRUE(Near(At(view, image, 0.5, 30), blue)) << "to the live point";
    // Not begun yet: the outer rings wait.
    view.Facts.BoundaryBegun = false;
    image = Draw(view, [&] { view.DrawLayers(); });
    EXPECT_TRUE(Near(At(view, image, 0.5, -30), kWhite));
}

namespace {

// The mini-map as the main screen draws it: its 800 m square over the whole view.
void MiniMapProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-400, 400, -400, 400, -0.5, 0.5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// The mini-map's content with the whole trail drawn afresh, as the mini-map draws it without its image.
void MiniMapAfresh(MapView2D& view) {
    MiniMapProjection();
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glVertex2d(-10000, -10000);
    glVertex2d(10000, -10000);
    glVertex2d(10000, 10000);
    glVertex2d(-10000, 10000);
    glEnd();
    glPushMatrix();
    glRotated(view.MapHeading.Degrees(), 0, 0, 1);
    view.DrawGrid(100);
    view.DrawCoverage(view.Trail, true, 0);
    glPopMatrix();
}

} // namespace

class MiniMapTest : public MapViewTest {
protected:
    // Passes of 24 m every 16 m (so neighbours overlap), from x0 northwards and back, 2 m a record, with
    // gaps and cells cleared on the way.
    static void Passes(MapCoverageList& trail, double x0, double y0, int passes, int records) {
        for (int pass = 0; pass < passes; ++pass) {
            const bool north = pass % 2 == 0;
            for (int k = 0; k < records; ++k) {
                GPSPoint p = Record(x0 + 16 * pass, y0 + (north ? 2 * k : 2 * (records - 1 - k)), 24,
                                  k != 0 && k % 97 != 0);
                if ((k / 40) % 3 == 1) p = Cells(p, 0, 100, false);
                trail.Append(p);
            }
        }
    }

    // The mini-map against the trail drawn afresh: the same colours inside and outside the strips; only
    // their edges may differ by the image's resampling.
    static void ExpectMiniMapAsAfresh(MapView2D& view, const char* what) {
        const QImage fresh = Draw(view, [&] { MiniMapAfresh(view); });
        const QImage mini = Draw(view, [&] {
            MiniMapProjection();
            view.DrawMiniMap();
        });
        SaveArtefact(mini, std::string("map-mini-") + what);
        int covered = 0;
        int inside = 0;
        int differ = 0;
        for (int r = 1; r + 1 < fresh.height(); ++r)
            for (int c = 1; c + 1 < fresh.width(); ++c) {
                const QRgb here = fresh.pixel(c, r);
                if (qGreen(here) != qRed(here)) ++covered; // white and the grey grid have equal channels
                bool edge = false;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        if (fresh.pixel(c + dc, r + dr) != here) edge = true;
                if (edge) continue;
                ++inside;
                if (!Near(mini.pixelColor(c, r), fresh.pixelColor(c, r), 3)) ++differ;
            }
        EXPECT_GT(covered, 250) << what;
        EXPECT_GT(inside, 20000) << what;
        EXPECT_EQ(differ, 0) << what;
    }
};

TEST_F(MiniMapTest, TheMiniMapsCoverageImageGivesTheColoursOfTheTrailDrawnAfresh) {
    MapView2D view;
    Frame(view, 200, 200, 4, UVector::Coord2(500001.3, 6200000.7));
    view.RecordingLive = 0;
    const double x0 = view.Centre.x - 300;
    const double y0 = view.Centre.y - 250;
    Passes(view.Trail, x0, y0, 10, 250); // past a block of records, so the image starts from the cache
    ASSERT_GT(view.Trail.FullBlocks(), 0u);
    ExpectMiniMapAsAfresh(view, "first");

    // New records go into the image as they come, a few a frame and across a block's end.
    MapCoverageList more;
    Passes(more, x0 + 160, y0, 6, 250);
    for (uint32_t i = 0; i < more.Count(); ++i) {
        const MapCoverageRecord& r = more.At(i);
        GPSPoint p = Record(r.x, r.y, r.width, r.Applying());
        p.Sections = r.cells;
        view.Trail.Append(p);
        if (i % 331 == 0) {
            const QImage frame = Draw(view, [&] {
                MiniMapProjection();
                view.DrawMiniMap();
            });
            (void)frame;
        }
    }
    ExpectMiniMapAsAfresh(view, "appended");

    // Turned with the map; the live record drawn over the image while recording.
    view.MapHeading = URadian(0.5);
    ExpectMiniMapAsAfresh(view, "turned");
    view.RecordingLive = 1;
    view.Implement.Setup().Width = 24;
    view.ImplementPosition = UVector::Coord2(x0 + 16 * 15, y0 - 60);
    ExpectMiniMapAsAfresh(view, "live");
    view.RecordingLive = 0;

    // Far enough on, the image is drawn again around the new centre; a new colour and a new trail are
    // drawn in full.
    view.Centre = UVector::Coord2(view.Centre.x + 350, view.Centre.y + 250);
    ExpectMiniMapAsAfresh(view, "moved");
    view.Facts.CoverageColour = 0x00C08000;
    ExpectMiniMapAsAfresh(view, "colour");
    view.Trail.Clear();
    Passes(view.Trail, view.Centre.x - 100, view.Centre.y - 100, 4, 120);
    ExpectMiniMapAsAfresh(view, "new trail");
    view.Trail.Truncate(200);
    ExpectMiniMapAsAfresh(view, "cut");
    EXPECT_TRUE(NoGLError());
}
