// The vehicle editor of the select page: three tabs over the current vehicle's setup.
#include "Vehicleselect.h"

#include "ControlClick.h"
#include "EditorGrid.h"
#include "GuideMain.h"
#include "SystemManager.h"
#include "VehicleTransfer.h"
#include "VehicleTransferTables.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

// Each row ties a widget's object name to a slash-separated setting key and to an accessor that
// returns a reference into the setup. A reference can be read and assigned, so one row serves both
// directions of TransferVehicle. The names have to match those given in BuildVehicleEditor, so a
// widget renamed there must be renamed here too.
const std::vector<Transfer<VehicleSetup>>& VehicleTransfers() {
    using V = VehicleSetup;
    // Built once, on the first call. The lambdas capture nothing, so the table is tied to no
    // particular vehicle and the setup is handed in on each run. V_TiltCheck and V_YawCheck pass a
    // trailing true because their captions say "Use" while the fields are NoTilt and NoYaw: a
    // ticked box stands for false in the field. The number formats set the decimals, so a width of
    // 1.834 is formatted as 1.83 and a curve radius of 12.4 as 12.
    static const std::vector<Transfer<V>> table = {
        TextEntry<V>("V_TitleEdit", "Title", [](V& v) -> UString& { return v.Title; }),
        RowEntry<V>("V_ColorCombo", "Color", [](V& v) -> uint8_t& { return v.Color; }),
        RowEntry<V>("V_DisplayCombo", "DisplayMode", [](V& v) -> uint8_t& { return v.DisplayMode; }),
        CheckEntry<V>("V_WhippyCheck", "WhippyLine", [](V& v) -> bool& { return v.WhippyLine; }),
        RowEntry<V>("V_HitchCombo", "Hitch/AssertedDown", [](V& v) -> bool& { return v.Hitch.AssertedDown; }),
        NumberEntry<V>("V_CurveWarnEdit", "Speed/Curve", [](V& v) -> double& { return v.Speed.Curve; }, "%.0lf"),
        RowEntry<V>("V_TypeCombo", "Type", [](V& v) -> uint8_t& { return v.Type; }),
        NumberEntry<V>("V_WidthEdit", "Width", [](V& v) -> double& { return v.Width; }, "%.2lf"),
        NumberEntry<V>("V_LengthEdit", "Length", [](V& v) -> double& { return v.Length; }, "%.2lf"),
        NumberEntry<V>("V_HitchEdit", "HitchLength", [](V& v) -> double& { return v.HitchLength; }, "%.2lf"),
        NumberEntry<V>("V_GPSPosXEdit", "GPSOffset/x", [](V& v) -> double& { return v.GPSOffset.x; }, "%.2lf"),
        NumberEntry<V>("V_GPSPosYEdit", "GPSOffset/y", [](V& v) -> double& { return v.GPSOffset.y; }, "%.2lf"),
        NumberEntry<V>("V_GPSPosZEdit", "GPSOffset/z", [](V& v) -> double& { return v.GPSOffset.z; }, "%.2lf"),
        RowEntry<V>("V_SteerTypeCombo", "SteerType", [](V& v) -> uint8_t& { return v.SteerType; }),
        NumberEntry<V>("V_SpeedMaxEdit", "Speed/Max", [](V& v) -> double& { return v.Speed.Max; }, "%.1lf"),
        NumberEntry<V>("V_SpeedMinEdit", "Speed/Min", [](V& v) -> double& { return v.Speed.Min; }, "%.1lf"),
        NumberEntry<V>("V_SpeedMinTimeEdit", "Speed/MinTime", [](V& v) -> double& { return v.Speed.MinTime; },
                       "%.1lf"),
        CheckEntry<V>("V_HitchDisengageCheck", "Hitch/DisengageUp", [](V& v) -> bool& { return v.Hitch.DisengageUp; }),
        CheckEntry<V>("V_TiltCheck", "Nav/NoTilt", [](V& v) -> bool& { return v.Nav.NoTilt; }, true),
        CheckEntry<V>("V_YawCheck", "Nav/NoYaw", [](V& v) -> bool& { return v.Nav.NoYaw; }, true),
        CheckEntry<V>("V_ReverseCheck", "Reverse/Enable", [](V& v) -> bool& { return v.ReverseEnable; }),
        CheckEntry<V>("V_ReverseSwapCheck", "Reverse/Swap", [](V& v) -> bool& { return v.ReverseSwap; }),
    };
    return table;
}

