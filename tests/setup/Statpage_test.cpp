/*
 * Checks the satellite and navigation status display at two levels. The drawing functions run on a
 * canvas that records its operations, and the tests read back points, colours and drawing order.
 * The form tests write values into the shared guide data, call UpdatePage or a paint handler, and
 * then read the labels, grids or recorded lines. Button presses that ask something of the engine
 * only queue a request, so Drain must run before the effect can be read.
 */
#include "shell/ShellForms.h"
#include "ui/RecordingCanvas.h"

#include "Graphpage.h"
#include "GuideMain.h"
#include "Statpage.h"
#include "StatusView.h"
#include "TBitBtn.h"

#include <QDir>
#include <QLabel>
#include <QTableWidget>

#include <cmath>

namespace {

// The plot square's side and its centre. Integer division gives 184, so twice the centre is 368,
// one pixel short of the side.
constexpr int32_t kH = 369, kC = kH / 2;

// The three signal strengths are fixed and differ from one another, so the table tests can tell
// their columns apart as 40, 30 and 20.
GPS::Satellite Sat(uint8_t prn, uint8_t elevation, int16_t azimuth, bool used) {
    GPS::Satellite s;
    s.prn = prn, s.elevation = elevation, s.azimuth = azimuth, s.used = used ? 1 : 0;
    s.snr = 40, s.snr2 = 30, s.snr3 = 20;
    return s;
}

// The position in inView is the constellation: 0 for GPS, 1 for GLONASS and 2 for BeiDou. The
// colour tables in StatusView use the same index. Writing through At fills the lists, which start
// out empty.
GPS::_State::_satellite Constellations(std::vector<GPS::Satellite> gps, std::vector<GPS::Satellite> glonass = {},
                                       std::vector<GPS::Satellite> beidou = {}) {
    GPS::_State::_satellite s;
    const std::vector<GPS::Satellite>* lists[3] = {&gps, &glonass, &beidou};
    for (uint32_t i = 0; i < 3; ++i) {
        UArray<GPS::Satellite>& list = s.inView.At(i);
        for (uint32_t k = 0; k < lists[i]->size(); ++k)
            list.At(k) = (*lists[i])[k];
    }
    return s;
}

// The canvas is wider than it is high, 385 by 369, so the checks built on kC also show that the
// plot keeps to a square at the left.
RecordingCanvas Plot(const GPS::_State::_satellite& sats, bool headsUp = false, double heading = 0) {
    RecordingCanvas canvas;
    StatusView::DrawSkyPlot(canvas, 385, kH, false, headsUp, heading, sats);
    return canvas;
}

// The satellites' circles: the ellipses after the six rings.
std::vector<CanvasOp> Circles(const RecordingCanvas& canvas) {
    // Relies on the rings being drawn before the satellites and on there being six of them. A
    // change to either shifts what the callers take for the first satellite.
    auto ellipses = canvas.Of(CanvasOp::Ellipse);
    return {ellipses.begin() + 6, ellipses.end()};
}

// An ellipse is recorded by two opposite corners of its box, so the centre is their midpoint. The
// division truncates, which is one reason the position checks allow a pixel of error.
UCanvas::Point Centre(const CanvasOp& op) {
    return {(op.points[0].x + op.points[1].x) / 2, (op.points[0].y + op.points[1].y) / 2};
}

// The distance from the centre falls evenly as the elevation rises, and the azimuth runs clockwise
// from the top. Elevation 45 at azimuth 270 is half the radius to the left: 184 - 92 = 92 across,
// 184 down. At elevation 90 the azimuth no longer matters, which the second case shows with 200.
TEST(StatusView, ElevationNinetyIsTheCentreAndZeroTheOuterRing) {
    const struct {
        uint8_t elevation;
        int16_t azimuth;
        UCanvas::Point centre;
    } cases[] = {
        {90, 0, {kC, kC}},       {90, 200, {kC, kC}},  {0, 0, {kC, 0}},
        {0, 90, {2 * kC, kC}},   {0, 180, {kC, 2 * kC}}, {45, 270, {kC - kC / 2, kC}},
    };
    for (const auto& c : cases) {
        const auto circles = Circles(Plot(Constellations({Sat(5, c.elevation, c.azimuth, true)})));
        ASSERT_EQ(circles.size(), 1u);
        const UCanvas::Point got = Centre(circles[0]);
        EXPECT_NEAR(got.x, c.centre.x, 1) << int(c.elevation) << " " << c.azimuth;
        EXPECT_NEAR(got.y, c.centre.y, 1) << int(c.elevation) << " " << c.azimuth;
    }
    // The outer ring spans the square less a pixel on each side.
    const auto rings = Plot(Constellations({})).Of(CanvasOp::Ellipse);
    ASSERT_EQ(rings.size(), 6u);
    EXPECT_EQ(rings[0].points[0], (UCanvas::Point{1, 1}));
    EXPECT_EQ(rings[0].points[1], (UCanvas::Point{kH - 1, kH - 1}));
    EXPECT_EQ(rings[0].pen.Colour, StatusView::kGrey);
}

// With no satellites the texts are the six ring labels and twelve spoke labels, 18 in all. Heading
// 90 must turn the plot only when heads-up is on; otherwise north stays at the top whatever the
// heading. The 5 pixels are the label's offset from its spoke.
TEST(StatusView, HeadsUpAtHeadingNinetyPutsNorthOnTheLeft) {
    for (const bool headsUp : {false, true}) {
        const auto texts = Plot(Constellations({}), headsUp, 90).Of(CanvasOp::Text);
        ASSERT_EQ(texts.size(), 18u);
        // The six ring labels come first; then the spokes from north.
        EXPECT_EQ(texts[6].text, "0'");
        const UCanvas::Point p = texts[6].points[0];
        if (headsUp) {
            EXPECT_LT(p.x, kC / 4);
            EXPECT_NEAR(p.y, kC - 5, 1);
        } else {
            EXPECT_NEAR(p.x, kC - 5, 1);
            EXPECT_LT(p.y, kC / 4);
        }
    }
}

// Drawing order decides which circle covers another where they overlap, so GPS, drawn last, ends
// on top. Four satellites go in but three circles come out, because the second BeiDou entry has
// number 0 and counts as empty.
TEST(StatusView, BeidouThenGlonassThenGpsAndUnusedSatellitesCrossed) {
    const auto canvas = Plot(Constellations({Sat(1, 30, 10, true)}, {Sat(2, 30, 100, false)},
                                            {Sat(3, 30, 200, true), Sat(0, 60, 0, true)}));
    const auto circles = Circles(canvas);
    ASSERT_EQ(circles.size(), 3u);
    EXPECT_EQ(circles[0].brush.Colour, StatusView::kUsed[2]);
    EXPECT_EQ(circles[1].brush.Colour, StatusView::kUnused[1]);
    EXPECT_EQ(circles[2].brush.Colour, StatusView::kUsed[0]);
    EXPECT_EQ(circles[2].pen.Colour, UCanvas::kBlack);
    // Only the unused GLONASS satellite is crossed, corner to corner of its square.
    std::vector<CanvasOp> crosses;
    // The pen width of 2 separates the two strokes of a cross from the plot's other lines.
    for (const CanvasOp& op : canvas.Of(CanvasOp::Line))
        if (op.pen.Width == 2) crosses.push_back(op);
    ASSERT_EQ(crosses.size(), 2u);
    const UCanvas::Point c = Centre(circles[1]);
    EXPECT_EQ(crosses[0].points[0], (UCanvas::Point{c.x - 7, c.y - 7}));
    EXPECT_EQ(crosses[0].points[1], (UCanvas::Point{c.x + 7, c.y + 7}));
    // Numbers in the used colour, below right of the circle.
    const auto texts = canvas.Of(CanvasOp::Text);
    // The GPS satellite is drawn last, so its number is the last text on the canvas.
    EXPECT_EQ(texts.back().text, "1");
    EXPECT_EQ(texts.back().font.Colour, StatusView::kUsed[0]);
    EXPECT_EQ(texts.back().points[0], (UCanvas::Point{Centre(circles[2]).x - 4, Centre(circles[2]).y + 10}));
}

// Number 0 marks an empty entry even when its other fields are filled, as in entry 1, which is
// used and has an elevation. The columns are number, an X if unused, elevation and the three
// signal strengths.
TEST(StatusView, TableRowsSkipEmptyEntriesAndMarkUnused) {
    UArray<GPS::Satellite> list;
    list.At(0) = Sat(7, 45, 0, true);
    list.At(1) = Sat(0, 10, 0, true);
    list.At(2) = Sat(9, 12, 0, false);
    const auto rows = StatusView::SatelliteRows(list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList{"7", "", "45", "40", "30", "20"}));
    EXPECT_EQ(rows[1], (QStringList{"9", "X", "12", "40", "30", "20"}));
}

