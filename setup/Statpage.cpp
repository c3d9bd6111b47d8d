/*
 * Builds the status page with its satellite and navigation sub-pages, and fills them from the
 * guidance engine's published data. The constructor creates the widgets and binds their handlers;
 * UpdatePage then rewrites the figures and tables and queues repaints, and the paint handlers read
 * the same data again when Qt calls them. ReceiverChoice picks the receiver for both the satellite
 * tables and the sky plot, and HeadsUp picks the plot's orientation. Button handlers pass requests
 * to the engine and report a refused one through PostOrTell. An installed guide is needed before
 * figures can be shown, so the refresh and dial paths test for one first.
 */
#include "Statpage.h"

#include "Graphpage.h"
#include "GuideMain.h"
#include "QtCanvas.h"
#include "StatusView.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "TPaintBox.h"
#include "UiText.h"

#include <QFrame>
#include <QHeaderView>
#include <QFontMetrics>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>

#include <cmath>
#include <functional>

TStatForm* StatForm = nullptr;
// Static, so the chosen orientation belongs to the class and is not reset when a form is
// constructed.
bool TStatForm::HeadsUp = false;

namespace {

// Tests for an installed system first, because a paint can ask for the colours before there is
// one; the day colours are used then.
bool Night() { return InstalledSystem() != nullptr && System().ColorMode; }

QString Tr(const char* english) { return ToQString(SystemManager::Translate(UString(english))); }

} // namespace

// Builds an empty satellite table. The column titles are ordinary cells in row 0, since Qt's own
// headers are hidden, so satellite data must start at row 1 and row 0 must survive each refill.
// The parent owns the grid, and the grid owns its items.
QTableWidget* TStatForm::MakeGrid(QWidget* parent, const char* name) {
    auto* grid = new QTableWidget(2, 6, parent);
    grid->setObjectName(name);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[6] = {35, 15, 45, 45, 45, 45};
    const char* header[6] = {"ID", "", "Elv", "C/A", "P1", "P2"};
    for (int c = 0; c < 6; ++c) {
        grid->setColumnWidth(c, widths[c]);
        grid->setItem(0, c, new QTableWidgetItem(header[c]));
    }
    return grid;
}

