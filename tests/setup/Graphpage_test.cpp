/*
 * Checks the signal graph first as plain drawing and then as a window. The drawing tests feed
 * made-up samples to GraphChart through a RecordingCanvas, which keeps the drawing operations so
 * that points, colours and texts can be compared exactly. The window tests put samples into the
 * sensor log's fast ring, tick signals with mouse clicks and call the timer handler themselves
 * instead of waiting for it. Colours live in the signal list, so AssignColours runs before Draw
 * wherever a test looks at a colour.
 */
#include "shell/ShellForms.h"
#include "ui/RecordingCanvas.h"

#include "GuideMain.h"
#include "TBitBtn.h"
#include "TPaintBox.h"
#include "Graphpage.h"

#include <QComboBox>
#include <QListWidget>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// With these sizes the centre line lies at y = 200, a full-scale value reaches 200 pixels from it
// and a text column is 60 pixels wide.
constexpr int32_t kWidth = 600, kHeight = 400;

// Samples every 20 ms for the seconds given, oldest first, each with the cross-track error given.
std::vector<DataItem> Samples(uint32_t seconds, float xtrack, uint32_t start = 1000) {
    // One sample every 20 ms makes 50 a second, so 10 seconds give 500 samples with times from
    // 1000 to 10980.
    std::vector<DataItem> samples(seconds * 50);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i].Time = start + uint32_t(i) * 20;
        samples[i].XTrack = xtrack;
    }
    return samples;
}

// The index must be below kSignals, because the subscript is not range-checked.
std::vector<bool> Only(size_t index) {
    std::vector<bool> ticked(GraphChart::kSignals);
    ticked[index] = true;
    return ticked;
}

// Returns just the polylines, so the fill, the centre line and the texts do not count when a test
// expects one trace for one ticked signal.
std::vector<CanvasOp> Traces(const std::vector<DataItem>& samples, const std::vector<bool>& ticked,
                             uint32_t seconds = 5) {
    std::vector<GraphDataType> list = GraphChart::Signals();
    GraphChart::AssignColours(list, ticked);
    RecordingCanvas canvas;
    GraphChart::Draw(canvas, kWidth, kHeight, list, ticked, seconds, samples);
    return canvas.Of(CanvasOp::Polyline);
}

TEST(GraphChart, SignalsAndScales) {
    const auto list = GraphChart::Signals();
    ASSERT_EQ(list.size(), GraphChart::kSignals);
    const std::pair<const char*, float> expected[] = {
        {"xTrack", 0.5f},    {"xHeading", 20},  {"rate.y", 20},   {"angle.y", 20},   {"angleRaw.y", 20},
        {"rate.z", 20},      {"angle.z", 180},  {"angleRaw.z", 180}, {"rate.x", 20}, {"angleRaw.x", 20},
        {"WASDemand", 20},   {"WASActual", 20}, {"Valve", 5},     {"gps.speed", 2},  {"gps.heading", 180},
    };
    // The values read back below all differ, so a signal that reads its neighbour's field is
    // noticed. angleRaw.z is the yaw with its zero added: 10 + 2 = 12, where angle.z gives the
    // plain 10.
    DataItem d;
    d.XTrack = 1, d.HeadingError = 2, d.WheelDemand = 3, d.WheelAngle = 4, d.Valve = -1;
    d.Vehicle.Speed = 5, d.Vehicle.Heading = 6;
    d.Nav[DataItem::kNavYaw] = 10, d.Nav[DataItem::kNavYawZero] = 2;
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_STREQ(list[i].name, expected[i].first);
        EXPECT_EQ(list[i].scale, expected[i].second) << list[i].name;
        EXPECT_EQ(list[i].colour, 0u);
    }
    const std::pair<size_t, float> values[] = {{0, 1}, {1, 2}, {6, 10}, {7, 12}, {10, 3},
                                               {11, 4}, {12, -1}, {13, 5}, {14, 6}};
    for (const auto& [i, v] : values)
        EXPECT_EQ(list[i].field(d), v) << list[i].name;
    EXPECT_EQ(GraphChart::ItemText(list[12], d), "Valve -1.00");
}

