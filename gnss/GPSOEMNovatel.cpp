// NovAtel ASCII logs: '#', the name and the header, ';', the data fields, '*' and a CRC that is not
// checked.
#include "GPSConvert.h"
#include "GPSOEM.h"
#include "GPSOEMFields.h"
#include "UClock.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace GPS {

using namespace fields;

namespace {

// The fix quality of a solution status and position type.
uint8_t NovatelQuality(char*& cursor) {
    // Consumes the status and type fields, so callers go on reading at the field behind them.
    uint8_t quality = std::strcmp(Next(cursor), "SOL_COMPUTED") == 0 ? 1 : 0;
    const char* type = Next(cursor);
    // The type is looked at after the status and replaces its result: SOL_COMPUTED with SINGLE
    // stays 1, with NARROW_INT it becomes 17.
    if (std::strcmp(type, "NARROW_INT") == 0)
        quality = 17;
    else if (std::strcmp(type, "NARROW_FLOAT") == 0 || std::strcmp(type, "OMNISTAR_HP") == 0)
        quality = 5;
    return quality;
}

// hhmm and the seconds of the header's seconds of the week (its seventh field) as a time text.
void HeaderTime(char* header, char* time, int decimals) {
    // Dividing by the seconds of a day and keeping the fraction drops the day of the week.
    // 134135.25 s is one day and 47735.25 s, which is written as 131535.25. With two decimals the
    // text has 9 characters, so time must hold 10.
    Skip(header, 6);
    const double days = NextNumber(header, 15) / 86400.0;
    const double day = (days - std::floor(days)) * 24.0;
    const double hours = std::floor(day);
    const double minutesOfHour = (day - hours) * 60.0;
    const double minutes = std::floor(minutesOfHour);
    const double seconds = (minutesOfHour - minutes) * 60.0;
    std::snprintf(time, 10, decimals == 2 ? "%02u%02u%05.2f" : "%02u%02u%04.1f", static_cast<unsigned>(hours),
                  static_cast<unsigned>(minutes), seconds);
}

// The data fields end at the CRC.
char* DataFields(char* line, char** header) {
    // Next overwrites the semicolon with 0, so header and data become separate strings within the
    // line. If there is no semicolon the data is empty, and its fields then read as empty or 0.
    char* cursor = line;
    char* head = Next(cursor, ';');
    if (header != nullptr) *header = head;
    // Cuts off the CRC, which would otherwise be part of the last field.
    if (char* star = std::strchr(cursor, '*')) *star = 0;
    return cursor;
}

// Gives both horizontal axes the worse of the two values, so neither looks better than the fix is:
// 0.012 and 0.020 both become 0.020.
void LargerHorizontal(UVector::Coord3& sigma) {
    const double larger = sigma.x > sigma.y ? sigma.x : sigma.y;
    sigma.x = larger;
    sigma.y = larger;
}

} // namespace

// Turns Earth-centred metres into longitude (x) and latitude (y) in degrees and the height above
// the WGS84 ellipsoid (z), by repeated improvement of the latitude.
UVector::Coord3 EcefToGeodetic(double x, double y, double z) {
    constexpr double a = 6378137.0;
    constexpr double f = 1.0 / 298.257223563;
    constexpr double e2 = f * (2.0 - f);
    constexpr double b = a * (1.0 - f);
    constexpr double toDegrees = 180.0 / std::numbers::pi;
    const double p = std::hypot(x, y);
    const double longitude = std::atan2(y, x) * toDegrees;
    // On the Earth's axis the cosine of the latitude goes to 0 and the division in the loop would
    // fail, so the pole is answered directly, with the height measured from the polar radius b.
    if (p < 1e-6) return UVector::Coord3(longitude, z < 0.0 ? -90.0 : 90.0, std::fabs(z) - b);
    // This first value is already exact for a point on the ellipsoid itself; the rounds below
    // account for the height.
    double latitude = std::atan2(z, p * (1.0 - e2));
    double height = 0.0;
    // Converges to well below a millimetre within a few rounds anywhere near the Earth's surface.
    for (int i = 0; i < 6; ++i) {
        const double s = std::sin(latitude);
        // The radius of curvature across the meridian at this latitude. The height follows from
        // it, and both then correct the latitude for the next round.
        const double n = a / std::sqrt(1.0 - e2 * s * s);
        height = p / std::cos(latitude) - n;
        latitude = std::atan2(z, p * (1.0 - e2 * n / (n + height)));
    }
    return UVector::Coord3(longitude, latitude * toDegrees, height);
}

