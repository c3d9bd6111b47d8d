// A working day on the terminal, from an empty program folder, worked only through its window: the
// conditions accepted; the receiver's port and the caster set on the GNSS page and the stream connected;
// the tractor and a 12 m boom of 24 sections made; a farm and a field imported from a shapefile; the
// headland applied across the field's north end; A and B marked while driving, steering engaged from the
// engage menu, five passes held, the sections switched by coverage where the passes meet the headland;
// the job report and the map printed to PDF; the program closed and started again with everything as it
// was. Every page reached is checked for English left untranslated. TerminalDay.h has the program, the
// peers and the time.

#include "TerminalDay.h"
#include "UiText.h"

#include "CasterPeers.h"
#include "FilePicker.h"
#include "Fieldselect.h"
#include "GPSJob.h"
#include "Gpspage.h"
#include "Mapeditpage.h"
#include "Mapprintpage.h"
#include "NTRIPClient.h"
#include "Pcpage.h"
#include "Runlinepage.h"
#include "TestCommand.h"
#include "Vehicleselect.h"
#include "Vehiclepage.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <fstream>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kFarm = "Home";
constexpr const char* kField = "Paddock";
// The field: a rectangle east and north of the origin (m).
constexpr double kFieldWidth = 60;
constexpr double kFieldLength = 120;
constexpr double kBoomWidth = 12;
constexpr double kSectionWidth = 0.5;
// The headland, a boom's width along the field's north end: where the passes meet it, and its middle.
constexpr double kHeadlandEdge = kFieldLength - kBoomWidth;
constexpr double kHeadlandMiddle = kFieldLength - kBoomWidth / 2;
constexpr double kSpeed = 12 / 3.6; // m/s
constexpr const char* kCasterUser = "rover";
constexpr const char* kCasterPassword = "Day7fieldPW";
constexpr const char* kMount = "FARM1";
constexpr const char* kMountFields = "Ident;RTCM 3.2;1004(1);2;GPS;SNIP;AUT;48.20;16.40;0;0;str2str;none;N;N;0;";

class OperatorDay : public TerminalDay {
protected:
    // The tractor stands 20 m west of the field, on the line of the headland it will apply first across
    // the field's north end.
    void PlaceTheTractor() {
        sim.vehicle.position = UVector::Coord2(Origin().x - 20, Origin().y + kHeadlandMiddle);
        sim.vehicle.heading = 90;
    }
    void WorkTheDay();
    // A text of the program as the chosen language shows it, in UTF-8 as pdftotext writes it.
    static std::string Translated(const char* english) {
        return ToQString(UShellServices::Translate(UString(english))).toStdString();
    }
    // The language the program runs in ("" English, else the phrase table's column).
    std::string language_;
    // Per page reached, its texts left in English.
    std::map<std::string, std::vector<std::string>> untranslated_;
    void CheckTexts(const std::string& page) {
        // The operator's own names and values, and the first farm, field and job the program makes, whose
        // names are the operator's to change.
        static const std::set<QString> own = {kFarm,    kField,     "Tractor", "Boom",  "127.0.0.1", "rover", kMount,
                                              "Paddock.shp", "USB: usb", "Farm",    "Field", "Job"};
        const std::vector<std::string> left = UntranslatedTexts(language_, own);
        if (!left.empty()) untranslated_[page] = left;
    }
    void ExpectEverythingTranslated() {
        for (const auto& [page, texts] : untranslated_)
            for (const std::string& text : texts)
                ADD_FAILURE() << page << " shows \"" << text << "\" in English";
    }
    // Every page of the day opened and left again, its texts checked.
    void VisitPages() {
        CheckTexts("run screen");
        FromRunScreenMenu({&Menu(), &Menu().GPS});
        CheckTexts("GNSS page");
        Press(GPSForm->CommSetupButton);
        CheckTexts("GNSS port view");
        Press(GPSForm->NTRIPButton);
        CheckTexts("NTRIP view");
        Press(GPSForm->NTRIPExitButton);
        ASSERT_NO_FATAL_FAILURE(LeavePortView());
        ASSERT_NO_FATAL_FAILURE(LeaveGnssPage());
        FromRunScreenMenu({&Menu(), &Menu().Vehicle});
        FromRunScreenMenu({&Menu(), &Menu().VehicleMenu, &Menu().VehicleMenu.Select});
        CheckTexts("vehicle list");
        Screenshot("vehicle-list");
        Press(VehicleSelectForm->SelectEditButton);
        CheckTexts("vehicle editor");
        Press(VehicleSelectForm->CancelButton);
        Press(VehicleSelectForm->MenuBackButton);
        ASSERT_NO_FATAL_FAILURE(OpenFieldPage());
        CheckTexts("field page");
        Press(FieldSelectForm->MainBackButton);
        ASSERT_TRUE(OnTop(nullptr));
    }
    // The conditions of use come first; accepted, the run screen shows, on a new installation with the
    // quick set-up over it.
    void AcceptConditions() {
        ASSERT_TRUE(OnTop(PCForm->StartupPanel, PCForm->StartupMenu));
        Press(PCForm->StartupAcceptButton);
        if (OnTop(PCForm->QuickSetupPanel, PCForm->QuickSetupMenu)) ASSERT_NO_FATAL_FAILURE(QuickSetUp());
        ASSERT_TRUE(OnTop(nullptr)) << "the run screen";
    }
    // The first set-up of a new terminal: the quick set-up's page read and accepted; the steps below set
    // up each thing on its own page.
    void QuickSetUp() {
        ASSERT_TRUE(OnTop(PCForm->QuickSetupPanel, PCForm->QuickSetupMenu));
        CheckTexts("quick set-up");
        Screenshot("quick-set-up");
        Press(PCForm->BitBtn15);
    }

