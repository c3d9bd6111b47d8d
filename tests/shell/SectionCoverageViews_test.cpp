// Section control end to end over the map views on Mesa under Xvfb: the coverage view's render thread
// draws the job's earlier coverage, the overlay view paints new records in, and an implement of six 1 m
// sections crossing that coverage at an angle switches each section off at the covered ground's edge and
// on again past it; the records show where each change took effect.

#include "GLTestApplication.h"

#include "MapViewTest.h"
#include "SectionCoverageViews.h"

#include "ApplicatorType.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct PointRecord {
    Bits256 Mask;
    UVector::Coord2 Point;
};

class SectionCoverageViewsTest : public MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        // The earlier pass: a strip 10 m wide between x = -5 and x = 5, heading north.
        for (int y = -100; y <= 100; y += 5)
            Job().AddPoint(Record(0, y, 10), true);
    }
    void TearDown() override {
        coverage_.StopThread();
        coverage_.Stop(MapView2D::kStopMilliseconds);
        MapViewTest::TearDown();
    }

    MapView2D coverage_;
    MapView2D overlay_;
};

TEST_F(SectionCoverageViewsTest, SectionsSwitchAtTheCoveredEdgesCrossingAtAnAngle) {
    ASSERT_TRUE(coverage_.Start());
    SectionCoverageViews views(coverage_, overlay_);
    // Six sections of 1 m.
    ApplicatorSetup setup;
    ApplicatorState state;
    setup.Widths.SetCount(6);
    for (int k = 0; k < 6; ++k)
        setup.Widths.Get(k) = 1.0;
    ApplicatorType applicator(setup, state);

    for (double kmh : {12.0, 25.0}) {
        SCOPED_TRACE(kmh);
        const double tolerance = kmh < 20 ? 0.25 : 0.4;
        // Changes are seen at sampling steps of 0.1 m on pixels of 6/128 m: at 25 km/h a switch-on can
        // come one pixel after the step.
        const double widestGap = kmh < 20 ? 0.1 : 0.1 + 6.0 / 128;
        std::vector<PointRecord> records;
        SectionControl control(views, {}, [&records](const Bits256& m, const UVector::Coord2* p, float, bool) {
            if (p != nullptr) records.push_back({m, *p});
        });
        SectionInputs in;
        in.Width = 6;
        applicator.SectionBoundaries(in.Boundaries, SectionControl::kCellsPerWidth);
        in.OnTime = 1.0;
        in.OffTime = 0.6;
        in.Master = true;
        in.Run = true;
        in.SimulateCan = false;
        in.Speed = kmh / 3.6;
        in.Heading = 75;
        in.Position = {-25, -5};
        const double h = in.Heading * kPi / 180;
        for (int tick = 0; tick < 2000 && in.Position.x < 25; ++tick) {
            in.Now += 50000;
            ASSERT_TRUE(control.Update(in));
            // The render thread's image is taken on the next tick once it is done.
            if (coverage_.IsBusy()) ASSERT_TRUE(WaitIdle(coverage_));
            in.Position = LookAheadPoint(in.Position, in.Heading, in.Speed * 0.05);
        }
        ASSERT_FALSE(records.empty());
        SaveArtefact(control.CoverageBitmap(), kmh < 20 ? "section-coverage-12" : "section-coverage-25");

        // Each section's centre is 0.5 m + k to the right of the left end; its cells span half a metre
        // times cos h either side in x. It is wholly on covered ground from xc - span >= -5 to
        // xc + span <= 5.
        double worstOff = 0;
        double worstGap = -1;
        const double span = 0.5 * std::cos(h);
        const double across = std::sin(h); // x per metre of travel
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(k);
            const double offset = -3 + 0.5 + k;
            std::vector<std::pair<bool, double>> changes; // state, section centre x
            bool on = false;
            for (const PointRecord& r : records) {
                const bool now = r.Mask.Test(static_cast<uint16_t>(k));
                if (now == on) continue;
                on = now;
                changes.emplace_back(now, r.Point.x + offset * std::cos(h));
            }
            ASSERT_EQ(changes.size(), 3u) << "on, off over the coverage, on again";
            EXPECT_TRUE(changes[0].first);
            EXPECT_LT(changes[0].second, -15);
            EXPECT_FALSE(changes[1].first);
            const double late = (changes[1].second - (-5 + span)) / across;
            EXPECT_NEAR(late, 0.0, tolerance) << "off at the edge";
            worstOff = std::max(worstOff, std::fabs(late));
            EXPECT_TRUE(changes[2].first);
            const double gap = (changes[2].second - (5 - span)) / across;
            EXPECT_LE(gap, widestGap) << "on again before an unsprayed gap opens";
            EXPECT_GE(gap, -tolerance);
            worstGap = std::max(worstGap, gap);
        }
        RecordProperty(kmh < 20 ? "worst_off_12" : "worst_off_25", std::to_string(worstOff));
        RecordProperty(kmh < 20 ? "worst_gap_12" : "worst_gap_25", std::to_string(worstGap));
        fprintf(stderr, "%.0f km/h: off within %.3f m of the edge, widest gap %.3f m\n", kmh, worstOff, worstGap);
    }
}

