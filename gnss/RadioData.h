// The settings of a correction radio (channel table, modulation, link rate) with their file "Radio.ini",
// and the status last read from the radio.
#pragma once

#include "UArray.h"
#include "UString.h"

#include <cstdint>

class UItem;

class RadioData {
public:
    struct RadioChannel {
        double Rx = 0.0;     // MHz
        double Tx = 0.0;     // MHz
        double Width = 25.0; // kHz: 25.0 or 12.5
        UString Title{"Unknown"};
    };

    struct Setup {
        UString Title;
        int32_t RadioType = 0; // found at connection: 0 Satel, 1 ADL/XDL, 2 PDL; not stored
        int32_t Modulation =
            2; // 0 GMSK PacCrest, 1 4-level FSK 9600, 2 4-level FSK 19200, 3 GMSK TrimTalk, 4 unknown
        int32_t LinkBaud = 9600;
        uint8_t Channel = 0;
        bool NoChannel = false;
        UArray<RadioChannel> Channels; // by number; asking past the end adds new channels
        bool CSMA = false;
        bool FEC = false;
        bool Scramble = false;
        bool RepeaterMode = false;
        double RepeaterDelay = 0.0; // s
    };

    struct Status {
        uint8_t SignalNoise = 0; // per cent
        double Signal = 0.0;     // per cent
        int16_t Temperature = 0; // °C
    };

    virtual ~RadioData() = default;

    // Reads the file into the settings; a file that does not load gives the defaults. The load's result.
    virtual bool Load(const UString& path);
    virtual bool Save(const UString& path);
    // Gives true.
    virtual bool Serialize(UItem& node, uint8_t write);

    Setup setup;
    Status status;
};