    GUI_MainMenu& Menu() { return MainForm->MainScreen->Screen.EngageMenu.MainMenu; }

    // The receiver's port on the GNSS page's port view.
    void AssignReceiverPort() {
        FromRunScreenMenu({&Menu(), &Menu().GPS});
        ASSERT_TRUE(OnTop(GPSForm->GPSGrid, GPSForm->MenuPanel));
        Press(GPSForm->CommSetupButton);
        ASSERT_TRUE(OnTop(GPSForm->PortPanel, GPSForm->PortMenu));
        Choose(GPSForm->GPSVPortCombo, QString::number(kReceiverPort));
        Choose(GPSForm->GPSVBaudCombo, "115200");
        Press(GPSForm->PortBackButton);
        ASSERT_TRUE(OnTop(GPSForm->GPSGrid, GPSForm->MenuPanel));
    }
    // The caster, its port and the rover's login and stream on the NTRIP view, each on its keypad; the
    // client connects once the view is left with the tick set.
    void SetUpCaster(uint16_t port) {
        FromRunScreenMenu({&Menu(), &Menu().GPS});
        ASSERT_TRUE(OnTop(GPSForm->GPSGrid, GPSForm->MenuPanel));
        Press(GPSForm->CommSetupButton);
        ASSERT_TRUE(OnTop(GPSForm->PortPanel, GPSForm->PortMenu));
        if (!GPSForm->NTRIPCheck->isChecked()) Touch(GPSForm->NTRIPCheck);
        ASSERT_TRUE(GPSForm->NTRIPCheck->isChecked());
        Press(GPSForm->NTRIPButton);
        ASSERT_TRUE(OnTop(GPSForm->NTRIPPanel, GPSForm->NTRIPMenu));
        EnterText(GPSForm->NTRIP_URL_Edit, "127.0.0.1");
        EnterNumber(GPSForm->NTRIP_URLPortNo_Edit, std::to_string(port));
        EnterText(GPSForm->NTRIP_Username_Edit, kCasterUser);
        EnterText(GPSForm->NTRIP_Password_Edit, kCasterPassword);
        EnterText(GPSForm->NTRIP_Stream_Combo->lineEdit(), kMount);
        Press(GPSForm->NTRIPExitButton);
        ASSERT_TRUE(OnTop(GPSForm->PortPanel, GPSForm->PortMenu));
    }
    bool CasterConnected() {
        NTRIP::Client& client = guide->Data().Ntrip;
        std::lock_guard<UCriticalSection> guard(client);
        return client.state.IsReceiving();
    }
    std::string CasterError() {
        NTRIP::Client& client = guide->Data().Ntrip;
        std::lock_guard<UCriticalSection> guard(client);
        return client.state.ErrorText().NarrowText();
    }
    void LeavePortView() {
        Press(GPSForm->PortBackButton);
        ASSERT_TRUE(OnTop(GPSForm->GPSGrid, GPSForm->MenuPanel));
    }
    // The tractor as the simulator drives it: its wheelbase, the antenna above the rear axle.
    void MakeVehicle() {
        FromRunScreenMenu({&Menu(), &Menu().Vehicle});
        FromRunScreenMenu({&Menu(), &Menu().VehicleMenu, &Menu().VehicleMenu.Select});
        TVehicleSelectForm& page = *VehicleSelectForm;
        ASSERT_TRUE(OnTop(page.SelectPanel, page.SelectMenu));
        Press(page.SelectAddButton);
        ASSERT_TRUE(OnTop(page.VehiclePanel));
        EnterText(Named<QLineEdit>(page.VehiclePanel, "V_TitleEdit"), "Tractor");
        ShowSheet(Named<QTabWidget>(page.VehiclePanel, "VehicleControl"),
                  Named<QWidget>(page.VehiclePanel, "TabSheet2"));
        EnterNumber(Named<QLineEdit>(page.VehiclePanel, "V_LengthEdit"), "3");
        EnterNumber(Named<QLineEdit>(page.VehiclePanel, "V_GPSPosXEdit"), "0");
        EnterNumber(Named<QLineEdit>(page.VehiclePanel, "V_GPSPosYEdit"), "0");
        Screenshot("vehicle-editor");
        CheckTexts("vehicle editor");
        Press(page.AcceptButton);
        ASSERT_TRUE(OnTop(page.SelectPanel, page.SelectMenu));
        Press(page.MenuBackButton);
        ASSERT_TRUE(OnTop(nullptr));
    }
    // The wheel-angle sensor calibrated on the vehicle's steering page, the tractor standing: the driver
    // holds the wheels at 20 degrees left, straight and 20 degrees right, and sets each point once the page
    // shows the sensor's reading there. (Uncalibrated, a new vehicle takes one count for a degree, and the
    // steering barely turns the wheels.)
    void CalibrateSteering() {
        // The vehicle's sub-menu may still be open from the vehicle list: a tap on Vehicle would close it.
        if (!Menu().IsVisible() || !Menu().VehicleMenu.IsVisible()) FromRunScreenMenu({&Menu(), &Menu().Vehicle});
        FromRunScreenMenu({&Menu(), &Menu().VehicleMenu, &Menu().VehicleMenu.Steering});
        TVehicleForm& page = *VehicleForm;
        ASSERT_TRUE(OnTop(page.WheelPanel, page.WheelMenu));
        const AngleCalibration sensor = SteeringScenarios().front().calibration;
        for (const auto& [angle, button] : {std::pair{-20.0, page.CentreLeftSetButton},
                                            {0.0, page.CentreZeroButton}, {20.0, page.CentreRightSetButton}}) {
            SCOPED_TRACE(angle);
            sim.vehicle.wheel = angle;
            const double raw = std::round(InterpolateCalibration(sensor, angle));
            ASSERT_TRUE(Run(2, [&] { return guide->Data().CurrentVehicle()->State().Measured.Raw == raw; }))
                << "the page shows " << guide->Data().CurrentVehicle()->State().Measured.Raw;
            Press(button);
        }
        sim.vehicle.wheel = 0;
        EXPECT_TRUE(box.Texts.empty()) << box.Texts.front();
        Screenshot("steering-calibration");
        CheckTexts("steering page");
        Press(page.SteeringBackButton);
        QCoreApplication::processEvents();
        if (!OnTop(nullptr)) Press(page.BackButton);
        ASSERT_TRUE(OnTop(nullptr));
    }
    // A 12 m boom of 24 sections of 0.5 m.
    void MakeImplement() {
        FromRunScreenMenu({&Menu(), &Menu().Implement});
        FromRunScreenMenu({&Menu(), &Menu().ImplementMenu, &Menu().ImplementMenu.Select});
        TVehicleSelectForm& page = *VehicleSelectForm;
        ASSERT_TRUE(OnTop(page.SelectPanel, page.SelectMenu));
        Press(page.SelectAddButton);
        ASSERT_TRUE(OnTop(page.ImplementPanel));
        EnterText(Named<QLineEdit>(page.ImplementPanel, "I_TitleEdit"), "Boom");
        Choose(Named<QComboBox>(page.ImplementPanel, "I_ModeCombo"), "Mistraven ABS");
        ShowSheet(page.ImplementControl, page.I_SpraySheet);
        Choose(Named<QComboBox>(page.ImplementPanel, "IS_TypeCombo"), "Jacto Tip-To-Tip");
        EnterNumber(Named<QLineEdit>(page.ImplementPanel, "ISJ_SectionCountEdit"), "24");
        EnterNumber(Named<QLineEdit>(page.ImplementPanel, "ISJ_SectionWidthEdit"), "0.5");
        Screenshot("implement-editor");
        CheckTexts("implement editor");
        Press(page.AcceptButton);
        ASSERT_TRUE(OnTop(page.SelectPanel, page.SelectMenu));
        Press(page.MenuBackButton);
        ASSERT_TRUE(OnTop(nullptr));
    }
    // The field's boundary as a shapefile on the USB stick, made by ogr2ogr from GeoJSON: the field's
    // rectangle in geographic degrees.
    void WriteBoundaryShapefile(const std::string& name) {
        std::string ring;
        for (const auto& [east, north] : {std::pair{0.0, 0.0}, {kFieldWidth, 0.0}, {kFieldWidth, kFieldLength},
                                          {0.0, kFieldLength}, {0.0, 0.0}}) {
            const UVector::Coord2 grid(Origin().x + east, Origin().y + north);
            const UVector::Coord2 geo = VehicleSimulator::GeodeticOf(grid, kZone);
            char point[96];
            std::snprintf(point, sizeof point, "%s[%.9f,%.9f]", ring.empty() ? "" : ",", geo.x, geo.y);
            ring += point;
        }
        const std::filesystem::path json = dir_ / (name + ".geojson");
        std::ofstream(json) << R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
                            << R"("geometry":{"type":"Polygon","coordinates":[[)" << ring << "]]}}]}";
        Shell("ogr2ogr -f 'ESRI Shapefile' '" + (Usb() / (name + ".shp")).string() + "' '" + json.string() + "'");
    }
    // The field page, past its load panel while the preload still reads the farm tree.
    void OpenFieldPage() {
        FromRunScreenMenu({&Menu(), &Menu().Map});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (OnTop(FieldSelectForm->LoadProgressPanel) && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        ASSERT_TRUE(OnTop(FieldSelectForm->FieldSelectPanel, FieldSelectForm->FieldMainMenu));
    }
    // A tap on the picker's row of that text.
    void TapPickerRow(const QString& text) {
        QListWidget* list = FieldSelectForm->Picker->List;
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
        QCoreApplication::processEvents();
    }
    // A farm named on the keyboard, then the field imported from the stick, named on the keyboard.
    void MakeFarmAndField() {
        WriteBoundaryShapefile("Paddock");
        ASSERT_NO_FATAL_FAILURE(OpenFieldPage());
        TFieldSelectForm& page = *FieldSelectForm;
        Press(page.FarmChangeButton);
        ASSERT_TRUE(OnTop(page.SelectPanel, page.FieldSelectMenu));
        Press(page.AddButton);
        KeyText(kFarm);
        Press(page.SelectBackButton);
        ASSERT_TRUE(OnTop(page.FieldSelectPanel, page.FieldMainMenu));
        Press(page.FieldChangeButton);
        ASSERT_TRUE(OnTop(page.SelectPanel, page.FieldSelectMenu));
        Press(page.ShapeImportButton);
        ASSERT_TRUE(OnTop(page.Picker->Panel, page.Picker->Menu));
        TapPickerRow("USB: usb");
        TapPickerRow("Paddock.shp");
        Press(page.Picker->AcceptButton);
        KeyText(kField);
        Screenshot("field-select-list");
        Press(page.SelectBackButton);
        ASSERT_TRUE(OnTop(page.FieldSelectPanel, page.FieldMainMenu));
        Screenshot("field-select");
        CheckTexts("field page");
        Press(page.MainBackButton);
        ASSERT_TRUE(OnTop(nullptr));
    }
    // The runline strip over the run screen, from the field page.
    void OpenRunlineStrip() {
        ASSERT_NO_FATAL_FAILURE(OpenFieldPage());
        Press(FieldSelectForm->RunlineButton);
        ASSERT_TRUE(OnTop(nullptr));
    }
    // Field metres east and north of the origin, of the antenna now.
    double East() const { return sim.vehicle.Antenna().x - Origin().x; }
    double North() const { return sim.vehicle.Antenna().y - Origin().y; }
    GUI_EngageMenu& EngageMenu() { return MainForm->MainScreen->Screen.EngageMenu; }
    bool Engaged() { return guide->Data().VehicleEngaged; }
    // The engage menu's button tapped, once the screen shows it.
    void Engage() {
        // The driver engages once the light bar shows the tractor on the pass.
        ASSERT_TRUE(Run(3, [this] {
            return EngageMenu().VehicleEngage.IsVisible() &&
                   std::fabs(guide->Data().CurrentVehicle()->State().XTrack) < 1.0;
        }))
            << "steering may not engage at " << East() << ", " << North() << ", cross-track "
            << guide->Data().CurrentVehicle()->State().XTrack;
        Tap({&EngageMenu(), &EngageMenu().VehicleEngage});
        ASSERT_TRUE(Run(1, [this] { return Engaged(); }));
    }
    // The runline strip's mode chosen again, Parallel: the line's passes are laid out afresh and the
    // nearest one is taken up. (The engine keeps the pass it followed while the tractor stays within its
    // capture distance, the implement's width but at least 30 m, so after a half turn onto the next pass
    // 12 m over the operator asks for the passes anew.)
    void TakeUpNearestPass() {
        TRunlineForm& page = *RunlineForm;
        QTest::mouseClick(page.RunlineTypeButton, Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        ASSERT_EQ(MainForm->PopUpContent, page.SubRunlineTypeMenu);
        Press(page.SubParallelButton);
        ASSERT_EQ(MainForm->PopUpContent, nullptr);
    }
    void Disengage() {
        ASSERT_TRUE(EngageMenu().VehicleDisengage.IsVisible());
        Tap({&EngageMenu(), &EngageMenu().VehicleDisengage});
        ASSERT_TRUE(Run(1, [this] { return !Engaged(); }));
    }
    // The driver's turn onto a heading (degrees): the wheel held for a radius, to the right or the left,
    // and eased over the last ticks so that the tractor leaves the turn on the heading.
    void TurnTo(bool right, double radius, double heading) {
        const double wheelbase = sim.vehicle.setup.Wheelbase;
        // Degrees still to turn, in the turn's direction: 0 to 360.
        auto rest = [&] { return std::fmod((heading - sim.vehicle.heading) * (right ? 1 : -1) + 720.0, 360.0); };
        const double perTick = TractorModel::Degrees(kSpeed * 0.05 / radius);
        sim.vehicle.wheel = (right ? 1 : -1) * TractorModel::Degrees(std::atan(wheelbase / radius));
        ASSERT_TRUE(Run(2 * std::numbers::pi * radius / kSpeed, [&] { return rest() < 2 * perTick; }));
        double span = 0.05;
        for (int i = 0; i < 8; ++i) {
            const double signedRest = rest() > 180 ? rest() - 360 : rest();
            if (std::fabs(signedRest) < 0.005) break;
            const double k = signedRest * std::numbers::pi / 180 / (kSpeed * span);
            sim.vehicle.wheel = (right ? 1 : -1) * TractorModel::Degrees(std::atan(k * wheelbase));
            const double before = Seconds();
            ASSERT_TRUE(Run(0.001));
            span = Seconds() - before;
        }
        sim.vehicle.wheel = 0;
    }
    // The half turn at a pass's end onto the next pass, a radius of half the boom's width.
    void HeadlandTurn(bool right) {
        const bool north = std::fabs(std::remainder(sim.vehicle.heading, 360.0)) < 90;
        ASSERT_NO_FATAL_FAILURE(TurnTo(right, kBoomWidth / 2, north ? 180 : 0));
    }
    // The largest cross-track error to the pass's line between the two norths, of the steps steered.
    double LargestError(size_t since, double lineEast, double from, double to) const {
        double largest = 0;
        const double low = std::min(from, to), high = std::max(from, to);
        for (size_t i = since; i < track.size(); ++i) {
            const Moment& m = track[i];
            const double north = m.antenna.y - Origin().y;
            if (!m.engaged || north < low || north > high) continue;
            largest = std::max(largest, std::fabs(m.antenna.x - Origin().x - lineEast));
        }
        return largest;
    }
    // What the boom applied at each step of the world: a section commanded on reaches the ground the
    // applicator's on-time later and one commanded off stops its off-time later (the valves' delays the
    // section control switches ahead by). Bit 0 is the left section.
    std::vector<uint32_t> AppliedSections(double onTime, double offTime) const {
        std::vector<uint32_t> applied(track.size());
        size_t on = 0, off = 0; // the last steps at or before t - onTime and t - offTime
        for (size_t i = 0; i < track.size(); ++i) {
            const double t = track[i].time;
            while (on + 1 < i && track[on + 1].time <= t - onTime) ++on;
            while (off + 1 < i && track[off + 1].time <= t - offTime) ++off;
            const bool started = track[0].time <= t - onTime;
            applied[i] = started ? track[on].sections & track[off].sections : 0;
        }
        return applied;
    }
    // The boom's centre at a step: behind the antenna by the hitch length and the implement's length.
    UVector::Coord2 BoomCentre(const Moment& m, double behind) const {
        const double psi = m.heading * std::numbers::pi / 180;
        return {m.antenna.x - Origin().x - behind * std::sin(psi), m.antenna.y - Origin().y - behind * std::cos(psi)};
    }
    // Calls at(east, north) for points 1 cm apart along the applying pieces of the boom's line at step i.
    template <class At>
    void AppliedPoints(size_t i, uint32_t sections, double behind, At at) const {
        const Moment& m = track[i];
        const double psi = m.heading * std::numbers::pi / 180;
        const UVector::Coord2 c = BoomCentre(m, behind);
        const double half = kBoomWidth / 2;
        for (double across = -half + 0.005; across < half; across += 0.01) {
            if ((sections >> uint32_t((across + half) / kSectionWidth) & 1u) == 0) continue;
            // Right of the heading is (cos psi, -sin psi).
            at(c.x + across * std::cos(psi), c.y - across * std::sin(psi));
        }
    }
    // The ground the boom applied to, in field metres on a 10 cm grid, each cell once; and the area it
    // drove with sections applying, as the job counts it: each step's length times the width applying.
    struct CoveredGround {
        static constexpr double kCell = 0.1;
        static constexpr double kLow = -40, kHigh = 160, kWest = -40, kEast = 100;
        static constexpr int kRows = int((kHigh - kLow) / kCell), kColumns = int((kEast - kWest) / kCell);
        std::vector<bool> cells = std::vector<bool>(size_t(kRows) * kColumns);
        double insideArea = 0, outsideArea = 0; // m2 covered, within the field's rectangle and outside it
        double driven = 0, drivenInside = 0;     // m2 driven with sections applying, all and in the field
        static bool Inside(double east, double north) {
            return east >= 0 && east <= kFieldWidth && north >= 0 && north <= kFieldLength;
        }
        void Mark(double east, double north) {
            const int row = int(std::floor((north - kLow) / kCell)), column = int(std::floor((east - kWest) / kCell));
            if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return;
            std::vector<bool>::reference cell = cells[size_t(row) * kColumns + column];
            if (cell) return;
            cell = true;
            (Inside(east, north) ? insideArea : outsideArea) += kCell * kCell;
        }
    };
    CoveredGround DrivenCoverage(const std::vector<uint32_t>& applied, double behind) const {
        CoveredGround ground;
        for (size_t i = 1; i < track.size(); ++i) {
            if (applied[i] == 0) continue;
            const UVector::Coord2 a = BoomCentre(track[i - 1], behind), b = BoomCentre(track[i], behind);
            const double step = std::hypot(b.x - a.x, b.y - a.y);
            AppliedPoints(i, applied[i], behind, [&](double e, double n) {
                ground.Mark(e, n);
                ground.driven += step * 0.01;
                if (CoveredGround::Inside(e, n)) ground.drivenInside += step * 0.01;
            });
        }
        return ground;
    }
    // The southern edge of the ground applied to before step `before` in the column within 5 cm of
    // east, above north `above`: where a pass driving north met covered ground, or one driving south left
    // it. Infinity when nothing there was covered.
    double CoveredEdge(const std::vector<uint32_t>& applied, double behind, size_t before, double east,
                       double above) const {
        double edge = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < before; ++i) {
            const UVector::Coord2 c = BoomCentre(track[i], behind);
            if (applied[i] == 0 || std::fabs(c.x - east) > kBoomWidth / 2 + 0.1 || c.y < above - kBoomWidth / 2)
                continue;
            AppliedPoints(i, applied[i], behind, [&](double e, double n) {
                    if (std::fabs(e - east) < 0.05 && n > above) edge = std::min(edge, n);
                });
        }
        return edge;
    }
    // A section's switching recorded in the job's trail: where and whether it went on.
    struct RecordedEdge {
        uint32_t section;
        double east, north; // the section's centre, field metres
        bool on;
    };
    // The switchings recorded on straight north or south steps: at a point whose mask differs from the one
    // before it (where the change took effect), each section across the heading of the joined step into
    // the point, or out of it when the point starts a new piece (sections coming on after all were off).
    // A point's mask holds the coverage cells across the width; a section's state is its middle cell's.
    std::vector<RecordedEdge> RecordedEdges(GPSJob& job, const ApplicatorType& applicator) const {
        UArraySmall<uint16_t> bounds;
        const uint32_t sections = applicator.SectionBoundaries(bounds, ApplicatorType::kCells);
        auto on = [&](const GPSPoint& p, uint32_t k) {
            return p.Sections.Test(uint16_t((bounds.Get(k) + bounds.Get(k + 1)) / 2));
        };
        std::vector<RecordedEdge> edges;
        for (uint32_t i = 1; i < job.Count(); ++i) {
            const GPSPoint& a = job.PointAt(i - 1);
            const GPSPoint& b = job.PointAt(i);
            if (a.Sections == b.Sections) continue;
            const GPSPoint* from = &a;
            const GPSPoint* to = &b;
            if (!b.IsConnected()) {
                if (i + 1 >= job.Count() || !job.PointAt(i + 1).IsConnected()) continue;
                from = &b;
                to = &job.PointAt(i + 1);
            }
            const double de = to->x - from->x, dn = to->y - from->y, d = std::hypot(de, dn);
            if (d <= 0 || std::fabs(de) / d > std::sin(5 * std::numbers::pi / 180)) continue;
            // Driving north the right is east.
            const double right = dn > 0 ? 1 : -1;
            for (uint32_t k = 0; k < sections; ++k) {
                if (on(a, k) == on(b, k)) continue;
                const double across = -kBoomWidth / 2 + (k + 0.5) * kSectionWidth;
                edges.push_back({k, b.x - Origin().x + right * across, b.y - Origin().y, on(b, k)});
            }
        }
        return edges;
    }
    // The map edit page's print, with the map and the job report on the print options; the PDF written
    // into the print folder, or empty.
    std::string PrintJobAndMap() {
        std::string pdf;
        [&] {
            ASSERT_NO_FATAL_FAILURE(OpenFieldPage());
            Press(FieldSelectForm->MapEditButton);
            ASSERT_TRUE(MapEditForm->isVisible());
            QTimer::singleShot(0, MapPrintForm, [] {
                MapPrintForm->MapCheck->setChecked(true);
                MapPrintForm->JobCheck->setChecked(true);
                MapPrintForm->BitBtn1->Click();
            });
            QTest::mouseClick(MapEditForm->PrintButton, Qt::LeftButton, {}, QPoint(10, 10));
            QCoreApplication::processEvents();
            for (const auto& entry : std::filesystem::directory_iterator(PrintFolder()))
                if (entry.path().extension() == ".pdf") pdf = entry.path().string();
            Press(MapEditForm->ExitButton);
            QCoreApplication::processEvents();
            if (OnTop(FieldSelectForm->FieldSelectPanel)) Press(FieldSelectForm->MainBackButton);
        }();
        return pdf;
    }
    std::filesystem::path PrintFolder() const { return program_ / "Print"; }
    std::filesystem::path Usb() const { return dir_ / "usb"; }
    void LeaveGnssPage() {
        Press(GPSForm->ExitButton);
        ASSERT_TRUE(OnTop(nullptr)) << "the run screen";
    }
};

TEST_F(OperatorDay, FromAnEmptyFolderToAPrintedJobAndBackAfterARestart) {
    PlaceTheTractor();
    Open();
    CheckTexts("conditions of use");
    ASSERT_NO_FATAL_FAILURE(AcceptConditions());
    ASSERT_NO_FATAL_FAILURE(WorkTheDay());
}

// The same day in German: the language chosen on the first start and kept in the settings, the program
// started again in it.
TEST_F(OperatorDay, TheSameDayInGermanShowsNoEnglish) {
    PlaceTheTractor();
    Open();
    ASSERT_NO_FATAL_FAILURE(AcceptConditions());
    system->Language = UString("GERMAN");
    ASSERT_TRUE(system->SaveSettings(false));
    Close();
    language_ = "GERMAN";
    screenshotSuffix = "-GERMAN";
    Open();
    CheckTexts("conditions of use");
    ASSERT_NO_FATAL_FAILURE(AcceptConditions());
    ASSERT_NO_FATAL_FAILURE(WorkTheDay());
}

// The day's work from the run screen on, the conditions accepted.
void OperatorDay::WorkTheDay() {
    Screenshot("run-screen-first");
    ASSERT_NO_FATAL_FAILURE(AssignReceiverPort());
    EXPECT_EQ(guide->Data().Ports.At(0).settings.Port, kReceiverPort);
    ASSERT_NO_FATAL_FAILURE(LeaveGnssPage());
    ASSERT_TRUE(Run(5, [this] { return guide->Data().Receivers.At(0).present != 0; }))
        << "the receiver is heard";
    Screenshot("run-screen-receiver");

    caster::Str2Str caster(kCasterUser, kCasterPassword, kMount, kMountFields);
    ASSERT_TRUE(caster.Running());
    ASSERT_NO_FATAL_FAILURE(SetUpCaster(caster.CasterPort()));
    ASSERT_TRUE(Run(10, [&] {
        caster.Feed(std::string(64, '\xd3'));
        return CasterConnected();
    })) << CasterError();
    GPSForm->UpdateStatus();
    EXPECT_TRUE(GPSForm->NTRIP_Data_Label->isVisibleTo(GPSForm->PortPanel)) << "the view shows the stream";
    Screenshot("gnss-page");
    CheckTexts("GNSS port view");
    ASSERT_NO_FATAL_FAILURE(LeavePortView());
    ASSERT_NO_FATAL_FAILURE(LeaveGnssPage());

    ASSERT_NO_FATAL_FAILURE(MakeVehicle());
    EXPECT_EQ(std::string(guide->Data().CurrentVehicle()->Setup().Title.NarrowText()), "Tractor");
    ASSERT_NO_FATAL_FAILURE(CalibrateSteering());
    {
        const AngleCalibration& sensor = guide->Data().CurrentVehicle()->Setup().Sensor;
        EXPECT_EQ(sensor.Left.Value, -2000);
        EXPECT_EQ(sensor.Zero.Value, 0);
        EXPECT_EQ(sensor.Right.Value, 2000);
    }
    ASSERT_NO_FATAL_FAILURE(MakeImplement());
    const ImplementSetup& implement = guide->Data().CurrentImplement()->Setup();
    EXPECT_EQ(std::string(implement.Title.NarrowText()), "Boom");
    EXPECT_DOUBLE_EQ(implement.Width, 12.0);
    EXPECT_EQ(implement.Applicator.Widths.Count(), 24u);

    ASSERT_NO_FATAL_FAILURE(MakeFarmAndField());
    const GPSFarm& farm = *guide->Data().CurrentFarm();
    EXPECT_EQ(std::string(farm.Name().NarrowText()), kFarm);
    const GPSField& field = *guide->Data().CurrentField();
    EXPECT_EQ(std::string(field.Name().NarrowText()), kField);
    ASSERT_EQ(field.Perimeters.Count(), 1u);
    EXPECT_NEAR(field.Area, kFieldWidth * kFieldLength, 20);

    // The boom on: the engage menu's run button, and the master switch on the section box.
    ASSERT_TRUE(Run(1, [this] { return EngageMenu().Run.IsVisible(); })) << "no run button";
    Tap({&EngageMenu(), &EngageMenu().Run});
    EXPECT_TRUE(RunHold);
    switchBox.master = true;
    ASSERT_TRUE(Run(1, [this] { return guide->Data().CurrentImplement()->State().Applicator.ApplicationOn != 0; }))
        << "the applicator is not on";
    const double behind = guide->Data().CurrentVehicle()->Setup().HitchLength + implement.Length;

    // The headland across the field's north end, west to east, until the boom has passed the field; then
    // a loop to the left onto the first pass, southward along the field's east side.
    sim.vehicle.speed = kSpeed;
    ASSERT_TRUE(Run(40, [&] { return East() >= kFieldWidth + behind + 1; }));
    ASSERT_NO_FATAL_FAILURE(TurnTo(false, East() - (kFieldWidth - kBoomWidth / 2), 180));
    const size_t firstPass = track.size();

    // A and B marked on the way south, then steering engaged from the engage menu.
    ASSERT_NO_FATAL_FAILURE(OpenRunlineStrip());
    ASSERT_TRUE(Run(20, [this] { return North() <= kHeadlandEdge - 8; }));
    const double lineEast = East();
    Press(RunlineForm->MarkPointButton);
    ASSERT_TRUE(Run(30, [this] { return North() <= kHeadlandEdge - 48; }));
    Press(RunlineForm->MarkPointBButton);
    ASSERT_EQ(guide->Data().CurrentField()->Runlines.Count(), 1u);
    ASSERT_NO_FATAL_FAILURE(Engage());
    Screenshot("run-screen-engaged");

    // Five passes from east to west, each steered, a half turn at each end: in the headland at the north,
    // beyond the field at the south. The cross-track settles below 10 cm on each.
    struct Pass {
        double lineEast;
        bool north;
        double end;       // the antenna's north where it leaves the pass
        size_t since = 0; // the world's first step on it
    };
    std::vector<Pass> passes;
    for (int i = 0; i < 5; ++i)
        passes.push_back({lineEast - i * kBoomWidth, i % 2 == 1, i % 2 == 1 ? kHeadlandMiddle : -8});
    for (size_t i = 0; i < passes.size(); ++i) {
        Pass& pass = passes[i];
        SCOPED_TRACE(testing::Message() << "pass " << i + 1);
        pass.since = i == 0 ? firstPass : track.size();
        if (i > 0) {
            ASSERT_NO_FATAL_FAILURE(TakeUpNearestPass());
            ASSERT_NO_FATAL_FAILURE(Engage());
        }
        const double engagedEast = East();
        ASSERT_TRUE(Run(kFieldLength / kSpeed + 30, [&] { return pass.north ? North() >= pass.end : North() <= pass.end; }));
        // Settled within the first 30 m of the field on the way.
        const double settled = pass.north ? 30 : kHeadlandEdge - 30;
        const double largest = LargestError(pass.since, pass.lineEast, settled, pass.north ? pass.end : 0);
        std::printf("pass %zu: largest cross-track %.1f cm\n", i + 1, largest * 100);
        EXPECT_LT(largest, 0.10) << "engaged at " << engagedEast << " now " << East() << ", " << North()
                                 << " xtrack " << guide->Data().CurrentVehicle()->State().XTrack;
        ASSERT_NO_FATAL_FAILURE(Disengage());
        // Driving south the next pass lies to the right, driving north to the left.
        if (i + 1 < passes.size()) ASSERT_NO_FATAL_FAILURE(HeadlandTurn(!pass.north));
    }
    sim.vehicle.speed = 0;
    ASSERT_TRUE(Run(1));
    Screenshot("run-screen");

    GPSJob* job = guide->Data().CurrentJob();
    ASSERT_NE(job, nullptr);
    const std::vector<uint32_t> applied = AppliedSections(implement.Applicator.OnTime, implement.Applicator.OffTime);
    // The area the job recorded against the area the boom drove with sections applying; and the field
    // covered, with little of it applied twice: sections left on over covered ground would apply the
    // headland again on every pass.
    {
        const CoveredGround ground = DrivenCoverage(applied, behind);
        const double field = kFieldWidth * kFieldLength;
        std::printf("the job recorded %.1f m2, the boom drove %.1f m2 applying; the field covered %.1f m2, "
                    "%.1f m2 of it twice\n",
                    job->ComputeCoveredArea(), ground.driven, ground.insideArea,
                    ground.drivenInside - ground.insideArea);
        EXPECT_NEAR(job->ComputeCoveredArea(), ground.driven, 0.02 * ground.driven);
        EXPECT_GT(ground.insideArea, 0.98 * field) << "the field is covered";
        EXPECT_LT(ground.drivenInside - ground.insideArea, 0.02 * field) << "the field applied twice";
    }
    // The sections switched off where the passes ran into the headland's covered ground and on where
    // they left it: each section's recorded switching within 0.25 m of the covered edge it met.
    {
        const std::vector<RecordedEdge> edges = RecordedEdges(*job, guide->Data().CurrentImplement()->Applicator);
        for (size_t i = 0; i < passes.size(); ++i) {
            const Pass& pass = passes[i];
            SCOPED_TRACE(testing::Message() << "pass " << i + 1);
            std::set<uint32_t> switched;
            double worst = 0;
            for (const RecordedEdge& edge : edges) {
                if (std::fabs(edge.east - pass.lineEast) > kBoomWidth / 2 || edge.north < kHeadlandEdge - 10 ||
                    edge.north > kHeadlandMiddle)
                    continue;
                EXPECT_EQ(edge.on, !pass.north) << "section " << edge.section << " at " << edge.north;
                const double covered = CoveredEdge(applied, behind, pass.since, edge.east, kHeadlandEdge - 10);
                worst = std::max(worst, std::fabs(edge.north - covered));
                EXPECT_NEAR(edge.north, covered, 0.25) << "section " << edge.section;
                switched.insert(edge.section);
            }
            std::printf("pass %zu: %zu sections switched at the headland, at most %.2f m from its edge\n", i + 1,
                        switched.size(), worst);
            EXPECT_EQ(switched.size(), 24u) << "every section switched at the headland";
        }
    }

    // The job report and the map printed to PDF: the report's area and applied totals are the job's.
    const std::string pdf = PrintJobAndMap();
    ASSERT_FALSE(pdf.empty()) << "no PDF in " << PrintFolder();
    const std::string printed = Shell("pdftotext -layout '" + pdf + "' -");
    {
        std::ofstream(std::filesystem::path("day-artefacts") / ("job-report" + screenshotSuffix + ".txt")) << printed;
        Shell("pdftoppm -r 60 -png -f 1 -l 2 '" + pdf + "' day-artefacts/job-report" + screenshotSuffix);
        EXPECT_GT(job->ComputeCoveredArea(), kBoomWidth * kFieldLength) << "the job covered nothing";
        char area[64], applied[64];
        std::snprintf(area, sizeof area, "%.4f Ha", job->ComputeCoveredArea() / 10000.0);
        std::snprintf(applied, sizeof applied, "%.0f", job->TotalApplied());
        const size_t areaAt = printed.find(Translated("Area:"));
        ASSERT_NE(areaAt, std::string::npos) << printed;
        EXPECT_NE(printed.find(area, areaAt), std::string::npos) << area << " in\n" << printed;
        const size_t appliedAt = printed.find(Translated("Applied (Total):"));
        ASSERT_NE(appliedAt, std::string::npos) << printed;
        EXPECT_EQ(printed.substr(appliedAt, 60).find(applied) != std::string::npos, true) << applied;
    }

    // The job's trail as recorded, then the program closed and started again on the same folder.
    const std::string jobName = job->Name().NarrowText();
    std::vector<UVector::Coord2> recorded;
    for (uint32_t i = 0; i < job->Count(); ++i)
        recorded.emplace_back(job->PointAt(i).x, job->PointAt(i).y);
    std::printf("the job's trail holds %zu points before the close\n", recorded.size());
    ASSERT_FALSE(recorded.empty()) << "the trail recorded nothing";
    Close();
    Open();
    ASSERT_NO_FATAL_FAILURE(AcceptConditions());
    ASSERT_TRUE(Run(2));
    GuideData& data = guide->Data();
    EXPECT_EQ(std::string(data.CurrentFarm()->Name().NarrowText()), kFarm);
    EXPECT_EQ(std::string(data.CurrentField()->Name().NarrowText()), kField);
    EXPECT_EQ(data.CurrentField()->Runlines.Count(), 1u);
    EXPECT_EQ(std::string(data.CurrentVehicle()->Setup().Title.NarrowText()), "Tractor");
    EXPECT_EQ(std::string(data.CurrentImplement()->Setup().Title.NarrowText()), "Boom");
    EXPECT_EQ(data.CurrentImplement()->Setup().Applicator.Widths.Count(), 24u);
    EXPECT_EQ(data.Ports.At(0).settings.Port, kReceiverPort);
    {
        std::lock_guard<UCriticalSection> guard(data.Ntrip);
        EXPECT_EQ(std::string(data.Ntrip.setup.URL.NarrowText()), "127.0.0.1");
        EXPECT_EQ(std::string(data.Ntrip.setup.StreamName.NarrowText()), kMount);
        EXPECT_EQ(std::string(data.Ntrip.setup.Password.NarrowText()), kCasterPassword);
    }
    GPSJob* again = data.CurrentJob();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again->Name().NarrowText()), jobName);
    ASSERT_TRUE(again->Load(false));
    ASSERT_GE(again->Count(), recorded.size()) << "every point recorded before the close";
    for (size_t i = 0; i < recorded.size(); ++i) {
        ASSERT_NEAR(again->PointAt(uint32_t(i)).x, recorded[i].x, 1e-3) << i;
        ASSERT_NEAR(again->PointAt(uint32_t(i)).y, recorded[i].y, 1e-3) << i;
    }
    Screenshot("run-screen-after-restart");
    ASSERT_NO_FATAL_FAILURE(VisitPages());
    ExpectEverythingTranslated();
}


} // namespace