TEST(GraphChart, TickedSignalsTakeTheColoursInListOrderAndTheTenthIsBlack) {
    auto list = GraphChart::Signals();
    std::vector<bool> ticked(GraphChart::kSignals, false);
    // Ten ticked signals share nine colours: signals 1 to 9 take colours 0 to 8 and signal 10
    // finds none left.
    for (size_t i = 1; i <= 10; ++i)
        ticked[i] = true;
    GraphChart::AssignColours(list, ticked);
    EXPECT_EQ(list[0].colour, 0u);
    for (size_t k = 0; k < 9; ++k)
        EXPECT_EQ(list[k + 1].colour, GraphChart::kColours[k]);
    EXPECT_EQ(list[10].colour, UCanvas::kBlack);
    // Unticking the first moves the others up; the unticked one keeps its last colour.
    ticked[1] = false;
    // Colours are dealt again by rank among the ticked signals. Signal 2 now ranks first and turns
    // red, and signal 10 ranks ninth and gets the last colour instead of black.
    GraphChart::AssignColours(list, ticked);
    EXPECT_EQ(list[1].colour, UCanvas::Rgb(255, 0, 0));
    EXPECT_EQ(list[2].colour, UCanvas::Rgb(255, 0, 0));
    EXPECT_EQ(list[10].colour, UCanvas::Rgb(0, 128, 255));
}

TEST(GraphChart, CrossTrackOfAQuarterIsDrawnAQuarterDownFromTheNewestAtTheRightEdge) {
    const auto traces = Traces(Samples(10, 0.25f), Only(0));
    ASSERT_EQ(traces.size(), 1u);
    const auto& points = traces[0].points;
    ASSERT_FALSE(points.empty());
    // Half of full scale, upwards: y = 200 - 0.25 / 0.5 * 200 = 100. The points run from newest to
    // oldest, so the front one has x = 599.
    EXPECT_EQ(points.front(), (UCanvas::Point{kWidth - 1, kHeight / 4}));
    for (const auto& p : points)
        EXPECT_EQ(p.y, kHeight / 4);
    EXPECT_EQ(traces[0].pen.Colour, UCanvas::Rgb(255, 0, 0));
    EXPECT_EQ(traces[0].pen.Width, 2);
    // The oldest point drawn may lie one pixel beyond the left edge, but no further.
    EXPECT_GE(points.back().x, -1);
}

TEST(GraphChart, TheDurationEndsTheTrace) {
    for (const uint32_t seconds : {5u, 10u, 60u}) {
        const auto traces = Traces(Samples(60, 0.1f), Only(0), seconds);
        ASSERT_EQ(traces.size(), 1u);
        // Five seconds keep about 250 of the 3000 samples. The tolerance allows one sample more or
        // less where the duration ends.
        EXPECT_NEAR(double(traces[0].points.size()), seconds * 50.0, 1.5) << seconds;
    }
}

