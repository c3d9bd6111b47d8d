// What the GNSS page's radio panel shows of a radio's settings and what it programs from its controls:
// the modulation list against the modulation code and link rate, the model text and the channel shown.
#pragma once

#include "UString.h"

#include <cstdint>

namespace RadioSettings {

// The items of the modulation list.
enum ModulationItem : int {
    GmskPacCrest = 0, // "GMSK_PacCrest (9600)"
    Fsk9600 = 1,      // "4-Level-FSK (9600)"
    Fsk19200 = 2,     // "4-Level-FSK (19200)"
    GmskTrimTalk = 3, // "GMSK_TrimTalk"
    UnknownItem = 4   // "Unknown"
};

// The item that shows the radio's modulation code at its link rate.
int ItemOf(int32_t modulation, int32_t linkBaud);

struct Programmed {
    int32_t Modulation;
    int32_t LinkBaud;
};
// The code and link rate an item programs; a link rate typed in the rate list wins over the item's own
// (a text that is not a rate leaves the item's).
Programmed ProgrammedOf(int item, const UString& linkBaudText);

// FEC and scrambling are set only with the TrimTalk modulation; every other one has them on.
inline bool FecEditable(int item) {
    return item == GmskTrimTalk;
}

// "Type=Satel", "Type=ADL/XDL", "Type=PDL"; null for a type the panel leaves as it was.
const char* ModelText(int32_t radioType);

// The channel the panel shows: 0 to 15, 0 for any other.
inline uint8_t ShownChannel(uint8_t channel) {
    return channel > 15 ? 0 : channel;
}

} // namespace RadioSettings
