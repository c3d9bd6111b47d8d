#include "GPSOEM.h"

#include "GPSOEMFields.h"
#include "UClock.h"
#include "UComm.h"

#include <cmath>
#include <cstring>

namespace GPS {

using namespace fields;

namespace {

constexpr double KnotsToMetresPerSecond = 0.514444444444444;
constexpr uint32_t GsaEpoch = 250000; // µs within which GSA sentences add to one used list

// Two decimal digits of value into text.
void TwoDigits(char* text, uint32_t value) {
    text[0] = static_cast<char>('0' + value / 10 % 10);
    text[1] = static_cast<char>('0' + value % 10);
}

} // namespace

uint8_t HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return 0;
}

namespace {

// The checksum's star when the sum matches, else null.
char* ChecksumStar(char* text) {
    if (text == nullptr || *text == 0) return nullptr;
    char* body = *text == '$' ? text + 1 : text;
    char* p = std::strchr(body, '*');
    if (p == nullptr || p[1] == 0 || p[2] == 0) return nullptr;
    const uint8_t sum = NmeaChecksum(std::string_view(body, size_t(p - body)));
    return sum == static_cast<uint8_t>(HexDigitValue(p[1]) * 16 + HexDigitValue(p[2])) ? p : nullptr;
}

enum class Sentence { Unknown, Rmc, Gga, Vtg, Zda, Gst, Gsv, Gsa, Hdt };

bool Same(const char* a, const char* b, size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// The sentence a name stands for, by its talker and its type; constellation gets the satellite list
// of GSV and GSA, system the talker's system.
Sentence Classify(const char* name, uint8_t& constellation, uint8_t& system) {
    constellation = 0;
    system = System::Any;
    if (name[0] != '$' || name[1] == 0 || name[2] == 0) return Sentence::Unknown;
    const bool gbd = name[1] == 'G' && name[2] == 'B' && name[3] == 'D';
    const char* type = name + (gbd ? 4 : 3);
    if (type[0] == 0 || type[1] == 0 || type[2] == 0) return Sentence::Unknown;
    const bool gp = !gbd && name[1] == 'G' && name[2] == 'P';
    const bool gn = !gbd && name[1] == 'G' && name[2] == 'N';
    const bool gl = !gbd && name[1] == 'G' && name[2] == 'L';
    const bool bd = name[1] == 'B' && name[2] == 'D';
    if (gp) system = System::Gps;
    if (gl) system = System::Glonass;
    if (gbd || bd || (name[1] == 'G' && name[2] == 'B')) system = System::Beidou;
    if (name[1] == 'G' && name[2] == 'A') system = System::Galileo;
    if (name[1] == 'G' && name[2] == 'Q') system = System::Qzss;
    if (name[1] == 'G' && name[2] == 'I') system = System::Navic;
    if (Same(type, "GSV", 3)) {
        constellation = gbd || bd ? 2 : gl ? 1 : 0;
        // Every other "$G" talker (GA, GB, GQ ...) goes to the first list.
        return gbd || bd || name[1] == 'G' ? Sentence::Gsv : Sentence::Unknown;
    }
    if (Same(type, "GSA", 3)) return gp || gl || gbd || bd || gn ? Sentence::Gsa : Sentence::Unknown;
    if (!gp && !gn) return Sentence::Unknown;
    if (Same(type, "GGA", 3)) return Sentence::Gga;
    if (Same(type, "RMC", 3)) return Sentence::Rmc;
    if (Same(type, "VTG", 3)) return Sentence::Vtg;
    if (Same(type, "ZDA", 3)) return Sentence::Zda;
    if (Same(type, "GST", 3)) return Sentence::Gst;
    if (Same(type, "HDT", 3)) return Sentence::Hdt;
    return Sentence::Unknown;
}

// The system a satellite number belongs to, as its talker gave it: receivers that number GLONASS 65 to
// 96 may list those under the GPS talker too.
uint8_t SystemOf(uint8_t talker, uint32_t prn) {
    return talker == System::Gps && prn >= 65 && prn <= 96 ? System::Glonass : talker;
}

bool SameSystem(uint8_t a, uint8_t b) {
    return a == System::Any || b == System::Any || a == b;
}

} // namespace

bool NmeaChecksumOk(const char* text) {
    // Only read: the star is looked for, never written.
    return ChecksumStar(const_cast<char*>(text)) != nullptr;
}

uint8_t NmeaChecksum(std::string_view body) {
    uint8_t sum = 0;
    for (const char c : body)
        sum = static_cast<uint8_t>(sum ^ static_cast<uint8_t>(c));
    return sum;
}

double ReadNmeaAngle(char*& cursor) {
    const double value = NextNumber(cursor, 15);
    const char* hemisphere = Next(cursor);
    const double degrees = std::trunc(value / 100.0);
    double angle = degrees + (value - degrees * 100.0) / 60.0;
    if (*hemisphere == 'S' || *hemisphere == 'W') angle = -angle;
    return angle;
}

void OEM::SetDate(const char* text) {
    uint32_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        char digits[3] = {};
        CopyText(digits, text, 2);
        parts[i] = UInt16(digits, 2);
        for (int j = 0; j < 2 && *text != 0; ++j)
            ++text;
    }
    utc.Day = static_cast<uint8_t>(parts[0]);
    utc.Month = static_cast<uint8_t>(parts[1]);
    utc.Year = static_cast<int16_t>(parts[2]);
}

