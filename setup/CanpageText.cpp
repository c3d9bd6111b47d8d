/*
 * Turns the published module, role and steering values into the texts and alarm flags of the CAN
 * page. The functions keep no state and touch no widget: each result depends only on the
 * arguments, and the current tick is passed in too. BoomLabels first picks which modules belong in
 * the boom and VRC places, and each of them can then go through ModuleLabelText and
 * ModuleLabelAlarm like any other module. Numbers are printed into small fixed buffers with
 * snprintf, which cuts a text that is too long instead of overrunning.
 */
#include "CanpageText.h"

#include <cstdio>

// The format must take exactly one double; any other conversion is undefined behaviour. Results
// longer than 47 characters are cut.
QString FormatNumber(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

std::string ModuleLabelText(const CanModuleView& module) {
    char text[32];
    switch (module.Type) {
    case CanModuleView::Kind::None:
        return "N/C";
    case CanModuleView::Kind::Combined:
        return "^ Combined";
    case CanModuleView::Kind::Korvex:
        // Only the low 16 bits of the identification are shown, in decimal: node 0x1a with 0x12345
        // keeps 0x2345 and gives "1a:9029".
        std::snprintf(text, sizeof text, "%02lx:%04lu", static_cast<unsigned long>(module.Node),
                      static_cast<unsigned long>(module.Ident & 0xFFFF));
        return text;
    case CanModuleView::Kind::Module:
        break;
    }
    std::snprintf(text, sizeof text, "0x%04lx", static_cast<unsigned long>(module.Node));
    return text;
}

bool ModuleLabelAlarm(const CanModuleView& module) {
    return module.Type != CanModuleView::Kind::None && module.TimedOut;
}

std::string ValveSwitchText(bool override, bool engageSwitch) {
    std::string text = override ? "Engage" : "";
    if (engageSwitch) text += text.empty() ? "Manual" : " | Manual";
    return text;
}

bool IsSectionControlMode(uint32_t mode) {
    return mode == 3 || mode == 6 || mode == 9;
}

// In a section control mode the Korvex modules take the boom places, and Spray2 fills the second
// when there is just one. In other modes they move to the VRC places and Spray2 stays in boom 1.
// Without any, the two spray modules are shown. Places not assigned stay default-constructed.
ImplementBoomLabels BoomLabels(const CanRoleView& implement) {
    ImplementBoomLabels labels;
    if (implement.KorvexCount > 0 && IsSectionControlMode(implement.KorvexMode)) {
        labels.Boom[0] = implement.Korvex[0];
        labels.Boom[1] = implement.KorvexCount > 1 ? implement.Korvex[1] : implement.Spray2;
    } else if (implement.KorvexCount > 0) {
        labels.VRC[0] = implement.Korvex[0];
        if (implement.KorvexCount > 1) labels.VRC[1] = implement.Korvex[1];
        labels.Boom[1] = implement.Spray2;
    } else {
        labels.Boom[0] = implement.Spray;
        labels.Boom[1] = implement.Spray2;
    }
    return labels;
}

bool IsIsoSteeringType(uint8_t steerType) {
    switch (steerType) {
    case 3:
    case 4:
    case 6:
    case 10:
    case 11:
        return true;
    default:
        return false;
    }
}

namespace {

const char* Flag(bool on) {
    return on ? "True" : "False";
}

// Sign and zero padding to five characters keep the columns steady: 12 and -345 give "+0012
// -0345". Values of five digits take six characters.
std::string Pair(int16_t a, int16_t b) {
    char text[32];
    std::snprintf(text, sizeof text, "%+05d   %+05d", int(a), int(b));
    return text;
}

} // namespace

IsoSteeringTexts IsoSteeringText(const IsoSteeringView& view, uint32_t now) {
    IsoSteeringTexts t;
    char text[48];
    t.DemCurve = Pair(view.DemandedCurvature[0], view.DemandedCurvature[1]);
    t.EstCurve = Pair(view.EstimatedCurvature[0], view.EstimatedCurvature[1]);
    std::snprintf(text, sizeof text, "%s   %08lx", Flag(view.Ok), static_cast<unsigned long>(view.Status));
    t.Ok = text;
    t.Override = Flag(view.Override);
    std::snprintf(text, sizeof text, "%1u", unsigned(view.Gear));
    t.Gear = text;
    t.Lockout = Flag(view.Lockout);
    // Wrap-safe: the tick runs round every 71 minutes.
    const double seconds = view.LastMessage != 0 ? double(uint32_t(now - view.LastMessage)) * 1e-6 : 0.0;
    // A last message tick of 0 counts as no message and shows age 0.0. Otherwise unsigned
    // subtraction carries over the wrap: from 4293967296 to 500000 is 1500000 microseconds, shown
    // as 1.5.
    std::snprintf(text, sizeof text, "%s  %.1lf", Flag(view.CommOk), seconds);
    t.CommOk = text;
    t.SysOk = Flag(view.SystemOk);
    t.Inching = Flag(view.Inching);
    t.Reset = Flag(view.Reset);
    t.Engaged = Flag(view.Engaged);
    return t;
}
