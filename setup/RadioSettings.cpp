/*
 * Translates between a radio's modulation code with its link rate and the items of the panel's
 * list, and names the radio types.
 */
#include "RadioSettings.h"

namespace RadioSettings {

int ItemOf(int32_t modulation, int32_t linkBaud) {
    switch (modulation) {
    case 1:
        return linkBaud == 19200 ? Fsk19200 : Fsk9600;
    case 2:
        return GmskPacCrest;
    case 3:
    case 4:
        return GmskTrimTalk;
    default:
        return UnknownItem;
    }
}

Programmed ProgrammedOf(int item, const UString& linkBaudText) {
    // Items without a branch below keep this pair, UnknownItem included.
    Programmed out{2, 9600};
    if (item == Fsk9600)
        out = {1, 9600};
    else if (item == Fsk19200)
        out = {1, 19200};
    else if (item == GmskTrimTalk)
        out = {3, 4800};
    bool ok = false;
    const uint32_t typed = linkBaudText.ToUInt(&ok);
    // The upper bound keeps the cast in range. Fsk19200 with "4800" typed gives {1, 4800}, which
    // ItemOf then shows as Fsk9600.
    if (ok && typed > 0 && typed <= 115200) out.LinkBaud = static_cast<int32_t>(typed);
    return out;
}

const char* ModelText(int32_t radioType) {
    switch (radioType) {
    case 0:
        return "Type=Satel";
    case 1:
        return "Type=ADL/XDL";
    case 2:
        return "Type=PDL";
    default:
        return nullptr;
    }
}

} // namespace RadioSettings
