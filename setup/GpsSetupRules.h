#pragma once

// The rules of the receiver set-up frames and the base tab, apart from the forms: how the receiver type
// and correction mode codes map to the items of their lists, the rates, the accuracy defaults of a type
// and mode, the central meridian of a longitude, the pre-start time's ranges and the nearest base
// station.

#include "GPSBase.h"
#include "UString.h"

#include <cstdint>

struct GpsSetupRules {
    // The receiver frame's type list: "NMEA/Other", "Topcon Euro", "Topcon GMS200 ", "Novatel", "Trimble".
    enum TypeItem : int { NmeaItem, TopconEuroItem, Gms200Item, NovatelItem, TrimbleItem };
    // Its mode list: the three RTK modes, "Omnistar", then for NovAtel "TerraStar" and "RTK Slave (RTCA)".
    enum ModeItem : int { CmrItem, Rtcm2Item, Rtcm3Item, OmnistarItem, TerraStarItem, RtcaItem };
    // The base tab's type list: "Topcon Euro", "Topcon GMS200", "Novatel".
    enum BaseTypeItem : int { BaseTopconEuroItem, BaseGms200Item, BaseNovatelItem };

    static int TypeItemOfCode(int32_t code);
    static int32_t TypeCodeOfItem(int item);
    // The mode item of a code in a list of count items; a code whose item the list lacks is item 0.
    static int ModeItemOfCode(int32_t code, int count);
    static int32_t ModeCodeOfItem(int item);
    static int BaseTypeItemOfCode(int32_t code);
    static int32_t BaseTypeCodeOfItem(int item);
    // The item of a stored index, the first when the list has no such item.
    static int ItemOrFirst(int index, int count) { return index >= 0 && index < count ? index : 0; }

    // The position rate's item text ("5", "10", "20") and back.
    static const char* RateText(uint8_t hertz);
    static uint8_t RateOfText(const UString& text);
    // An output period in seconds as the rate list shows it, and a typed rate as the period stored.
    static UString NmeaRateText(double period);
    static double NmeaPeriodOfText(const UString& text);

    // The accuracy limits that "Use Default Settings for GPS:" stands for.
    struct AccuracyDefaults {
        const char* horizontal;
        const char* vertical;
        const char* time;
        int floatItem; // 1 "Always", 2 "As Engaged"
    };
    static AccuracyDefaults DefaultsFor(int typeItem, int modeItem);

    // The central meridian of the UTM zone of a longitude, degrees.
    static double CentralMeridianOf(double longitude);

    // The pre-start time: an hour of 0 to 23 and a minute of 0 to 59; a text out of range is refused.
    static constexpr unsigned kLastHour = 23;
    static constexpr unsigned kLastMinute = 59;
    static bool ParseTimePart(const UString& text, unsigned last, int8_t& value);

    // The station nearest to a point on the ground (degrees), longitudes compared across the 180th
    // meridian and scaled by the latitude; the stations are read, never changed. 0 when the list is empty;
    // the earlier of two at the same distance.
    static uint32_t NearestStation(GPS::BaseList& stations, double longitude, double latitude);
};
