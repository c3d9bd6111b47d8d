// The tilt sensor pages of the steering setup page: the live tilt with its zero, the row-offset
// correction, the tilt-coupling calibration over one circle and the tilt and wheel averaging over two
// passes. What they change in the engine goes through its queue; what they show comes from the snapshot.
#include "Vehiclepage.h"
#include "VehiclepageParts.h"

#include "Editnum.h"
#include "GuideMain.h"
#include "Statpage.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "UiText.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QTabBar>

#include <cmath>

namespace {

using namespace vehicle_page;

// Indexes into texts_; the order must match the english list in UpdateTiltAveraging.
enum { kEngaged, kDisengaged, kReady, kOk, kNotOk };

} // namespace

// Builds three hidden panels with their bottom bars: the live tilt, the coupling calibration and
// the averaging. The click handlers push each panel together with its own bar.
void TVehicleForm::BuildTiltPages() {
    const auto button = [this](QFrame* menu, TBitBtn*& slot, const char* name, const char* caption,
                               const char* hint, int place, Handler handler) {
        MenuButton(menu, slot, name, caption, hint, place, handler);
    };

    TiltPanel = MakePanel(this, "TiltPanel");
    TiltTabControl = new QTabBar(TiltPanel);
    TiltTabControl->setObjectName("TiltTabControl");
    // The tab order carries meaning: TiltSide turns the index into 0 for the vehicle and 1 for the
    // implement, and that number then indexes the snapshot's arrays.
    TiltTabControl->addTab("Vehicle");
    TiltTabControl->addTab("Implement");
    TiltTabControl->setGeometry(10, 4, 300, 36);
    TiltTabControl->setCurrentIndex(0);
    const char* const captions[] = {"Cross Track (cm):", "Tilt Zero:", "Tilt Angle:", "Tilt Angle Raw:",
                                    "Sensor Raw:", "Sensor Rate:", "Sensor Temp:", "Sensor Fwd Raw:"};
    // Addresses of the member pointers, so that MakeLabelRows can store the labels it makes.
    // Captions, values and names must have the same length and order, because one index runs
    // through the three of them.
    QLabel** const values[] = {&TiltSetupXTELabel, &TiltSetupZeroLabel, &TiltSetupAngleLabel, &TiltSetupAngleRawLabel,
                         &TiltRawLabel,      &TiltRateLabel,      &TiltTempLabel,       &TiltFwdRawLabel};
    const char* const names[] = {"TiltSetupXTELabel", "TiltSetupZeroLabel", "TiltSetupAngleLabel",
                                 "TiltSetupAngleRawLabel", "TiltRawLabel", "TiltRateLabel", "TiltTempLabel",
                                 "TiltFwdRawLabel"};
    // Rows are 32 pixels apart, so the eighth starts at 50 + 7 * 32 = 274 and ends at 300, just
    // above the check box at 320.
    MakeLabelRows(TiltPanel, captions, values, names, 10, 50);
    AccuracyCheck = new QCheckBox(TiltPanel);
    AccuracyCheck->setObjectName("AccuracyCheck");
    AccuracyCheck->setGeometry(10, 320, 30, 30);
    TiltMenu = MakeBottomBar(this, "TiltMenu");
    button(TiltMenu, TiltZeroButton, "TiltZeroButton", "Zero Tilt Now", "1", 0, &TVehicleForm::TiltZeroButtonClick);
    button(TiltMenu, TiltEditButton, "TiltEditButton", "=ArrowEdit", "2", 1, &TVehicleForm::TiltEditButtonClick);
    button(TiltMenu, TiltOffsetButton, "TiltOffsetButton", "Remove Row Offset", "3", 2,
           &TVehicleForm::TiltOffsetButtonClick);
    button(TiltMenu, TiltCouplingButton, "TiltCouplingButton", "Calibrate Tilt Coupling Now", "4", 3,
           &TVehicleForm::TiltCouplingButtonClick);
    // The auto-calibration page's third button uses this handler too, so the averaging page can be
    // entered from either place.
    button(TiltMenu, TiltAverageButton, "TiltAverageButton", "Autocalibrate\\nTilt/\\nWheels", "5", 4,
           &TVehicleForm::TiltAverageButtonClick);
    button(TiltMenu, NavButton, "NavButton", "Tilt/Nav", "6", 5, &TVehicleForm::NavButtonClick);
    button(TiltMenu, BitBtn10, "BitBtn10", "=MenuBack", "9", 9, &TVehicleForm::SubBackButtonClick);

    TiltCouplingPanel = MakePanel(this, "TiltCouplingPanel");
    MakeLabel(TiltCouplingPanel, nullptr, "Turn the vehicle in a 360 Degree circle and stop in exactly the same place",
          10, 4, 780, 30);
    Label75 = MakeLabel(TiltCouplingPanel, "Label75", "", 10, 36, 300);
    GPSPositionFixed = MakeLabel(TiltCouplingPanel, "GPSPositionFixed", "", 320, 36, 300);
    const char* const couplingCaptions[] = {"Tilt:", "X:", "Tilt Change:", "X Change:", "Heading Change:",
                                            "Heading Rate:", "Tilt Ratio:", "X Ratio:"};
    QLabel** const couplingValues[] = {&TiltCTiltLabel, &TiltCXLabel, &TiltCTiltChangeLabel, &TiltCXChangeLabel,
                                 &TiltCHeadingChangeLabel, &TiltCHeadingRateLabel, &TiltCRatioLabel, &TiltCXRatioLabel};
    const char* const couplingNames[] = {"TiltCTiltLabel", "TiltCXLabel", "TiltCTiltChangeLabel", "TiltCXChangeLabel",
                                         "TiltCHeadingChangeLabel", "TiltCHeadingRateLabel", "TiltCRatioLabel",
                                         "TiltCXRatioLabel"};
    MakeLabelRows(TiltCouplingPanel, couplingCaptions, couplingValues, couplingNames, 10, 70, 180, 140);
    TiltCouplingMenu = MakeBottomBar(this, "TiltCouplingMenu");
    button(TiltCouplingMenu, TiltCAcceptButton, "TiltCAcceptButton", "=Accept", "1", 0,
           &TVehicleForm::TiltCAcceptButtonClick);
    button(TiltCouplingMenu, BitBtn5, "BitBtn5", "=Cancel", "9", 9, &TVehicleForm::TiltCCancelButtonClick);

    TiltAvgPanel = MakePanel(this, "TiltAvgPanel");
    // The four instructions lie on the same spot, and ShowAveragingStep makes at most one of them
    // visible, according to the averaging state.
    TiltAvgStartLabel = MakeLabel(TiltAvgPanel, "TiltAvgStartLabel",
                              "Get ready to drive in a straight line for 50m-100m, then press \"Start\"", 10, 4, 780);
    TiltAvgPauseLabel = MakeLabel(TiltAvgPanel, "TiltAvgPauseLabel",
                              "Drive in a straight line for 50m-100m, then press \"Pause\"", 10, 4, 780);
    TiltAvgContinueLabel = MakeLabel(TiltAvgPanel, "TiltAvgContinueLabel",
                                 "Turn around and onto the straight line, then press \"Continue\"", 10, 4, 780);
    TiltAvgEndLabel = MakeLabel(TiltAvgPanel, "TiltAvgEndLabel",
                            "Drive along the straight line for 50m-100m, then press \"End\"", 10, 4, 780);
    TiltAvgTiltCheck = new QCheckBox("Average Tilt", TiltAvgPanel);
    TiltAvgTiltCheck->setObjectName("TiltAvgTiltCheck");
    TiltAvgTiltCheck->setGeometry(10, 40, 300, 30);
    TiltAvgTiltCheck->setChecked(true);
    TiltAvgWASCheck = new QCheckBox("Average Wheel Angle Sensor", TiltAvgPanel);
    TiltAvgWASCheck->setObjectName("TiltAvgWASCheck");
    TiltAvgWASCheck->setGeometry(320, 40, 400, 30);
    TiltAvgWASCheck->setChecked(true);
    // Connected after the boxes got their initial tick. A toggle during building would run
    // ShowAveragingStep, which uses the step buttons that are created further down.
    connect(TiltAvgTiltCheck, &QCheckBox::toggled, this, [this] { ShowAveragingStep(); });
    connect(TiltAvgWASCheck, &QCheckBox::toggled, this, [this] { ShowAveragingStep(); });
    TiltAvgTiltPanel = new QFrame(TiltAvgPanel);
    TiltAvgTiltPanel->setObjectName("TiltAvgTiltPanel");
    TiltAvgTiltPanel->setGeometry(10, 80, 300, 80);
    MakeLabel(TiltAvgTiltPanel, nullptr, "Tilt:", 0, 0, 120);
    TiltAvgTiltCurrentLabel = MakeLabel(TiltAvgTiltPanel, "TiltAvgTiltCurrentLabel", "", 130, 0, 120);
    MakeLabel(TiltAvgTiltPanel, nullptr, "Average:", 0, 32, 120);
    TiltAvgTiltAverageLabel = MakeLabel(TiltAvgTiltPanel, "TiltAvgTiltAverageLabel", "", 130, 32, 120);
    TiltAvgWASPanel = new QFrame(TiltAvgPanel);
    TiltAvgWASPanel->setObjectName("TiltAvgWASPanel");
    TiltAvgWASPanel->setGeometry(320, 80, 300, 80);
    MakeLabel(TiltAvgWASPanel, nullptr, "Wheel Angle:", 0, 0, 120);
    TiltAvgWASCurrentLabel = MakeLabel(TiltAvgWASPanel, "TiltAvgWASCurrentLabel", "", 130, 0, 120);
    MakeLabel(TiltAvgWASPanel, nullptr, "Average:", 0, 32, 120);
    TiltAvgWASAverageLabel = MakeLabel(TiltAvgWASPanel, "TiltAvgWASAverageLabel", "", 130, 32, 120);
    const char* const averagingCaptions[] = {"Cross Track (cm):", "Steering:", "Distance (m):", "GPS:"};
    QLabel** const averagingValues[] = {&TiltAvgXTELabel, &TiltAvgEngageLabel, &TiltAvgDistLabel, &TiltAvgGPSLabel};
    const char* const averagingNames[] = {"TiltAvgXTELabel", "TiltAvgEngageLabel", "TiltAvgDistLabel", "TiltAvgGPSLabel"};
    MakeLabelRows(TiltAvgPanel, averagingCaptions, averagingValues, averagingNames, 10, 180, 180, 200);
    TiltAvgMenu = MakeBottomBar(this, "TiltAvgMenu");
    // Start, Pause, Continue and End share place 0, and one of them at most is shown at a time.
    button(TiltAvgMenu, TiltAvgStartButton, "TiltAvgStartButton", "Start", "1", 0, &TVehicleForm::TiltAvgStartButtonClick);
    button(TiltAvgMenu, TiltAvgPauseButton, "TiltAvgPauseButton", "Pause", "1", 0, &TVehicleForm::TiltAvgPauseButtonClick);
    button(TiltAvgMenu, TiltAvgContinueButton, "TiltAvgContinueButton", "Continue", "1", 0,
           &TVehicleForm::TiltAvgContinueButtonClick);
    button(TiltAvgMenu, TiltAvgEndButton, "TiltAvgEndButton", "End", "1", 0, &TVehicleForm::TiltAvgEndButtonClick);
    // The three steering buttons share place 1 and one handler. UpdateTiltAveraging shows exactly
    // one of them, so they act as a single button with a changing caption.
    button(TiltAvgMenu, TiltAvgEngageButton, "TiltAvgEngageButton", "Engage", "2", 1,
           &TVehicleForm::TiltAvgEngageButtonClick);
    button(TiltAvgMenu, TiltAvgDisengageButton, "TiltAvgDisengageButton", "Disengage", "2", 1,
           &TVehicleForm::TiltAvgEngageButtonClick);
    button(TiltAvgMenu, TiltAvgDisabledButton, "TiltAvgDisabledButton", "Not Ready", "2", 1,
           &TVehicleForm::TiltAvgEngageButtonClick);
    button(TiltAvgMenu, TiltAvgCancelButton, "TiltAvgCancelButton", "=Cancel", "9", 9,
           &TVehicleForm::TiltAvgCancelButtonClick);
}

