// The GGA sentence with which the correction caster is told where the vehicle is.
#include "GPSOEM.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace GPS {

namespace {

void Append(std::string& text, const char* format, auto... values) {
    char piece[400];
    std::snprintf(piece, sizeof piece, format, values...);
    text += piece;
}

// ",ddmm.mmmmmmm,N" with degreeDigits digits of whole degrees.
void AppendAngle(std::string& text, double angle, int degreeDigits, char positive, char negative) {
    const double magnitude = std::isfinite(angle) ? std::fabs(angle) : 0.0;
    double degrees = std::floor(magnitude);
    double minutes = std::round((magnitude - degrees) * 60.0 * 1e7) / 1e7;
    // Minutes that round up to 60 are the next degree.
    if (minutes >= 60.0) {
        degrees += 1.0;
        minutes -= 60.0;
    }
    Append(text, ",%0*.0f%010.7f,%c", degreeDigits, degrees, minutes, angle < 0.0 ? negative : positive);
}

} // namespace

uint16_t OEM::GgaQuality(const Receiver& receiver) {
    const uint8_t quality = receiver.quality;
    if (quality >= 17 || quality == 4) return 4;
    if (quality >= 5) return 5;
    if (quality == 3) return 2;
    return quality;
}

UString OEM::FormatNmeaBody(const Receiver& receiver) {
    std::string body = "GPGGA";
    const UDateTime& utc = receiver.utc;
    Append(body, ",%02u%02u%02u.%02u", unsigned(uint8_t(utc.Hour)), unsigned(uint8_t(utc.Minute)),
           unsigned(uint8_t(utc.Second)), unsigned(uint16_t(utc.Millisecond)) / 10u);
    AppendAngle(body, receiver.geodetic.position.y, 2, 'N', 'S');
    AppendAngle(body, receiver.geodetic.position.x, 3, 'E', 'W');
    Append(body, ",%1u", unsigned{GgaQuality(receiver)});
    Append(body, ",%02u", unsigned{receiver.satellites.usedGps});
    Append(body, ",%.2f", receiver.dop.x);
    // The ellipsoidal height stands as the altitude, with no geoid separation.
    Append(body, ",%+010.4f,M,+0.0,M,0.0,0000", receiver.geodetic.position.z);
    return UString(body.c_str());
}

UString OEM::FormatNmeaOutput(const Receiver& receiver) {
    const UString body = FormatNmeaBody(receiver);
    char check[8];
    std::snprintf(check, sizeof check, "*%02X", unsigned{NmeaChecksum(body.NarrowText())});
    return UString("$").Concat(body).ConcatChars(check);
}

} // namespace GPS
