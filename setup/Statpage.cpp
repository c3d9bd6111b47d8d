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
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>

#include <cmath>
#include <functional>

TStatForm* StatForm = nullptr;
bool TStatForm::HeadsUp = false;

namespace {

bool Night() { return InstalledSystem() != nullptr && System().ColorMode; }

QString Tr(const char* english) { return ToQString(SystemManager::Translate(UString(english))); }

} // namespace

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
    NavMenu = MakeBottomBar(this, "NavMenu");
    NavBackButton = new TBitBtn(NavMenu, "NavBackButton", "=MenuBack", "1", 2, 4);
    NavBackButton->OnClick = [this](QObject* s) { NavBackButtonClick(s); };
    NavTestModeButton = new TBitBtn(NavMenu, "NavTestModeButton", "Test Mode", "3", 82, 4);
    NavTestModeButton->OnClick = [this](QObject* s) { NavTestModeButtonClick(s); };
}

QLabel* TStatForm::MakeFigure(const char* caption, const char* name, int x, int y) {
    if (caption[0] != 0) {
        auto* label = new QLabel(QString::fromUtf8(caption), NavPanel);
        label->setObjectName(QString(name) + "Caption");
        label->setGeometry(x, y, 100, 20);
        x += 100;
    }
    auto* figure = new QLabel(NavPanel);
    figure->setObjectName(name);
    figure->setGeometry(x, y, caption[0] != 0 ? 60 : 160, 20);
    return figure;
}

TPaintBox* TStatForm::MakeDial(const char* name, int x, int y, void (TStatForm::*paint)(QObject*, UCanvas&)) {
    auto* dial = new TPaintBox(NavPanel, name);
    dial->setGeometry(x, y, 161, 156);
    dial->setAttribute(Qt::WA_OpaquePaintEvent);
    dial->OnPaint = [this, paint](QObject* s, UCanvas& c) { (this->*paint)(s, c); };
    return dial;
}

void TStatForm::UpdateNavFigures() {
    const GuideData& data = Guide().Data();
    const SteeringLive& n = data.Steering;
    const auto f = [](const char* format, double v) { return ToQString(UString::Format(format, v)); };
    NavTiltLabel1->setText(f("%.2lf", n.NavTilt[0]));
    NavTiltTempLabel->setText(f("%5.1lf", n.NavModule[0] ? n.NavTemperature[0] : 0.0));
    NavTiltDegSecLabel->setText(f("%05.1lf", n.NavTiltRate[0]) + QChar(0x00B0) + "/s");
    NavHeadingLabel1->setText(f("%05.1lf", n.NavHeading));
    NavHeadingRateLabel->setText(f("%05.1lf ", n.NavHeadingRate[0]) + QChar(0x00B0) + "/sec");
    TiltReadyLabel->setText(n.NavCalibrated[0] ? Tr("Ready") : Tr("Cal"));
    constexpr double kRad = StatusView::kPi / 180.0;
    CrossTrack->setText(f("%+.2lf cm", n.AntennaHeight[0] * std::sin(n.NavTilt[0] * kRad) * 100));
    Label41->setText(f("%07.3lf", n.AntennaHeight[0] * std::sin(n.NavHeadingZero * kRad) * 100));
    Label46->setText(f("%07.3lf", 0.0));
    const QString calibrated = n.NavCalibrated[0] ? Tr("Calibrated") : Tr("Uncalibrated");
    YawCalLabel->setText(calibrated);
    TiltCalLabel->setText(calibrated);
    TiltICalLabel->setText(n.NavCalibrated[1] ? Tr("Calibrated") : Tr("Uncalibrated"));
    NavIHeadingRateLabel->setText(f("%05.1lf", -n.NavHeadingRate[1]));
    NavITiltLabel1->setText(f("%05.1lf", -n.NavTilt[1]));
    NavITiltTempLabel->setText(f("%5.1lf", n.NavModule[1] ? n.NavTemperature[1] : 0.0));
}

namespace {

// A dial's face, then its lines from the published nav values.
void PaintDial(QWidget* box, UCanvas& canvas, const std::function<void(int, int, const SteeringLive&)>& lines) {
    if (InstalledGuide() == nullptr) return;
    const int w = box->width(), h = box->height();
    StatusView::DialFace(canvas, w, h, Night());
    lines(w, h, Guide().Data().Steering);
}

constexpr uint32_t kBlue = UCanvas::Rgb(0, 0, 255);

} // namespace

void TStatForm::NavHeadingBoxPaint(QObject*, UCanvas& canvas) {
    PaintDial(NavHeadingBox, canvas, [&](int w, int h, const SteeringLive& n) {
        StatusView::Needle(canvas, w, h, n.NavHeading * StatusView::kPi / 180.0, 0.9,
                           n.NavHeadingUsable ? StatusView::kTeal : UCanvas::Rgb(255, 0, 0));
    });
}

