/*
 * Turns guidance values into the short texts of the status header. Off-line distances pass through
 * whole micrometres and are cut by integer division, while speed, accuracy and area are printed by
 * snprintf, which rounds, and the first two are then trimmed to four characters. The formatting
 * functions keep no state. Only the Smoother does, and it needs a microsecond clock from its
 * caller.
 */
#include "HeaderFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace HeaderFormat {

namespace {

constexpr double kLimitCentimetres = 999;

// Whole micrometres first, so that binary noise (1.23 is 1.2299999...) cannot move a cut; every cut after
// that is integer division, which goes toward zero whatever the C library does with ties.
long long Micrometres(double metres) {
    // A NaN or infinite distance reads as zero, since llround has no defined result for it.
    if (!std::isfinite(metres)) return 0;
    const double limited = std::clamp(metres, -kLimitCentimetres / 100, kLimitCentimetres / 100);
    return std::llround(limited * 1e6);
}

// sign, whole part, and decimals digits of value / unit, cut toward zero.
std::string Fixed(long long micrometres, long long unit, int decimals) {
    // Example: 123456 micrometres in centimetres with one decimal gives the divisor 1000, then
    // 123, then "+12.3". The unit must be divisible by ten for each decimal, or the divisor is no
    // longer exact.
    long long scaled = micrometres;
    long long divisor = unit;
    for (int i = 0; i < decimals; ++i)
        divisor /= 10;
    scaled /= divisor;
    // Taken from the uncut value, so -500 micrometres in centimetres with one decimal reads "-0.0"
    // and keeps its side.
    const char sign = micrometres < 0 ? '-' : '+';
    const long long magnitude = std::llabs(scaled);
    long long power = 1;
    for (int i = 0; i < decimals; ++i)
        power *= 10;
    std::string text(1, sign);
    text += std::to_string(magnitude / power);
    if (decimals > 0) {
        std::string fraction = std::to_string(magnitude % power);
        // Restores the zeros that to_string drops: a remainder of 5 with two decimals becomes
        // "05". The remainder is below the power of ten, so the subtraction cannot wrap.
        fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
        text += '.' + fraction;
    }
    return text;
}

constexpr long long kMetre = 1000000;
constexpr long long kCentimetre = 10000;

} // namespace

// The fine flag has no effect on metric output. Texts under the threshold are a bare "0" without a
// sign; the others carry "+" or "-".
Distance OffLine(double metres, bool metric, bool fine) {
    const long long um = Micrometres(metres);
    if (metric) {
        if (std::llabs(um) < 10 * kCentimetre) return {UString("0"), UString("m")};
        return {UString(Fixed(um, kMetre, 1).c_str()), UString("m")};
    }
    if (fine) return {UString(Fixed(um, kCentimetre, 1).c_str()), UString("cm")};
    if (std::llabs(um) < kCentimetre) return {UString("0"), UString("cm")};
    return {UString(Fixed(um, kCentimetre, 0).c_str()), UString("cm")};
}

Distance OffLineCentimetres(double metres) { return OffLine(metres, false, false); }

UString Speed(double metresPerSecond) {
    char text[64];
    // The sign is dropped, so reversing reads like driving forward. The upper limit keeps the text
    // within the buffer.
    const double kmh = std::isfinite(metresPerSecond) ? std::min(std::fabs(metresPerSecond) * 3.6, 1e9) : 0;
    std::snprintf(text, sizeof text, "%.1f", kmh);
    const std::string s(text);
    // 0.1 m/s is 0.36 km/h, printed "0.4" and shown ".4"; 29.2 m/s is printed "105.1" and shown
    // "105.".
    return UString((s[0] == '0' ? s.substr(1, 4) : s.substr(0, 4)).c_str());
}

UString Satellites(uint32_t gps, uint32_t glonass, uint32_t beidou) {
    char text[48];
    // A BeiDou count forces all three places, so a missing GLONASS reads as 0, as in "12:0:3".
    if (beidou != 0)
        std::snprintf(text, sizeof text, "%u:%u:%u", gps, glonass, beidou);
    else if (glonass != 0)
        std::snprintf(text, sizeof text, "%u:%u", gps, glonass);
    else
        std::snprintf(text, sizeof text, "%u", gps);
    return UString(text);
}

bool SatelliteAlarm(uint32_t gps) { return gps < 4; }

UString CorrectionAge(double seconds) {
    // No age that can be read (negative, not a number) reads as the longest.
    unsigned age = 999;
    // The upper bound keeps the cast to 16 bits within range.
    if (std::isfinite(seconds) && seconds >= 0 && seconds < 65536)
        age = std::min<unsigned>(static_cast<uint16_t>(seconds), 999);
    char text[8];
    std::snprintf(text, sizeof text, "%u", age);
    return UString(text);
}

// Negated so that NaN raises the alarm. The uncut age is compared: 20.4 s shows "20" and still
// alarms.
bool CorrectionAlarm(double seconds) { return !(seconds <= 20); }

UString Accuracy(double metres) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", std::isfinite(metres) ? std::clamp(metres, -1e6, 1e6) : 0.0);
    std::string s(text);
    if (!s.empty() && s[0] == '0') s.erase(0, 1);
    return UString(s.substr(0, 4).c_str());
}

UString Coverage(bool loaded, double squareMetres) {
    if (!loaded) return UString("?");
    const double ha = squareMetres / 10000;
    char text[64];
    std::snprintf(text, sizeof text, ha < 100 ? "%.1f" : "%.0f", ha);
    return UString(text);
}

uint32_t CaptionEntry(uint32_t nowMicroseconds, bool hasOffset) {
    return (nowMicroseconds / 3000000u) % (hasOffset ? 5u : 4u);
}

void Smoother::Update(uint32_t now, bool engage, double vehicle, double implement) {
    if (!started_) {
        started_ = true;
        previous_ = now;
        vehicle_ = vehicle;
        implement_ = implement;
        engage_ = engage;
    }
    if (engage) {
        // Unsigned subtraction stays right when the clock wraps: from 4294967196 to 100 gives 200.
        const uint32_t elapsed = now - previous_;
        if (!engage_ || elapsed >= kPeriod) {
            vehicle_ = vehicle;
            implement_ = implement;
        } else {
            // Ticks 200 ms apart give a share of 0.4, so a step from 0 to 1 reads 0.4, then 0.64.
            const double share = static_cast<double>(elapsed) / kPeriod;
            vehicle_ += (vehicle - vehicle_) * share;
            implement_ += (implement - implement_) * share;
        }
    }
    // Kept up to date without permission too, while the distances are held; this is how its return
    // is noticed.
    engage_ = engage;
    previous_ = now;
}

} // namespace HeaderFormat