// A tab bar without a current tab reports -1, which counts as the vehicle here.
uint8_t TVehicleForm::TiltSide() const {
    return TiltTabControl->currentIndex() > 0 ? 1 : 0;
}

// Reports a request that failed on its way. An answer of false with status Done means that it got
// through, and then nothing is shown.
void TVehicleForm::ReportUnanswered(bool answered, CommandQueue::SendStatus status) {
    if (!answered && status != CommandQueue::SendStatus::Done)
        System().ShowMessage(Tr("The guidance did not answer: press again"), nullptr, false);
}

// The order matters: first the engine takes the zero, then the record is reloaded from it, and
// last the file is written. Saving before the reload would write the old zero.
void TVehicleForm::SendTiltZero(uint8_t side, double zero) {
    CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
    const bool done = side > 0 ? Guide().SetImplementTiltZero(zero, &status) : Guide().SetVehicleTiltZero(zero, &status);
    ReportUnanswered(done, status);
    // Without the engine's agreement neither the record nor the file is touched, so the three do
    // not drift apart.
    if (!done) return;
    // The engine has the zero: back into the record before the file is written.
    Guide().RequestSettingsReload(false);
    System().SaveSettings(false);
}

void TVehicleForm::TiltButtonClick(QObject*) {
    System().PushPage(TiltPanel, TiltMenu, 1);
}