void TStatForm::NavHeadingRateBoxPaint(QObject*, UCanvas& canvas) {
    PaintDial(NavHeadingRateBox, canvas, [&](int w, int h, const SteeringLive& n) {
        StatusView::Needle(canvas, w, h, StatusView::RateAngle(n.NavHeadingRate[0]), 0.9, StatusView::kTeal);
    });
}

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

void TStatForm::InitPage() { TPageForm::InitPage(); }

void TStatForm::ShowPage(int) { System().PushPage(nullptr, MenuPanel, 1); }

void TStatForm::NavButtonClick(QObject*) { System().PushPage(NavPanel, NavMenu, 1); }

void TStatForm::UpdatePage() {
    if (InstalledGuide() == nullptr) return;
    UpdateNavFigures();
    NavTestModeLabel->setText(Guide().NavTestMode() ? "TestMode" : "Normal");
    for (QWidget* dial : {NavHeadingBox, NavHeadingRateBox, NavTiltBox, NavIHeadingRateBox, NavITiltBox})
        dial->update();
    SatelliteBox->update();
    UpdateSatelliteGrids();
}

void TStatForm::UpdateSatelliteGrids() {
    if (ReceiverChoice > 1 || InstalledGuide() == nullptr) return;
    auto& receivers = Guide().Data().Receivers;
    if (ReceiverChoice >= receivers.Count()) return;
    const GPS::_State& state = receivers.At(ReceiverChoice);
    QTableWidget* grids[3] = {GPSGrid, GlonassGrid, BeidouGrid};
    for (uint32_t i = 0; i < 3; ++i) {
        if (i >= state.satellites.inView.Count()) continue;
        const UArray<GPS::Satellite>& list = state.satellites.inView.Get(i);
        grids[i]->setRowCount(int(1 + list.Count()));
        const std::vector<QStringList> rows = StatusView::SatelliteRows(list);
        for (size_t k = 0; k < rows.size(); ++k)
            for (int c = 0; c < 6; ++c)
                grids[i]->setItem(int(k + 1), c, new QTableWidgetItem(rows[k][c]));
    }
}

void TStatForm::SatelliteButtonClick(QObject*) {
    ReceiverChoice = 0;
    System().PushPage(SatellitePanel, SatelliteMenu, 1);
}

void TStatForm::BackButtonClick(QObject*) { System().Back(); }

void TStatForm::PostOrTell(bool posted) {
    if (!posted) System().ShowMessage(UString("The guidance engine is busy: press again."), nullptr, false);
}

void TStatForm::RecordButtonClick(QObject*) { PostOrTell(Guide().PostWriteLogCsv()); }

void TStatForm::ZeroXTEButtonClick(QObject*) { PostOrTell(Guide().ZeroXte()); }

void TStatForm::ZeroXTEResetButtonClick(QObject*) {
    PostOrTell(Guide().UndoZeroXte() && Guide().ResetZeroXte());
}

void TStatForm::StatButtonClick(QObject*) {
    if (GraphForm != nullptr) GraphForm->ShowPage();
}

void TStatForm::SatelliteOrientButtonClick(QObject*) {
    HeadsUp = !HeadsUp;
    SatelliteBox->update();
}

void TStatForm::SatelliteTabButtonClick(QObject*) { SatInfo->setCurrentIndex((SatInfo->currentIndex() + 1) % 3); }

void TStatForm::GpsNoButtonClick(QObject*) {
    ReceiverChoice = ReceiverChoice == 0 ? 1 : 0;
    UpdatePage();
}

void TStatForm::NavTestModeButtonClick(QObject*) { PostOrTell(Guide().SetNavTestMode(!Guide().NavTestMode())); }

void TStatForm::NavBackButtonClick(QObject*) {
    // The test mode never outlives the page.
    PostOrTell(Guide().SetNavTestMode(false));
    System().Back();
}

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
        QtCanvas offscreen(image);
        StatusView::DrawSkyPlot(offscreen, width, height, Night(), HeadsUp, state.heading.Value(),
                                state.satellites);
    }
    canvas.Draw(0, 0, image);
}

void TStatForm::LegendBoxPaint(QObject*, UCanvas& canvas) {
    const bool night = Night();
    if (legend_[0].isEmpty()) {
        legend_[0] = Tr("GPS Satellite (Used/Unused)");
        legend_[1] = Tr("Glonass Satellite (Used/Unused)");
        legend_[2] = Tr("Beidou Satellite (Used/Unused)");
    }
    canvas.Pen = {night ? UCanvas::kBlack : UCanvas::kWhite, 1, UCanvas::Style::Solid};
    canvas.Brush = {night ? UCanvas::kBlack : UCanvas::kWhite, UCanvas::Style::Solid};
    canvas.Rectangle(0, 0, LegendBox->width(), LegendBox->height());
    // Small enough for the longest row to fit the box.
    canvas.Font.Points = 7;
    for (int i = 0; i < 3; ++i)
        StatusView::DrawLegendRow(canvas, 10, 10 + 18 * i, night, StatusView::kUsed[i], StatusView::kUnused[i],
                                  legend_[i]);
}