// Creates three bottom bars and two panels, with this form or one of its children as the Qt
// parent, so they are destroyed with it. The panels cover the same 800 by 515 area and start
// hidden; the click handlers hand each one to PushPage together with its own bar. The handlers
// capture this, which holds because the buttons do not outlive the form.
TStatForm::TStatForm() : TPageForm("StatForm", "Status") {
    MenuPanel = MakeBottomBar(this, "MenuPanel");
    SatelliteButton = new TBitBtn(MenuPanel, "SatelliteButton", "Satellite Constellation", "3", 2, 4, 150);
    SatelliteButton->OnClick = [this](QObject* s) { SatelliteButtonClick(s); };
    BackButton = new TBitBtn(MenuPanel, "BackButton", "=MenuBack", "1", 156, 4);
    BackButton->OnClick = [this](QObject* s) { BackButtonClick(s); };
    RecordButton = new TBitBtn(MenuPanel, "RecordButton", "Record Data Log", "4", 236, 4, 120);
    RecordButton->OnClick = [this](QObject* s) { RecordButtonClick(s); };
    ZeroXTEButton = new TBitBtn(MenuPanel, "ZeroXTEButton", "=ZeroXTE", "6", 360, 4);
    ZeroXTEButton->OnClick = [this](QObject* s) { ZeroXTEButtonClick(s); };
    ZeroXTEResetButton = new TBitBtn(MenuPanel, "ZeroXTEResetButton", "=UnZeroXTE", "7", 440, 4);
    ZeroXTEResetButton->OnClick = [this](QObject* s) { ZeroXTEResetButtonClick(s); };
    StatButton = new TBitBtn(MenuPanel, "StatButton", "Show Stats", "5", 520, 4, 120);
    StatButton->OnClick = [this](QObject* s) { StatButtonClick(s); };

    SatellitePanel = new QFrame(this);
    SatellitePanel->setObjectName("SatellitePanel");
    SatellitePanel->setGeometry(0, 0, 800, 515);
    SatellitePanel->setStyleSheet("QFrame#SatellitePanel { background: white; }");
    SatellitePanel->hide();
    auto* title = new QLabel("Satellite Constellation View:", SatellitePanel);
    title->setObjectName("SatelliteTitleLabel");
    title->setGeometry(8, 4, 385, 24);
    SatelliteBox = new TPaintBox(SatellitePanel, "SatelliteBox");
    SatelliteBox->setGeometry(8, 30, 385, 369);
    // Tells Qt that the handler paints the whole box, so the background is not erased first and
    // does not flash between repaints. What the handler leaves undrawn is not cleared for it.
    SatelliteBox->setAttribute(Qt::WA_OpaquePaintEvent);
    SatelliteBox->OnPaint = [this](QObject* s, UCanvas& c) { SatelliteBoxPaint(s, c); };
    GPSNoLabel = new QLabel(SatellitePanel);
    GPSNoLabel->setObjectName("GPSNoLabel");
    GPSNoLabel->setGeometry(8, 404, 385, 24);
    SatInfo = new QTabWidget(SatellitePanel);
    SatInfo->setObjectName("SatInfo");
    SatInfo->setGeometry(400, 4, 392, 505);
    SatInfo->setStyleSheet("QTabBar::tab { height: 40px; }");
    GPSGrid = MakeGrid(SatInfo, "GPSGrid");
    GlonassGrid = MakeGrid(SatInfo, "GlonassGrid");
    BeidouGrid = MakeGrid(SatInfo, "BeidouGrid");
    // The tab order must stay GPS, Glonass, Beidou: UpdateSatelliteGrids fills the grids by the
    // same index, and SatelliteTabButtonClick steps through exactly three tabs.
    SatInfo->addTab(GPSGrid, "GPS");
    SatInfo->addTab(GlonassGrid, "Glonass");
    SatInfo->addTab(BeidouGrid, "Beidou");

    SatelliteMenu = MakeBottomBar(this, "SatelliteMenu");
    BitBtn21 = new TBitBtn(SatelliteMenu, "BitBtn21", "=MenuBack", "1", 2, 4);
    BitBtn21->OnClick = [this](QObject* s) { BackButtonClick(s); };
    SatelliteOrientButton =
        new TBitBtn(SatelliteMenu, "SatelliteOrientButton", "North or Heads up", "2", 82, 4, 110);
    SatelliteOrientButton->OnClick = [this](QObject* s) { SatelliteOrientButtonClick(s); };
    SatelliteTabButton = new TBitBtn(SatelliteMenu, "SatelliteTabButton", "GPS/\\nGlonass/\\nBeidou", "3", 196, 4, 90);
    SatelliteTabButton->OnClick = [this](QObject* s) { SatelliteTabButtonClick(s); };
    GpsNoButton = new TBitBtn(SatelliteMenu, "GpsNoButton", "Vehicle/\\nImplement", "4", 290, 4, 90);
    GpsNoButton->OnClick = [this](QObject* s) { GpsNoButtonClick(s); };
    LegendBox = new TPaintBox(SatelliteMenu, "LegendBox");
    LegendBox->setGeometry(400, 6, 209, 73);
    LegendBox->setAttribute(Qt::WA_OpaquePaintEvent);
    LegendBox->OnPaint = [this](QObject* s, UCanvas& c) { LegendBoxPaint(s, c); };

    NavPanel = new QFrame(this);
    NavPanel->setObjectName("NavPanel");
    NavPanel->setGeometry(0, 0, 800, 515);
    NavPanel->setStyleSheet("QFrame#NavPanel { background: white; }");
    NavPanel->hide();
    NavTestModeLabel = new QLabel("Normal", NavPanel);
    NavTestModeLabel->setObjectName("NavTestModeLabel");
    NavTestModeLabel->setGeometry(8, 8, 200, 24);
    // Dials and figures share columns 167 pixels apart, at x = 8, 175, 342, 509 and 676. A dial is
    // 161 wide, which leaves a gap of 6.
    NavHeadingBox = MakeDial("NavHeadingBox", 8, 40, &TStatForm::NavHeadingBoxPaint);
    NavHeadingRateBox = MakeDial("NavHeadingRateBox", 175, 40, &TStatForm::NavHeadingRateBoxPaint);
    NavTiltBox = MakeDial("NavTiltBox", 342, 40, &TStatForm::NavTiltBoxPaint);
    NavIHeadingRateBox = MakeDial("NavIHeadingRateBox", 8, 300, &TStatForm::NavIHeadingRateBoxPaint);
    NavITiltBox = MakeDial("NavITiltBox", 175, 300, &TStatForm::NavITiltBoxPaint);
    NavHeadingLabel1 = MakeFigure("Nav Heading:", "NavHeadingLabel1", 8, 200);
    NavHeadingRateLabel = MakeFigure("Nav Heading Rate:", "NavHeadingRateLabel", 175, 200);
    NavTiltLabel1 = MakeFigure("Nav Tilt:", "NavTiltLabel1", 342, 200);
    NavTiltDegSecLabel = MakeFigure("", "NavTiltDegSecLabel", 342, 222);
    NavTiltTempLabel = MakeFigure("Temp(\u00B0C):", "NavTiltTempLabel", 342, 244);
    CrossTrack = MakeFigure("", "CrossTrack", 342, 266);
    TiltReadyLabel = MakeFigure("", "TiltReadyLabel", 175, 222);
    YawCalLabel = MakeFigure("", "YawCalLabel", 8, 222);
    TiltCalLabel = MakeFigure("", "TiltCalLabel", 175, 244);
    Label41 = MakeFigure("", "Label41", 8, 244);
    Label46 = MakeFigure("", "Label46", 8, 266);
    NavIHeadingRateLabel = MakeFigure("Implement HRate:", "NavIHeadingRateLabel", 8, 460);
    NavITiltLabel1 = MakeFigure("Implement Tilt:", "NavITiltLabel1", 175, 460);
    NavITiltTempLabel = MakeFigure("Temp(\u00B0C):", "NavITiltTempLabel", 175, 482);
    TiltICalLabel = MakeFigure("", "TiltICalLabel", 342, 460);
    NavGPSHeadingBox = MakeDial("NavGPSHeadingBox", 509, 40, &TStatForm::NavGPSHeadingBoxPaint);
    NavGPSHeadingLabel = MakeFigure("GPS Heading:", "NavGPSHeadingLabel", 509, 200);
    Label40 = MakeFigure("", "Label40", 676, 40);
    Label47 = MakeFigure("", "Label47", 676, 62);
    Label48 = MakeFigure("", "Label48", 676, 84);
    Label50 = MakeFigure("", "Label50", 676, 106);
    NavTiltXBox = MakeDial("NavTiltXBox", 342, 300, &TStatForm::NavTiltXBoxPaint);
    // MakeDial gives the common size, so this smaller dial is resized afterwards. Its face and
    // lines still fit, because PaintDial reads the box's current size at each paint.
    NavTiltXBox->resize(77, 74);
    TiltXILabel = MakeFigure("", "TiltXILabel", 8, 482);
    XTEILabel = MakeFigure("", "XTEILabel", 342, 482);
    const struct {
        const char* text;
        int column;
    } headers[] = {{"Raw Gyro:", 0}, {"Raw Accel:", 3}, {"Raw Angle:", 5}};
    // The headings take row 0 of the raw grid and have no object name. Doubling the width to 116
    // lets a heading run over the column beside it: "Raw Gyro:" covers 430 to 546.
    for (const auto& header : headers) {
        QLabel* label = MakeRaw("", header.column, 0);
        label->setText(header.text);
        label->resize(label->width() * 2, label->height());
    }
    NavGXLabel = MakeRaw("NavGXLabel", 0, 1);
    NavGYLabel = MakeRaw("NavGYLabel", 0, 2);
    NavGZLabel = MakeRaw("NavGZLabel", 0, 3);
    NavGXZLabel = MakeRaw("NavGXZLabel", 1, 1);
    NavGYZLabel = MakeRaw("NavGYZLabel", 1, 2);
    NavGZZLabel = MakeRaw("NavGZZLabel", 1, 3);
    NavGXCLabel = MakeRaw("NavGXCLabel", 2, 1);
    NavGYCLabel = MakeRaw("NavGYCLabel", 2, 2);
    NavGZCLabel = MakeRaw("NavGZCLabel", 2, 3);
    NavAXLabel = MakeRaw("NavAXLabel", 3, 1);
    NavAYLabel = MakeRaw("NavAYLabel", 3, 2);
    NavAZLabel = MakeRaw("NavAZLabel", 3, 3);
    NavAXALabel = MakeRaw("NavAXALabel", 4, 1);
    NavAYALabel = MakeRaw("NavAYALabel", 4, 2);
    NavAZALabel = MakeRaw("NavAZALabel", 4, 3);
    NavGAXLabel = MakeRaw("NavGAXLabel", 5, 1);
    NavGAYLabel = MakeRaw("NavGAYLabel", 5, 2);
    NavGAZLabel = MakeRaw("NavGAZLabel", 5, 3);
    NavMenu = MakeBottomBar(this, "NavMenu");
    NavBackButton = new TBitBtn(NavMenu, "NavBackButton", "=MenuBack", "1", 2, 4);
    NavBackButton->OnClick = [this](QObject* s) { NavBackButtonClick(s); };
    NavTestModeButton = new TBitBtn(NavMenu, "NavTestModeButton", "Test Mode", "3", 82, 4);
    NavTestModeButton->OnClick = [this](QObject* s) { NavTestModeButtonClick(s); };
}

