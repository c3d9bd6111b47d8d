/*
 * Turns a receiver's state and settings into the texts of the status grid and of the live labels.
 * Cell and RowCaption switch on the same row numbers, so a row's value and its caption must be
 * changed together. Row 16 depends on the vehicle receiver's command set in both, and row 12 goes
 * through ZoneCheck. The functions only read what they are given and keep nothing between calls; a
 * row or column they do not know yields an empty text.
 */
#include "GpsStatusText.h"

#include "GPSConvert.h"
#include "SystemManager.h"

#include <cmath>

namespace {

UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

// Words translated, joined by the literal parts.
UString Join(std::initializer_list<UString> parts) {
    // Concat returns the longer text, so the result has to be assigned back on each pass.
    UString text;
    for (const UString& part : parts)
        text = text.Concat(part);
    return text;
}

} // namespace

GPS::Radio GpsStatusText::FirstRadio(const GPS::_State& state) {
    // With no radio listed, a default Radio stands in, so the callers can read age and count
    // without checking the list first.
    return state.radios.Count() > 0 ? state.radios.Get(0) : GPS::Radio{};
}

const char* GpsStatusText::QualityLabel(uint8_t quality) {
    // 4 has to be tested ahead of the ranges, or it would fall into the one starting at 2. That
    // leaves 5 to 16 as "Float/HP", 2 and 3 as "DGPS/VBS", and 0 and 1 as "Auton".
    if (quality >= 17 || quality == 4) return "Fixed";
    if (quality >= 5) return "Float/HP";
    if (quality >= 2) return "DGPS/VBS";
    return "Auton";
}

UString GpsStatusText::ZoneCheck(const GPS::_State& state, const GPS::_Setup& setup, uint16_t farmZone) {
    const double longitude = state.geodetic.position.x;
    const unsigned zone = GPS::Convert::ZoneOfLongitude(longitude);
    // These two types are checked against the central meridian in their own settings, and the
    // farm's zone is then not looked at.
    if (setup.Type == 2 || setup.Type == 3) {
        const unsigned setupZone = GPS::Convert::Zone(static_cast<int16_t>(setup.ZoneCM));
        // A UTM zone is 6 degrees wide, so a point more than 3 degrees from the central meridian
        // lies outside it: with meridian 9, longitude 12.5 is 3.5 away and is marked.
        const bool wrong = std::fabs(setup.ZoneCM - longitude) > 3.0;
        return UString::Format("GPS:%2u Setup:%2u %s", zone, setupZone, wrong ? "Incorrect?" : "");
    }
    // Zone 0 means the farm has none, so there is nothing to compare and no warning is added.
    if (farmZone != 0)
        return UString::Format("GPS:%2u Farm:%2u %s", zone, unsigned{farmZone},
                               farmZone != zone ? "Incorrect?" : "");
    return UString::Format("GPS:%2u Farm:(Undefined)", zone);
}

UString GpsStatusText::Cell(int row, const Source& source) {
    const GPS::_State& s = source.state;
    switch (row) {
    case 1:
        return source.statusText;
    case 2:
        // Date and time run together as year, month, day, a colon, then the time; dividing the
        // milliseconds by 10 leaves hundredths, so 250 ends the text with ".25".
        return UString::Format("%02u%02u%02u:%02u%02u%02u.%02u", unsigned(s.utc.Year % 100), unsigned{s.utc.Month},
                               unsigned{s.utc.Day}, unsigned(s.utc.Hour), unsigned(s.utc.Minute),
                               unsigned(s.utc.Second), unsigned(s.utc.Millisecond / 10));
    case 3:
        return UString::Format("%15.3lf", s.grid.position.x);
    case 4:
        return UString::Format("%15.3lf", s.grid.position.y);
    case 5:
        return UString::Format("%15.3lf", s.grid.position.z);
    case 6: {
        // From metres per second to km/h: 2.5 becomes 9.0.
        const double kmh = s.grid.speed * 3.6;
        // The heading is shown after the course only when it has a time; otherwise blanks take its
        // place in the row.
        if (s.headingTime != 0)
            return UString::Format("%+4.0lf:%+4.0lf\xB0%5.1lf km/h", s.grid.course.Value(), s.heading.Value(), kmh);
        return UString::Format("%+4.0lf\xB0     %5.1lf km/h", s.grid.course.Value(), kmh);
    }
    case 7:
        return UString::Format("%15.3lf", s.sigma.x);
    case 8:
        return UString::Format("%15.3lf", s.sigma.z);
    case 9:
        // The empty string printed ten wide only pads the counts to the right.
        return UString::Format("%10s%02u:%02u:%02u", "", unsigned{s.satellites.usedGps},
                               unsigned{s.satellites.usedGlonass}, unsigned{s.satellites.usedBeidou});
    case 10:
        return UString::Format("%15.10lf", s.geodetic.position.y);
    case 11:
        return UString::Format("%15.10lf", s.geodetic.position.x);
    case 12:
        return ZoneCheck(s, source.setup, source.farmZone);
    case 13:
        return UString::Format("%5.2lf:%5.2lf:%5.2lf", s.dop.x, s.dop.y, s.dop.z);
    case 14:
        return UString::Format("(%-10s) %2u", QualityLabel(s.quality), unsigned{s.quality});
    case 15:
        return UString::Format("%15.1lf", FirstRadio(s).age);
    case 16:
        // The same counter is shown as it stands for the Topcon command set, and divided by 1000
        // otherwise; RowCaption switches its wording on the same flag.
        if (source.topconVehicle) return UString::Format("%15lu", FirstRadio(s).count);
        return UString::Format("%15.3lf", FirstRadio(s).count * 0.001);
    case 17: {
        const UVector::Coord3& b = s.base.baseline;
        // The length of the baseline vector, from metres to kilometres: (3000, 4000, 0) gives 5.0
        // km.
        const double km = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z) * 0.001;
        return UString::Format(" %5.1lfkm ID:", km).Concat(s.base.name);
    }
    case 18:
        return UString::Format("%15.2lf", s.temperature);
    case 19:
        return s.terraStar.status;
    default:
        return UString();
    }
}