void TVehicleForm::NavButtonClick(QObject*) {
    if (StatForm != nullptr) StatForm->ShowPage(0);
}

// The tilt page.

void TVehicleForm::UpdateTiltPage() {
    if (!OnTop(TiltPanel)) return;
    const SteeringLive& live = Data().Steering;
    const uint8_t side = TiltSide();
    // Metres to centimetres: 0.12 is shown as 12.
    TiltSetupXTELabel->setText(Fmt("%5.0lf", Data().CurrentVehicle()->State().XTrack * 100));
    const double zero = live.TiltZero[side];
    // The snapshot holds the tilt before the zero is taken off. With 3.50 uncorrected and a zero
    // of 1.25 the angle shows 02.25, and the raw label adds the zero back to show 03.50.
    const double corrected = live.TiltUncorrected[side] - zero;
    TiltSetupZeroLabel->setText(Fmt("%05.2lf", zero));
    TiltSetupAngleLabel->setText(Fmt("%05.2lf", corrected));
    TiltSetupAngleRawLabel->setText(Fmt("%05.2lf", corrected + zero));
    QLabel* const raw[4] = {TiltRawLabel, TiltRateLabel, TiltTempLabel, TiltFwdRawLabel};
    const double values[4] = {live.NavRawTilt[side], live.NavTiltRate[side], live.NavTemperature[side],
                              live.NavForwardRaw[side]};
    // The four sensor values have a meaning only when the chosen side has a nav module; otherwise
    // their labels show N/A instead of stale or zero numbers.
    for (int i = 0; i < 4; ++i) raw[i]->setText(live.NavModule[side] ? Fmt("%05.2lf", values[i]) : QString("N/A"));
}