// Places a value label on NavPanel, with a fixed caption before it if one is given, and returns
// the value label for later updates. Both forms take 160 pixels: 100 for the caption and 60 for
// the value, or the full 160 for the value alone. An empty caption is therefore a layout choice,
// used where the text explains itself or needs more room.
QLabel* TStatForm::MakeFigure(const char* caption, const char* name, int x, int y) {
    if (caption[0] != 0) {
        auto* label = new QLabel(QString::fromUtf8(caption), NavPanel);
        label->setObjectName(QString(name) + "Caption");
        label->setGeometry(x, y, 100, 20);
        // The columns are fixed: a caption too long for its 100 pixels is set smaller, not cut.
        QFont font = label->font();
        // Shrinks in half-point steps until the text fits 98 pixels, which leaves 2 spare. The
        // test on 6 points ends the loop even for a caption that never fits, and skips a font
        // sized in pixels, for which Qt reports -1.
        while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(label->text()) > 98) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
            label->setFont(font);
        }
        x += 100;
    }
    auto* figure = new QLabel(NavPanel);
    figure->setObjectName(name);
    figure->setGeometry(x, y, caption[0] != 0 ? 60 : 160, 20);
    return figure;
}

// Places a label in the grid of raw readings, with cells 60 by 22 pixels apart starting at (430,
// 300). Column 5, row 3 lands at (730, 366) and ends at 788, inside the 800-pixel panel.
QLabel* TStatForm::MakeRaw(const char* name, int column, int row) {
    auto* label = new QLabel(NavPanel);
    if (name[0] != 0) label->setObjectName(name);
    label->setGeometry(430 + 60 * column, 300 + 22 * row, 58, 20);
    return label;
}

