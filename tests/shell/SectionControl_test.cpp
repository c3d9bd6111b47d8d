// Section control by coverage on synthetic 512 x 512 images: sampling with its tolerance and the image's
// edge, the switches, the switch-off hold on a clock that keeps running, the slow-speed rule, the queue of
// changes and where their records land, the image upkeep and redraw throttle, and the prescription look-up.

#include "SectionControl.h"

#include "ApplicatorType.h"
#include "Gpsmain.h"
#include "ImplementSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Covered ground is a predicate over world metres; the full image and the overlay paint it.
class FakeCoverage : public SectionCoverageSource {
public:
    std::function<bool(double x, double y)> Covered = [](double, double) { return false; };
    bool Busy = false;
    int Requests = 0;
    int Overlays = 0;
    uint32_t LastFirst = 0;
    uint32_t Records = 0;
    UVector::Coord2 Centre;
    double Extent = 0;

    bool IsBusy() const override { return Busy; }
    void Request(const UVector::Coord2& centre, double extent) override {
        ++Requests;
        Centre = centre;
        Extent = extent;
    }
    void Take(QImage& image, UVector::Coord2& centre, uint32_t& records) override {
        image = Paint(Centre, Extent);
        centre = Centre;
        records = Records;
    }
    bool Overlay(QImage& image, const UVector::Coord2& centre, double extent, uint32_t first) override {
        ++Overlays;
        LastFirst = first;
        image = Paint(centre, extent);
        return true;
    }

    QImage Paint(const UVector::Coord2& centre, double extent) const {
        QImage image(512, 512, QImage::Format_RGB32);
        const double metres = extent / 512;
        for (int row = 0; row < 512; ++row)
            for (int col = 0; col < 512; ++col) {
                const double x = centre.x + (col + 0.5 - 256) * metres;
                const double y = centre.y - (row + 0.5 - 256) * metres;
                image.setPixel(col, row, Covered(x, y) ? qRgb(0, 128, 0) : qRgb(255, 255, 255));
            }
        return image;
    }
};

struct Recorded {
    Bits256 Mask;
    bool HasPoint = false;
    UVector::Coord2 Point;
};

UArraySmall<uint16_t> Bounds(std::initializer_list<uint16_t> cells) {
    UArraySmall<uint16_t> bounds;
    for (uint16_t c : cells)
        bounds.Add(c);
    return bounds;
}

class SectionControlTest : public ::testing::Test {
protected:
    SectionControlTest()
        : control_(source_, [this](const Bits256& m) { masks_.push_back(m); },
                   [this](const Bits256& m, const UVector::Coord2* p, float, bool) {
                       records_.push_back({m, p != nullptr, p ? *p : UVector::Coord2()});
                   }) {
        in_.Width = 6;
        in_.Boundaries = Bounds({0, 64, 128});
        in_.Master = true;
        in_.Run = true;
        in_.SimulateCan = true;
        in_.Speed = 0;
    }

    // Points with a section bit set in the records that carry a point.
    std::vector<Recorded> PointRecords() const {
        std::vector<Recorded> out;
        for (const Recorded& r : records_)
            if (r.HasPoint) out.push_back(r);
        return out;
    }

    void Tick(uint32_t us = 50000) {
        in_.Now += us;
        EXPECT_TRUE(control_.Update(in_));
    }

    FakeCoverage source_;
    std::vector<Bits256> masks_;
    std::vector<Recorded> records_;
    SectionInputs in_;
    SectionControl control_;
};

TEST_F(SectionControlTest, WithoutTheSectionBitNothingRuns) {
    in_.GuideMode = 0x01;
    EXPECT_FALSE(control_.Update(in_));
    EXPECT_TRUE(masks_.empty());
    EXPECT_TRUE(records_.empty());
    EXPECT_EQ(source_.Requests, 0);
}