// Here the engine sets the zero itself, while the edit and row-offset paths send it a number.
void TVehicleForm::TiltZeroButtonClick(QObject*) {
    CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
    const bool done = Guide().ZeroTilt(TiltSide(), &status);
    ReportUnanswered(done, status);
    // The new zero comes back into the record now; the file is not written here.
    if (done) Guide().RequestSettingsReload(false);
}

// The side is read when the number arrives, so it is the tab selected at that moment that gets the
// zero. A cancelled entry sends nothing.
bool TVehicleForm::OnTiltZeroEntered(bool accepted, const UString& text) {
    if (!accepted) return true;
    SendTiltZero(TiltSide(), text.ToDouble());
    return true;
}

void TVehicleForm::TiltEditButtonClick(QObject*) {
    // The editor starts from the zero in the snapshot, and the entry is bounded to 40 either way.
    EditNumberForm->EditValue([this](bool accepted, const UString& text) { return OnTiltZeroEntered(accepted, text); },
                              UString::Format("%.2lf", Data().Steering.TiltZero[TiltSide()]),
                              Tr("Tilt Zero Adjustment"), 40, -40);
}

bool TVehicleForm::OnRowOffsetEntered(bool accepted, const UString& text) {
    if (!accepted) return true;
    // With the implement as subject, an accepted entry sends nothing and returns false.
    if (subject_ != 0) return false; // the vehicle's alone
    const double height = Data().CurrentVehicle()->Setup().GPSOffset.z;
    // The correction is added to the present zero, not put in its place. With a zero of 1.2 and an
    // angle of 0.5 from RowOffsetAngle, 1.7 is sent; entering the same distance again later shifts
    // it by a further 0.5. The angle comes from the typed centimetres and the height in
    // GPSOffset.z.
    SendTiltZero(0, Data().Steering.TiltZero[0] + SteeringRules::RowOffsetAngle(text.ToDouble(), height));
    return true;
}