// Rates become needle angles in radians, limited to plus or minus pi, so a fast turn cannot wrap
// round and look like a slow one. NaN compares false with any limit and is expected at the lower
// end, so the needle still gets a finite angle.
TEST(StatusView, DialsHoldRatesToHalfATurnAndDrawFromTheCentre) {
    const std::pair<double, double> rates[] = {{200, StatusView::kPi}, {-200, -StatusView::kPi}, {1, 1},
                                               {std::nan(""), -StatusView::kPi}};
    for (const auto& [rate, angle] : rates)
        EXPECT_DOUBLE_EQ(StatusView::RateAngle(rate), angle) << rate;
    RecordingCanvas canvas;
    // A box of 161 by 156 has its centre at (80, 78). The needle at pi points straight down with
    // length 0.9 * 78 = 70.2, drawn as 70. The level line at angle 0 is horizontal and reaches 0.6
    // * 80 = 48 to either side.
    StatusView::DialFace(canvas, 161, 156, false);
    StatusView::Needle(canvas, 161, 156, StatusView::RateAngle(200), 0.9, StatusView::kTeal);
    StatusView::LevelLine(canvas, 161, 156, 0, 0.6, UCanvas::Rgb(0, 0, 255));
    const auto ring = canvas.Of(CanvasOp::Ellipse);
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].pen.Width, 3);
    EXPECT_EQ(ring[0].points[1], (UCanvas::Point{160, 155}));
    const auto lines = canvas.Of(CanvasOp::Line);
    ASSERT_EQ(lines.size(), 2u);
    // Straight down from the centre (80, 78).
    EXPECT_EQ(lines[0].points[0], (UCanvas::Point{80, 78 + 70}));
    EXPECT_EQ(lines[0].points[1], (UCanvas::Point{80, 78}));
    EXPECT_EQ(lines[1].points[0], (UCanvas::Point{80 - 48, 78}));
    EXPECT_EQ(lines[1].points[1], (UCanvas::Point{80 + 48, 78}));
    EXPECT_EQ(lines[1].pen.Colour, UCanvas::Rgb(0, 0, 255));
}

