// The coverage copy of the map views and the walk that turns records into strips, without OpenGL: shared
// blocks, strip breaks where the cells change, corner folds, short steps, culling, the join of a partial
// redraw, and the value ramp.

#include "MapCoverageList.h"
#include "MapCoverageStrips.h"
#include "MapView2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

GPSPoint Record(double x, double y, double width = 10, bool applying = true) {
    GPSPoint p;
    p.x = x;
    p.y = y;
    p.Second.x = width;
    p.Flags = applying ? GPSPoint::kJoined : 0;
    p.Sections.SetAll(true);
    return p;
}

// A sink that writes what it was given as text: "B" per strip (with "h" for a half-set one), "V" per
// vertex, "E" per end; the vertices are kept too.
struct TextSink : MapStripSink {
    void Begin(const Bits256& cells) override {
        text += cells.IsAll(true) ? "B" : "Bh";
        strips.emplace_back();
    }
    void Colour(const float rgba[4]) override { colours.push_back({rgba[0], rgba[1], rgba[2], rgba[3]}); }
    void Vertex(float s, double x, double y) override {
        text += "V";
        vertices.push_back({s, x, y});
        strips.back().push_back({s, x, y});
    }
    void End() override { text += "E"; }

    struct Point {
        float s;
        double x, y;
    };
    // The quads of the strips in order, each as its four corners.
    std::vector<std::vector<double>> Quads() const {
        std::vector<std::vector<double>> quads;
        for (const std::vector<Point>& strip : strips)
            for (size_t k = 0; k + 3 < strip.size(); k += 2) {
                std::vector<double> q;
                for (size_t j = k; j < k + 4; ++j) {
                    q.push_back(strip[j].x);
                    q.push_back(strip[j].y);
                }
                quads.push_back(q);
            }
        return quads;
    }

    std::string text;
    std::vector<Point> vertices;
    std::vector<std::vector<Point>> strips;
    std::vector<std::vector<float>> colours;
};

std::string Walk(const MapCoverageList& list, const MapStripOptions& options, TextSink* out = nullptr) {
    TextSink sink;
    MapStripState state;
    const MapStripWalker walker(list, options);
    walker.Walk(state, 0, walker.Count(), sink);
    if (out != nullptr) *out = sink;
    return sink.text;
}

} // namespace

TEST(MapCoverageList, CopiesShareFullBlocksAndOwnTheirLast) {
    MapCoverageList list;
    const uint32_t n = MapCoverageList::kBlockRecords * 2 + 5;
    for (uint32_t i = 0; i < n; ++i)
        list.Append(Record(i, 0));
    ASSERT_EQ(list.Count(), n);
    EXPECT_EQ(list.FullBlocks(), 2u);
    EXPECT_NE(list.BlockAt(0).serial, 0u);
    EXPECT_EQ(list.BlockAt(2).serial, 0u);

    MapCoverageList copy = list;
    EXPECT_EQ(&copy.BlockAt(0), &list.BlockAt(0));
    EXPECT_EQ(&copy.BlockAt(1), &list.BlockAt(1));
    EXPECT_NE(&copy.BlockAt(2), &list.BlockAt(2));
    // Growing the copy leaves the original as it was.
    copy.Append(Record(9999, 1));
    EXPECT_EQ(list.Count(), n);
    EXPECT_EQ(copy.At(n).x, 9999);

    // A cut keeps the full blocks before it and makes the cut one the copy's own.
    MapCoverageList cut = list;
    cut.Truncate(MapCoverageList::kBlockRecords + 3);
    EXPECT_EQ(cut.Count(), MapCoverageList::kBlockRecords + 3);
    EXPECT_EQ(&cut.BlockAt(0), &list.BlockAt(0));
    EXPECT_EQ(cut.BlockAt(1).serial, 0u);
    EXPECT_EQ(cut.At(MapCoverageList::kBlockRecords + 2).x, MapCoverageList::kBlockRecords + 2);

    // Extending it again from the original shares nothing half-filled and copies the rest.
    cut.AppendFrom(list, cut.Count(), n);
    EXPECT_EQ(cut.Count(), n);
    for (uint32_t i = 0; i < n; i += 97)
        EXPECT_EQ(cut.At(i).x, list.At(i).x);
    MapCoverageList fresh;
    fresh.AppendFrom(list, 0, n);
    EXPECT_EQ(&fresh.BlockAt(1), &list.BlockAt(1));
}