TEST_F(SectionControlTest, ToleranceAndTheImageEdge) {
    // One section across the whole width; the image is white (uncovered) except where said.
    constexpr double kNone = 1e9;
    struct Case {
        const char* what;
        double coveredFromCell; // cells at or right of this are covered
        double tolerance;       // %
        double columnShift;     // pixels the sampled line lies right of the centre
        bool on;
    };
    const Case cases[] = {
        {"all uncovered, 0 %", kNone, 0, 0, true},
        {"all uncovered, 100 % never switches on", kNone, 100, 0, false},
        {"one uncovered cell, 0 %", 1, 0, 0, true},
        {"no uncovered cell, 0 %", 0, 0, 0, false},
        {"half uncovered within 60 %", 64, 60, 0, false},
        {"half uncovered beyond 40 %", 64, 40, 0, true},
        {"76 cells inside the image, 50 %", kNone, 50, 244, true},
        {"76 cells inside the image, 70 %: outside is not uncovered", kNone, 70, 244, false},
        {"wholly outside the image", kNone, 0, 400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCoverage source;
        const double metres = 6.0 / 128;
        source.Covered = [&](double x, double) { return x >= (c.coveredFromCell - 64) * metres; };
        SectionControl control(source, {}, {});
        control.SetCoverage(source.Paint(UVector::Coord2(0, 0), 24), UVector::Coord2(0, 0), 0);
        const Bits256 m = control.SampleSections(UVector::Coord2(c.columnShift * metres, 0), Bounds({0, 128}),
                                                 c.tolerance / 100, 6, 0);
        EXPECT_EQ(m.Test(0), c.on);
    }
}

TEST_F(SectionControlTest, SamplingFollowsTheHeadingAcrossSections) {
    // Covered east of x = 0 (right half of a northbound implement); heading east the across line runs
    // north to south, so the covered side is then none of it.
    source_.Covered = [](double x, double) { return x >= 0; };
    control_.SetCoverage(source_.Paint(UVector::Coord2(0, 0), 24), UVector::Coord2(0, 0), 0);
    const Bits256 north = control_.SampleSections(UVector::Coord2(0, 0), Bounds({0, 64, 128}), 0, 6, 0);
    EXPECT_TRUE(north.Test(0));
    EXPECT_FALSE(north.Test(1));
    const Bits256 south = control_.SampleSections(UVector::Coord2(0, 0), Bounds({0, 64, 128}), 0, 6, 180);
    EXPECT_FALSE(south.Test(0));
    EXPECT_TRUE(south.Test(1));
    const Bits256 east = control_.SampleSections(UVector::Coord2(-0.5, 0), Bounds({0, 64, 128}), 0, 6, 90);
    EXPECT_TRUE(east.Test(0));
    EXPECT_TRUE(east.Test(1));
}

TEST(CombineSectionMaskTest, SwitchesOverTheAutomaticMask) {
    const Bits256 automatic(0b0101);
    const Bits256 manual(0b1100);
    const Bits256 on(0b1000);
    EXPECT_EQ(CombineSectionMask(automatic, false, false, manual, on), Bits256());
    EXPECT_EQ(CombineSectionMask(automatic, true, false, manual, on), Bits256(0b1001));
    const Bits256 all = CombineSectionMask(automatic, false, true, manual, on);
    EXPECT_TRUE(all.Test(0) && all.Test(1) && all.Test(3) && all.Test(200));
    EXPECT_FALSE(all.Test(2));
}

TEST_F(SectionControlTest, SwitchOffHoldTable) {
    struct Case {
        double on, off, overlap, speed;
        double holdSeconds; // 0: off at once
    };
    const Case cases[] = {
        {1.2, 0.6, 0, 0, 0.6},
        {1.2, 0.6, 0, 5, 0.6},
        {0.6, 1.2, 0, 5, 0},
        {1.2, 0.6, 1.0, 2.0, 1.6},
        {1.2, 0.6, 1.0, 0.05, 0.6}, // overlap counts only above 0.1 m/s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.on << " " << c.off << " " << c.overlap << " " << c.speed);
        FakeCoverage source;
        std::vector<Bits256> masks;
        SectionControl control(source, [&](const Bits256& m) { masks.push_back(m); }, {});
        SectionInputs in = in_;
        in.OnTime = c.on;
        in.OffTime = c.off;
        in.Overlap = c.overlap;
        in.Speed = c.speed;
        in.Boundaries = Bounds({0, 128});
        in.Now = 1000;
        // The implement stands (its receiver may have stalled); the clock runs on.
        control.SetCoverage(source.Paint({0, 0}, 24), {0, 0}, 0);
        ASSERT_TRUE(control.Update(in));
        EXPECT_TRUE(masks.back().Test(0));
        source.Covered = [](double, double) { return true; };
        control.SetCoverage(source.Paint({0, 0}, 24), {0, 0}, 0);
        const uint32_t coveredAt = in.Now += 50000;
        ASSERT_TRUE(control.Update(in));
        if (c.holdSeconds == 0) {
            EXPECT_FALSE(masks.back().Test(0));
            continue;
        }
        EXPECT_TRUE(masks.back().Test(0));
        const auto holdUs = static_cast<uint32_t>(c.holdSeconds * 1e6);
        in.Now = coveredAt + holdUs - 1000;
        ASSERT_TRUE(control.Update(in));
        EXPECT_TRUE(masks.back().Test(0)) << "still held just before the hold ends";
        in.Now = coveredAt + holdUs;
        ASSERT_TRUE(control.Update(in));
        EXPECT_FALSE(masks.back().Test(0)) << "off once the hold has run";
    }
}

TEST_F(SectionControlTest, SlowSpeedOnlyWithARealBus) {
    in_.Manual = Bits256(0b10);
    in_.SwitchedOn = Bits256(0b10);
    in_.Boundaries = Bounds({0, 64, 128});
    in_.Speed = 0.1; // 0.36 km/h, under 0.5
    control_.SetCoverage(source_.Paint({0, 0}, 24), {0, 0}, 0);
    in_.SimulateCan = false;
    Tick();
    EXPECT_FALSE(masks_.back().Test(0)) << "automatic section off below the slow speed";
    EXPECT_TRUE(masks_.back().Test(1)) << "the manual section follows its switch";
    in_.SimulateCan = true;
    Tick();
    EXPECT_TRUE(masks_.back().Test(0));
    in_.SimulateCan = false;
    in_.Speed = 1;
    Tick();
    EXPECT_TRUE(masks_.back().Test(0));
}

TEST_F(SectionControlTest, NotRunningNothingSwitchesOnBetweenTicksEither) {
    // Left section over uncovered ground, right over covered; then the run stops while the implement
    // drives onto ground uncovered under both: only the change to nothing is queued.
    source_.Covered = [](double x, double) { return x >= 0; };
    in_.Speed = 5;
    in_.OffTime = in_.OnTime; // no hold
    Tick();
    ASSERT_TRUE(masks_.back().Test(0));
    ASSERT_FALSE(masks_.back().Test(1));
    const uint32_t queued = control_.QueuedChanges();
    source_.Covered = [](double, double) { return false; };
    control_.RequestRedraw(true, in_.Now);
    in_.Run = false;
    in_.Position.y += 1;
    Tick();
    EXPECT_FALSE(masks_.back().Any());
    EXPECT_EQ(control_.QueuedChanges(), queued + 1);
}

TEST_F(SectionControlTest, MoreThanSixtyFourChangesLoseTheOldest) {
    in_.ShowFeedback = true;
    in_.OnTime = 1.0;
    control_.SetCoverage(source_.Paint({0, 0}, 24), {0, 0}, 0);
    for (uint32_t i = 1; i <= 70; ++i) {
        in_.Feedback = Bits256(i);
        Tick(1000);
    }
    EXPECT_EQ(control_.QueuedChanges(), 64u);
    records_.clear();
    in_.Position.y = 10;
    Tick(2000000);
    const std::vector<Recorded> points = PointRecords();
    ASSERT_EQ(points.size(), 64u);
    EXPECT_EQ(points.front().Mask, Bits256(7));
    EXPECT_EQ(points.back().Mask, Bits256(70));
    EXPECT_EQ(control_.QueuedChanges(), 0u);
}

TEST_F(SectionControlTest, DelayedRecordLandsWhereTheChangeTookEffect) {
    // Northbound at 4 m/s over ground covered north of y = 20; OnTime 0.5 s looks 2 m ahead.
    source_.Covered = [](double, double y) { return y >= 20; };
    in_.OnTime = 0.5;
    in_.OffTime = 0.5;
    in_.Speed = 4;
    in_.Boundaries = Bounds({0, 128});
    for (int i = 0; i < 200 && in_.Position.y < 30; ++i) {
        Tick(50000);
        in_.Position.y += 0.2;
    }
    std::vector<Recorded> points = PointRecords();
    ASSERT_GE(points.size(), 2u);
    // Switched on at the start (at the first tick's place, 0.5 s later), off where the section reaches the
    // covered ground: the look-ahead saw the edge 2 m earlier, the output changed 0.5 s after that.
    EXPECT_TRUE(points.front().Mask.Test(0));
    const Recorded& off = points.back();
    EXPECT_FALSE(off.Mask.Test(0));
    EXPECT_NEAR(off.Point.y, 20.0, 0.15);
}

TEST_F(SectionControlTest, StandingStillADueChangeIsRecordedWhereTheImplementStands) {
    in_.OnTime = 0.5;
    in_.Position = {3, 4};
    control_.SetCoverage(source_.Paint({0, 0}, 24), {0, 0}, 0);
    Tick();
    records_.clear();
    Tick(100000);
    ASSERT_FALSE(records_.empty());
    EXPECT_FALSE(records_.back().HasPoint) << "not recorded before its delay has run";
    Tick(500000);
    ASSERT_TRUE(records_.back().HasPoint);
    EXPECT_TRUE(records_.back().Mask.Test(0));
    EXPECT_DOUBLE_EQ(records_.back().Point.x, 3);
    EXPECT_DOUBLE_EQ(records_.back().Point.y, 4);
}

TEST_F(SectionControlTest, ImageUpkeepAndRedrawThrottle) {
    in_.Width = 6;
    Tick();
    ASSERT_EQ(source_.Requests, 1);
    // Asked 0.8 widths ahead of the look-ahead point (northbound, standing: the point itself).
    EXPECT_DOUBLE_EQ(source_.Centre.y, 4.8);
    EXPECT_DOUBLE_EQ(source_.Extent, 24);
    EXPECT_TRUE(control_.CoverageValid());
    EXPECT_EQ(source_.Overlays, 1) << "a fresh image gets the newest records painted in";

    // Within 0.85 widths of the centre nothing is asked; further away a new image is.
    in_.Position.y = 4.8 + 5.0;
    Tick();
    EXPECT_EQ(source_.Requests, 1);
    in_.Position.y = 4.8 + 5.2;
    source_.Busy = true;
    Tick();
    EXPECT_EQ(source_.Requests, 1) << "not while the view is busy";
    EXPECT_FALSE(control_.CoverageValid());
    source_.Busy = false;
    source_.Records = 10;
    Tick();
    EXPECT_EQ(source_.Requests, 2);
    EXPECT_TRUE(control_.CoverageValid());
    EXPECT_EQ(source_.LastFirst, 9u);

    // Appended points: at most one overlay every 500 ms; a forced redraw asks for a whole image.
    const int overlays = source_.Overlays;
    control_.RequestRedraw(false, in_.Now);
    Tick();
    control_.RequestRedraw(false, in_.Now);
    Tick();
    EXPECT_EQ(source_.Overlays, overlays + 1);
    in_.Now += 500000;
    control_.RequestRedraw(false, in_.Now);
    Tick();
    EXPECT_EQ(source_.Overlays, overlays + 2);
    control_.RequestRedraw(true, in_.Now);
    Tick();
    EXPECT_EQ(source_.Requests, 3);
}

TEST(PrescriptionTest, FirstLayerWithValuesDecides) {
    FakeCoverage source;
    SectionControl control(source, {}, {});
    ApplicatorSetup setup;
    ApplicatorState state;
    ApplicatorType applicator(setup, state);
    applicator.Bins.AddNew();
    applicator.Bins.AddNew();
    UArray<ApplicationLayer> layers;
    auto square = [](ApplicationLayer& layer, double x0, double x1) {
        layer.Boundary.SetPointXY(0, {x0, -10});
        layer.Boundary.SetPointXY(1, {x1, -10});
        layer.Boundary.SetPointXY(2, {x1, 10});
        layer.Boundary.SetPointXY(3, {x0, 10});
        layer.Boundary.SetClosed(true);
    };
    for (int i = 0; i < 3; ++i)
        layers.AddNew();
    square(layers.Get(0), -100, 100); // no values: passed over
    ApplicationLayer& first = layers.Get(1); // a value for bin 0 only
    square(first, 0, 10);
    first.Rates.Add(50);
    first.RateValid.Add(true);
    ApplicationLayer& second = layers.Get(2);
    square(second, -10, 10);
    second.Rates.Add(70);
    second.Rates.Add(80);
    second.RateValid.Add(true);
    second.RateValid.Add(true);

    SectionInputs in;
    in.Now = 1000;
    in.Position = {5, 0};
    control.UpdatePrescription(in, &layers, applicator.Bins);
    EXPECT_DOUBLE_EQ(applicator.Bins.Get(0).State().PrescriptionRate, 50);
    EXPECT_EQ(applicator.Bins.Get(0).State().PrescriptionValid, 1);
    EXPECT_EQ(applicator.Bins.Get(1).State().PrescriptionValid, 0) << "the first layer stops the search";
    EXPECT_TRUE(PrescriptionAllows(applicator.Bins, &layers));

    // Not again within 500 ms.
    in.Position = {-5, 0};
    in.Now += 499999;
    control.UpdatePrescription(in, &layers, applicator.Bins);
    EXPECT_DOUBLE_EQ(applicator.Bins.Get(0).State().PrescriptionRate, 50);
    in.Now += 1;
    control.UpdatePrescription(in, &layers, applicator.Bins);
    EXPECT_DOUBLE_EQ(applicator.Bins.Get(0).State().PrescriptionRate, 70);
    EXPECT_DOUBLE_EQ(applicator.Bins.Get(1).State().PrescriptionRate, 80);

    // Outside every zone: no bin is in one, so coverage may not switch sections while all follow the map.
    in.Position = {50, 50};
    in.Now += 500000;
    control.UpdatePrescription(in, &layers, applicator.Bins);
    EXPECT_EQ(applicator.Bins.Get(0).State().PrescriptionValid, 0);
    EXPECT_FALSE(PrescriptionAllows(applicator.Bins, &layers));
    applicator.Bins.Get(1).State().PrescriptionEnabled = 0;
    EXPECT_TRUE(PrescriptionAllows(applicator.Bins, &layers));
    EXPECT_TRUE(PrescriptionAllows(applicator.Bins, nullptr));
}

TEST(SectionInputsTest, TheImplementsValuesAndAUsableWidth) {
    ImplementTypeStatic implement;
    implement.Setup().Width = 0.05;
    implement.Setup().Applicator.Widths.SetCount(0);
    implement.Setup().Applicator.OnTime = 0.8;
    implement.State().x = 3;
    implement.State().y = 4;
    implement.State().Velocity.y = 2.5;
    implement.State().Attitude.z = 90;
    implement.State().Applicator.ApplicationOn = 1;
    const SectionInputs in = SectionInputsFor(implement, 1234, true);
    EXPECT_DOUBLE_EQ(implement.Setup().Width, 0.1) << "kept in the setup";
    ASSERT_EQ(implement.Setup().Applicator.Widths.Count(), 1u);
    EXPECT_DOUBLE_EQ(implement.Setup().Applicator.Widths.Get(0), 0.1);
    ASSERT_EQ(in.Boundaries.Count(), 2u);
    EXPECT_EQ(in.Boundaries.Get(1), 128);
    EXPECT_EQ(in.Now, 1234u);
    EXPECT_DOUBLE_EQ(in.Position.x, 3);
    EXPECT_DOUBLE_EQ(in.Speed, 2.5);
    EXPECT_DOUBLE_EQ(in.Heading, 90);
    EXPECT_DOUBLE_EQ(in.OnTime, 0.8);
    EXPECT_TRUE(in.Run && in.Master && in.SimulateCan);
    EXPECT_FALSE(in.AllOn);
}

} // namespace