// Both forms are global pointers and are created before Start. The destructor deletes them before
// the shell base class is torn down and clears the pointers, so the next test does not find a
// deleted form.
class StatFormTest : public ShellForms {
protected:
    StatFormTest() {
        StatForm = new TStatForm;
        GraphForm = new TGraphForm;
        Start();
        StatForm->InitPage();
    }
    ~StatFormTest() override {
        delete GraphForm;
        delete StatForm;
        GraphForm = nullptr;
        StatForm = nullptr;
    }
    // Carries out the queued engine requests on the test's own thread, so their results can be
    // read as soon as it returns.
    void Drain() { guide.Thread().Queue().Drain(guide.Thread()); }
    void Click(TBitBtn* button) { Press(Replacement(button)); }
};

TEST_F(StatFormTest, TheGridsCountEmptyEntriesAndFollowTheReceiverChoice) {
    // The test holds references to receivers 0 and 1, so it stops here unless both are present.
    ASSERT_GE(guide.Data().Receivers.Count(), 2u);
    GPS::_State& vehicle = guide.Data().Receivers.At(0);
    vehicle.satellites = Constellations({Sat(4, 50, 0, true), Sat(6, 20, 0, false)});
    GPS::_State& implement = guide.Data().Receivers.At(1);
    implement.satellites = Constellations({Sat(11, 50, 0, true)});

    vehicle.satellites.inView.At(1).At(0) = Sat(3, 70, 120, true);
    vehicle.satellites.inView.At(2).At(0) = Sat(8, 10, 250, false);
    Click(StatForm->SatelliteButton);
    EXPECT_EQ(system.CurrentPage()->PageControl, StatForm->SatellitePanel);
    StatForm->UpdatePage();
    // The heading takes row 0, so two satellites make three rows and the unused one, number 6, is
    // in row 2.
    EXPECT_EQ(StatForm->GPSGrid->rowCount(), 3);
    EXPECT_EQ(StatForm->GPSGrid->item(0, 2)->text(), "Elv");
    EXPECT_EQ(StatForm->GPSGrid->item(2, 1)->text(), "X");

    // An empty entry still counts: the last row keeps what it showed.
    vehicle.satellites.inView.At(0).At(0).prn = 0;
    StatForm->UpdatePage();
    EXPECT_EQ(StatForm->GPSGrid->rowCount(), 3);
    EXPECT_EQ(StatForm->GPSGrid->item(1, 0)->text(), "6");
    EXPECT_EQ(StatForm->GPSGrid->item(2, 0)->text(), "6");

    // Looked at as a person would.
    QDir().mkpath("screenshots");
    EXPECT_TRUE(MainForm->grab().save("screenshots/status-satellites.png"));

    // The press switches between receivers 0 and 1 and refills the grid itself, with no UpdatePage
    // in between. Receiver 1 has one GPS satellite, hence two rows.
    Click(StatForm->GpsNoButton);
    EXPECT_EQ(StatForm->ReceiverChoice, 1);
    EXPECT_EQ(StatForm->GPSGrid->rowCount(), 2);
    EXPECT_EQ(StatForm->GPSGrid->item(1, 0)->text(), "11");
    Click(StatForm->GpsNoButton);
    EXPECT_EQ(StatForm->ReceiverChoice, 0);

    // Any other choice leaves the tables alone.
    StatForm->ReceiverChoice = 2;
    vehicle.satellites = Constellations({Sat(21, 50, 0, true)});
    StatForm->UpdatePage();
    EXPECT_EQ(StatForm->GPSGrid->item(1, 0)->text(), "6");

    // The tabs go round in a ring of three, counted from whichever tab was open at the start.
    const int tab = StatForm->SatInfo->currentIndex();
    for (int i = 1; i <= 3; ++i) {
        Click(StatForm->SatelliteTabButton);
        EXPECT_EQ(StatForm->SatInfo->currentIndex(), (tab + i) % 3);
    }
    const bool headsUp = TStatForm::HeadsUp;
    Click(StatForm->SatelliteOrientButton);
    EXPECT_NE(TStatForm::HeadsUp, headsUp);
    // HeadsUp belongs to the class and not to the form, so it outlives this test and is put back
    // for the ones that follow.
    TStatForm::HeadsUp = false;
}