TEST(MapCoverageList, KeepsEachRecordsBinsAndHeading) {
    GPSPoint p = Record(1, 2, 6);
    p.z = 101.5;
    p.Value = 45;
    p.HasValue = true;
    p.Values.Add(12.5);
    p.Values.Add(30);
    p.States.Add(true);
    p.States.Add(false);
    MapCoverageList list;
    list.Append(Record(0, 0));
    list.Append(p);
    const MapCoverageRecord& r = list.At(1);
    EXPECT_EQ(r.value, 101.5);
    EXPECT_EQ(r.width, 6);
    EXPECT_EQ(r.heading, 45);
    EXPECT_EQ(r.headingValid, 1);
    EXPECT_EQ(list.Rate(1, 0), 12.5);
    EXPECT_EQ(list.Rate(1, 1), 30);
    EXPECT_TRUE(list.BinOn(1, 0));
    EXPECT_FALSE(list.BinOn(1, 1));
    EXPECT_EQ(list.Rate(1, 2), 0);
    EXPECT_FALSE(list.BinOn(0, 0));
}

TEST(MapStripWalker, OneStripUntilTheCellsChangeThenAStripFromTheRecordAtTheChange) {
    MapCoverageList list;
    for (int i = 0; i < 3; ++i)
        list.Append(Record(0, i * 10));
    for (int i = 3; i < 6; ++i) {
        GPSPoint p = Record(0, i * 10);
        for (uint16_t c = 128; c < 256; ++c)
            p.Sections.Set(c, false);
        list.Append(p);
    }
    TextSink sink;
    // Records 0..2 full; the cells of record 3 apply from record 3 on: the second strip starts there.
    EXPECT_EQ(Walk(list, MapStripOptions(), &sink), "BVVVVVVVVEBhVVVVVVE");
    // The second strip's first pair is record 3's (y = 30), the end of the first.
    EXPECT_NEAR(sink.vertices[8].y, 30, 1e-9);
    EXPECT_EQ(sink.vertices[8].y, sink.vertices[6].y);
}

TEST(MapStripWalker, EdgesLieAcrossTheTravelWithTexelOneOnTheRight) {
    MapCoverageList list;
    list.Append(Record(0, 0, 10));
    list.Append(Record(0, 10, 10)); // north
    TextSink sink;
    Walk(list, MapStripOptions(), &sink);
    ASSERT_EQ(sink.vertices.size(), 4u);
    EXPECT_EQ(sink.vertices[0].s, 0);
    EXPECT_NEAR(sink.vertices[0].x, -5, 1e-9);
    EXPECT_EQ(sink.vertices[1].s, 1);
    EXPECT_NEAR(sink.vertices[1].x, 5, 1e-9);
    // A record's own heading wins over the direction travelled.
    GPSPoint east = Record(0, 20, 10);
    east.Value = 90;
    east.HasValue = true;
    list.Append(east);
    Walk(list, MapStripOptions(), &sink);
    EXPECT_NEAR(sink.vertices.back().x, 0, 1e-6);
    EXPECT_NEAR(sink.vertices.back().y, 15, 1e-6);
}

TEST(MapStripWalker, ATurnOfMoreThanTwentyDegreesFoldsTheCorner) {
    struct Case {
        double turnDegrees;
        size_t vertices;
    };
    for (const Case c : {Case{10, 6u}, Case{19, 6u}, Case{30, 8u}, Case{90, 8u}}) {
        MapCoverageList list;
        list.Append(Record(0, 0));
        list.Append(Record(0, 10));
        const double a = c.turnDegrees * UPi / 180;
        list.Append(Record(10 * std::sin(a), 10 + 10 * std::cos(a)));
        TextSink sink;
        Walk(list, MapStripOptions(), &sink);
        EXPECT_EQ(sink.vertices.size(), c.vertices) << c.turnDegrees << " degrees";
    }
}

TEST(MapStripWalker, ShortStepsKeepTheEdgeUnlessTheyCarryAHeading) {
    MapCoverageList list;
    list.Append(Record(0, 0, 10));
    list.Append(Record(0, 10, 10));
    list.Append(Record(0.05, 10.01, 10)); // 5 cm, sideways
    TextSink sink;
    Walk(list, MapStripOptions(), &sink);
    // The last pair still lies across north.
    EXPECT_NEAR(sink.vertices.back().x - 0.05, 5, 1e-9);
    EXPECT_NEAR(sink.vertices.back().y, 10.01, 1e-9);
}