TEST_F(SectionCoverageViewsTest, TheOverlayPaintsNewRecordsIntoTheImage) {
    ASSERT_TRUE(coverage_.Start());
    SectionCoverageViews views(coverage_, overlay_);
    SectionControl control(views, {}, {});
    SectionInputs in;
    in.Width = 6;
    in.Position = {-14, 0};
    in.Heading = 0;
    in.Now = 50000;
    ASSERT_TRUE(control.Update(in));
    ASSERT_TRUE(WaitIdle(coverage_));
    in.Now += 50000;
    ASSERT_TRUE(control.Update(in));
    ASSERT_TRUE(control.CoverageValid());
    const auto pixel = [&control](double x, double y) {
        const UVector::Coord2& c = control.CoverageCentre();
        const int col = int(256 + (x - c.x) * 128 / 6);
        const int row = int(256 - (y - c.y) * 128 / 6);
        return QColor(control.CoverageBitmap().pixel(col, row));
    };
    EXPECT_TRUE(Near(pixel(-18, 4), QColor(255, 255, 255)));
    EXPECT_TRUE(Near(pixel(-4, 4), Coverage()));

    // A new strip along x = -18 appears after an overlay, without a new full image.
    Job().AddPoint(Record(-18, -10, 4, false), true);
    Job().AddPoint(Record(-18, 20, 4), true);
    in.Now += 50000;
    control.RequestRedraw(false, in.Now);
    ASSERT_TRUE(control.Update(in));
    EXPECT_FALSE(coverage_.IsBusy());
    EXPECT_FALSE(Near(pixel(-18, 4), QColor(255, 255, 255)));
    EXPECT_TRUE(Near(pixel(-4, 4), Coverage()));
    SaveArtefact(control.CoverageBitmap(), "section-coverage-overlay");
}

TEST_F(SectionCoverageViewsTest, RecordsAfterTheTrailDroppedItsOldestComeWithANewFullImage) {
    ASSERT_TRUE(coverage_.Start());
    SectionCoverageViews views(coverage_, overlay_);
    SectionControl control(views, {}, {});
    SectionInputs in;
    in.Width = 6;
    in.Position = {-14, 0};
    in.Heading = 0;
    const auto tick = [&] {
        in.Now += 50000;
        ASSERT_TRUE(control.Update(in));
    };
    const auto pixel = [&control](double x, double y) {
        const UVector::Coord2& c = control.CoverageCentre();
        return QColor(control.CoverageBitmap().pixel(int(256 + (x - c.x) * 128 / 6), int(256 - (y - c.y) * 128 / 6)));
    };
    tick();
    ASSERT_TRUE(WaitIdle(coverage_));
    tick();
    ASSERT_TRUE(control.CoverageValid());

    // The oldest records dropped (the trail at its limit), then a new strip along x = -18: the image's
    // record count names no record of the trail any more.
    Job().RemovePoints(0, Job().Count() - 5);
    Job().AddPoint(Record(-18, -10, 4, false), true);
    Job().AddPoint(Record(-18, 20, 4), true);
    control.RequestRedraw(false, in.Now + 50000);
    tick();
    EXPECT_FALSE(control.CoverageValid()) << "the overlay cannot place the new records";
    // A full image is asked for at the next tick that finds the view free.
    for (int i = 0; i < 20 && !control.CoverageRequested(); ++i) {
        ASSERT_TRUE(WaitIdle(coverage_));
        tick();
    }
    EXPECT_TRUE(control.CoverageRequested());
    ASSERT_TRUE(WaitIdle(coverage_));
    tick();
    ASSERT_TRUE(control.CoverageValid());
    EXPECT_FALSE(Near(pixel(-18, 4), QColor(255, 255, 255)));
}

} // namespace