// One button switches the mode on and off, and both nodes must follow. The third press turns it on
// again so that leaving the page has something to clear. The label changes at the next UpdatePage,
// not at the press.
TEST_F(StatFormTest, TestModeGoesThroughTheEngineAndEndsWithThePage) {
    StatForm->NavButtonClick(nullptr);
    EXPECT_EQ(system.CurrentPage()->PageControl, StatForm->NavPanel);
    Click(StatForm->NavTestModeButton);
    Drain();
    EXPECT_TRUE(guide.NavTestMode());
    EXPECT_TRUE(guide.Thread().VehicleNode().Nav.TestMode);
    EXPECT_TRUE(guide.Thread().ImplementNode().Nav.TestMode);
    StatForm->UpdatePage();
    EXPECT_EQ(StatForm->NavTestModeLabel->text(), "TestMode");

    Click(StatForm->NavTestModeButton);
    Drain();
    EXPECT_FALSE(guide.Thread().VehicleNode().Nav.TestMode);
    Click(StatForm->NavTestModeButton);
    Drain();
    EXPECT_TRUE(guide.Thread().ImplementNode().Nav.TestMode);

    // Leaving the page clears it.
    Click(StatForm->NavBackButton);
    Drain();
    EXPECT_FALSE(guide.NavTestMode());
    EXPECT_FALSE(guide.Thread().VehicleNode().Nav.TestMode);
    EXPECT_FALSE(guide.Thread().ImplementNode().Nav.TestMode);
    StatForm->UpdatePage();
    EXPECT_EQ(StatForm->NavTestModeLabel->text(), "Normal");
}