// The handler comes as a member pointer, so one lambda can serve every dial. It keeps a copy of
// the pointer and calls it on this form at each paint.
TPaintBox* TStatForm::MakeDial(const char* name, int x, int y, void (TStatForm::*paint)(QObject*, UCanvas&)) {
    auto* dial = new TPaintBox(NavPanel, name);
    dial->setGeometry(x, y, 161, 156);
    dial->setAttribute(Qt::WA_OpaquePaintEvent);
    dial->OnPaint = [this, paint](QObject* s, UCanvas& c) { (this->*paint)(s, c); };
    return dial;
}

// Rewrites the navigation figures from the published data. It needs an installed guide, a current
// vehicle and a current implement, as it uses them without a test; UpdatePage checks the guide
// before calling. Index 0 of the nav arrays goes to the vehicle's figures and index 1 to the
// implement's.
void TStatForm::UpdateNavFigures() {
    const GuideData& data = Guide().Data();
    const SteeringLive& n = data.Steering;
    const auto f = [](const char* format, double v) { return ToQString(UString::Format(format, v)); };
    NavTiltLabel1->setText(f("%.2lf", n.NavTilt[0]));
    // Without a module the figure is 0.0, so an old temperature is not taken for a live one.
    NavTiltTempLabel->setText(f("%5.1lf", n.NavModule[0] ? n.NavTemperature[0] : 0.0));
    // The width of 5 counts the point and the sign, and is filled with zeros: 3.24 shows as 003.2
    // and -3.24 as -03.2. The text so keeps its length as the value changes.
    NavTiltDegSecLabel->setText(f("%05.1lf", n.NavTiltRate[0]) + QChar(0x00B0) + "/s");
    NavHeadingLabel1->setText(f("%05.1lf", n.NavHeading));
    NavHeadingRateLabel->setText(f("%05.1lf ", n.NavHeadingRate[0]) + QChar(0x00B0) + "/sec");
    TiltReadyLabel->setText(n.NavCalibrated[0] ? Tr("Ready") : Tr("Cal"));
    constexpr double kRad = StatusView::kPi / 180.0;
    // The sideways shift of the antenna caused by the tilt, in centimetres. A height of 3 m at 2
    // degrees gives 3 * 0.0349 * 100, shown as +10.47 cm. std::sin takes radians, hence kRad.
    CrossTrack->setText(f("%+.2lf cm", n.AntennaHeight[0] * std::sin(n.NavTilt[0] * kRad) * 100));
    Label41->setText(f("%07.3lf", n.AntennaHeight[0] * std::sin(n.NavHeadingZero * kRad) * 100));
    Label46->setText(f("%07.3lf", 0.0));
    const QString calibrated = n.NavCalibrated[0] ? Tr("Calibrated") : Tr("Uncalibrated");
    YawCalLabel->setText(calibrated);
    TiltCalLabel->setText(calibrated);
    TiltICalLabel->setText(n.NavCalibrated[1] ? Tr("Calibrated") : Tr("Uncalibrated"));
    // The implement's heading rate is shown with its sign turned. NavIHeadingRateBoxPaint turns it
    // too, so a change here must be made there as well or the figure and the needle disagree.
    NavIHeadingRateLabel->setText(f("%05.1lf", -n.NavHeadingRate[1]));
    NavITiltLabel1->setText(f("%05.1lf", -n.NavTilt[1]));
    NavITiltTempLabel->setText(f("%5.1lf", n.NavModule[1] ? n.NavTemperature[1] : 0.0));

    // The published node states and guidance.
    const VehicleState& vehicle = Guide().Data().CurrentVehicle()->State();
    const ImplementState& implement = Guide().Data().CurrentImplement()->State();
    NavGPSHeadingLabel->setText(f("%05.1lf", data.VehicleGuide.CourseHeading));
    Label40->setText(f("%07.3lf", vehicle.XTrack * 100));
    Label47->setText(Tr(StatusView::DirectionText(vehicle)));
    // Metres per second to km/h: 2.5 becomes 9.0.
    Label48->setText(f("%.1lf km/h", vehicle.Velocity.y * 3.6));
    Label50->setText(f("%+.1lf cm(XTE)", data.NavStatus.SteeringXTrack * 100));
    // Same formula as for the vehicle, but the angle is the implement's published attitude and not
    // its nav tilt.
    TiltXILabel->setText(f("%2.1lf cm", n.AntennaHeight[1] * std::sin(implement.Attitude.y * kRad) * 100));
    XTEILabel->setText(f("%+.1lf cm(XTE)", data.VehicleGuide.TrackerA.XTrack * 100));
}