// Creates the widgets that the transfer table and the handlers below look up by name, so it has to
// run before TransferVehicle.
void TVehicleSelectForm::BuildVehicleEditor() {
    VehicleControl = TabbedPanel(this, "VehiclePanel", "VehicleControl", &VehiclePanel);
    auto sheet = [this](const char* name, const char* caption) { return AddSheet(VehicleControl, name, caption); };

    EditorGrid details(sheet("VehicleDetailSheet", "Details"));
    details.Edit("V_TitleEdit", "Name:", QString(), false);
    details.Combo("V_ColorCombo", "Color:", {"Green", "Red", "Yellow", "Blue", "Grey", "Orange"});
    details.Combo("V_DisplayCombo", "Display:", {"Vehicle 3D", "Vehicle 2D", "Triangle", "Crosshair"});
    details.Check("V_WhippyCheck", "Whippy Line:");
    // The row stands for the bool Hitch.AssertedDown: "Up" is row 0, false, and "Down" is row 1,
    // true. Swapping the captions would invert the meaning of setups already stored.
    details.Combo("V_HitchCombo", "Hitch Sensor Active when:", {"Up", "Down"});
    details.Edit("V_CurveWarnEdit", "Warn if upcoming curve radius is less than:", "m");
    details.End();

    EditorGrid measures(sheet("TabSheet2", "Measurements"));
    // The order must agree with the type constants of VehicleSetup, because UpdateVehicleLabels
    // compares the row number with them directly. A new type belongs at the end, or the constants
    // have to move with it.
    measures.Combo("V_TypeCombo", "Type:", {"Front Wheel Steer", "Tracked", "Rear Wheel Steer", "Articulated"});
    measures.Edit("V_WidthEdit", "Width:", "m  Between wheel centres");
    // The last argument names the label beside the edit, so that UpdateVehicleLabels can replace
    // its text when the type changes. The Y offset of the antenna below does the same.
    measures.Edit("V_LengthEdit", "Length:", "m", true, nullptr, "V_LengthLabel");
    measures.Edit("V_HitchEdit", "Hitch Distance:", "m  From rear axle to hitch point");
    EditorGrid antenna = measures.Group("GroupBox1", "GPS Antenna Position");
    antenna.Edit("V_GPSPosXEdit", "X:", "m  Distance right of chassis centre line");
    antenna.Edit("V_GPSPosYEdit", "Y:", "m", true, nullptr, "V_GPSPosYLabel");
    antenna.Edit("V_GPSPosZEdit", "Z:", "m  Height above ground");
    measures.End();

    EditorGrid steer(sheet("TabSheet3", "AutoSteer"));
    // "None/Visual" has to stay first: V_SteerTypeComboChange takes row 0 as no steer kit and
    // hides the settings panel for it.
    steer.Combo("V_SteerTypeCombo", "Steer Kit Type:",
                {"None/Visual", "Brevolan/Ordanix", "Steering Wheel Motor", "SauerDanfoss PVED-CL (AGCO/Massey)",
                 "CAT/AGCO Challenger MT", "BrevolanAg with Pressure Sensor", "Fendt/AGCO 930 Series",
                 "CASE Austoft Hydraulic Harvester (Tracked)", "JD Tracked Vehicle",
                 "Brevolan/Ordanix CNH Supersteer/Puma", "Agrifac", "Lexion Header", "Topcon Steering Wheel Motor"});
    // Everything that depends on a steer kit goes into this panel, so one call hides it all. The
    // type combo stays outside, otherwise it would vanish with the panel and no kit could be
    // picked again.
    EditorGrid panel = steer.Panel("V_AutosteerPanel");
    EditorGrid limits = panel.Group("GroupBox2", "Speed Limits");
    limits.Edit("V_SpeedMaxEdit", "Maximum:", "km/h");
    limits.Edit("V_SpeedMinEdit", "Minimum:", "km/h");
    limits.Edit("V_SpeedMinTimeEdit", "Minimum Time:", "allowed seconds below min speed");
    panel.Check("V_HitchDisengageCheck", "Disengage when Hitch Raised");
    panel.Check("V_TiltCheck", "Use Tilt Compensation");
    panel.Check("V_YawCheck", "Use Yaw Compensation");
    panel.Check("V_ReverseCheck", "Allow Autosteer in Reverse");
    panel.Check("V_ReverseSwapCheck", "Swap Reverse Direction");
    steer.End();

    // Has to follow the building of the sheets, since findChildren returns only edits that exist
    // by now. An edit added later would not get the click handler.
    for (QLineEdit* edit : VehiclePanel->findChildren<QLineEdit*>())
        ControlClick::Set(edit, [this](QObject* s) { EditClick(s); });
    // The activated and clicked signals come from the user's actions, not from values set by code.
    // That is why TransferVehicle brings the dependent widgets up to date itself after loading.
    connect(Find<QComboBox>("V_TypeCombo"), &QComboBox::activated, this, [this] { V_TypeComboChange(this); });
    connect(Find<QComboBox>("V_SteerTypeCombo"), &QComboBox::activated, this,
            [this] { V_SteerTypeComboChange(this); });
    connect(Find<QCheckBox>("V_ReverseCheck"), &QCheckBox::clicked, this, [this] { V_ReverseCheckClick(this); });
}