void OEM::SetTime(const char* text) {
    const double t = std::fabs(Number(text, 30));
    double whole;
    const double fraction = std::modf(t, &whole);
    // Rounded: hundredths such as .90 lie just below their value in binary.
    const double milliseconds = std::floor(fraction * 1000.0 + 0.5);
    utc.Millisecond = static_cast<int16_t>(milliseconds > 999.0 ? 999.0 : milliseconds);
    utc.Second = static_cast<int8_t>(std::fmod(whole, 100.0));
    utc.Minute = static_cast<int8_t>(std::fmod(std::floor(whole / 100.0), 100.0));
    utc.Hour = static_cast<int8_t>(std::fmod(std::floor(whole / 10000.0), 100.0));
}

Radio& OEM::FirstRadio() {
    return radios.At(0);
}

uint16_t OEM::ParseSentence(char* line, uint16_t zone) {
    if (line == nullptr) return 0;
    SkipBlanks(line);
    if (lineEcho_ != nullptr && lineEcho_->IsOpen()) {
        // One block, so that the line and its end go out together or the end is what is cut.
        std::string echoed(line);
        echoed += "\r\n";
        lineEcho_->Write(echoed.data(), static_cast<uint32_t>(echoed.size()), true);
    }
    Line out;
    if (!pendingBlock_.IsEmpty() && *line != '$') {
        // The block's status line; an NMEA sentence between the two is read as what it is.
        ParseTerraStarStatus(line);
    } else if (*line == '$') {
        if (!ParseNmea(line, zone, out)) return 0;
    } else if (!ParseNovatel(line, zone, out)) {
        if (!ParseTopcon(line, zone, out)) return 0;
    }
    lastWasGsa = out.isGsa ? 1 : 0;
    if (out.mask & Update::Date) SetDate(out.date);
    if (out.mask & Update::Time) SetTime(out.time);
    return out.mask;
}

bool OEM::ParseNmea(char* line, uint16_t zone, Line& out) {
    char* star = ChecksumStar(line);
    if (star == nullptr) return false;
    *star = 0; // the checksum is no field
    char* cursor = line;
    uint8_t constellation = 0;
    uint8_t system = System::Any;
    const Sentence sentence = Classify(Next(cursor), constellation, system);
    if (sentence == Sentence::Gsa) out.isGsa = true;
    // A Topcon receiver's own position replies stand in for these.
    const bool gated = sentence != Sentence::Zda && sentence != Sentence::Hdt;
    if (sentence == Sentence::Unknown || (gated && grilPosition)) return true;
    if (sentence != Sentence::Zda) sentenceSeen = 1;
    switch (sentence) {
    case Sentence::Rmc:
        ParseRmc(cursor, zone, out);
        break;
    case Sentence::Gga:
        ParseGga(cursor, zone, out);
        break;
    case Sentence::Vtg:
        ParseVtg(cursor, zone, out);
        break;
    case Sentence::Zda:
        ParseZda(cursor, out);
        break;
    case Sentence::Gst:
        ParseGst(cursor, out);
        break;
    case Sentence::Gsv:
        ParseGsv(cursor, constellation, system, out);
        break;
    case Sentence::Gsa:
        ParseGsa(cursor, system, out);
        break;
    case Sentence::Hdt:
        ParseHdt(cursor, zone, out);
        break;
    case Sentence::Unknown:
        break;
    }
    return true;
}