// Fills the raw grid one axis at a time. The tables tie each label to its axis and quantity, so
// their order must match the indexes used in the loop. The zeros are kept apart from the other
// five labels because they are shown even when there are no raw readings.
void TStatForm::UpdateRawReadings() {
    const NavStatusLive& raw = Guide().Data().NavStatus;
    const auto f = [](const char* format, double v) { return ToQString(UString::Format(format, v)); };
    QLabel* const zeros[3] = {NavGXZLabel, NavGYZLabel, NavGZZLabel};
    QLabel* const rows[3][5] = {{NavGXLabel, NavGXCLabel, NavAXLabel, NavAXALabel, NavGAXLabel},
                                {NavGYLabel, NavGYCLabel, NavAYLabel, NavAYALabel, NavGAYLabel},
                                {NavGZLabel, NavGZCLabel, NavAZLabel, NavAZALabel, NavGAZLabel}};
    for (int axis = 0; axis < 3; ++axis) {
        // The zeros are the filter's, shown whatever feeds it.
        zeros[axis]->setText(f("%.4lf", raw.RateZero[axis]));
        QLabel* const* row = rows[axis];
        if (!raw.RawPresent) {
            // Clears the axis, so that the last readings do not stay on screen once the raw data
            // has stopped.
            for (int i = 0; i < 5; ++i)
                row[i]->clear();
            continue;
        }
        row[0]->setText(f("%.3lf", raw.RawRate[axis]));
        // The rate with the filter's zero taken off: 0.512 with a zero of 0.012 shows 0.500. At
        // rest it should therefore stay near nothing when the zero is good.
        row[1]->setText(f("%.3lf", raw.RawRate[axis] - raw.RateZero[axis]));
        row[2]->setText(f("%.3lf", raw.RawAcceleration[axis]));
        row[3]->setText(f("%.3lf", StatusView::AccelerationAngle(raw.RawAcceleration[axis])));
        row[4]->setText(f("%.3lf", raw.RawAngle[axis]));
    }
}

