/*
 * Runs the line flush and the flow-meter test page, and paints the boom and the override boxes.
 * The buttons' checked states and testing_ are the input of a test: a handler changes them first
 * and then calls ApplyTestOutputs, which reads them back and writes the result to the form's
 * flags, the applicator's state and the engine's running copy. A flush asked for through the sink
 * takes the same path. A new pulses-per-litre figure, keyed or calculated, goes through
 * SetPulsesPerLitre for the range check, the save and the label.
 */
#include "Spraypage.h"

#include "Editnum.h"
#include "Gpsmain.h"
#include "GuideMain.h"
#include "Merivane.h"
#include "RunModes.h"
#include "SprayRules.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "TPaintBox.h"
#include "UiText.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

TSprayForm* SprayForm = nullptr;

namespace {

constexpr uint32_t kYellow = UCanvas::Rgb(255, 255, 0);
constexpr uint32_t kOlive = UCanvas::Rgb(128, 128, 0);
constexpr uint32_t kBlue = UCanvas::Rgb(0, 0, 255);
constexpr uint32_t kLightYellow = UCanvas::Rgb(255, 255, 224);
constexpr uint32_t kDarkBlue = UCanvas::Rgb(0, 0, 139);
constexpr uint32_t kSilver = UCanvas::Rgb(192, 192, 192);
constexpr uint32_t kGrey = UCanvas::Rgb(128, 128, 128);

// Looked up again on each call, so a handler works on the implement that is current at that
// moment. The result is dereferenced without a test: a current implement must exist before the
// page is used.
ImplementTypeStatic& Implement() { return *Guide().Data().CurrentImplement(); }
ApplicatorSetup& Applicator() { return Implement().Applicator.Setup(); }
ApplicatorState& ApplicatorNow() { return Implement().Applicator.State(); }

QString Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

QPushButton* Toggle(QWidget* parent, const char* name, const QString& caption, int x, int y, int w = 110,
                    int h = 60) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(PageFont(12, true));
    button->setGeometry(x, y, w, h);
    button->setStyleSheet(QStringLiteral("QPushButton:checked { background: teal; color: white; }"));
    return button;
}

QLabel* Text(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h = 30) {
    auto* label = new QLabel(caption, parent);
    if (name != nullptr) label->setObjectName(name);
    label->setFont(PageFont(12, true));
    label->setGeometry(x, y, w, h);
    return label;
}

QFrame* Group(QWidget* parent, const char* title, int x, int y, int w, int h) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(x, y, w, h);
    Text(frame, nullptr, title, 6, 2, w - 12, 24);
    return frame;
}

// A box with its corners cut by r, the canvas's stand-in for a rounded rectangle.
void RoundBox(UCanvas& canvas, int x1, int y1, int x2, int y2, int r) {
    // The cut is held to half the shorter side so that the corners cannot cross: a box 6 wide
    // asked for 5 gets 3. A side under 2 pixels leaves no cut and a plain rectangle.
    r = std::min({r, (x2 - x1) / 2, (y2 - y1) / 2});
    if (r <= 0) {
        canvas.Rectangle(x1, y1, x2, y2);
        return;
    }
    canvas.Polygon({{x1 + r, y1}, {x2 - r, y1}, {x2, y1 + r}, {x2, y2 - r}, {x2 - r, y2}, {x1 + r, y2},
                    {x1, y2 - r}, {x1, y1 + r}});
}

// The page's background (white by day, black at night) and the boxes' font of 10 points.
void ClearBox(UCanvas& canvas, int W, int H) {
    canvas.Pen.Kind = UCanvas::Style::Clear;
    canvas.Brush = {System().ColorMode ? UCanvas::kBlack : UCanvas::kWhite, UCanvas::Style::Solid};
    canvas.Rectangle(0, 0, W + 1, H + 1);
    canvas.Font.Points = 10;
    canvas.Font.Height = 0;
}

// Measures with the canvas's present font, so the font must be set before the call; ClearBox does
// that for both drawings.
void CentredText(UCanvas& canvas, int cx, int cy, const QString& text) {
    canvas.TextOut(cx - canvas.TextWidth(text) / 2, cy - canvas.TextHeight(text) / 2, text);
}

} // namespace

// setChecked does not emit clicked, so the handler is called by hand. The button goes first,
// because the handler takes the request from its checked state.
void TSprayForm::FlushSink::FlushLine1Released() {
    form_.FlushLine1Button->setChecked(false);
    form_.FlushLine1ButtonClick(form_.FlushLine1Button);
}