// With store true the widgets' values go into the current vehicle's setup, otherwise the setup is
// shown in the widgets. A current vehicle must exist, as its setup is taken without a check.
void TVehicleSelectForm::TransferVehicle(bool store) {
    VehicleSetup& setup = Guide().Data().CurrentVehicle()->Setup();
    RunTransfers(VehicleTransfers(), setup, VehiclePanel, store);
    // Storing changes no widget, so only a load goes on to refresh what depends on the loaded
    // values.
    if (store) return;
    V_ReverseCheckClick(this);
    V_SteerTypeComboChange(this);
    UpdateVehicleLabels();
}

// Front wheel steer, or no selection, keeps the two default texts. Tracked replaces both, while
// rear wheel steer and articulated change only the antenna text and keep "Between axles".
void TVehicleSelectForm::UpdateVehicleLabels() {
    const int type = Find<QComboBox>("V_TypeCombo")->currentIndex();
    const char* antenna = "Distance in front of rear axle";
    const char* length = "Between axles";
    if (type == VehicleSetup::Tracked) {
        antenna = "Distance in front of centre of tracks";
        length = "Track length";
    } else if (type == VehicleSetup::RearWheelSteer || type == VehicleSetup::Articulated) {
        antenna = "Distance in front of front axle";
    }
    Find<QLabel>("V_GPSPosYLabel")->setText(ToQString(SystemManager::Translate(antenna)));
    Find<QLabel>("V_LengthLabel")->setText(ToQString(SystemManager::Translate(length)));
}

void TVehicleSelectForm::V_TypeComboChange(QObject*) {
    UpdateVehicleLabels();
}

// The comparison also covers an empty selection: currentIndex is then -1, and the panel is hidden
// just as for row 0.
void TVehicleSelectForm::V_SteerTypeComboChange(QObject*) {
    Find<QFrame>("V_AutosteerPanel")->setVisible(Find<QComboBox>("V_SteerTypeCombo")->currentIndex() > 0);
}

// Only enables or greys out the swap box. Its tick is left as it is, so turning reverse off and on
// again brings back the earlier choice.
void TVehicleSelectForm::V_ReverseCheckClick(QObject*) {
    Find<QCheckBox>("V_ReverseSwapCheck")->setEnabled(Find<QCheckBox>("V_ReverseCheck")->isChecked());
}