bool OEM::ParseNovatel(char* line, uint16_t zone, Line& out) {
    if (*line != '#') return false;
    char* header = nullptr;
    if (StartsWith(line, "#HEADING2A")) {
        ParseNovatelHeading2(DataFields(line, nullptr));
    } else if (StartsWith(line, "#HEADINGRATEA")) {
        char* cursor = DataFields(line, nullptr);
        Skip(cursor, 3);
        align.lengthRate = NextNumber(cursor, 30);
        align.headingRate = UDegree(NextNumber(cursor, 30));
        align.pitchRate = UDegree(NextNumber(cursor, 30));
    } else if (StartsWith(line, "#BSLNXYZ")) {
        char* cursor = DataFields(line, nullptr);
        Skip(cursor, 2);
        base.baseline.x = NextNumber(cursor, 30);
        base.baseline.y = NextNumber(cursor, 30);
        base.baseline.z = NextNumber(cursor, 30);
        sentenceSeen = 1;
    } else if (StartsWith(line, "#BESTVELA") || StartsWith(line, "#RTKVELA")) {
        char* cursor = DataFields(line, nullptr);
        Skip(cursor, 4);
        grid.speed = NextNumber(cursor, 15);
        // Wrapped once and stored for both grid and geodetic, so the two courses stay equal.
        const double course = WrapDegrees(NextNumber(cursor, 15));
        grid.course = UDegree(course);
        geodetic.course = UDegree(course);
        UpdateGrid(false, true, zone, false);
        sentenceSeen = 1;
        out.mask = Update::Speed | Update::Course;
    } else if (StartsWith(line, "#BESTPOSA") || StartsWith(line, "#ROVERPOSA") ||
               StartsWith(line, "#RTKPOSA")) {
        // Taken before the fields are read, so the tick lies as close to the line's arrival as
        // this method can get.
        grid.time = static_cast<int32_t>(TickMicroseconds());
        char* cursor = DataFields(line, &header);
        HeaderTime(header, out.time, 2);
        ParseNovatelPosition(cursor, zone, out);
    } else if (StartsWith(line, "#MASTERPOSA")) {
        grid.time = static_cast<int32_t>(TickMicroseconds());
        char* cursor = DataFields(line, &header);
        HeaderTime(header, out.time, 2); // formed, not applied: the master's epoch is not the rover's
        ParseNovatelMaster(cursor, zone);
    } else if (StartsWith(line, "#HEADINGA")) {
        char* cursor = DataFields(line, &header);
        HeaderTime(header, out.time, 1);
        ParseNovatelHeading(cursor, out);
    } else if (StartsWith(line, "#LBANDSTATA")) {
        // Read through; nothing of it is kept.
    } else if (StartsWith(line, "#PORTSTATSA")) {
        ParseNovatelPortStats(DataFields(line, nullptr));
    } else if (StartsWith(line, "#HWMONITORA")) {
        char* cursor = DataFields(line, nullptr);
        Skip(cursor, 1);
        temperature = NextNumber(cursor, 30);
    } else if (StartsWith(line, "#BESTXYZA")) {
        ParseNovatelCartesian(DataFields(line, nullptr), zone, out);
    } else {
        return false;
    }
    return true;
}

// Fills the geodetic position first and then has UpdateGrid work out the grid from it, so that
// call has to stay behind the coordinates. Latitude comes before longitude in the log.
void OEM::ParseNovatelPosition(char* cursor, uint16_t zone, Line& out) {
    quality = NovatelQuality(cursor);
    geodetic.position.y = NextNumber(cursor, 18);
    geodetic.position.x = NextNumber(cursor, 18);
    grid.position.z = NextNumber(cursor, 18);
    // The log gives the height above mean sea level and then the geoid's undulation; their sum is
    // the ellipsoidal height. 100.0 and 45.5 give 145.5.
    grid.position.z += NextNumber(cursor, 18);
    geodetic.position.z = grid.position.z;
    CopyText(datum, Next(cursor), 6);
    // The deviations come in the order of the coordinates, latitude first, hence y before x.
    sigma.y = NextNumber(cursor, 10);
    sigma.x = NextNumber(cursor, 10);
    sigma.z = NextNumber(cursor, 10);
    LargerHorizontal(sigma);
    Skip(cursor, 1);
    double age = NextNumber(cursor, 30);
    // A NovAtel outside the RTCA slave mode reports no corrections as an age of 0.
    if (Type == 5 && Mode != 5 && age == 0.0) age = 999.0;
    FirstRadio().age = age;
    UpdateGrid(true, false, zone, false);
    sentenceSeen = 1;
    out.mask = Update::Grid | Update::Geodetic | Update::Time | Update::Satellites | Update::CorrectionAge |
               Update::Accuracy;
}