void TSprayForm::FlushSink::FlushLine1Pressed() {
    form_.FlushLine1Button->setChecked(true);
    form_.FlushLine1ButtonClick(form_.FlushLine1Button);
}

TSprayForm::TSprayForm() : TPageForm("SprayForm", "Spray") {
    FlushLine1Button = new QPushButton(this);
    FlushLine1Button->setObjectName("FlushLine1Button");
    FlushLine1Button->setCheckable(true);
    FlushLine1Button->hide();

    TestPanel = new QFrame(this);
    TestPanel->setObjectName("TestPanel");
    TestPanel->setGeometry(0, 0, 800, 515);
    TestPanel->hide();
    TestMenu = MakeBottomBar(this, "TestMenu");
    TestBackButton = new TBitBtn(TestMenu, "TestBackButton", "=MenuBack", "1", 2, 4);
    TestBackButton->OnClick = [this](QObject* s) { TestBackButtonClick(s); };

    Text(TestPanel, nullptr, "Pulses Per Litre Calibration", 10, 8, 330);
    TestPPLLabel = Text(TestPanel, "TestPPLLabel", "", 350, 8, 120);
    TestPPLEditButton = new TBitBtn(TestPanel, "TestPPLEditButton", "Edit", "", 480, 2, 90, 40);
    TestPPLEditButton->OnClick = [this](QObject* s) { TestPPLEditButtonClick(s); };

    QFrame* flush = Group(TestPanel, "Flush", 4, 48, 792, 250);
    ControlTestPaintBox = new TPaintBox(flush, "ControlTestPaintBox");
    ControlTestPaintBox->setGeometry(6, 28, 540, 120);
    ControlTestPaintBox->OnPaint = [this](QObject*, UCanvas& c) {
        PaintOverrides(c, ControlTestPaintBox->width(), ControlTestPaintBox->height());
    };
    ControlTestPaintBox->OnMouseUp = [this](QObject* s, Qt::MouseButton, int x, int y) {
        ControlTestPaintBoxMouseUp(s, x, y);
    };
    TestBarPaintBox = new TPaintBox(flush, "TestBarPaintBox");
    TestBarPaintBox->setGeometry(6, 154, 540, 90);
    TestBarPaintBox->OnPaint = [this](QObject*, UCanvas& c) {
        PaintBoom(c, TestBarPaintBox->width(), TestBarPaintBox->height());
    };
    TestLine1Button = Toggle(flush, "TestLine1Button", "Line 1", 556, 28);
    TestLine2Button = Toggle(flush, "TestLine2Button", "Line 2", 672, 28);
    TestOpenFullButton = Toggle(flush, "TestOpenFullButton", "Open Full", 556, 96);
    TestOpenButton = Toggle(flush, "TestOpenButton", "Open", 672, 96);
    TestCloseButton = Toggle(flush, "TestCloseButton", "Close", 556, 164);
    TestCloseFullButton = Toggle(flush, "TestCloseFullButton", "Close Full", 672, 164);
    // clicked comes from the user's clicks and not from setChecked, so the handlers can set
    // several buttons in a row without sending half-finished outputs in between.
    for (QPushButton* line : {TestLine1Button, TestLine2Button})
        connect(line, &QPushButton::clicked, this, [this, line] { TestLineButtonClick(line); });
    for (QPushButton* valve : {TestOpenFullButton, TestOpenButton, TestCloseButton, TestCloseFullButton})
        connect(valve, &QPushButton::clicked, this, [this, valve] { TestValveButtonClick(valve); });

    QFrame* byFlush = Group(TestPanel, "Calibrate (by Flush Volume)", 4, 304, 392, 206);
    Text(byFlush, nullptr, "Flow Pulse Count", 10, 40, 200);
    TestPulsesLabel = Text(byFlush, "TestPulsesLabel", "", 210, 40, 170);
    TestPulseResetButton = new TBitBtn(byFlush, "TestPulseResetButton", "Reset", "", 10, 84, 120, 50);
    TestPulseResetButton->OnClick = [this](QObject* s) { TestPulseResetButtonClick(s); };
    Text(byFlush, nullptr, "Enter Litres", 10, 150, 160);
    TestPPLCalcButton = new TBitBtn(byFlush, "TestPPLCalcButton", "Calculate -->", "", 180, 140, 200, 50);
    TestPPLCalcButton->OnClick = [this](QObject* s) { TestPPLCalcButtonClick(s); };

    QFrame* byTank = Group(TestPanel, "Adjust (by Tank Volume)", 404, 304, 392, 206);
    TestVolumeActualButton = new TBitBtn(byTank, "TestVolumeActualButton", "Actual\\nVolume", "", 10, 30, 130, 50);
    TestVolumeActualButton->OnClick = [this](QObject* s) { TestVolumeActualButtonClick(s); };
    TestVolumeActualLabel = Text(byTank, "TestVolumeActualLabel", "", 150, 40, 130);
    Text(byTank, nullptr, "Litres", 290, 40, 90);
    TestVolumeMeasuredButton =
        new TBitBtn(byTank, "TestVolumeMeasuredButton", "Measured\\nVolume", "", 10, 88, 130, 50);
    TestVolumeMeasuredButton->OnClick = [this](QObject* s) { TestVolumeMeasuredButtonClick(s); };
    TestVolumeMeasuredLabel = Text(byTank, "TestVolumeMeasuredLabel", "", 150, 98, 130);
    Text(byTank, nullptr, "Litres", 290, 98, 90);
    TestVolumeCalcButton = new TBitBtn(byTank, "TestVolumeCalcButton", "<-- Calculate", "", 10, 146, 200, 50);
    TestVolumeCalcButton->OnClick = [this](QObject* s) { TestVolumeCalcButtonClick(s); };

    // Registered last, once the buttons that the sink's calls reach exist. The earlier sink is
    // kept for the destructor.
    previousSink_ = SetSprayFlushSink(&sink_);
}