// Index 0 feeds the vehicle's labels and index 1 the implement's, whose tilt and heading rate are
// shown with the sign reversed: 2.5 becomes -02.5 and 4 becomes -04.0. A 30 degree tilt with the
// antenna 2 m up shifts it by 2 * sin 30 = 1 m, shown as +100.00 cm. Without its module the
// temperature reads 0.0, although 40 was published.
TEST_F(StatFormTest, NavFiguresComeFromWhatTheEnginePublished) {
    SteeringLive& n = guide.Data().Steering;
    n.NavTilt[0] = 30;
    n.NavTilt[1] = 2.5;
    n.NavHeading = 7.25;
    n.NavHeadingRate[0] = -1.5;
    n.NavHeadingRate[1] = 4;
    n.AntennaHeight[0] = 2;
    n.NavCalibrated[0] = true;
    n.NavModule[0] = false;
    n.NavTemperature[0] = 40;
    n.NavModule[1] = true;
    n.NavTemperature[1] = 21.5;
    n.NavTiltRate[0] = 3;
    StatForm->UpdatePage();
    StatForm->NavButtonClick(nullptr);
    QDir().mkpath("screenshots");
    EXPECT_TRUE(MainForm->grab().save("screenshots/status-nav.png"));
    const std::pair<QLabel*, const char*> cases[] = {
        {StatForm->NavTiltLabel1, "30.00"},          {StatForm->NavHeadingLabel1, "007.2"},
        {StatForm->NavHeadingRateLabel, "-01.5 \u00B0/sec"}, {StatForm->NavTiltDegSecLabel, "003.0\u00B0/s"},
        {StatForm->TiltReadyLabel, "Ready"},         {StatForm->CrossTrack, "+100.00 cm"},
        {StatForm->NavTiltTempLabel, "  0.0"},       {StatForm->NavITiltTempLabel, " 21.5"},
        {StatForm->NavITiltLabel1, "-02.5"},         {StatForm->NavIHeadingRateLabel, "-04.0"},
        {StatForm->TiltICalLabel, "Uncalibrated"},   {StatForm->Label46, "000.000"},
    };
    // Some expected texts contain a degree sign, so they are decoded as UTF-8 before the
    // comparison.
    for (const auto& [label, text] : cases)
        EXPECT_EQ(label->text(), QString::fromUtf8(text)) << label->objectName().toStdString();
}