namespace {

// A dial's face, then its lines from the published nav values.
void PaintDial(QWidget* box, UCanvas& canvas, const std::function<void(int, int, const SteeringLive&)>& lines) {
    // Qt can ask for a paint before the engine exists; the dial is then left undrawn. Otherwise
    // the face goes first, as the lines must lie on top of it. The callback runs before this
    // function returns, so the callers may capture the canvas by reference.
    if (InstalledGuide() == nullptr) return;
    const int w = box->width(), h = box->height();
    StatusView::DialFace(canvas, w, h, Night());
    lines(w, h, Guide().Data().Steering);
}

constexpr uint32_t kBlue = UCanvas::Rgb(0, 0, 255);
constexpr uint32_t kRed = UCanvas::Rgb(255, 0, 0);

} // namespace

// Turns the heading from degrees to radians for the needle, so 90 becomes about 1.571. The needle
// is red instead of teal while the heading is marked unusable, though it still follows the value.
void TStatForm::NavHeadingBoxPaint(QObject*, UCanvas& canvas) {
    PaintDial(NavHeadingBox, canvas, [&](int w, int h, const SteeringLive& n) {
        StatusView::Needle(canvas, w, h, n.NavHeading * StatusView::kPi / 180.0, 0.9,
                           n.NavHeadingUsable ? StatusView::kTeal : kRed);
    });
}

void TStatForm::NavHeadingRateBoxPaint(QObject*, UCanvas& canvas) {
    PaintDial(NavHeadingRateBox, canvas, [&](int w, int h, const SteeringLive& n) {
        StatusView::Needle(canvas, w, h, StatusView::RateAngle(n.NavHeadingRate[0]), 0.9, StatusView::kTeal);
    });
}

// Draws two tilt values on one face. They differ in colour and in the factor, 0.9 against 0.6, so
// that they can be told apart when they nearly agree; the blue one is drawn last and lies on top.
void TStatForm::NavTiltBoxPaint(QObject*, UCanvas& canvas) {
    PaintDial(NavTiltBox, canvas, [&](int w, int h, const SteeringLive& n) {
        StatusView::LevelLine(canvas, w, h, n.NavTilt[0], 0.9, StatusView::kTeal);
        StatusView::LevelLine(canvas, w, h, n.NavSecondTilt[0], 0.6, kBlue);
    });
}

void TStatForm::NavIHeadingRateBoxPaint(QObject*, UCanvas& canvas) {
    PaintDial(NavIHeadingRateBox, canvas, [&](int w, int h, const SteeringLive& n) {
        StatusView::Needle(canvas, w, h, StatusView::RateAngle(-n.NavHeadingRate[1]), 0.9, StatusView::kTeal);
    });
}

void TStatForm::NavITiltBoxPaint(QObject*, UCanvas& canvas) {
    PaintDial(NavITiltBox, canvas, [&](int w, int h, const SteeringLive& n) {
        StatusView::LevelLine(canvas, w, h, n.NavTilt[1], 0.9, StatusView::kTeal);
        StatusView::LevelLine(canvas, w, h, n.NavSecondTilt[1], 0.6, kBlue);
    });
}

// Compares two headings: the guidance course, and over it the one reported by receiver 0. The
// count is tested because there may be no receiver yet, and the course needle is then drawn alone.
// The factor of 0.5 tells the receiver's needle from the course needle when both are red.
void TStatForm::NavGPSHeadingBoxPaint(QObject*, UCanvas& canvas) {
    PaintDial(NavGPSHeadingBox, canvas, [&](int w, int h, const SteeringLive& n) {
        const GuideData& data = Guide().Data();
        constexpr double kRad = StatusView::kPi / 180.0;
        StatusView::Needle(canvas, w, h, data.VehicleGuide.CourseHeading * kRad, 0.9,
                           n.NavHeadingUsable ? StatusView::kTeal : kRed);
        if (data.Receivers.Count() > 0)
            StatusView::Needle(canvas, w, h, data.Receivers.Get(0).heading.Value() * kRad, 0.5, kRed);
    });
}

