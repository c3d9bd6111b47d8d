/*
 * Converts between the codes, rates and periods that the settings hold and the items and texts
 * that the lists show, with a few small calculations beside them. No function keeps state. Codes
 * and list positions run in different orders, so each direction has its own mapping, and input
 * that matches no case falls back to a fixed item, code, rate or period. ParseTimePart is the
 * exception: it refuses and tells its caller.
 */
#include "GpsSetupRules.h"

#include <cmath>

int GpsSetupRules::TypeItemOfCode(int32_t code) {
    switch (code) {
    case 0:
        return NmeaItem;
    case 2:
        return Gms200Item;
    case 5:
        return NovatelItem;
    case 8:
        return TrimbleItem;
    default: // 1 and the old codes
        return TopconEuroItem;
    }
}

int32_t GpsSetupRules::TypeCodeOfItem(int item) {
    static constexpr int32_t codes[] = {0, 1, 2, 5, 8};
    return item >= 0 && item < 5 ? codes[item] : 1;
}

int GpsSetupRules::ModeItemOfCode(int32_t code, int count) {
    switch (code) {
    case 2:
        return Rtcm2Item;
    case 3:
        return Rtcm3Item;
    case 4:
        return OmnistarItem;
    case 5:
        // Codes 5 and 6 need the longer lists: with count 4 both end at CmrItem, because items 4
        // and 5 do not exist there.
        return count > RtcaItem ? RtcaItem : CmrItem;
    case 6:
        return count > TerraStarItem ? TerraStarItem : CmrItem;
    default:
        return CmrItem;
    }
}

int32_t GpsSetupRules::ModeCodeOfItem(int item) {
    // The last two codes stand crosswise: item 4 is code 6 and item 5 is code 5, as ModeItemOfCode
    // reads them.
    static constexpr int32_t codes[] = {1, 2, 3, 4, 6, 5};
    return item >= 0 && item < 6 ? codes[item] : 1;
}

int GpsSetupRules::BaseTypeItemOfCode(int32_t code) {
    if (code == 2) return BaseGms200Item;
    if (code == 5 || code == 6) return BaseNovatelItem;
    return BaseTopconEuroItem;
}

int32_t GpsSetupRules::BaseTypeCodeOfItem(int item) {
    if (item == BaseGms200Item) return 2;
    if (item == BaseNovatelItem) return 5;
    return 1;
}

const char* GpsSetupRules::RateText(uint8_t hertz) {
    // Rounds down to an offered rate, so 15 shows as "10" and 3 as "5".
    if (hertz >= 20) return "20";
    if (hertz >= 10) return "10";
    return "5";
}

uint8_t GpsSetupRules::RateOfText(const UString& text) {
    if (text == UString("10")) return 10;
    if (text == UString("20")) return 20;
    return 5;
}

UString GpsSetupRules::NmeaRateText(double period) {
    // The limit keeps a zero period out of the division; 0.2 s shows as "5.0", and 0 as "1.0".
    return UString::Format("%.1lf", period > 0.01 ? 1.0 / period : 1.0);
}

double GpsSetupRules::NmeaPeriodOfText(const UString& text) {
    const double rate = text.ToDouble();
    return rate > 0.01 ? 1.0 / rate : 1.0;
}

GpsSetupRules::AccuracyDefaults GpsSetupRules::DefaultsFor(int typeItem, int modeItem) {
    if (typeItem == NmeaItem || modeItem == OmnistarItem || modeItem == TerraStarItem)
        return {"0.35", "2.0", "0.0", 1};
    return {"0.04", "0.5", "1.0", 2};
}

double GpsSetupRules::CentralMeridianOf(double longitude) {
    // floor, not truncation, keeps western longitudes right: -75 / 6 is -12.5, floor gives -13 and
    // so -75, where truncation would give -69.
    return std::floor(longitude / 6.0) * 6.0 + 3.0;
}

bool GpsSetupRules::ParseTimePart(const UString& text, unsigned last, int8_t& value) {
    const unsigned parsed = text.Trim().ToUInt16();
    // A refusal leaves value as it was.
    if (parsed > last) return false;
    value = static_cast<int8_t>(parsed);
    return true;
}

uint32_t GpsSetupRules::NearestStation(GPS::BaseList& stations, double longitude, double latitude) {
    uint32_t nearest = 0;
    double best = 0;
    for (uint32_t i = 0; i < stations.Count(); ++i) {
        const UVector::Coord3& position = stations.Item(i).Position;
        // The longitude difference the shorter way round the earth, on this copy of the station's.
        double east = std::remainder(position.x - longitude, 360.0);
        const double north = position.y - latitude;
        // Scaled at the mean latitude: at 60 degrees, one degree of longitude counts as half a
        // degree.
        east *= std::cos((position.y + latitude) * 0.5 * M_PI / 180.0);
        const double distance = std::sqrt(east * east + north * north);
        if (i == 0 || distance < best) {
            nearest = i;
            best = distance;
        }
    }
    return nearest;
}