TEST(MapStripWalker, RecordsNotJoinedOrOutsideTheBoxBreakTheStrip) {
    MapCoverageList list;
    list.Append(Record(0, 0));
    list.Append(Record(0, 10));
    list.Append(Record(0, 20, 10, false)); // not joined to the record before: a gap from 10 to 20
    list.Append(Record(0, 30));
    list.Append(Record(0, 40));
    EXPECT_EQ(Walk(list, MapStripOptions()), "BVVVVEBVVVVVVE");

    // Culling: only the segments that can touch the box are drawn.
    MapCoverageList far;
    far.Append(Record(0, 0));
    far.Append(Record(0, 10));
    far.Append(Record(0, 1000));
    far.Append(Record(0, 1010));
    MapStripOptions options;
    options.cull = true;
    options.left = -50;
    options.right = 50;
    options.bottom = -50;
    options.top = 50;
    // 0-10 in the box, 10-1000 crosses into it, 1000-1010 lies wholly above it.
    EXPECT_EQ(Walk(far, options), "BVVVVVVE");
}

TEST(MapStripWalker, TheLiveRecordAndColourModeFollowTheirOwnRules) {
    MapCoverageList list;
    list.Append(Record(0, 0));
    MapStripOptions options;
    EXPECT_EQ(Walk(list, options), "");
    options.live = true;
    options.liveRecord.x = 0;
    options.liveRecord.y = 8;
    options.liveRecord.width = 4;
    options.liveRecord.flags = GPSPoint::kJoined;
    options.liveHeading = UHalfPi; // east
    TextSink sink;
    EXPECT_EQ(Walk(list, options, &sink), "BVVVVE");
    // The live pair lies across the implement's heading, half its width each side.
    EXPECT_NEAR(sink.vertices[2].x, 0, 1e-9);
    EXPECT_NEAR(sink.vertices[2].y, 10, 1e-9);

    // In colour mode a record is drawn while the record before has its bin on, in the ramp's colours.
    MapCoverageList rates;
    for (int i = 0; i < 4; ++i) {
        GPSPoint p = Record(0, i * 10);
        p.Values.Add(i * 10.0);
        p.States.Add(i != 1);
        rates.Append(p);
    }
    MapStripOptions colour;
    colour.colourMode = true;
    colour.ramp.Max = 30;
    colour.ramp.Mid = 15;
    colour.ramp.Min = 0;
    colour.ramp.MaxColour[0] = 1;
    colour.ramp.MinColour[2] = 1;
    colour.ramp.MidColour[1] = 1;
    EXPECT_EQ(Walk(rates, colour, &sink), "BVVVVEBVVVVE");
    EXPECT_FLOAT_EQ(sink.colours.back()[0], 1); // rate 30: the max colour
    EXPECT_FLOAT_EQ(sink.colours.back()[3], 196.0f / 255.0f);
}

TEST(MapStripWalker, AWalkStoppedAnywhereGoesOnAsIfItHadNot) {
    MapCoverageList list;
    for (int i = 0; i < 40; ++i) {
        GPSPoint p = Record(i * 7.0, (i % 5) * 3.0, 8, i % 13 != 7);
        if (i % 9 == 4) p.Sections.Set(uint16_t(i), false);
        list.Append(p);
    }
    const MapStripOptions options;
    const MapStripWalker walker(list, options);
    TextSink whole;
    MapStripState state;
    walker.Walk(state, 0, 40, whole);
    for (uint32_t split : {1u, 8u, 17u, 33u}) {
        TextSink parts;
        MapStripState s;
        walker.Walk(s, 0, split, parts);
        walker.Walk(s, split, 40, parts);
        // The same quads in the same order: a strip open at the split is ended there and begun again
        // with its last pair.
        EXPECT_EQ(parts.Quads(), whole.Quads()) << "split at " << split;
    }
    EXPECT_GT(whole.Quads().size(), 20u);
}