TSprayForm::~TSprayForm() {
    // sink_ is a member and dies with the form, so its registration must go. When another sink has
    // been set since, that one is left in place.
    if (SprayFlushSink() == &sink_) SetSprayFlushSink(previousSink_);
}

void TSprayForm::InitPage() {
    TPageForm::InitPage();
    RefreshSetup();
}

void TSprayForm::RefreshSetup() { TestPPLLabel->setText(Format("%.0lf", Applicator().PulsesPerLitre)); }

void TSprayForm::ArrangePanels() {
    RefreshSetup();
    if (MainForm != nullptr) MainForm->ArrangePanels();
}

void TSprayForm::UpdateDisplay() {
    TestBarPaintBox->update();
    ControlTestPaintBox->update();
    if (Applicator().Type == 2) TestPulsesLabel->setText(Format("%.0lf", ApplicatorNow().FlowPulses));
}

void TSprayForm::ShowPage(int) { TestButtonClick(this); }

void TSprayForm::FlushLine1ButtonClick(QObject*) {
    // Both lines follow the flush button, while the valve buttons keep their states and are read
    // by ApplyTestOutputs as they stand. testing_ must be set before that call, which turns the
    // outputs on or off by it.
    testing_ = FlushLine1Button->isChecked();
    TestLine1Button->setChecked(testing_);
    TestLine2Button->setChecked(testing_);
    ApplyTestOutputs();
}

void TSprayForm::RunHoldButtonClick(QObject*) { RunHold = !RunHold; }

void TSprayForm::TestButtonClick(QObject*) {
    // The page opens with Open Full down and both lines up, so ValveCommand gives 3 while no line
    // is selected. The buttons are set before ApplyTestOutputs because it reads them.
    TestOpenFullButton->setChecked(true);
    for (QPushButton* other : {TestOpenButton, TestCloseButton, TestCloseFullButton, TestLine1Button,
                               TestLine2Button})
        other->setChecked(false);
    ResetPulses();
    testing_ = true;
    ApplyTestOutputs();
    const BinList& bins = Implement().Applicator.Bins;
    // The tank labels double as the input of TestVolumeCalcButtonClick: the first bin's size
    // stands as the actual volume and the total quantity as the measured one until keyed over.
    if (bins.Count() > 0) {
        TestVolumeActualLabel->setText(Format("%.1lf", bins.Get(0).Setup().Size));
        TestVolumeMeasuredLabel->setText(Format("%.1lf", ApplicatorNow().TotalQuantity));
    }
    System().PushPage(TestPanel, TestMenu, 0);
}

