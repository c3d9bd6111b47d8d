/*
 * Formats job texts, compares bin setups and does the slope arithmetic for the application tab,
 * with no state shared between calls. Callers pass bearings in degrees clockwise from north and
 * slopes in percent; inside, angles are radians. The bearing and main slope from MainSlope feed
 * CrossSlope, and SlopeVector packs both slopes into the stored vector. SlopesFromVector undoes
 * that only when given the same bearing.
 */
#include "JobRules.h"

#include "BinType.h"
#include "GPSJob.h"
#include "UAngle.h"

#include <cmath>

namespace JobRules {

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

URadian Radians(double degrees) {
    return URadian(degrees / kDegreesPerRadian);
}

bool SameProducts(const ProductList& a, const ProductList& b) {
    // Checked first so that the loop never indexes past the end of b.
    if (a.Count() != b.Count()) return false;
    for (uint32_t i = 0; i < a.Count(); ++i)
        if (!(a.Get(i) == b.Get(i))) return false;
    return true;
}

} // namespace

UString AppliedText(bool trailLoaded, double coveredSquareMetres, double totalApplied) {
    if (trailLoaded) return UString::Format("%.2lf Ha / %.0lf L", coveredSquareMetres / 10000.0, totalApplied);
    return UString::Format("?.?? Ha / %.0lf L", totalApplied);
}

UString EhdText(const GPSJob& job) {
    return job.EHDDate().Format("yyyy/mm/dd");
}

bool SameBinSetup(const BinSetup& a, const BinSetup& b) {
    return a.Title == b.Title && SameProducts(a.Products, b.Products) && a.ProductUID == b.ProductUID &&
           a.Size == b.Size && a.Color == b.Color && a.Unit == b.Unit && a.Rate.Area == b.Rate.Area &&
           a.Rate.Alarm == b.Rate.Alarm && a.Rate.Step == b.Rate.Step && a.AlarmRatio == b.AlarmRatio &&
           a.Alarm.External == b.Alarm.External && a.Scale.Min == b.Scale.Min && a.Scale.Max == b.Scale.Max &&
           a.Rate.Set == b.Rate.Set;
}

bool SameBins(const BinList& a, const BinList& b) {
    if (a.Count() != b.Count()) return false;
    for (uint32_t i = 0; i < a.Count(); ++i)
        if (!SameBinSetup(a.Get(i).Setup(), b.Get(i).Setup())) return false;
    return true;
}

uint32_t IndexAfterDelete(uint32_t current, uint32_t count) {
    // Deleting index 3 selects 2 and deleting index 0 stays at 0; an emptied list also gives 0.
    const uint32_t index = current > 0 ? current - 1 : 0;
    return index < count ? index : 0;
}

double NormalBearing(double degrees) {
    // Adds or takes off a single turn, so -30 becomes 330, while 360 itself stays 360.
    if (degrees < 0.0) return degrees + 360.0;
    if (degrees > 360.0) return degrees - 360.0;
    return degrees;
}

double CompassBearing(const UVector::Coord2& from, const UVector::Coord2& to) {
    // AngleTo counts anticlockwise from the x axis. A target to the north-west has an angle of
    // 135, which gives -45 and then 315.
    return NormalBearing(90.0 - from.AngleTo(to).Value() * kDegreesPerRadian);
}

bool MainSlope(const UVector::Coord3& r, const UVector::Coord3& g, double& slopePercent, double& bearing) {
    const UVector::Coord2 r2(r.x, r.y);
    const UVector::Coord2 g2(g.x, g.y);
    const double d = r2.Distance(g2);
    if (d < 1.0) return false;
    slopePercent = (g.z - r.z) * 100.0 / d;
    bearing = CompassBearing(r2, g2);
    return true;
}

double CrossSlope(const UVector::Coord3& r, double bearingDegrees, double mainPercent,
                  const UVector::Coord3& g) {
    const URadian b = Radians(bearingDegrees);
    // Half pi minus the bearing is the same direction counted from the x axis.
    const URadian a(1.57079632675 - b.Value());
    const UVector::Coord2 direction(a.Cos(), a.Sin());
    // Foot of the perpendicular, unclamped: the line runs on past the reference point both ways.
    const double t = (g.x - r.x) * direction.x + (g.y - r.y) * direction.y;
    // At t = 50 m and a main slope of 2 percent the foot lies 1 m above r.
    const UVector::Coord3 foot(r.x + t * direction.x, r.y + t * direction.y, r.z + t * mainPercent * 0.01);
    const UVector::Coord3 off =
        UVector::Coord3(g.x - foot.x, g.y - foot.y, g.z - foot.z).RotateZ(b);
    // Avoids dividing by a tiny distance from the line.
    if (std::fabs(off.x) < 1.0) return 0.0;
    return off.z * 100.0 / off.x;
}

UVector::Coord2 SlopeVector(double bearingDegrees, double mainPercent, double crossPercent) {
    // Bearing 90 with main 2 and cross 0 gives (0.02, 0).
    return UVector::Coord2(crossPercent, mainPercent).Rotate(Radians(-bearingDegrees)).Scaled(0.01);
}

void SlopesFromVector(const UVector::Coord2& slope, double bearingDegrees, double& mainPercent,
                      double& crossPercent) {
    const UVector::Coord2 turned = slope.Rotate(Radians(bearingDegrees)).Scaled(100.0);
    mainPercent = turned.y;
    crossPercent = turned.x;
}

TypeVisibility VisibilityFor(int typeIndex) {
    TypeVisibility v;
    v.Load = typeIndex == 1 || typeIndex == 4;
    v.Slope = typeIndex == 2 || typeIndex == 3;
    v.Cross = typeIndex != 3;
    return v;
}

} // namespace JobRules