void TVehicleForm::TiltOffsetButtonClick(QObject*) {
    // Starts at 0 because the entry is a shift from the present position, not an absolute value.
    EditNumberForm->EditValue([this](bool accepted, const UString& text) { return OnRowOffsetEntered(accepted, text); },
                              UString("0"), Tr("Distance to move vehicle over (in cm). +ve to right. -ve to left"),
                              100, -100);
}

// The coupling calibration.

void TVehicleForm::TiltCouplingButtonClick(QObject*) {
    // The coupling is calibrated for the vehicle alone; with the implement as subject the button
    // does nothing.
    if (subject_ != 0) return;
    CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
    const bool started = Guide().StartTiltCoupling(&status);
    ReportUnanswered(started, status);
    // The page opens only after the engine has begun, so the operator is not sent round a circle
    // that nothing measures.
    if (!started) return;
    // The follower and the kept change both begin anew. Until the first refresh has followed the
    // heading, the change is 0 and Accept does nothing.
    heading_.Start();
    headingChange_ = 0;
    System().PushPage(TiltCouplingPanel, TiltCouplingMenu, 0);
}

void TVehicleForm::UpdateCouplingPage() {
    if (!OnTop(TiltCouplingPanel)) return;
    const SteeringLive& live = Data().Steering;
    Label75->setText(QString());
    GPSPositionFixed->setText(QString());
    TiltCTiltLabel->setText(Fmt("%05.2lf", live.CouplingY));
    TiltCXLabel->setText(Fmt("%05.2lf", live.CouplingX));
    // The changes are the live coupling values with their sign turned, and the ratios below use
    // the same sign.
    TiltCTiltChangeLabel->setText(Fmt("%05.2lf", -live.CouplingY));
    TiltCXChangeLabel->setText(Fmt("%05.2lf", -live.CouplingX));
    // Followed while the page is on top, and kept in a member because TiltCAcceptButtonClick sends
    // this very value to the engine. What is accepted is thus the change the operator last saw.
    headingChange_ = heading_.Follow(live.CouplingHeading);
    TiltCHeadingChangeLabel->setText(Fmt("%05.2lf", headingChange_));
    TiltCHeadingRateLabel->setText(Fmt("%05.2lf", Data().CurrentVehicle()->State().Rate.z));
    // Guards the two divisions before the vehicle has turned. With CouplingY at -0.72 and a
    // heading change of 360 the tilt ratio shows 0.0020000; without a turn it shows zero.
    const bool turned = std::fabs(headingChange_) > 0.001;
    TiltCRatioLabel->setText(Fmt("%.7lf", turned ? -live.CouplingY / headingChange_ : 0.0));
    TiltCXRatioLabel->setText(Fmt("%.7lf", turned ? -live.CouplingX / headingChange_ : 0.0));
}

void TVehicleForm::TiltCAcceptButtonClick(QObject*) {
    // Nothing is accepted, and no message appears, without the vehicle's nav module or before the
    // heading has changed by at least 0.001.
    if (!Data().Steering.NavModule[0] || std::fabs(headingChange_) < 0.001) return;
    CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
    const bool accepted = Guide().AcceptTiltCoupling(headingChange_, &status);
    ReportUnanswered(accepted, status);
    // A failed accept leaves the page open with its measurements, so the operator can press again.
    if (!accepted) return;
    // The solution is in the engine's setup: back into the record, then the file.
    Guide().RequestSettingsReload(false);
    System().SaveSettings(true);
    System().Back();
}

// The page closes whatever the engine answers; a cancel that did not get through is reported
// first. RefreshSettings runs after Back, when the coupling page has been taken off.
void TVehicleForm::TiltCCancelButtonClick(QObject*) {
    CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
    ReportUnanswered(Guide().CancelTiltCoupling(&status), status);
    System().Back();
    RefreshSettings();
}

// The averaging.

