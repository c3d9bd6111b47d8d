// What stands on the map, on Mesa under Xvfb, as chosen pixels: the vehicle's cross and body, the section
// bar by section state and vehicle colour, the whippy line's length, the guidance marker's direction, the
// marks without an icon, their radius rings and their flat drawing far out, and the arrow marker's notch.

#include "GLTestApplication.h"

#include "MapViewTest.h"

#include <functional>

namespace {

// White is the bare ground of a day frame. Where a check passes 0 to Near it allows no tolerance,
// so even a faint stray or blended pixel fails it.
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 128, 0);   // the vehicle's default colour
// Yellow has two meanings in the section bar test: a section that is on behind a green vehicle,
// and a section that is off behind a yellow one.
const QColor kYellow(255, 255, 0);

} // namespace

TEST_F(MapViewTest, DisplayModeThreeDrawsOnlyACrossAndNoImplement) {
    MapView2D view;
    Frame(view, 100, 100, 0.125);
    view.Vehicle.Setup().DisplayMode = 3;
    // Zeroed before the draw, so that the 0 expected at the end shows that DrawVehicle skipped the
    // implement. The next test expects 1 after one ordinary draw.
    view.ImplementDrawn = 0;
    const QImage image = Draw(view, [&] { view.DrawVehicle(view.Vehicle, view.Implement); });
    for (auto [x, y] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {-4.0, 0.0}, {0.0, 4.5}, {0.0, -4.5}})
        EXPECT_TRUE(Near(At(view, image, x, y), kGreen)) << x << ", " << y;
    // The first two points lie between the arms, so a filled square would fail here. The third is
    // past the end of an arm but still in the view, which reaches 6.25 m each way (100 pixels of
    // 0.125 m).
    for (auto [x, y] : {std::pair{2.0, 2.0}, {-2.0, -2.0}, {5.5, 0.0}})
        EXPECT_TRUE(Near(At(view, image, x, y), kWhite, 0)) << x << ", " << y;
    EXPECT_EQ(view.ImplementDrawn, 0);
}

TEST_F(MapViewTest, TheBodyStandsOnItsTyresAndMarksTheHitchPoint) {
    MapView2D view;
    Frame(view, 100, 100, 0.125);
    VehicleSetup& v = view.Vehicle.Setup();
    v.Width = 2;
    v.Length = 3;
    v.HitchLength = 1;
    view.Implement.State().y = -4; // the implement's bar out of the body's way
    const QImage image = Draw(view, [&] { view.DrawVehicle(view.Vehicle, view.Implement); });
    EXPECT_EQ(view.ImplementDrawn, 1);
    EXPECT_DOUBLE_EQ(view.HitchPoint.y, 3.75);
    EXPECT_TRUE(Near(At(view, image, 0, 0.3), kGreen)) << "the wide rear body";
    EXPECT_TRUE(Near(At(view, image, 0, 2.5), kGreen)) << "the narrow bonnet";
    // With a width of 2 the body's half width is 1, so 0.9 would be green if the bonnet were as
    // wide as the rear.
    EXPECT_TRUE(Near(At(view, image, 0.9, 1.5), kWhite, 0)) << "beside the bonnet";
    // 1.2 is beyond the half width of 1, so black here can come only from a tyre that stands out
    // past the body.
    EXPECT_TRUE(Near(At(view, image, 1.2, 0), kBlack)) << "a rear tyre outside the body";
    EXPECT_TRUE(Near(At(view, image, -1.2, 3), kBlack)) << "a front tyre";
}

