// Topcon command-set replies (a reply code, fields, and an '@' somewhere) and the NovAtel correction
// service's two-line status block.
#include "GPSConvert.h"
#include "GPSOEM.h"
#include "GPSOEMFields.h"

#include <cmath>

namespace GPS {

using namespace fields;

namespace {

// Hemisphere letter, degrees up to first, minutes up to second, seconds the rest.
double TopconAngle(char*& cursor, char first, char second) {
    // Takes one field and cuts it at the two separators, so that each part is read as a number on
    // its own. With 'o' and ' as separators, N52o13'48.0 becomes 52 + 13/60 + 48/3600 = 52.23; S
    // or W makes the result negative.
    char* field = Next(cursor);
    const bool negative = *field == 'S' || *field == 'W';
    // An empty field has no hemisphere letter, and stepping over its terminator would read beyond
    // the field.
    if (*field != 0) ++field;
    const double degrees = Number(NextToken(field, first), 3);
    const double minutes = Number(NextToken(field, second), 2);
    const double seconds = Number(field, 8);
    const double angle = degrees + minutes / 60.0 + seconds / 3600.0;
    return negative ? -angle : angle;
}

// A count of links or stations: 1 to 8.
uint32_t ClampedCount(char*& cursor) {
    const uint32_t n = UInt16(Next(cursor));
    return n == 0 ? 1 : n > 8 ? 8 : n;
}

// Moves only if a brace is there, so lists with and without braces are read alike.
void SkipBrace(char*& cursor) {
    if (*cursor == '{') ++cursor;
}

bool Between(char c, char low, char high) {
    return c >= low && c <= high;
}

} // namespace

// The form used in position replies; reference station replies separate with d and m and go
// through ReadTopconAngleDm.
double ReadTopconAngle(char*& cursor) {
    return TopconAngle(cursor, 'o', '\'');
}

double ReadTopconAngleDm(char*& cursor) {
    return TopconAngle(cursor, 'd', 'm');
}

// Reads the second line of the block that ParseTopcon announced through pendingBlock_, and clears
// that mark first so that the block ends whatever the line holds. Only ENABLE as the first word
// leads to an active status; the second word then picks which one.
void OEM::ParseTerraStarStatus(char* line) {
    pendingBlock_ = UString();
    if (*line == '<') ++line;
    const char* first = NextToken(line, ' ');
    const char* second = NextToken(line, ' ');
    if (std::strcmp(first, "ENABLE") != 0)
        terraStar.status = UString("No Subscription");
    else if (std::strcmp(second, "LOCKED") == 0)
        terraStar.status = UString("Active & Locked");
    else if (std::strcmp(second, "SEARCH") == 0)
        terraStar.status = UString("Active & Searching");
    else
        terraStar.status = UString("Active but Unavailable");
}

// Returns true if the line belongs to this command set, even when its code is not one of those
// handled; out.mask is then left untouched. False, for a line without '@', means it is not a reply
// of this kind. The line is cut up and rewritten in place, so the caller cannot use its text
// afterwards.
bool OEM::ParseTopcon(char* line, uint16_t zone, Line& out) {
    if (StartsWith(line, "<TERRASTARSTATUS")) {
        pendingBlock_ = UString("<TERRASTARSTATUS");
        return true;
    }
    // Checked before the '@' test, so an RE reply is accepted without that character. Two values
    // after LOAD, are kept if present.
    if (StartsWith(line, "RE")) {
        if (char* load = std::strstr(line, "LOAD,")) {
            char* cursor = load + 5;
            this->load[0] = Int16(Next(cursor));
            this->load[1] = Int16(cursor);
        }
        return true;
    }
    if (std::strchr(line, '@') == nullptr) return false;
    char* cursor = line;
    const char* code = Next(cursor);
    char* kept = cursor;
    // Drops characters outside 32 to 122 by moving the rest forward in the same buffer, which
    // works because the write position never passes the read position. The range ends at 'z', so
    // braces are removed as well.
    for (const char* p = cursor; *p != 0; ++p)
        if (Between(*p, 32, 122)) *kept++ = *p;
    *kept = 0;
    const auto is = [code](const char* known) { return code[0] == known[0] && code[1] == known[1]; };
    if (is("NP")) {
        ParseTopconPosition(cursor, zone, out);
    } else if (is("GC")) {
        ParseTopconGrid(cursor, false, out);
    } else if (is("MP")) {
        ParseTopconGrid(cursor, true, out);
    } else if (is("DL")) {
        ParseTopconLinks(cursor);
        out.mask = Update::Links;
    } else if (is("RP")) {
        ParseTopconReferences(cursor);
        out.mask = Update::References;
    } else if (is("GS") || is("NS")) {
        ParseTopconSatellites(cursor, is("NS") ? 1 : 0);
        out.mask = Update::Satellites;
    }
    return true;
}

// Fields are taken strictly in order, each call moving the cursor on, so a changed skip count
// shifts everything after it.
void OEM::ParseTopconPosition(char* cursor, uint16_t zone, Line& out) {
    grilPosition = 1;
    Skip(cursor, 2);
    CopyText(out.time, Next(cursor), 9);
    Skip(cursor, 1); // validity: the solution field alone decides the quality
    const char* solution = Next(cursor);
    // The letter is the second character here, and the first is tested beforehand so that an empty
    // field is not read past its end. Letters B to R are stored as their character codes, 66 to
    // 82; anything else gives 0.
    quality = solution[0] != 0 && Between(solution[1], 'B', 'R') ? static_cast<uint8_t>(solution[1]) : 0;
    satellites.usedGps = Byte(UInt16(Next(cursor), 2));
    satellites.usedGlonass = Byte(UInt16(Next(cursor), 2));
    CopyText(datum, Next(cursor), 6);
    geodetic.position.y = ReadTopconAngle(cursor);
    geodetic.position.x = ReadTopconAngle(cursor);
    grid.position.z = NextNumber(cursor, 20);
    geodetic.position.z = grid.position.z;
    Skip(cursor, 2);
    dop.y = NextNumber(cursor, 15);
    dop.z = NextNumber(cursor, 15);
    // Combined as the root of the sum of squares: 0.8 and 1.5 give 1.7. FormatNmeaBody sends this
    // value in the GGA sentence.
    dop.x = std::sqrt(dop.y * dop.y + dop.z * dop.z);
    sigma.x = NextNumber(cursor, 12);
    // The reply has one value for both horizontal axes. UpdateAdequacy compares sigma.x with its
    // limit.
    sigma.y = sigma.x;
    sigma.z = NextNumber(cursor, 12);
    // Converts km/h to m/s, so 36 becomes 10.
    grid.speed = NextNumber(cursor, 12) / 3.6;
    Skip(cursor, 1);
    const double course = WrapDegrees(NextNumber(cursor, 12));
    grid.course = UDegree(course);
    geodetic.course = UDegree(course);
    // The grid position comes from the grid replies; only the course is turned here.
    UpdateGrid(false, true, zone, false);
    out.mask = Update::Geodetic | Update::Speed | Update::Course | Update::Time | Update::Satellites |
               Update::CorrectionAge | Update::Accuracy;
}

// Serves both GC and MP. With navigation set, four fields are skipped, and quality and datum keep
// the values of an earlier reply. No height is read in either case; that comes from
// ParseTopconPosition.
void OEM::ParseTopconGrid(char* cursor, bool navigation, Line& out) {
    grilPosition = 1;
    Skip(cursor, 2);
    CopyText(out.time, Next(cursor), 9);
    if (navigation) {
        Skip(cursor, 4);
    } else {
        Skip(cursor, 1);
        const char* solution = Next(cursor);
        quality = Between(solution[0], 'B', 'R') ? static_cast<uint8_t>(solution[0]) : 0;
        Skip(cursor, 1);
        CopyText(datum, Next(cursor), 6);
    }
    grid.position.y = NextNumber(cursor, 20);
    grid.position.x = NextNumber(cursor, 20);
    // Limited to the int16_t range first, because converting a double outside it is undefined.
    const double meridian = ZoneCM > 32767.0 ? 32767.0 : ZoneCM < -32768.0 ? -32768.0 : ZoneCM;
    zone = static_cast<int16_t>(Convert::Zone(static_cast<int16_t>(meridian)));
    // TakeLine sets lastLineTime before it parses, so this is the arrival time of the current
    // line.
    grid.time = lastLineTime;
    out.mask = Update::Grid | Update::Time;
}

void OEM::ParseTopconLinks(char* cursor) {
    Skip(cursor, 1);
    const uint32_t n = ClampedCount(cursor);
    radios.SetCount(n);
    // Stops early if the reply holds fewer entries than its count says. Each pass must consume
    // exactly the seven fields of one link, or the next one starts in the wrong place.
    for (uint32_t i = 0; i < n && HasText(cursor); ++i) {
        SkipBrace(cursor);
        Skip(cursor, 2);
        Radio& link = radios.At(i);
        link.id = UInt16(Next(cursor));
        link.age = NextNumber(cursor, 20);
        link.count = UInt32(Next(cursor), 20);
        link.count2 = UInt32(Next(cursor), 20);
        link.linkValue = NextNumber(cursor, 20);
    }
}

void OEM::ParseTopconReferences(char* cursor) {
    Skip(cursor, 1);
    const uint32_t n = ClampedCount(cursor);
    references.SetCount(n);
    // One station takes twelve fields, counting the skipped ones.
    for (uint32_t i = 0; i < n && HasText(cursor); ++i) {
        SkipBrace(cursor);
        Skip(cursor, 1);
        RadioBase& station = references.At(i);
        station.position.y = ReadTopconAngleDm(cursor);
        station.position.x = ReadTopconAngleDm(cursor);
        station.position.z = NextNumber(cursor, 20);
        Skip(cursor, 7);
        station.id = UInt16(Next(cursor));
    }
}

// List 0 is filled from GS replies and list 1 from NS replies.
void OEM::ParseTopconSatellites(char* cursor, uint8_t constellation) {
    Skip(cursor, 1);
    // Unlike the count of links, this one may be 0, which empties the list; more than 32 is cut to
    // 32.
    uint32_t n = UInt16(Next(cursor));
    if (n > 32) n = 32;
    UArray<Satellite>& list = satellites.inView.At(constellation);
    list.SetCount(n);
    for (uint32_t i = 0; i < n && HasText(cursor); ++i) {
        SkipBrace(cursor);
        // Entries of an NS reply start with one extra field.
        if (constellation == 1) Skip(cursor, 1);
        Satellite& satellite = list.At(i);
        satellite.prn = Byte(UInt16(Next(cursor)));
        satellite.elevation = Byte(UInt16(Next(cursor)));
        satellite.azimuth = Int16(Next(cursor));
        SkipBrace(cursor);
        satellite.snr = UInt16(Next(cursor));
        satellite.snr2 = UInt16(Next(cursor));
        satellite.snr3 = UInt16(Next(cursor));
        satellite.status = Byte(UInt16(Next(cursor)));
        // Status 4 to 31 and 63 mean not used. Status 2 or 40, for example, gives 1.
        satellite.used = (satellite.status >= 4 && satellite.status <= 31) || satellite.status == 63 ? 0 : 1;
    }
}

} // namespace GPS