// Works out the whole set of outputs on every call instead of changing single ones, so a handler
// need not know what was on before.
void TSprayForm::ApplyTestOutputs() {
    const uint8_t command =
        SprayRules::ValveCommand(TestCloseFullButton->isChecked(), TestCloseButton->isChecked(),
                                 TestOpenButton->isChecked(), TestOpenFullButton->isChecked());
    const SprayRules::TestOutputs out =
        SprayRules::Outputs(testing_, TestLine1Button->isChecked(), TestLine2Button->isChecked(), command);
    // Ending a test switches these off whatever they held before it; the earlier values are not
    // kept.
    RunHold = out.Run;
    FlushActive = out.Run;
    ApplicatorState& state = ApplicatorNow();
    state.ApplicationOn = out.Run ? 1 : 0;
    state.Flush = out.Run ? 1 : 0;
    GuideMain::RunningAccess running = Guide().Running();
    // Each part of the running copy has its own null test, so the one still gets its values when
    // the other is absent.
    running.Change([out](RunningCopy::View& live) {
        if (live.Live != nullptr) {
            live.Live->ApplicationOn = out.Run ? 1 : 0;
            live.Live->Flush = out.Run ? 1 : 0;
        }
        if (Merivane::Module_Lunvesk* box = live.SprayBox) {
            box->SetFlag(0, out.Calibration);
            box->SetFlag(1, out.Line1);
            box->SetFlag(2, out.Line2);
            box->SetFlag(3, out.Dump);
            box->SetCommand(out.Command);
        }
    });
}

void TSprayForm::TestBackButtonClick(QObject*) {
    // Must come before ApplyTestOutputs, which then switches the run and flush flags off; the page
    // is left only after that. The line buttons may still be down, but OverridesActive no longer
    // looks at them.
    testing_ = false;
    ApplyTestOutputs();
    System().Back(false);
}

void TSprayForm::TestLineButtonClick(QObject*) { ApplyTestOutputs(); }

// Clicking the button that is down lets it up and leaves the whole group up, which gives command
// 0.
void TSprayForm::TestValveButtonClick(QObject* sender) {
    // One group: at most one down, all may be up.
    for (QPushButton* valve : {TestOpenFullButton, TestOpenButton, TestCloseButton, TestCloseFullButton})
        if (valve != sender) valve->setChecked(false);
    ApplyTestOutputs();
}

void TSprayForm::ResetPulses() {
    // The count lives in three places: the state the page reads, the running copy's state and the
    // spray box's own total. They are cleared together so that they start again from the same
    // point.
    ApplicatorNow().FlowPulses = 0;
    GuideMain::RunningAccess running = Guide().Running();
    running.Change([](RunningCopy::View& live) {
        if (live.Live != nullptr) live.Live->FlowPulses = 0;
        if (live.SprayBox != nullptr) live.SprayBox->ResetFlowTotal();
    });
}

void TSprayForm::TestPulseResetButtonClick(QObject*) { ResetPulses(); }

void TSprayForm::SetPulsesPerLitre(double value) {
    // Callers pass 0 on purpose when a calculation gave no result: it is below the minimum of 1,
    // so this branch shows the message and the old constant stays.
    if (!SprayRules::ValidPulsesPerLitre(value)) {
        System().ShowMessage(SystemManager::Translate("Pulses Per Litre out of range"), nullptr, false);
        return;
    }
    Applicator().PulsesPerLitre = value;
    System().SaveSettings(true);
    RefreshSetup();
}

void TSprayForm::TestPPLEditButtonClick(QObject*) {
    EditNumberForm->EditValue(
        [this](bool accepted, const UString& text) {
            if (accepted) SetPulsesPerLitre(SprayRules::NumberOf(ToQString(text)));
            return true;
        },
        ToUString(Format("%.1lf", Applicator().PulsesPerLitre)), "Pulses Per Litre",
        SprayRules::kMaxPulsesPerLitre, SprayRules::kMinPulsesPerLitre);
}

void TSprayForm::TestPPLCalcButtonClick(QObject*) {
    EditNumberForm->EditValue(
        [this](bool accepted, const UString& text) {
            if (!accepted) return true;
            const double litres = SprayRules::NumberOf(ToQString(text));
            // The count is read when the keypad is accepted, not when it opened: 5000 pulses over
            // 10 litres give 500. A value that comes back is already in range, so storing it shows
            // no message and can be done with the keypad still up.
            const std::optional<double> value = SprayRules::PulsesByFlush(ApplicatorNow().FlowPulses, litres);
            // The keypad goes back once this returns: a refusal's message follows it.
            if (value)
                SetPulsesPerLitre(*value);
            else
                QTimer::singleShot(0, this, [this] { SetPulsesPerLitre(0); });
            return true;
        },
        UString(), "Measured Litres", 1000000, 0.1);
}