void TVehicleForm::TiltAverageButtonClick(QObject*) {
    // Every entry starts from an empty averaging. The check boxes and both value panels are
    // restored as well, since an earlier run's Start may have locked or hidden them.
    averaging_.Reset(SteeringRules::TiltAveraging::Ready);
    TiltAvgTiltCheck->setEnabled(true);
    TiltAvgWASCheck->setEnabled(true);
    TiltAvgTiltPanel->show();
    TiltAvgWASPanel->show();
    // Called directly, because the check boxes call it only when their tick changes.
    ShowAveragingStep();
    System().PushPage(TiltAvgPanel, TiltAvgMenu, 1);
}

void TVehicleForm::ShowAveragingStep() {
    using A = SteeringRules::TiltAveraging;
    const uint8_t state = averaging_.State;
    // Start needs at least one of the two quantities ticked. The later steps do not test this, as
    // the boxes are locked from Start on.
    const bool any = TiltAvgTiltCheck->isChecked() || TiltAvgWASCheck->isChecked();
    TiltAvgStartLabel->setVisible(state == A::Ready);
    TiltAvgPauseLabel->setVisible(state == A::FirstPass);
    TiltAvgContinueLabel->setVisible(state == A::Turning);
    TiltAvgEndLabel->setVisible(state == A::SecondPass);
    ShowPageButton(TiltAvgStartButton, state == A::Ready && any);
    ShowPageButton(TiltAvgPauseButton, state == A::FirstPass);
    ShowPageButton(TiltAvgContinueButton, state == A::Turning);
    ShowPageButton(TiltAvgEndButton, state == A::SecondPass);
}

void TVehicleForm::TiltAvgStartButtonClick(QObject*) {
    const VehicleState& v = Data().CurrentVehicle()->State();
    // The origin of the distance shown on the page. It is set here and nowhere else, so during the
    // second pass the distance still counts from the start of the first and shrinks as the vehicle
    // drives back.
    averagingStart_ = UVector::Coord2(v.x, v.y);
    averaging_.State = SteeringRules::TiltAveraging::FirstPass;
    // The choice is fixed for the whole run, because End reads the same boxes to decide which
    // averages to store.
    TiltAvgTiltCheck->setEnabled(false);
    TiltAvgWASCheck->setEnabled(false);
    TiltAvgTiltPanel->setVisible(TiltAvgTiltCheck->isChecked());
    TiltAvgWASPanel->setVisible(TiltAvgWASCheck->isChecked());
    ShowAveragingStep();
}

// Changes the state and the visible step; the samples keep arriving through UpdateTiltAveraging,
// which passes them on in every state.
void TVehicleForm::TiltAvgPauseButtonClick(QObject*) {
    averaging_.State = SteeringRules::TiltAveraging::Turning;
    ShowAveragingStep();
}

void TVehicleForm::TiltAvgContinueButtonClick(QObject*) {
    averaging_.State = SteeringRules::TiltAveraging::SecondPass;
    ShowAveragingStep();
}

void TVehicleForm::TiltAvgEndButtonClick(QObject* sender) {
    double value = 0;
    // TiltAverage returns false when it has no average to give, and the engine's zero then stays
    // as it was. The wheel part below is tested by itself, so either result can be stored without
    // the other.
    if (TiltAvgTiltCheck->isChecked() && averaging_.TiltAverage(value)) {
        CommandQueue::SendStatus status = CommandQueue::SendStatus::Done;
        const bool done = Guide().SetVehicleTiltZero(value, &status);
        ReportUnanswered(done, status);
        if (done) Guide().RequestSettingsReload(false); // into the record, not the file
    }
    if (TiltAvgWASCheck->isChecked() && averaging_.WheelRawAverage(value)) {
        // SetCentrePoint works on the current subject. The page may stand on the implement, so the
        // subject is switched to the vehicle for this call and put back afterwards; otherwise the
        // average would become the implement's centre.
        const uint8_t subject = subject_;
        subject_ = 0; // the vehicle's wheels were averaged
        SetCentrePoint(value);
        subject_ = subject;
    }
    // Both ways out end alike, with the averaging switched off and the page taken back.
    TiltAvgCancelButtonClick(sender);
}

void TVehicleForm::TiltAvgCancelButtonClick(QObject*) {
    averaging_.State = SteeringRules::TiltAveraging::Off;
    System().Back();
}

