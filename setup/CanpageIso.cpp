// The CAN page's group of the vehicle's ISO steering interface, from the engine's published view of it.
#include "Canpage.h"

#include "CanpageText.h"
#include "GuideMain.h"
#include "SystemManager.h"
#include "UClock.h"
#include "UiText.h"

#include <QGroupBox>
#include <QLabel>

#include <string>
#include <utility>

// Creates the group hidden; ShowIsoSteering decides on each call whether it is visible. The rows
// start at y 20 and step by 18 pixels, and gear and inching share one, so the ten rows end at 20 +
// 10 * 18 = 200 in a box 202 high. One more row needs a taller box.
void TCANForm::BuildIsoSteeringGroup() {
    AGCOMTGroup = new QGroupBox("CAT Challenger MT / Leica Mojo", ValvePanel);
    AGCOMTGroup->setObjectName("AGCOMTGroup");
    AGCOMTGroup->setGeometry(270, 244, 260, 202);
    AGCOMTGroup->hide();
    const int x = 8, captionWidth = 96, rowHeight = 18;
    int y = 20;
    const auto label = [this](const char* name, const char* text, int left, int top, int width, bool bold) {
        auto* l = new QLabel(QString::fromLatin1(text), AGCOMTGroup);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(left, top, width, rowHeight);
        l->setFont(PageFont(10, bold));
        return l;
    };
    // Captures y by reference, so each call moves the next row down and the order of the calls is
    // the order on the page. The value starts at x 104 and is 250 - 96 - 8 = 146 wide.
    const auto row = [&](const char* caption, const char* name) {
        label((std::string(name) + "Caption").c_str(), caption, x, y, captionWidth, false);
        QLabel* value = label(name, "", x + captionWidth, y, 250 - captionWidth - x, true);
        y += rowHeight;
        return value;
    };
    MT_DemCurve = row("DemCurve:", "MT_DemCurve");
    MT_EstCurve = row("EstCurve:", "MT_EstCurve");
    MT_OK = row("OK:", "MT_OK");
    MT_Override = row("Override:", "MT_Override");
    // Gear and inching share a row.
    label("MT_GearCaption", "Gear/Inching:", x, y, captionWidth, false);
    MT_Gear = label("MT_Gear", "", x + captionWidth, y, 30, true);
    MT_Inching = label("MT_Inching", "", x + captionWidth + 34, y, 80, true);
    y += rowHeight;
    MT_Lockout = row("Lockout:", "MT_Lockout");
    MT_CommOK = row("CommOK:", "MT_CommOK");
    MT_SubOK = row("SysOK:", "MT_SubOK");
    MT_Reset = row("Reset:", "MT_Reset");
    MT_Engaged = row("Engaged:", "MT_Engaged");
}

// The group shows only on side 0 with a steering type that IsIsoSteeringType accepts. When hidden
// it returns before formatting, so the labels keep their last texts until the group shows again.
void TCANForm::ShowIsoSteering() {
    GuideData& data = Guide().Data();
    const bool shown = side_ == 0 && IsIsoSteeringType(data.CurrentVehicle()->Setup().SteerType);
    AGCOMTGroup->setVisible(shown);
    if (!shown) return;
    // Without a driver bound the view is the empty one: every value 0, every flag false.
    const IsoSteeringTexts t = IsoSteeringText(data.Can.IsoSteering, TickMicroseconds());
    // The pairs hold pointers into t, so t has to stay alive until the loop below has copied the
    // texts.
    const std::pair<QLabel*, const std::string*> labels[] = {
        {MT_DemCurve, &t.DemCurve}, {MT_EstCurve, &t.EstCurve}, {MT_OK, &t.Ok},
        {MT_Override, &t.Override}, {MT_Gear, &t.Gear},         {MT_Inching, &t.Inching},
        {MT_Lockout, &t.Lockout},   {MT_CommOK, &t.CommOk},     {MT_SubOK, &t.SysOk},
        {MT_Reset, &t.Reset},       {MT_Engaged, &t.Engaged},
    };
    for (const auto& [label, text] : labels)
        label->setText(QString::fromStdString(*text));
}