// A volume label's keypad: the accepted text goes into the label.
static void EditVolume(QLabel* label, const char* caption) {
    EditNumberForm->EditValue(
        [label](bool accepted, const UString& text) {
            if (accepted) label->setText(ToQString(text));
            return true;
        },
        ToUString(label->text()), caption, 1000000, 1);
}

void TSprayForm::TestVolumeActualButtonClick(QObject*) {
    EditVolume(TestVolumeActualLabel, "Actual Volume (Litres)");
}

void TSprayForm::TestVolumeMeasuredButtonClick(QObject*) {
    EditVolume(TestVolumeMeasuredLabel, "Measured Volume (Litres)");
}

void TSprayForm::TestVolumeCalcButtonClick(QObject*) {
    const double actual = SprayRules::NumberOf(TestVolumeActualLabel->text());
    if (actual < 1) return;
    const double measured = SprayRules::NumberOf(TestVolumeMeasuredLabel->text());
    // With 950 litres measured, 1000 actual and a constant of 500 the new one is 475. The
    // correction starts from the stored constant, so a second press with the same volumes takes it
    // on to 451.25. No result becomes 0, which is refused with the message.
    SetPulsesPerLitre(SprayRules::PulsesByTank(measured, actual, Applicator().PulsesPerLitre).value_or(0));
}

void TSprayForm::ControlTestPaintBoxMouseUp(QObject*, int x, int y) {
    ApplicatorSetup& setup = Applicator();
    // The same bounds as PaintOverrides uses, with the all-sections column, so a release lands in
    // the column that is drawn there.
    const std::vector<uint16_t> bounds = SprayRules::SectionBounds(setup.Widths.Count(), true);
    // Only a change of an override switches spraying on: a stray touch leaves run and hold as they are.
    if (!SprayRules::TouchOverride(setup.Manual.Mode, setup.Manual.Demand, bounds, x, y,
                                   ControlTestPaintBox->width(), ControlTestPaintBox->height()))
        return;
    const ApplicatorSetup::ManualSetup manual = setup.Manual;
    RunHold = true;
    ApplicatorNow().ApplicationOn = 1;
    {
        // The block ends the access to the running copy before the settings are saved.
        GuideMain::RunningAccess running = Guide().Running();
        running.Change([manual](RunningCopy::View& live) {
            if (live.Applicator != nullptr) live.Applicator->Manual = manual;
            if (live.Live != nullptr) live.Live->ApplicationOn = 1;
        });
    }
    System().SaveSettings(true);
    ControlTestPaintBox->update();
}

bool TSprayForm::OverridesActive() const {
    // ApplicationOn is 1 all through a test, even with both lines shut, so during a test the line
    // buttons decide instead.
    if (testing_) return TestLine1Button->isChecked() || TestLine2Button->isChecked();
    return ApplicatorNow().ApplicationOn != 0;
}

void TSprayForm::PaintBoom(UCanvas& canvas, int W, int H) {
    if (W <= 0) return;
    const ApplicatorSetup& setup = Applicator();
    const ApplicatorState& state = ApplicatorNow();
    ClearBox(canvas, W, H);
    canvas.Brush.Colour = kBlue;
    canvas.Rectangle(0, UCanvas::Px(0.05 * H), W + 1, UCanvas::Px(0.95 * H) + 1);
    if (!state.ApplicationOn) {
        canvas.Font.Colour = kYellow;
        canvas.Brush.Kind = UCanvas::Style::Clear;
        CentredText(canvas, W / 2, H / 2, ToQString(SystemManager::Translate("Hold")));
        return;
    }
    const uint8_t line2 = setup.Line2.Mode;
    // Half the height of a row. With H = 90 and one row r is 20.25 around y0 = 45, so the boxes
    // run from 24.75 to 65.25. With a second line r is 18.225 and y0 27.775: the rows run from
    // 9.55 to 46 and from 46 to 82.45, inside the blue band of 4.5 to 85.5.
    const double r = line2 != 0 ? 0.2025 * H : 0.225 * H;
    const double y0 = line2 != 0 ? H / 2.0 + 1 - r : H / 2.0;
    const std::vector<uint16_t> bounds = SprayRules::SectionBounds(setup.Widths.Count(), false);
    const auto box = [&](uint32_t i, double top, double bottom, bool lit, double textY) {
        // One pixel is taken off each side, which leaves a gap between neighbours. With four
        // sections and W = 540 the second column's bounds 25 and 50 give 136 to 269.
        const int x1 = UCanvas::Px(bounds[i] * W / 100.0 + 1);
        const int x2 = UCanvas::Px(bounds[i + 1] * W / 100.0 - 1);
        canvas.Brush = {lit ? kYellow : kOlive, UCanvas::Style::Solid};
        RoundBox(canvas, x1, UCanvas::Px(top), x2, UCanvas::Px(bottom), 5);
        canvas.Font.Colour = lit ? kOlive : kYellow;
        canvas.Brush.Kind = UCanvas::Style::Clear;
        CentredText(canvas, (x1 + x2) / 2, UCanvas::Px(textY), QString::number(i + 1));
    };
    const bool line1Open = state.OutputB != 0;
    const bool line2Open = state.OutputA != 0;
    for (uint32_t i = 0; i + 1 < bounds.size(); ++i) {
        // Sections past the 32nd are not shown as sprayed.
        const bool on = i < 32 && state.SectionFeedback.Test(uint16_t(i));
        box(i, y0 - r, y0 + r, line1Open && on, y0);
        if (line2 == 2) box(i, y0 + r, y0 + 3 * r, line2Open && on, y0 + 2 * r);
    }
    // Mode 2 gives the second line a box per section; in mode 1 it is one unnumbered bar over the
    // full width, lit by the line alone.
    if (line2 == 1) {
        canvas.Brush = {line2Open ? kYellow : kOlive, UCanvas::Style::Solid};
        RoundBox(canvas, 1, UCanvas::Px(y0 + r), W - 1, UCanvas::Px(y0 + 3 * r), 5);
    }
}