void TVehicleForm::TiltAvgEngageButtonClick(QObject*) {
    // Asks for the opposite of the engaged state in the last snapshot, so one handler both engages
    // and disengages.
    if (!Guide().SetVehicleAuto(!Data().VehicleEngaged))
        System().ShowMessage(Tr("The guidance did not answer: press again"), nullptr, false);
}

void TVehicleForm::UpdateTiltAveraging() {
    // A call that arrives while another is still running returns at once, so no stretch of driving
    // is added twice. The flag is cleared at the very end: a return added in between would stop
    // the averaging for good.
    if (inAveraging_) return;
    inAveraging_ = true;
    using A = SteeringRules::TiltAveraging;
    // Translated on the first refresh and then kept, which spares five translations at every later
    // one.
    if (texts_[0].isEmpty()) {
        const char* const english[5] = {"Engaged", "Disengaged", "Ready", "OK", "Not OK"};
        for (int i = 0; i < 5; ++i) texts_[i] = ToQString(Tr(english[i]));
    }
    const VehicleState& v = Data().CurrentVehicle()->State();
    const SteeringLive& live = Data().Steering;
    const UVector::Coord2 here(v.x, v.y);
    // The first call has no earlier position. Taking the present one gives a distance of 0 instead
    // of the whole way from the coordinate origin.
    if (!havePrevious_) {
        previousPosition_ = here;
        havePrevious_ = true;
    }
    // The straight distance since the previous refresh: a move of 3 east and 4 north counts as 5.
    // The old position may be replaced only after this.
    const double d = std::hypot(here.x - previousPosition_.x, here.y - previousPosition_.y);
    previousPosition_ = here;
    const double tilt = live.TiltUncorrected[0];
    // Runs whether or not the page is shown, which keeps the previous position current, so opening
    // the page later brings no jump in distance. The second argument is true only while the
    // vehicle moves forward, not at standstill or in reverse.
    averaging_.Add(d, !v.Standstill && v.Velocity.y > 0, tilt, v.Measured.Angle, v.Measured.Raw);

    if (TiltAvgPanel->isVisible() || OnTop(TiltAvgPanel)) {
        double value = 0;
        TiltAvgTiltCurrentLabel->setText(Fmt("%05.2lf", tilt));
        // Until there is an average the label says Ready, and the wheel average below does the
        // same.
        TiltAvgTiltAverageLabel->setText(averaging_.TiltAverage(value) ? Fmt("%05.2lf", value) : texts_[kReady]);
        TiltAvgWASCurrentLabel->setText(Fmt("%05.2lf", v.Measured.Angle));
        TiltAvgWASAverageLabel->setText(averaging_.WheelAverage(value) ? Fmt("%05.2lf", value) : texts_[kReady]);
        TiltAvgXTELabel->setText(Fmt("%5.0lf", v.XTrack * 100));
        TiltAvgEngageLabel->setText(texts_[Data().VehicleEngaged ? kEngaged : kDisengaged]);
        // The comparison relies on the order of the state values: the passes and the turn between
        // them must lie at or above FirstPass, and Ready below it.
        TiltAvgDistLabel->setText(averaging_.State >= A::FirstPass
                                      ? Fmt("%.0lf", std::hypot(here.x - averagingStart_.x, here.y - averagingStart_.y))
                                      : texts_[kReady]);
        // Not OK stands when there is no receiver. Otherwise the first receiver decides: a sigma.x
        // of 0.012 and a nonzero adequate give "0.012m OK".
        QString gps = texts_[kNotOk];
        if (Data().Receivers.Count() > 0) {
            const GPS::Receiver& r = Data().Receivers.At(0);
            gps = Fmt("%.3lfm ", r.sigma.x) + texts_[r.adequate != 0 ? kOk : kNotOk];
        }
        TiltAvgGPSLabel->setText(gps);
        const bool engaged = Data().VehicleEngaged;
        // The engine is asked whether it can engage only while steering is off. Engaged shows
        // Disengage, able shows Engage, and neither shows Not Ready.
        const bool may = !engaged && Guide().CanEngage();
        ShowPageButton(TiltAvgDisengageButton, engaged);
        ShowPageButton(TiltAvgEngageButton, may);
        ShowPageButton(TiltAvgDisabledButton, !engaged && !may);
    }
    inAveraging_ = false;
}