// Keeps the master's position apart from the rover's, in align, where ParseNovatelHeading2 uses it
// as the starting point of the baseline.
void OEM::ParseNovatelMaster(char* cursor, uint16_t zone) {
    quality = NovatelQuality(cursor);
    const double latitude = NextNumber(cursor, 18);
    const double longitude = NextNumber(cursor, 18);
    align.masterPosition.z = NextNumber(cursor, 18);
    align.masterPosition.z += NextNumber(cursor, 18);
    UVector::Coord2 projected;
    // Projected into the same zone as the rover's positions, so that the baseline can be added in
    // grid metres.
    Converter().LatLonToUTM(projected, UVector::Coord2(longitude, latitude), zone, false);
    align.masterPosition.x = projected.x;
    align.masterPosition.y = projected.y;
    Skip(cursor, 1);
    align.masterSigma.y = NextNumber(cursor, 10);
    align.masterSigma.x = NextNumber(cursor, 10);
    align.masterSigma.z = NextNumber(cursor, 10);
    LargerHorizontal(align.masterSigma);
    sentenceSeen = 1;
}

// Depends on a master position stored by ParseNovatelMaster; length, heading and pitch only give
// the offset from it.
void OEM::ParseNovatelHeading2(char* cursor) {
    Skip(cursor, 2);
    align.length = NextNumber(cursor, 30);
    align.heading = UDegree(NextNumber(cursor, 30));
    align.pitch = UDegree(NextNumber(cursor, 30));
    Skip(cursor, 1);
    align.headingSigma = UDegree(NextNumber(cursor, 30));
    align.pitchSigma = UDegree(NextNumber(cursor, 30));
    Skip(cursor, 2);
    align.svsTracked = UInt32(Next(cursor), 30);
    align.svsInSolution = UInt32(Next(cursor), 30);
    // The rover antenna lies the baseline away from the master, along heading and pitch.
    const double h = align.heading.Radians();
    const double p = align.pitch.Radians();
    const double length = align.length;
    // Heading runs clockwise from grid north, so its sine gives the east part and its cosine the
    // north part, both shortened by the pitch. A length of 10 m at heading 90 and pitch 0 adds 10
    // to x; at pitch 30 it adds 8.66 to x and 5 to z.
    grid.position.x = align.masterPosition.x + length * std::cos(p) * std::sin(h);
    grid.position.y = align.masterPosition.y + length * std::cos(p) * std::cos(h);
    grid.position.z = align.masterPosition.z + length * std::sin(p);
}

// Stores heading and pitch in the alignHeading and alignPitch members, apart from the align values
// that ParseNovatelHeading2 fills, and steps over the baseline length.
void OEM::ParseNovatelHeading(char* cursor, Line& out) {
    quality = NovatelQuality(cursor);
    Skip(cursor, 1);
    alignHeading = UDegree(NextNumber(cursor, 18));
    alignPitch = UDegree(NextNumber(cursor, 18));
    Skip(cursor, 1);
    alignHeadingSigma = NextNumber(cursor, 10);
    alignPitchSigma = NextNumber(cursor, 10);
    sentenceSeen = 1;
    out.mask = Update::DualAntenna | Update::Accuracy | Update::Time;
}

void OEM::ParseNovatelCartesian(char* cursor, uint16_t zone, Line& out) {
    quality = 1;
    Skip(cursor, 2);
    const double x = NextNumber(cursor, 18);
    const double y = NextNumber(cursor, 18);
    const double z = NextNumber(cursor, 18);
    // Earth-centred coordinates: through latitude and longitude into the grid like every other fix.
    const UVector::Coord3 position = EcefToGeodetic(x, y, z);
    geodetic.position = position;
    // The height needs no projection and is copied before UpdateGrid is called.
    grid.position.z = position.z;
    grid.time = static_cast<int32_t>(TickMicroseconds());
    UpdateGrid(true, false, zone, false);
    sigma.x = NextNumber(cursor, 10);
    sigma.y = NextNumber(cursor, 10);
    sigma.z = NextNumber(cursor, 10);
    LargerHorizontal(sigma);
    sentenceSeen = 1;
    out.mask = Update::Grid | Update::Geodetic | Update::Accuracy;
}

// Finds the group of the radio's port and keeps its received count. RadioPort counts from 0, so 0
// looks for COM1, as in ConfigureNovatelBase.
void OEM::ParseNovatelPortStats(char* cursor) {
    const char name[5] = {'C', 'O', 'M', static_cast<char>('1' + RadioPort), 0};
    uint32_t groups = UInt16(Next(cursor));
    // The count comes from the line itself. This limit and the HasText test end the loop early
    // when the count is too large or the line is cut short.
    if (groups > 20) groups = 20;
    for (uint32_t i = 0; i < groups && HasText(cursor); ++i) {
        const UString port = UString(Next(cursor)).UpperCase();
        const uint32_t received = UInt32(Next(cursor));
        // The rest of the group is skipped even when the port does not match, so that the cursor
        // stands at the next port name.
        Skip(cursor, 8);
        if (port.Equals(name)) FirstRadio().count = received;
    }
}

} // namespace GPS