// Shows the tilt before correction, with its sign turned and the offset added to both lines. A
// reading of 1.5 with an offset of 0.4 is drawn at -1.1.
void TStatForm::NavTiltXBoxPaint(QObject*, UCanvas& canvas) {
    PaintDial(NavTiltXBox, canvas, [&](int w, int h, const SteeringLive& n) {
        const double offset = Guide().Data().NavStatus.TiltOffset;
        StatusView::LevelLine(canvas, w, h, -n.TiltUncorrected[0] + offset, 0.9, StatusView::kTeal);
        StatusView::LevelLine(canvas, w, h, -n.SecondUncorrected + offset, 0.6, kBlue);
    });
}

void TStatForm::InitPage() { TPageForm::InitPage(); }

// Passes no panel, just the bar; the satellite and navigation pages push a panel with a bar, and
// their Back buttons end in System().Back().
void TStatForm::ShowPage(int) { System().PushPage(nullptr, MenuPanel, 1); }

void TStatForm::NavButtonClick(QObject*) { System().PushPage(NavPanel, NavMenu, 1); }

// Refreshes both sub-pages from the current data, whichever is on show, and does nothing until a
// guide is installed. Texts and tables change at once. The dials and the sky plot are just marked
// for repainting: Qt merges repeated update() calls and paints later from its event loop, with the
// data found at that time.
void TStatForm::UpdatePage() {
    if (InstalledGuide() == nullptr) return;
    UpdateNavFigures();
    NavTestModeLabel->setText(Guide().NavTestMode() ? "TestMode" : "Normal");
    UpdateRawReadings();
    for (QWidget* dial : {NavHeadingBox, NavGPSHeadingBox, NavHeadingRateBox, NavTiltBox, NavIHeadingRateBox,
                          NavITiltBox, NavTiltXBox})
        dial->update();
    SatelliteBox->update();
    UpdateSatelliteGrids();
}

// Refills the three tables for the chosen receiver. It returns early when that receiver does not
// exist, which leaves the tables as they were.
void TStatForm::UpdateSatelliteGrids() {
    if (ReceiverChoice > 1 || InstalledGuide() == nullptr) return;
    auto& receivers = Guide().Data().Receivers;
    if (ReceiverChoice >= receivers.Count()) return;
    const GPS::_State& state = receivers.At(ReceiverChoice);
    QTableWidget* grids[3] = {GPSGrid, GlonassGrid, BeidouGrid};
    for (uint32_t i = 0; i < 3; ++i) {
        if (i >= state.satellites.inView.Count()) continue;
        const UArray<GPS::Satellite>& list = state.satellites.inView.Get(i);
        // One row more than there are satellites, for the titles: 9 satellites make 10 rows. A
        // shorter list drops the surplus rows at the end, while row 0 stays.
        grids[i]->setRowCount(int(1 + list.Count()));
        const std::vector<QStringList> rows = StatusView::SatelliteRows(list);
        for (size_t k = 0; k < rows.size(); ++k)
            for (int c = 0; c < 6; ++c)
                grids[i]->setItem(int(k + 1), c, new QTableWidgetItem(rows[k][c]));
    }
}

// Starts from receiver 0 at each opening, whatever was chosen on the last visit.
void TStatForm::SatelliteButtonClick(QObject*) {
    ReceiverChoice = 0;
    System().PushPage(SatellitePanel, SatelliteMenu, 1);
}

void TStatForm::BackButtonClick(QObject*) { System().Back(); }

// Gives the user feedback on a request: false means that the engine did not take it, and the
// message asks for another press. Nothing is retried here.
void TStatForm::PostOrTell(bool posted) {
    if (!posted) System().ShowMessage(UString("The guidance engine is busy: press again."), nullptr, false);
}

void TStatForm::RecordButtonClick(QObject*) { PostOrTell(Guide().PostWriteLogCsv()); }

void TStatForm::ZeroXTEButtonClick(QObject*) { PostOrTell(Guide().ZeroXte()); }