TEST_F(StatFormTest, RawReadingsShowOnlyWithTheControllerButTheZerosAlways) {
    NavStatusLive& raw = guide.Data().NavStatus;
    raw.RawPresent = true;
    // The corrected rate is the raw rate less its zero: 1.0 - 0.25 = 0.750 and 0.5 + 0.0123 =
    // 0.5123, shown as 0.512. An acceleration in g becomes an angle through the arcsine, so -0.5
    // gives -30 degrees. The last three angles are shown as they were published.
    const double rates[3] = {1.0, -2.0, 0.5}, zeros[3] = {0.25, 0, -0.0123};
    const double accelerations[3] = {1.2, -0.5, -1.5}, angles[3] = {1.5, 65, 0};
    for (int i = 0; i < 3; ++i) {
        raw.RawRate[i] = rates[i];
        raw.RateZero[i] = zeros[i];
        raw.RawAcceleration[i] = accelerations[i];
        raw.RawAngle[i] = angles[i];
    }
    StatForm->UpdatePage();
    StatForm->NavButtonClick(nullptr);
    QDir().mkpath("screenshots");
    EXPECT_TRUE(MainForm->grab().save("screenshots/status-nav-raw.png"));
    const std::pair<QLabel*, const char*> shown[] = {
        {StatForm->NavGXLabel, "1.000"},    {StatForm->NavGYLabel, "-2.000"},   {StatForm->NavGZLabel, "0.500"},
        {StatForm->NavGXZLabel, "0.2500"},  {StatForm->NavGYZLabel, "0.0000"},  {StatForm->NavGZZLabel, "-0.0123"},
        {StatForm->NavGXCLabel, "0.750"},   {StatForm->NavGYCLabel, "-2.000"},  {StatForm->NavGZCLabel, "0.512"},
        {StatForm->NavAXLabel, "1.200"},    {StatForm->NavAYLabel, "-0.500"},   {StatForm->NavAZLabel, "-1.500"},
        // Beyond 1 g the angle is held at a quarter turn.
        {StatForm->NavAXALabel, "90.000"},  {StatForm->NavAYALabel, "-30.000"}, {StatForm->NavAZALabel, "-90.000"},
        {StatForm->NavGAXLabel, "1.500"},   {StatForm->NavGAYLabel, "65.000"},  {StatForm->NavGAZLabel, "0.000"},
    };
    for (const auto& [label, text] : shown)
        EXPECT_EQ(label->text(), text) << label->objectName().toStdString();

    // The labels held figures a moment ago, so this also shows that they are blanked and not just
    // left alone. The three zeros keep their text.
    raw.RawPresent = false;
    StatForm->UpdatePage();
    for (const auto& [label, text] : shown) {
        const bool zero = label == StatForm->NavGXZLabel || label == StatForm->NavGYZLabel ||
                          label == StatForm->NavGZZLabel;
        EXPECT_EQ(label->text(), zero ? QString(text) : QString()) << label->objectName().toStdString();
    }
}

// Distances are published in metres and speed in metres per second. The page shows centimetres and
// km/h: 0.1234 becomes 012.340 and 2.5 becomes 9.0. The implement's tilt shift is 2 * sin 30 = 1
// m, or 100.0 cm.
TEST_F(StatFormTest, GuidanceFiguresComeFromThePublishedStates) {
    GuideData& data = guide.Data();
    VehicleState& vehicle = data.CurrentVehicle()->State();
    data.VehicleGuide.CourseHeading = 92.44;
    data.VehicleGuide.TrackerA.XTrack = 0.034;
    data.NavStatus.SteeringXTrack = -0.0512;
    vehicle.XTrack = 0.1234;
    vehicle.Velocity.y = 2.5;
    data.Steering.AntennaHeight[1] = 2;
    data.CurrentImplement()->State().Attitude.y = 30;
    StatForm->UpdatePage();
    const std::pair<QLabel*, const char*> cases[] = {
        {StatForm->NavGPSHeadingLabel, "092.4"}, {StatForm->Label40, "012.340"},
        {StatForm->Label48, "9.0 km/h"},         {StatForm->Label50, "-5.1 cm(XTE)"},
        {StatForm->TiltXILabel, "100.0 cm"},     {StatForm->XTEILabel, "+3.4 cm(XTE)"},
    };
    for (const auto& [label, text] : cases)
        EXPECT_EQ(label->text(), text) << label->objectName().toStdString();

    // The cases fix which state wins. An unknown direction hides standstill, and standstill hides
    // the low-speed state. Once moving, the text is Slow when the low-speed time has elapsed and
    // Moving while it is still being timed.
    const struct {
        bool established, standstill;
        uint32_t lowSpeed;
        const char* text;
    } directions[] = {
        {false, true, NodeState::LowSpeedElapsed, "DirInit"},
        {true, true, NodeState::LowSpeedElapsed, "Stopped"},
        {true, false, NodeState::LowSpeedElapsed, "Slow"},
        {true, false, NodeState::LowSpeedTiming, "Moving"},
    };
    for (const auto& d : directions) {
        vehicle.DirectionEstablished = d.established;
        vehicle.Standstill = d.standstill;
        vehicle.LowSpeedState = d.lowSpeed;
        StatForm->UpdatePage();
        EXPECT_EQ(StatForm->Label47->text(), d.text);
    }
}

