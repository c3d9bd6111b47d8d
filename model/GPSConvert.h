#pragma once

#include "UAngle.h"
#include "UVector.h"

#include <cstdint>
#include <memory>

namespace GPS {

// WGS84 and UTM constants with everything the series need, derived once.
struct GPSConvertConst {
    double a; // semi-major axis, m
    double inverseFlattening;
    double f;  // flattening
    double b;  // semi-minor axis, m
    double e2; // first eccentricity squared
    double e;
    double ep2; // second eccentricity squared
    double ep;
    double falseEasting;        // m
    double falseNorthing;       // m, in both hemispheres
    double k0;                  // central scale factor
    double zoneWidth;           // degrees
    double forwardMeridianBase; // central meridian = zone x 6 + this
    double e2Series;            // the copy the series use
    double e4;
    double e6;
    double A0; // meridian distance coefficients
    double A2;
    double A4;
    double A6;
    double n; // third flattening
    double n2;
    double n3;
    double n4;
    double G;                   // mean length of one degree of meridian, m
    double inverseMeridianBase; // central meridian = zone x 6 + this - 6
};

// Transverse Mercator in 6-degree UTM zones on WGS84 (Redfearn's series). Geodetic positions are
// (longitude, latitude) in degrees, grid positions (easting, northing) in metres. The false northing of
// 10000000 m is added in both hemispheres. Only read after construction, so any thread may use it.
class Convert {
public:
    Convert();
    ~Convert();
    Convert(const Convert&) = delete;
    Convert& operator=(const Convert&) = delete;

    // Returns the zone used; zone 0 takes it from the longitude. arcSign set subtracts the sixth-harmonic
    // term of the meridian distance (the published series), clear adds it (what the receiver path
    // uses). convergence, when given, receives the grid convergence.
    uint16_t LatLonToUTM(UVector::Coord2& grid, const UVector::Coord2& position, uint16_t zone, bool arcSign,
                         URadian* convergence = nullptr) const;
    // Inverts the arcSign-set variant. Always true.
    bool UTMToLatLon(UVector::Coord2& position, double easting, double northing, uint16_t zone) const;

    // 0 for a longitude that is not a number.
    static uint16_t ZoneOfLongitude(double longitude);
    static uint16_t Zone(int16_t longitude) { return ZoneOfLongitude(longitude); }
    static int16_t CentralMeridianOf(double longitude);
    static int16_t ZoneWestEdge(uint16_t zone) { return static_cast<int16_t>(int(zone) * 6 - 186); }
    static double PointScaleFactor(double easting) {
        const double d = (easting - 500000.0) * 1e-7;
        return 0.9996 + 1.23 * (d * d);
    }
    // Splits the magnitude into whole degrees, whole minutes and seconds; true when the value is negative.
    static bool SplitDegrees(double& degrees, double& minutes, double& seconds, double value);

    const GPSConvertConst& Constants() const { return *c_; }

private:
    std::unique_ptr<const GPSConvertConst> c_;
};

// The program's one converter, built during start-up.
const Convert& Converter();

} // namespace GPS
