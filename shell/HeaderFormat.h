#pragma once

// The texts of the run screen's status header: off-line distances, speed, satellites, correction age,
// accuracy, covered area, the rotating caption's entry, and the smoothing of the off-line distances.
// Plain functions, so that every format is tested without a window.

#include "UString.h"

#include <cstdint>

namespace HeaderFormat {

// An off-line distance (metres) as shown: within +-999 cm, cut toward zero. Metric: metres with one
// decimal ("0" under 10 cm), else centimetres, whole ("0" under 1 cm) or with one decimal when fine.
struct Distance {
    UString Text;
    UString Unit;
};
Distance OffLine(double metres, bool metric, bool fine);
// Centimetres always (the implement's), whole.
Distance OffLineCentimetres(double metres);

// km/h of a speed in m/s in at most four characters: "12.5", "105.", ".4".
UString Speed(double metresPerSecond);

// Satellites in use, "12", "12:8" or "12:8:3"; alarm under 4 GPS satellites.
UString Satellites(uint32_t gps, uint32_t glonass, uint32_t beidou);
bool SatelliteAlarm(uint32_t gps);

// Age of corrections in whole seconds, at most 999; alarm above 20 s.
UString CorrectionAge(double seconds);
bool CorrectionAlarm(double seconds);

// Accuracy in metres, three decimals without a leading 0, four characters: ".012", "1.23".
UString Accuracy(double metres);

// Covered hectares of a job's area in square metres; "?" while the job's trail is not loaded.
UString Coverage(bool loaded, double squareMetres);

// Which caption entry shows at a tick time: a new one every 3 s, five with a GNSS offset, else four.
uint32_t CaptionEntry(uint32_t nowMicroseconds, bool hasOffset);

// The smoothed off-line distances: they follow the input within 0.5 s, and jump to it when engage
// permission comes back or after a pause of 0.5 s or more.
class Smoother {
public:
    static constexpr uint32_t kPeriod = 500000; // microseconds

    void Update(uint32_t now, bool engage, double vehicle, double implement);
    double Vehicle() const { return vehicle_; }
    double Implement() const { return implement_; }

private:
    bool started_ = false;
    bool engage_ = false;
    uint32_t previous_ = 0;
    double vehicle_ = 0;
    double implement_ = 0;
};

} // namespace HeaderFormat