// The course needle reaches 0.9 of the half width, 72 of 80, and the receiver's 0.5 of the half
// height, 39 of 78. Whether the navigation heading is usable changes the first needle's colour
// alone; both needles are drawn either way.
TEST_F(StatFormTest, TheGpsHeadingAndSmallTiltDialsDrawThePublishedValues) {
    GuideData& data = guide.Data();
    data.VehicleGuide.CourseHeading = 90;
    data.Receivers.At(0).heading = UDegree(180);
    for (const bool usable : {false, true}) {
        data.Steering.NavHeadingUsable = usable;
        RecordingCanvas canvas;
        StatForm->NavGPSHeadingBoxPaint(nullptr, canvas);
        const auto lines = canvas.Of(CanvasOp::Line);
        ASSERT_EQ(lines.size(), 2u);
        // From the rim to the centre (80, 78): the course heading east, the receiver's heading south.
        EXPECT_NEAR(lines[0].points[0].x, 80 + 72, 1);
        EXPECT_NEAR(lines[0].points[0].y, 78, 1);
        EXPECT_EQ(lines[0].points[1], (UCanvas::Point{80, 78}));
        EXPECT_EQ(lines[0].pen.Colour, usable ? StatusView::kTeal : UCanvas::Rgb(255, 0, 0));
        EXPECT_NEAR(lines[1].points[0].x, 80, 1);
        EXPECT_NEAR(lines[1].points[0].y, 78 + 39, 1);
        EXPECT_EQ(lines[1].pen.Colour, UCanvas::Rgb(255, 0, 0));
    }

    // The uncorrected tilts turned over about the filter's tilt offset: level, then upright.
    data.Steering.TiltUncorrected[0] = 12.5;
    data.Steering.SecondUncorrected = -77.5;
    data.NavStatus.TiltOffset = 12.5;
    RecordingCanvas canvas;
    StatForm->NavTiltXBoxPaint(nullptr, canvas);
    const auto ring = canvas.Of(CanvasOp::Ellipse);
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].points[1], (UCanvas::Point{76, 73}));
    const auto lines = canvas.Of(CanvasOp::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].points[0].y, lines[0].points[1].y, 1);
    EXPECT_NEAR(lines[0].points[1].x - lines[0].points[0].x, 2 * 0.9 * 38, 2);
    EXPECT_EQ(lines[0].pen.Colour, StatusView::kTeal);
    EXPECT_NEAR(lines[1].points[0].x, lines[1].points[1].x, 1);
    EXPECT_NEAR(lines[1].points[1].y - lines[1].points[0].y, 2 * 0.6 * 37, 2);
    EXPECT_EQ(lines[1].pen.Colour, UCanvas::Rgb(0, 0, 255));
}

// The first press is accepted and opens no page, which gives the baseline. The refusal is then
// forced by filling the request queue.
TEST_F(StatFormTest, ARefusedRequestIsReported) {
    StatForm->ShowPage();
    const size_t pages = system.PageCount();
    Click(StatForm->ZeroXTEButton);
    EXPECT_EQ(system.PageCount(), pages);
    // Nothing drains the queue here, so the requests pile up until one is refused and the loop
    // ends. The next request, from the record button, then has no room and a message page opens.
    while (guide.ZeroXte()) {
    }
    Click(StatForm->RecordButton);
    EXPECT_GT(system.PageCount(), pages);
    Drain();
}

// Both the page area and the bottom bar must change to the graph form's own, since a page brings
// its menu with it.
TEST_F(StatFormTest, TheMenuOpensTheGraphsOverThePageOnTop) {
    StatForm->ShowPage();
    EXPECT_EQ(system.CurrentPage()->BottomBar, StatForm->MenuPanel);
    Click(StatForm->StatButton);
    EXPECT_EQ(system.CurrentPage()->PageControl, GraphForm->GraphPanel);
    EXPECT_EQ(system.CurrentPage()->BottomBar, GraphForm->GraphMenu);
}

} // namespace