void OEM::ParseRmc(char* cursor, uint16_t zone, Line& out) {
    CopyText(out.time, Next(cursor), 9);
    // Only "A" is a fix; a void sentence carries nothing to steer by.
    bool valid = *Next(cursor) == 'A';
    const double latitude = ReadNmeaAngle(cursor);
    const double longitude = ReadNmeaAngle(cursor);
    const double speed = NextNumber(cursor, 15) * KnotsToMetresPerSecond;
    const double course = WrapDegrees(NextNumber(cursor, 15));
    CopyText(out.date, Next(cursor), 6);
    Skip(cursor, 2); // magnetic variation
    // The mode indicator of NMEA 2.3 and later says what kind of fix it is; older receivers send none.
    const char mode = *Next(cursor);
    if (mode == 'N') valid = false;
    out.mask = Update::Time | Update::Date;
    if (!valid) {
        quality = 0;
        return;
    }
    // A receiver that sends GGA reports its fix quality there. RMC says RTK only by its mode.
    if (!ggaSeen) quality = mode == 'R' ? 4 : mode == 'F' ? 5 : mode == 'D' ? 2 : 1;
    grid.speed = speed;
    grid.course = UDegree(course);
    geodetic.course = UDegree(course);
    out.mask |= Update::Speed | Update::Course;
    if (latitude != 0.0 && longitude != 0.0) {
        geodetic.position.y = latitude;
        geodetic.position.x = longitude;
        grid.time = lastLineTime;
        out.mask |= Update::Grid | Update::Geodetic;
        UpdateGrid(true, true, zone, false);
    }
}

void OEM::ParseGga(char* cursor, uint16_t zone, Line& out) {
    ggaSeen = 1;
    CopyText(out.time, Next(cursor), 9);
    const double latitude = ReadNmeaAngle(cursor);
    const double longitude = ReadNmeaAngle(cursor);
    quality = Byte(UInt16(Next(cursor), 2));
    const uint8_t used = Byte(UInt16(Next(cursor), 5));
    if (!gsvSeen || (!gsaSeen && Type != 8)) satellites.usedGps = used;
    const double hdop = NextNumber(cursor, 15);
    dop = UVector::Coord3(hdop, hdop, hdop);
    grid.position.z = NextNumber(cursor, 10);
    Skip(cursor, 1);
    grid.position.z += NextNumber(cursor, 10);
    geodetic.position.z = grid.position.z;
    Skip(cursor, 1);
    FirstRadio().age = NextNumber(cursor, 10);
    out.mask = Update::Satellites | Update::CorrectionAge | Update::Time;
    if (latitude != 0.0 && longitude != 0.0) {
        geodetic.position.y = latitude;
        geodetic.position.x = longitude;
        grid.time = lastLineTime;
        out.mask |= Update::Grid | Update::Geodetic;
        UpdateGrid(true, false, zone, false);
    }
}

void OEM::ParseVtg(char* cursor, uint16_t zone, Line& out) {
    out.mask = Update::Speed | Update::Course;
    // The Omnistar receiver of the GMS200 family sends a course of its own there.
    if (Type == 2 && Mode == 4) return;
    const double course = WrapDegrees(NextNumber(cursor, 15));
    grid.course = UDegree(course);
    geodetic.course = UDegree(course);
    Skip(cursor, 3);
    grid.speed = NextNumber(cursor, 15) * KnotsToMetresPerSecond;
    UpdateGrid(false, true, zone, false);
}

void OEM::ParseZda(char* cursor, Line& out) {
    Skip(cursor, 1);
    const uint32_t day = UInt16(Next(cursor));
    const uint32_t month = UInt16(Next(cursor));
    const uint32_t year = UInt16(Next(cursor));
    TwoDigits(out.date, day % 100);
    TwoDigits(out.date + 2, month % 100);
    TwoDigits(out.date + 4, year % 100);
    out.date[6] = 0;
    out.mask = Update::Date;
}

void OEM::ParseGst(char* cursor, Line& out) {
    Skip(cursor, 5);
    sigma.y = NextNumber(cursor, 10);
    sigma.x = NextNumber(cursor, 10);
    if (sigma.y > sigma.x) sigma.x = sigma.y;
    sigma.z = Number(cursor, 10);
    out.mask = Update::Accuracy;
}