TEST(MapStripWalker, APartialRedrawJoinsTheStripBeforeIt) {
    MapCoverageList list;
    for (int i = 0; i < 6; ++i)
        list.Append(Record(0, i * 10.0));
    const MapStripOptions options;
    const MapStripWalker walker(list, options);
    MapStripState state;
    EXPECT_EQ(walker.Continue(state, 1), 1u); // from index 1: no join
    const uint32_t from = walker.Continue(state, 3);
    EXPECT_EQ(from, 4u);
    TextSink sink;
    walker.Walk(state, from, walker.Count(), sink);
    // Starts with record 3's pair, as the whole walk had it.
    ASSERT_FALSE(sink.vertices.empty());
    EXPECT_NEAR(sink.vertices[0].y, 30, 1e-9);
    EXPECT_NEAR(sink.vertices[0].x, -5, 1e-9);
}

TEST(MapValueRamp, ColoursAtMinMidAndMaxAndBetween) {
    MapValueRamp ramp;
    ramp.Max = 100;
    ramp.Mid = 50;
    ramp.Min = 0;
    const float red[3] = {1, 0, 0};
    const float green[3] = {0, 1, 0};
    const float blue[3] = {0, 0, 1};
    std::copy(red, red + 3, ramp.MaxColour);
    std::copy(green, green + 3, ramp.MidColour);
    std::copy(blue, blue + 3, ramp.MinColour);
    struct Case {
        double rate;
        float r, g, b;
    };
    for (const Case c : {Case{150, 1, 0, 0}, Case{100, 1, 0, 0}, Case{75, 0.5f, 0.5f, 0}, Case{50, 0, 1, 0},
                         Case{25, 0, 0.5f, 0.5f}, Case{0, 0, 0, 1}, Case{-5, 0, 0, 1}}) {
        float rgba[4];
        ramp.Colour(0, c.rate, true, rgba);
        EXPECT_FLOAT_EQ(rgba[0], c.r) << c.rate;
        EXPECT_FLOAT_EQ(rgba[1], c.g) << c.rate;
        EXPECT_FLOAT_EQ(rgba[2], c.b) << c.rate;
        EXPECT_FLOAT_EQ(rgba[3], 196.0f / 255.0f);
    }
    // Levelling: heights against the design, a display scale either way; without a design the mid colour.
    ramp.Levelling = true;
    ramp.DesignValid = true;
    ramp.Reference = 10;
    ramp.ScaleY = 0.5;
    for (const Case c : {Case{10.5, 1, 0, 0}, Case{10.25, 0.5f, 0.5f, 0}, Case{10, 0, 1, 0}, Case{9.75, 0, 0.5f, 0.5f},
                         Case{9, 0, 0, 1}}) {
        float rgba[4];
        ramp.Colour(c.rate, 0, false, rgba);
        EXPECT_FLOAT_EQ(rgba[0], c.r) << c.rate;
        EXPECT_FLOAT_EQ(rgba[1], c.g) << c.rate;
        EXPECT_FLOAT_EQ(rgba[2], c.b) << c.rate;
    }
    ramp.DesignValid = false;
    float rgba[4];
    ramp.Colour(20, 0, false, rgba);
    EXPECT_FLOAT_EQ(rgba[1], 1);
}

TEST(MapViewMeasures, RampTexelsWhippyLengthAndMarkSizes) {
    uint8_t texels[128 * 4];
    MapView2D::RampTexels(texels);
    struct Texel {
        int index;
        uint8_t r, g, b;
    };
    for (const Texel t : {Texel{0, 255, 0, 0}, Texel{63, 3, 189, 0}, Texel{64, 0, 192, 0}, Texel{127, 0, 3, 252}}) {
        EXPECT_EQ(texels[t.index * 4], t.r) << t.index;
        EXPECT_EQ(texels[t.index * 4 + 1], t.g) << t.index;
        EXPECT_EQ(texels[t.index * 4 + 2], t.b) << t.index;
        EXPECT_EQ(texels[t.index * 4 + 3], 255) << t.index;
    }
    // Reversing or slow: 3 m; above 6 m/s the line stays 12 m long.
    for (auto [speed, length] : {std::pair{-2.0, 3.0}, {0.0, 3.0}, {1.0, 3.0}, {4.0, 8.0}, {6.0, 12.0}, {9.0, 12.0}})
        EXPECT_EQ(MapView2D::WhippyLength(speed), length) << speed;
    for (auto [scale, trigger, half] : {std::tuple{200.0, false, 5.0}, {40.0, false, 3.0}, {8000.0, false, 100.0},
                                        {200.0, true, 1.0}, {8000.0, true, 10.0}, {80000.0, true, 30.0}})
        EXPECT_DOUBLE_EQ(MapView2D::MarkHalfSize(scale, trigger), half) << scale << " " << trigger;
}