TEST_F(MapViewTest, TheSectionBarShowsTheSectionsThatAreOn) {
    struct Case {
        const char* what;
        uint8_t colour;
        bool applicationOn;
        bool left;
        bool right;
        QColor leftPixel;
        QColor rightPixel;
    };
    const QColor bright(0, 255, 0);
    // An off section takes the vehicle's colour. The first row has both outputs set and still
    // expects green, because ApplicationOn overrules them. Behind a yellow vehicle an on section
    // must be bright green, since yellow there already means off.
    const Case cases[] = {
        {"application off", VehicleSetup::Green, false, true, true, kGreen, kGreen},
        {"all on", VehicleSetup::Green, true, true, true, kYellow, kYellow},
        {"the left section on", VehicleSetup::Green, true, true, false, kYellow, kGreen},
        {"the right section on", VehicleSetup::Green, true, false, true, kGreen, kYellow},
        {"all off", VehicleSetup::Green, true, false, false, kGreen, kGreen},
        {"a yellow vehicle", VehicleSetup::Yellow, true, true, false, bright, kYellow},
    };
    for (const Case& c : cases) {
        MapView2D view;
        Frame(view, 100, 100, 0.125);
        view.Vehicle.Setup().Color = c.colour;
        view.Implement.Setup().Width = 4;
        view.Implement.State().y = -4;
        ApplicatorType& applicator = view.Implement.Applicator;
        // Emptied first, so that the two widths added become sections 0 and 1 whatever the setup
        // held before. Together they make the implement's 4 m, which puts x = -1 and x = 1 in the
        // middle of the left and the right section.
        applicator.Setup().Widths.SetCount(0);
        applicator.Setup().Widths.Add(2);
        applicator.Setup().Widths.Add(2);
        applicator.State().ApplicationOn = c.applicationOn;
        applicator.State().SectionOutput.Set(0, c.left);
        applicator.State().SectionOutput.Set(1, c.right);
        const QImage image = Draw(view, [&] { view.DrawVehicle(view.Vehicle, view.Implement); });
        EXPECT_TRUE(Near(At(view, image, -1, -4), c.leftPixel)) << c.what << ": left";
        EXPECT_TRUE(Near(At(view, image, 1, -4), c.rightPixel)) << c.what << ": right";
        EXPECT_TRUE(Near(At(view, image, 0, -5), kWhite, 0)) << c.what << ": past the bar's 0.7 m";
    }
}

TEST_F(MapViewTest, TheWhippyLineReachesTwoSecondsAheadWithinThreeToTwelveMetres) {
    const QColor blue(0, 0, 255);
    // The length is twice the speed, held between 3 and 12: 0.5 m/s gives 1 and is raised to 3, 3
    // m/s gives 6, and 10 m/s gives 20 and is cut to 12.
    for (const auto& [speedValue, length] : {std::pair{0.5, 3.0}, {3.0, 6.0}, {10.0, 12.0}}) {
        // The lambda below captures this plain copy, because not every C++ standard lets a lambda
        // capture a structured binding.
        const double speed = speedValue;
        MapView2D view;
        Frame(view, 100, 100, 0.2);
        const UVector::Coord2 start(0.1, -8);
        const QImage image = Draw(view, [&] { view.DrawWhippyLine(start, speed, true); });
        EXPECT_TRUE(Near(At(view, image, 0.1, -8 + length / 2), kBlack)) << speed << " m/s: the line";
        EXPECT_TRUE(Near(At(view, image, 0.1, -8 + length), blue)) << speed << " m/s: the ball";
        // This point is 0.4 m to the side of the line, so it is blue only if the ball is wider
        // than the line.
        EXPECT_TRUE(Near(At(view, image, 0.5, -8 + length), blue)) << speed << " m/s: the ball's side";
        EXPECT_TRUE(Near(At(view, image, 0.1, -8 + length + 1.2), kWhite, 0)) << speed << " m/s: past it";
    }
}

TEST_F(MapViewTest, TheGuidanceMarkerPointsAlongTheSegment) {
    const QColor green(0, 255, 0);
    // Base and tip are offsets from the marker's position. The angle runs anticlockwise from the x
    // axis: at 0 the marker points to +x and its base lies at negative x, at 90 it points to +y.
    struct Case {
        double degrees;
        UVector::Coord2 base;
        UVector::Coord2 tip;
    };
    // A point near the base is inside; as far from the centre near the tip it is outside.
    const Case cases[] = {
        {0, {-0.6, 0.7}, {0.6, 0.7}},
        {90, {0.7, -0.6}, {0.7, 0.6}},
        {180, {0.6, 0.7}, {-0.6, 0.7}},
    };
    for (const Case& c : cases) {
        MapView2D view;
        Frame(view, 100, 100, 0.05, UVector::Coord2(10, 20));
        const QImage image = Draw(view, [&] {
            view.DrawGuidanceMarker(UVector::Coord2(10, 20), URadian(c.degrees * UPi / 180));
        });
        EXPECT_TRUE(Near(At(view, image, 10 + c.base.x, 20 + c.base.y), green)) << c.degrees;
        // Both points are equally far from the centre and from the axis, so a marker turned the
        // wrong way round would swap the two results.
        EXPECT_TRUE(Near(At(view, image, 10 + c.tip.x, 20 + c.tip.y), kWhite, 0)) << c.degrees;
    }
}