void TStatForm::ZeroXTEResetButtonClick(QObject*) {
    // The second request is made only if the first was accepted, and a refusal of either gives one
    // message. A new press asks for both again, in this order.
    PostOrTell(Guide().UndoZeroXte() && Guide().ResetZeroXte());
}

void TStatForm::StatButtonClick(QObject*) {
    if (GraphForm != nullptr) GraphForm->ShowPage();
}

// Needs just a repaint of the plot, as the tables do not depend on the orientation.
void TStatForm::SatelliteOrientButtonClick(QObject*) {
    HeadsUp = !HeadsUp;
    SatelliteBox->update();
}

// Wraps round after the last tab: from 2, (2 + 1) % 3 gives 0.
void TStatForm::SatelliteTabButtonClick(QObject*) { SatInfo->setCurrentIndex((SatInfo->currentIndex() + 1) % 3); }

// Switches between receivers 0 and 1, then refreshes at once so that the tables and the plot do
// not show different receivers until the next update.
void TStatForm::GpsNoButtonClick(QObject*) {
    ReceiverChoice = ReceiverChoice == 0 ? 1 : 0;
    UpdatePage();
}

// The new mode is the opposite of what the guide reports, not of a copy kept here. The label
// follows at the next UpdatePage.
void TStatForm::NavTestModeButtonClick(QObject*) { PostOrTell(Guide().SetNavTestMode(!Guide().NavTestMode())); }

void TStatForm::NavBackButtonClick(QObject*) {
    // The test mode never outlives the page.
    PostOrTell(Guide().SetNavTestMode(false));
    System().Back();
}

// Paints the sky plot for the chosen receiver. The label under it is set before the receiver count
// is tested, so it names the choice even when that receiver has no data to draw.
void TStatForm::SatelliteBoxPaint(QObject*, UCanvas& canvas) {
    if (ReceiverChoice > 1 || InstalledGuide() == nullptr) return;
    GPSNoLabel->setText(Tr(ReceiverChoice == 0 ? "Vehicle GPS" : "Implement GPS"));
    auto& receivers = Guide().Data().Receivers;
    if (ReceiverChoice >= receivers.Count()) return;
    const GPS::_State& state = receivers.At(ReceiverChoice);
    const int32_t width = SatelliteBox->width(), height = SatelliteBox->height();
    // Drawn off-screen and copied in one go, so that the plot does not flicker.
    QImage image(width, height, QImage::Format_RGB32);
    {
        // A QImage made from a size starts with undefined pixels, so the plot has to cover the
        // whole of it. The inner scope destroys this canvas before the image is copied, so nothing
        // is still painting on it by then.
        QtCanvas offscreen(image);
        StatusView::DrawSkyPlot(offscreen, width, height, Night(), HeadsUp, state.heading.Value(),
                                state.satellites);
    }
    canvas.Draw(0, 0, image);
}

void TStatForm::LegendBoxPaint(QObject*, UCanvas& canvas) {
    const bool night = Night();
    // The texts are translated at the first paint and kept, so later paints skip the lookup. An
    // empty first entry is the sign that they are not loaded yet.
    if (legend_[0].isEmpty()) {
        legend_[0] = Tr("GPS Satellite (Used/Unused)");
        legend_[1] = Tr("Glonass Satellite (Used/Unused)");
        legend_[2] = Tr("Beidou Satellite (Used/Unused)");
    }
    // Pen and brush have the same colour, so the rectangle clears the box without a visible
    // border. It has to come before the rows, because Qt does not erase this box.
    canvas.Pen = {night ? UCanvas::kBlack : UCanvas::kWhite, 1, UCanvas::Style::Solid};
    canvas.Brush = {night ? UCanvas::kBlack : UCanvas::kWhite, UCanvas::Style::Solid};
    canvas.Rectangle(0, 0, LegendBox->width(), LegendBox->height());
    // Small enough for the longest row to fit the box.
    canvas.Font.Points = 7;
    // The rows sit 18 pixels apart, at y = 10, 28 and 46, within a box 73 high. One index picks
    // the colours and the text, so the order of legend_ must match that of kUsed and kUnused.
    for (int i = 0; i < 3; ++i)
        StatusView::DrawLegendRow(canvas, 10, 10 + 18 * i, night, StatusView::kUsed[i], StatusView::kUnused[i],
                                  legend_[i]);
}