TEST(GraphChart, ValuesBeyondTheScaleLieOnTheEdges) {
    // The scale is 0.5, so 0.5 is already the top row. The bottom is row 399, not 400, which would
    // be outside the canvas. A NaN must still give a valid row, and it is the bottom one.
    const std::pair<float, int32_t> cases[] = {
        {10.f, 0}, {0.5f, 0}, {-0.5f, kHeight - 1}, {-10.f, kHeight - 1}, {0.f, kHeight / 2},
        {std::numeric_limits<float>::quiet_NaN(), kHeight - 1},
        {std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& [value, y] : cases) {
        const auto traces = Traces(Samples(1, value), Only(0));
        ASSERT_EQ(traces.size(), 1u);
        for (const auto& p : traces[0].points)
            EXPECT_EQ(p.y, y) << value;
    }
}

TEST(GraphChart, AnEmptyRingIsOnlyFilledWhite) {
    RecordingCanvas canvas;
    GraphChart::Draw(canvas, kWidth, kHeight, GraphChart::Signals(), Only(0), 5, {});
    // Without samples there is no newest value to write, so even a ticked signal brings no text,
    // and the centre line is left out too.
    ASSERT_EQ(canvas.ops.size(), 1u);
    EXPECT_EQ(canvas.ops[0].kind, CanvasOp::Rectangle);
    EXPECT_EQ(canvas.ops[0].brush.Colour, UCanvas::kWhite);
}

TEST(GraphChart, EachTickedSignalWritesItsValueAndScaleInItsColumn) {
    std::vector<bool> ticked(GraphChart::kSignals, false);
    ticked[0] = ticked[12] = true;
    auto samples = Samples(1, 0.125f);
    // Only the newest sample gets a Valve value, so the text "1.00" proves that the newest one is
    // written.
    samples.back().Valve = 1;
    std::vector<GraphDataType> list = GraphChart::Signals();
    GraphChart::AssignColours(list, ticked);
    RecordingCanvas canvas;
    GraphChart::Draw(canvas, kWidth, kHeight, list, ticked, 5, samples);
    const auto texts = canvas.Of(CanvasOp::Text);
    ASSERT_EQ(texts.size(), 4u);
    // 0.125 is exact in binary, so "0.13" requires halves to be rounded away from zero.
    EXPECT_EQ(texts[0].text, "0.13");
    EXPECT_EQ(texts[1].text, "0.50");
    EXPECT_EQ(texts[1].points[0], (UCanvas::Point{0, kHeight - 20}));
    EXPECT_EQ(texts[2].text, "1.00");
    // The column follows the rank among the ticked signals, not the list index: signal 12 is the
    // second ticked, so it starts at x = 60.
    EXPECT_EQ(texts[2].points[0], (UCanvas::Point{kWidth / 10, 0}));
    EXPECT_EQ(texts[3].text, "5.00");
    EXPECT_EQ(texts[2].font.Colour, UCanvas::Rgb(0, 255, 0));
    // The centre line comes before the traces.
    const auto lines = canvas.Of(CanvasOp::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points[0].y, kHeight / 2);
}

class GraphFormTest : public ShellForms {
protected:
    GraphFormTest() { GraphForm = new TGraphForm; }
    ~GraphFormTest() override {
        // A test may end while paused, so the pause is lifted before the form goes.
        guide.Thread().Log().GraphPaused = false;
        delete GraphForm;
        GraphForm = nullptr;
    }
    void Tick(int row) {
        QListWidget* list = GraphForm->OptionList;
        // The item's rectangle is in viewport coordinates, so the click has to go to the viewport
        // and not to the list. Each click toggles the tick.
        const QRect rect = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

TEST_F(GraphFormTest, TheListShowsTheNewestValuesAndTheChartDrawsTheTickedSignal) {
    Start();
    auto* duration = GraphForm->findChild<QComboBox*>("DurationCombo");
    ASSERT_NE(duration, nullptr);
    EXPECT_EQ(duration->currentText(), "5");
    EXPECT_EQ(GraphForm->Timer->interval(), 200);
    EXPECT_TRUE(GraphForm->Timer->isActive());

    const auto samples = Samples(10, 0.25f);
    ASSERT_TRUE(guide.Thread().Log().Fast.PushSamples(samples.data(), uint32_t(samples.size())));
    GraphForm->ShowPage();
    Tick(0);
    EXPECT_EQ(GraphForm->Ticked(), Only(0));
    EXPECT_EQ(GraphForm->Signals()[0].colour, UCanvas::Rgb(255, 0, 0));
    GraphForm->TimerTimer();
    EXPECT_EQ(GraphForm->OptionList->item(0)->text(), "xTrack 0.25");
    EXPECT_EQ(GraphForm->OptionList->item(1)->text(), "xHeading 0.00");

    // Drawn as a person sees it: red a quarter down, white elsewhere.
    GraphForm->Paint->resize(kWidth, kHeight);
    // The paint box has the chart's size by now, so pixels match chart coordinates: the trace is
    // at y = 100, bare background at 130 and the black centre line at 200.
    const QImage shot = GraphForm->Paint->grab().toImage();
    EXPECT_EQ(shot.pixelColor(kWidth - 50, kHeight / 4), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(kWidth - 50, kHeight / 4 + 30), QColor(255, 255, 255));
    EXPECT_EQ(shot.pixelColor(kWidth - 50, kHeight / 2), QColor(0, 0, 0));

    Tick(0);
    EXPECT_EQ(GraphForm->Ticked(), std::vector<bool>(GraphChart::kSignals, false));
}

TEST_F(GraphFormTest, PauseStopsTheRingFromGrowingUntilPressedAgain) {
    Start();
    SensorLog& log = guide.Thread().Log();
    const auto fill = [](DataItem& d) { d.XTrack = 0.1f; };
    uint32_t now = 1000000;
    // The time is captured by reference and runs on through all three calls, so the log never sees
    // it jump back.
    const auto run = [&](int cycles) {
        for (int i = 0; i < cycles; ++i, now += 20000)
            log.Step(now, false, fill);
    };
    run(10);
    const uint32_t before = log.Fast.SampleCount();
    EXPECT_GT(before, 0u);
    GraphForm->BitBtn1->Click();
    EXPECT_TRUE(log.GraphPaused);
    run(10);
    EXPECT_EQ(log.Fast.SampleCount(), before);
    // The list still shows the newest stored values while paused.
    GraphForm->TimerTimer();
    EXPECT_EQ(GraphForm->OptionList->item(0)->text(), "xTrack 0.10");
    GraphForm->BitBtn1->Click();
    EXPECT_FALSE(log.GraphPaused);
    run(10);
    EXPECT_GT(log.Fast.SampleCount(), before);
}

} // namespace
