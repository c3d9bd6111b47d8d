/*
 * Converts between longitude/latitude and UTM grid positions with truncated power series around a
 * zone's central meridian. The constants are derived once at construction and then only read by
 * both directions. Forward, the longitude difference from the meridian drives the series on top of
 * the meridian distance. Backward, the northing first gives the latitude on the meridian at the
 * same distance, and the easting then corrects it and yields the longitude. The static helpers
 * work out zones, meridians and degree parts without the constants.
 */
#include "GPSConvert.h"

#include <cmath>

namespace GPS {

namespace {

// The order matters, as later values build on earlier ones: f gives b and e2, e2 gives the A
// coefficients, and a and b give n, from which G follows.
GPSConvertConst MakeConstants() {
    GPSConvertConst k{};
    k.a = 6378137.0;
    k.inverseFlattening = 298.257223563;
    k.f = 1.0 / k.inverseFlattening;
    k.b = (1.0 - k.f) * k.a;
    k.e2 = 2.0 * k.f - k.f * k.f;
    k.e = std::sqrt(k.e2);
    k.ep2 = k.e2 / (1.0 - k.e2);
    k.ep = std::sqrt(k.ep2);
    k.falseEasting = 500000.0;
    k.falseNorthing = 10000000.0;
    k.k0 = 0.9996;
    k.zoneWidth = 6.0;
    k.forwardMeridianBase = -183.0;
    k.e2Series = k.e2;
    k.e4 = k.e2 * k.e2;
    k.e6 = k.e2 * k.e4;
    k.A0 = 1.0 - k.e2 / 4.0 - 3.0 * k.e4 / 64.0 - 5.0 * k.e6 / 256.0;
    // 0.375 is 3/8; the 0.05859375 in the next coefficient is 15/256.
    k.A2 = (k.e2 + k.e4 / 4.0 + 15.0 * k.e6 / 128.0) * 0.375;
    k.A4 = (k.e4 + 3.0 * k.e6 / 4.0) * 0.05859375;
    k.A6 = 35.0 * k.e6 / 3072.0;
    k.n = (k.a - k.b) / (k.a + k.b);
    k.n2 = k.n * k.n;
    k.n3 = k.n2 * k.n;
    k.n4 = k.n3 * k.n;
    // Comes to about 111133 m per degree; the inverse divides by it to turn a meridian distance
    // into an angle.
    k.G = k.a * (1.0 - k.n) * (1.0 - k.n2) * (1.0 + 9.0 * k.n2 / 4.0 + 225.0 * k.n4 / 64.0) * UPi / 180.0;
    k.inverseMeridianBase = -177.0;
    return k;
}

// Longitude difference from the central meridian taken the short way round, so a zone across the
// antimeridian (or a longitude given past +-180) still projects near its meridian.
double ShortLongitudeDifference(double d) {
    // The result lies above -180 and up to 180. Longitude 179.9 in zone 1, meridian -177, differs
    // by 356.9; one turn comes off and leaves -3.1.
    if (d > 180.0 || d <= -180.0) d -= 360.0 * std::ceil((d - 180.0) / 360.0);
    return d;
}

} // namespace

Convert::Convert() : c_(std::make_unique<const GPSConvertConst>(MakeConstants())) {}

Convert::~Convert() = default;

uint16_t Convert::LatLonToUTM(UVector::Coord2& grid, const UVector::Coord2& position, uint16_t zone,
                              bool arcSign, URadian* convergence) const {
    const GPSConvertConst& k = *c_;
    // Longitude 10 gives zone 32, whose meridian is 32 x 6 - 183 = 9. A zone passed in is used as
    // it stands, so a position can be projected in a neighbouring zone's grid.
    if (zone == 0) zone = ZoneOfLongitude(position.x);
    const double centralMeridian = zone * k.zoneWidth + k.forwardMeridianBase;
    // The series need radians, here and for the latitude.
    const double w = ShortLongitudeDifference(position.x - centralMeridian) / 180.0 * UPi;
    const double phi = position.y / 180.0 * UPi;

    const double t = std::tan(phi);
    const double T = t * t;
    const double T2 = T * T;
    const double T3 = T2 * T;
    const double w2 = w * w;
    const double w3 = w2 * w;
    const double w4 = w3 * w;
    const double w5 = w4 * w;
    const double w6 = w5 * w;
    const double w7 = w6 * w;
    const double w8 = w7 * w;
    const double s = std::sin(phi);
    const double sin2 = std::sin(2.0 * phi);
    const double sin4 = std::sin(4.0 * phi);
    const double sin6 = std::sin(6.0 * phi);
    const double c = std::cos(phi);
    const double c2 = c * c;
    const double c3 = c2 * c;
    const double c4 = c3 * c;
    const double c5 = c4 * c;
    const double c6 = c5 * c;
    const double c7 = c6 * c;

    // rho and nu are the radii of curvature along the meridian and across it; their ratio psi
    // carries the ellipsoid's shape into the series.
    const double q = 1.0 - k.e2Series * s * s;
    const double rho = k.a * (1.0 - k.e2Series) / std::pow(q, 1.5);
    const double nu = k.a / std::sqrt(q);
    const double psi = nu / rho;
    const double psi2 = psi * psi;
    const double psi3 = psi2 * psi;
    const double psi4 = psi3 * psi;

    // Distance along the meridian from the equator to this latitude, before the scale factor.
    double m = k.a * k.A0 * phi - k.a * k.A2 * sin2 + k.a * k.A4 * sin4;
    // The term reaches about 0.022 m, at latitude 15 for example, so the two variants differ by up
    // to some 4.4 cm in northing. Grid positions made with one must not be mixed with those of the
    // other.
    if (arcSign)
        m -= k.a * k.A6 * sin6;
    else
        m += k.a * k.A6 * sin6;

    // Odd powers of w only: the offset is zero on the meridian and changes sign across it.
    const double e =
        nu * (w * c + w3 * c3 * (psi - T) / 6.0 +
              w5 * c5 * (4.0 * psi3 * (1.0 - 6.0 * T) + psi2 * (1.0 + 8.0 * T) - 2.0 * psi * T + T2) / 120.0 +
              w7 * c7 * (61.0 - 479.0 * T + 179.0 * T2 - T3) / 5040.0);
    // Even powers of w, so positions equally far east and west of the meridian get the same
    // northing.
    const double n = m + nu * s *
                             (w2 * c / 2.0 + w4 * c3 * (4.0 * psi2 + psi - T) / 24.0 +
                              w6 * c5 *
                                  (8.0 * psi4 * (11.0 - 24.0 * T) - 28.0 * psi3 * (1.0 - 6.0 * T) +
                                   psi2 * (1.0 - 32.0 * T) - 2.0 * psi * T + T2) /
                                  720.0 +
                              w8 * c7 * (1385.0 - 3111.0 * T + 543.0 * T2 - T3) / 40320.0);

    // Written after the last read of position, so one object may serve as both. The equator on the
    // central meridian gives (500000, 10000000).
    grid.x = k.k0 * e + k.falseEasting;
    grid.y = k.k0 * n + k.falseNorthing;

    if (convergence) {
        // Negative east of the meridian in the northern hemisphere: at latitude 45 and 3 degrees
        // east it is about -2.12 degrees, passed on in radians.
        const double gamma = s * (-w - w3 * c2 * (2.0 * psi2 - psi) / 3.0 -
                                  w5 * c4 *
                                      (psi4 * (11.0 - 24.0 * T) - psi3 * (11.0 - 36.0 * T) +
                                       2.0 * psi2 * (1.0 - 7.0 * T) + psi * T) /
                                      15.0 -
                                  w7 * c6 * (17.0 - 26.0 * T + 2.0 * T2) / 315.0);
        convergence->Set(gamma);
    }
    return zone;
}

bool Convert::UTMToLatLon(UVector::Coord2& position, double easting, double northing, uint16_t zone) const {
    const GPSConvertConst& k = *c_;
    // E keeps the scale factor, which the series divide out through x and K, whereas the northing
    // is unscaled at once.
    const double E = easting - k.falseEasting;
    const double m = (northing - k.falseNorthing) / k.k0;
    const double sigma = m * UPi / (180.0 * k.G);

    // Latitude of the point on the central meridian with this meridian distance. The series below
    // are all evaluated at this latitude, not at the final one.
    const double foot = sigma + (3.0 * k.n / 2.0 - 27.0 * k.n3 / 32.0) * std::sin(2.0 * sigma) +
                        (21.0 * k.n2 / 16.0 - 55.0 * k.n4 / 32.0) * std::sin(4.0 * sigma) +
                        (151.0 * k.n3 / 96.0) * std::sin(6.0 * sigma) +
                        (1097.0 * k.n4 / 512.0) * std::sin(8.0 * sigma);

    const double s = std::sin(foot);
    const double q = 1.0 - k.e2Series * s * s;
    const double rho = k.a * (1.0 - k.e2Series) / std::pow(q, 1.5);
    const double nu = k.a / std::pow(q, 0.5);
    const double t = std::tan(foot);
    const double T = t * t;
    const double T2 = T * T;
    const double T3 = T2 * T;
    const double psi = nu / rho;
    const double psi2 = psi * psi;
    const double psi3 = psi2 * psi;
    const double psi4 = psi3 * psi;
    const double x = E / (k.k0 * nu);
    const double x3 = x * x * x;
    const double x5 = x3 * x * x;
    const double x7 = x5 * x * x;
    const double secant = 1.0 / std::cos(foot);
    const double K = t / (k.k0 * rho);

    // With E zero the corrections vanish and the latitude is foot itself.
    const double phi =
        foot - K * E * x / 2.0 + K * E * x3 / 24.0 * (-4.0 * psi2 + 9.0 * psi * (1.0 - T) + 12.0 * T) -
        K * E * x5 / 720.0 *
            (8.0 * psi4 * (11.0 - 24.0 * T) - 12.0 * psi3 * (21.0 - 71.0 * T) +
             15.0 * psi2 * (15.0 - 98.0 * T + 15.0 * T2) + 180.0 * psi * (5.0 * T - 3.0 * T2) + 360.0 * T2) +
        K * E * x7 / 40320.0 * (1385.0 + 3633.0 * T + 4095.0 * T2 + 1575.0 * T3);

    const double w =
        secant *
        (x - x3 / 6.0 * (psi + 2.0 * T) +
         x5 / 120.0 * (-4.0 * psi3 * (1.0 - 6.0 * T) + psi2 * (9.0 - 68.0 * T) + 72.0 * psi * T + 24.0 * T2) -
         x7 / 5040.0 * (61.0 + 662.0 * T + 1320.0 * T2 + 720.0 * T3));

    // Zone 31 gives 186 - 177 - 6 = 3 degrees, the same meridian as the forward direction. The sum
    // is not wrapped, so a point past the antimeridian comes out beyond 180 in magnitude.
    const double lambda = (zone * k.zoneWidth + k.inverseMeridianBase - k.zoneWidth) * UPi / 180.0 + w;
    position.x = lambda * 180.0 / UPi;
    position.y = phi * 180.0 / UPi;
    return true;
}

uint16_t Convert::ZoneOfLongitude(double longitude) {
    if (!std::isfinite(longitude)) return 0;
    // One turn off either way is the common case; fmod brings any other value into range as well, exactly.
    if (longitude < -180.0 || longitude > 180.0) {
        // fmod keeps the sign and leaves less than one turn, so a single correction is enough: 190
        // becomes -170, and -190 becomes 170.
        longitude = std::fmod(longitude, 360.0);
        if (longitude < -180.0)
            longitude += 360.0;
        else if (longitude > 180.0)
            longitude -= 360.0;
    }
    // Adding 186 makes zone 1 begin at -180: -177 gives 9 / 6, so 1, and 10 gives 196 / 6, so 32.
    return static_cast<uint16_t>(std::floor((longitude + 186.0) / 6.0));
}

int16_t Convert::CentralMeridianOf(double longitude) {
    // floor, not truncation, keeps western longitudes right: -1 gives -6 + 3 = -3, and 10 gives 9.
    // The longitude is not wrapped first.
    const double meridian = std::floor(longitude / 6.0) * 6.0 + 3.0;
    // Limits the value before the cast, which is undefined for one out of range. The negated test
    // also catches not-a-number, which ends as 0.
    if (!(meridian > -32768.0)) return meridian < 0.0 ? -32768 : 0;
    if (meridian > 32767.0) return 32767;
    return static_cast<int16_t>(meridian);
}

// -12.5125 gives 12, 30 and 45 with true. The sign has to travel separately because -0.5 has 0
// whole degrees. Nothing is rounded, so seconds may come out just under 60.
bool Convert::SplitDegrees(double& degrees, double& minutes, double& seconds, double value) {
    const double magnitude = std::fabs(value);
    degrees = std::floor(magnitude);
    const double fractionMinutes = (magnitude - degrees) * 60.0;
    minutes = std::floor(fractionMinutes);
    seconds = (fractionMinutes - minutes) * 60.0;
    return value < 0.0;
}

const Convert& Converter() {
    // A local static is built on first use, and by one thread only, so callers in other files'
    // static initialisers get a finished object.
    static const Convert instance;
    return instance;
}

namespace {
// Builds the converter during static initialisation, as every other start-up user expects it ready;
// through the accessor an earlier user still gets a constructed one.
[[maybe_unused]] const Convert& startupConverter = Converter();
} // namespace

} // namespace GPS