void OEM::ParseGsv(char* cursor, uint8_t constellation, uint8_t talker, Line& out) {
    gsvSeen = 1;
    const uint16_t total = UInt16(Next(cursor));
    const uint16_t number = UInt16(Next(cursor));
    if (number == 0) return;
    UArray<Satellite>& list = satellites.inView.At(constellation);
    if (number == 1) {
        // A satellite goes when a whole set of its talker has passed without it; the other systems
        // sharing the list keep theirs.
        for (uint32_t i = list.Count(); i-- > 0;) {
            Satellite& satellite = list.At(i);
            if (satellite.system != talker) continue;
            if (satellite.seen == 0)
                list.DeleteAt(i);
            else
                satellite.seen = 0;
        }
    }
    Skip(cursor, 1);
    for (int group = 0; group < 12 && HasText(cursor); ++group) {
        if (*cursor == '(') ++cursor;
        // A group has four fields; a lone field after the last group is the signal of newer receivers.
        int commas = 0;
        for (const char* p = cursor; *p != 0 && commas < 3; ++p)
            if (*p == ',') ++commas;
        if (commas < 3) break;
        Satellite record;
        record.prn = Byte(UInt16(Next(cursor)));
        const int16_t elevation = Int16(Next(cursor));
        record.elevation = Byte(elevation < 0 ? 0 : static_cast<uint32_t>(elevation));
        record.azimuth = Int16(Next(cursor));
        record.snr = UInt16(Next(cursor));
        // Receivers fill a set's last sentence with empty groups: no satellite 0.
        if (record.prn == 0) continue;
        record.seen = 1;
        record.system = talker;
        if (!gsaSeen && Type == 8) {
            record.used = 1;
        } else {
            const uint8_t system = SystemOf(talker, record.prn);
            for (uint32_t i = 0; i < satellites.usedPrns.Count(); ++i)
                if (satellites.usedPrns.Get(i) == record.prn &&
                    (i >= satellites.usedSystems.Count() ||
                     SameSystem(satellites.usedSystems.Get(i), system)))
                    record.used = 1;
        }
        Satellite* same = nullptr;
        for (Satellite* s : list)
            if (s != nullptr && s->prn == record.prn && s->system == talker) same = s;
        if (same != nullptr)
            *same = record;
        else
            list.AddCopy(record);
    }
    // Counted once the set is whole, from the satellites its talkers last reported.
    if (number == total) {
        uint32_t count = 0;
        for (const Satellite* s : list)
            if (s != nullptr && s->seen && s->used) ++count;
        uint8_t* used[3] = {&satellites.usedGps, &satellites.usedGlonass, &satellites.usedBeidou};
        if (constellation < 3) *used[constellation] = Byte(count);
    }
    out.mask = Update::Satellites;
}

void OEM::ParseGsa(char* cursor, uint8_t talker, Line& out) {
    out.mask = Update::Satellites | Update::Accuracy;
    Skip(cursor, 2);
    if (*cursor == '(') ++cursor;
    const char* fields[35];
    uint32_t n = 0;
    while (n < 35 && HasText(cursor))
        fields[n++] = Next(cursor);
    // NMEA 4.1 adds the system id as the 18th field, after twelve satellites and the three DOPs.
    bool systemGiven = false;
    uint8_t system = System::Any;
    if (n == 16) {
        const uint16_t id = UInt16(fields[--n]);
        systemGiven = true;
        system = id <= System::Navic ? static_cast<uint8_t>(id) : System::Any;
    }
    if (n < 3) return;
    dop.x = Number(fields[n - 2], 10);
    dop.y = dop.x;
    dop.z = Number(fields[n - 1], 10);
    const uint32_t now = TickMicroseconds();
    if (!gsaSeen || IsTimeUp(static_cast<uint32_t>(gsaEpochTime), GsaEpoch, now) || !lastWasGsa) {
        gsaSeen = 1;
        gsaEpochTime = static_cast<int32_t>(now);
        satellites.usedPrns.SetCount(0);
        satellites.usedSystems.SetCount(0);
    }
    for (uint32_t i = 0; i + 3 < n; ++i) {
        // An empty slot is no satellite.
        const double prn = Number(fields[i], 10) + 0.5;
        if (prn < 1.0) continue;
        const uint8_t number = prn >= 255.0 ? 255 : static_cast<unsigned char>(prn);
        satellites.usedPrns.Add(number);
        satellites.usedSystems.Add(systemGiven ? system : SystemOf(talker, number));
    }
}

void OEM::ParseHdt(char* cursor, uint16_t zone, Line& out) {
    // Receivers without a heading solution send the field empty: that is no heading of 0.
    const char* field = Next(cursor);
    if (*field == 0) return;
    heading = UDegree(Number(field, 15));
    UpdateGrid(false, false, zone, true);
    const uint32_t now = TickMicroseconds();
    headingTime = static_cast<int32_t>(now == 0 ? 1 : now);
    out.mask = Update::Course;
}

} // namespace GPS