void TSprayForm::PaintOverrides(UCanvas& canvas, int W, int H) {
    if (W <= 0) return;
    const ApplicatorSetup& setup = Applicator();
    ClearBox(canvas, W, H);
    const bool active = OverridesActive();
    const uint32_t light = active ? kLightYellow : kSilver;
    const uint32_t dark = active ? kDarkBlue : kGrey;
    const uint32_t n = setup.Widths.Count();
    const std::vector<uint16_t> bounds = SprayRules::SectionBounds(n, true);
    const uint32_t columns = uint32_t(bounds.size() - 1);
    // Three rows with equal gaps: for H = 120 each is 37.2 high and they start at 0, 41.4 and
    // 82.8, leaving 4.2 between them. The order Off, Auto, On must match the rows of
    // TouchOverride.
    const double h = 0.31 * H;
    const double rows[3] = {0, H / 2.0 - h / 2, H - h};
    const SprayRules::Override kinds[3] = {SprayRules::Override::Off, SprayRules::Override::Auto,
                                           SprayRules::Override::On};
    const auto selected = [&](uint32_t i, SprayRules::Override kind) {
        // Sections past the 32nd show as Auto.
        const SprayRules::Override is =
            i < 32 ? SprayRules::OverrideOf(setup.Manual.Mode, setup.Manual.Demand, uint16_t(i))
                   : SprayRules::Override::Auto;
        return is == kind;
    };
    for (uint32_t c = 0; c < columns; ++c) {
        const bool all = c + 1 == columns;
        const int x1 = UCanvas::Px(bounds[c] * W / 100.0 + 1);
        const int x2 = UCanvas::Px(bounds[c + 1] * W / 100.0 - 1);
        for (int row = 0; row < 3; ++row) {
            bool on = true;
            // An all-sections box lights only when every section has its kind, and the loop stops
            // at the first that differs. With one section Off and the others Auto none of the
            // three lights.
            if (all) {
                for (uint32_t i = 0; i < n && on; ++i)
                    on = selected(i, kinds[row]);
            } else {
                on = selected(c, kinds[row]);
            }
            canvas.Brush = {on ? light : dark, UCanvas::Style::Solid};
            RoundBox(canvas, x1, UCanvas::Px(rows[row]), x2, UCanvas::Px(rows[row] + h), 5);
            static const char* const kAll[3] = {"All Off", "All Auto", "All On"};
            const QString label = all        ? QString::fromLatin1(kAll[row])
                                  : row == 1 ? QStringLiteral("Auto")
                                             : QString::fromLatin1(row == 0 ? "Off %1" : "On %1").arg(c + 1);
            canvas.Font.Colour = on ? dark : light;
            canvas.Brush.Kind = UCanvas::Style::Clear;
            CentredText(canvas, (x1 + x2) / 2, UCanvas::Px(rows[row] + h / 2), label);
        }
    }
}