TEST_F(MapViewTest, AMarkWithoutAnIconIsAWhiteBoardWithABlackEdgeAndItsRadiusRing) {
    MapView2D view;
    Frame(view, 100, 100, 1);
    ULocus_TraversePoint marks;
    GPSPoint mark;
    // At 1 m a pixel the pixel edges fall on whole metres, so the half puts the mark, and the
    // points measured from it, on pixel centres.
    mark.x = 0.5;
    mark.y = 0.5;
    // Second.x holds the ring's radius: 20 from a mark at 0.5 puts the ring at x = 20.5.
    mark.Second.x = 20;
    marks.Add(mark);
    const double g = MapView2D::MarkHalfSize(view.GetScale(), false);
    // The points below are placed by this half size, so the test stops here if it is not 3.
    ASSERT_DOUBLE_EQ(g, 3);
    // By day: the edge black at alpha 196 over white, the ring red.
    QImage image = Draw(view, [&] { view.DrawMarks(marks, 0, true); });
    EXPECT_TRUE(Near(At(view, image, 0.5 + g, 1.5), Over(kBlack))) << "the edge";
    EXPECT_TRUE(Near(At(view, image, 0.5 + g + 1, 1.5), kWhite, 0)) << "outside";
    EXPECT_TRUE(Near(At(view, image, 20.5, 0.5), QColor(255, 0, 0))) << "the ring";
    // Halfway out to the ring the ground stays white, so the radius is drawn as an outline and not
    // as a filled disc.
    EXPECT_TRUE(Near(At(view, image, 10.5, 0.5), kWhite, 0)) << "inside the ring";
    // At night the board shows: white at alpha 196 over black.
    image = Draw(view, [&] { view.DrawMarks(marks, 0, true); }, true);
    EXPECT_TRUE(Near(At(view, image, 1.5, 1.5), QColor(196, 196, 196)));
}

TEST_F(MapViewTest, MarksStandUprightNearAndLieFlatBeyondTwoHundredMetres) {
    // The 100 pixels span 150 m in the first case and 300 m in the second, one on each side of the
    // 200 m limit.
    for (auto [metresPerPixel, flat] : {std::pair{1.5, false}, {3.0, true}}) {
        MapView2D view;
        Frame(view, 100, 100, metresPerPixel);
        ULocus_TraversePoint marks;
        GPSPoint mark;
        marks.Add(mark);
        // Drawn at night, because a white board would not show against the white ground of day.
        const QImage image = Draw(view, [&] { view.DrawMarks(marks, 0, false); }, true);
        // The point checked is half of this size off the mark on both axes, inside a flat board
        // but clear of the thin line that an upright one leaves.
        const double g = MapView2D::MarkHalfSize(view.GetScale(), false);
        // Seen from above a standing board is an edge; a flat one covers the ground.
        const QColor inside = At(view, image, g / 2, g / 2);
        if (flat)
            EXPECT_TRUE(Near(inside, QColor(196, 196, 196))) << view.GetScale();
        else
            EXPECT_TRUE(Near(inside, kBlack)) << view.GetScale();
    }
}

TEST_F(MapViewTest, TheArrowMarkerIsFilledWithItsNotchLeftOpen) {
    MapView2D view;
    Frame(view, 100, 100, 0.1, UVector::Coord2(5, 5));
    const QImage image = Draw(view, [&] { view.DrawArrowMarker(UVector::Coord2(5, 5), 4); });
    // 128 * 224 / 255 + 255 * 31 / 255 is about 143.
    const QColor grey(143, 143, 143); // 128 at alpha 224 over white
    EXPECT_TRUE(Near(At(view, image, 5, 7), grey)) << "the head";
    EXPECT_TRUE(Near(At(view, image, 5 - 1.2, -2.5 + 5), grey)) << "a barb";
    // The outline is not convex here, so a fill that took it for a convex polygon would colour
    // this point too.
    EXPECT_TRUE(Near(At(view, image, 5, 5 - 3), kWhite, 0)) << "the notch";
}