UString GpsStatusText::RowCaption(int row, bool topconVehicle) {
    const UString blank(" ");
    switch (row) {
    case 1:
        return Join({Tr("GPS"), blank, Tr("Status")});
    case 2:
        return Join({Tr("Date"), UString(":"), Tr("Time")});
    case 3:
        return Tr("Easting").ConcatChars(" (m)");
    case 4:
        return Tr("Northing").ConcatChars(" (m)");
    case 5:
        return Tr("Elevation").ConcatChars(" (m)");
    case 6:
        return Join({Tr("Heading"), UString(" / "), Tr("Speed")});
    case 7:
        return Tr("H Accuracy").ConcatChars(" (m)");
    case 8:
        return Tr("V Accuracy").ConcatChars(" (m)");
    case 9:
        return UString("GPS:Glonass:").Concat(Tr("Beidou"));
    case 10:
        return Tr("Latitude").ConcatChars(" (\xB0)");
    case 11:
        return Tr("Longitude").ConcatChars(" (\xB0)");
    case 12:
        return UString("WGS84 ").Concat(Tr("Zone"));
    case 13:
        // The order matches x, y and z of dop as row 13 of Cell prints them.
        return UString("PDOP:HDOP:VDOP");
    case 14:
        return Join({Tr("GPS"), blank, Tr("Quality")});
    case 15:
        return Tr("Radio Latency").ConcatChars(" (s)");
    case 16:
        if (topconVehicle) return Tr("Radio Good Msg");
        return Join({Tr("Radio"), blank, Tr("Data"), UString(" (kb)")});
    case 17:
        return Tr("Base");
    case 18:
        // The literal is split because C is a hexadecimal digit: joined up, the compiler would
        // read it as part of the \xB0 escape.
        return Tr("Temperature").ConcatChars("(\xB0"
                                             "C)");
    case 19:
        return UString("TerraStar");
    default:
        return UString();
    }
}

UString GpsStatusText::ColumnHead(int column) {
    const UString blank(" ");
    if (column == 1) return Join({Tr("Vehicle"), blank, Tr("GPS")});
    if (column == 2) return Join({Tr("Implement"), blank, Tr("GPS"), blank, Tr("(If Used)")});
    return UString();
}

UString GpsStatusText::QualityValue(const GPS::_State& state) {
    return UString::Format("%u", unsigned{state.quality});
}

UString GpsStatusText::AccuracyValue(const GPS::_State& state) {
    // The unit letter and the last digits fall away.
    return UString::Format("%.3lfm", state.sigma.x).Left(4);
}

UString GpsStatusText::SatellitesValue(const GPS::_State& state) {
    const GPS::_State::_satellite& s = state.satellites;
    // A system further right keeps the zeros before it, so that each position keeps its meaning: 9
    // GPS, no Glonass and 4 Beidou read "9:0:4".
    if (s.usedBeidou != 0)
        return UString::Format("%u:%u:%u", unsigned{s.usedGps}, unsigned{s.usedGlonass}, unsigned{s.usedBeidou});
    if (s.usedGlonass != 0) return UString::Format("%u:%u", unsigned{s.usedGps}, unsigned{s.usedGlonass});
    return UString::Format("%u", unsigned{s.usedGps});
}

UString GpsStatusText::RadioLatencyValue(const GPS::_State& state) {
    const double age = FirstRadio(state).age;
    // Whole seconds, rounded down, so 2.9 shows as 2. The test also turns a negative age or a NaN
    // into 0 before the cast to unsigned, which would be undefined for them.
    return UString::Format("%lu", age > 0 ? static_cast<uint32_t>(age) : 0u);
}
