/*
 * Computes the mark page's texts and swath decisions from its arguments, keeping no state of its
 * own between calls. Positions go through PositionText, which gives grid text or converts to
 * longitude and latitude and, for the degrees form, has SplitDms cut both angles. Where there is
 * nothing to name, as in ShapefileBase and PlotNumberText, the answer is an empty text.
 */
#include "MarkRules.h"

#include "GPSConvert.h"
#include "GPSLayout.h"
#include "GPSPoint.h"
#include "GPSRunline.h"

#include <cmath>
#include <cstdlib>

namespace MarkRules {

UString LabelOfCaption(const UString& caption) {
    return caption.CharAt(0) == u'=' ? caption.Rest(1) : caption;
}

Dms SplitDms(double degrees) {
    // Whole tenths of an arc second: the parts are cut from one integer, so no part rounds up to 60.
    const double rounded = std::floor(degrees * 36000 + 0.5);
    // The sign comes from the rounded value, so an angle that rounds to zero gets '+'. For -1.5
    // degrees there are 54000 tenths: '-', 1 degree, 30 minutes, 0.0 seconds.
    const long long tenths = std::llabs(static_cast<long long>(rounded));
    return Dms{rounded < 0 ? '-' : '+', double(tenths / 36000), double(tenths % 36000 / 600),
               double(tenths % 600) / 10.0};
}

UString PositionText(uint8_t form, uint16_t zone, double x, double y, double z) {
    if (zone == 0 || form == kGrid) return UString::Format("E%.2lf,N%.2lf,Z%.2lf", x, y, z);
    UVector::Coord2 position;
    GPS::Converter().UTMToLatLon(position, x, y, zone);
    if (form == kDecimalDegrees) return UString::Format("%.7lf\xB0,%.7lf\xB0,%.2lf", position.x, position.y, z);
    const Dms lon = SplitDms(position.x);
    const Dms lat = SplitDms(position.y);
    return UString::Format("%c%.0lf\xB0%02.0lf'%4.1lf\",%c%.0lf\xB0%02.0lf'%4.1lf\",%.2lf", lon.Sign, lon.Degrees,
                           lon.Minutes, lon.Seconds, lat.Sign, lat.Degrees, lat.Minutes, lat.Seconds, z);
}

UString RadiusText(const GPSPoint& mark) {
    return UString::Format("%.0lf%s", mark.Second.x, mark.IsConnected() ? "*" : "");
}

double FenceOffset(bool fenceOnLeft, double swath, double runlineWidth) {
    // A swath of 12 over a runline made at 10 gives 1 for a fence on the left, -1 on the right.
    const double half = (swath - runlineWidth) * 0.5;
    return fenceOnLeft ? half : -half;
}

bool SwathMismatch(GPSLayout& layout, double workingWidth) {
    if (layout.Runlines.Count() == 0) return false;
    if (layout.CurrentRunline().Type == GPSRunline::kRacetrack) return false;
    return workingWidth != layout.Width;
}

UString ShapefileBase(const UString& path) {
    UString base = path;
    if (base.Length() >= 4 && base.Right(4).LowerCase().Equals(".shp")) base = base.Left(uint16_t(base.Length() - 4));
    // An empty base counts as a folder, so ".shp" alone also gives the empty answer.
    const char16_t last = base.IsEmpty() ? u'/' : base.CharAt(uint16_t(base.Length() - 1));
    if (last == u'/' || last == u'\\') return UString();
    return base;
}

UString PlotNumberText(int32_t plotNo) {
    return plotNo < 0 ? UString() : UString::Format("%ld", plotNo);
}

} // namespace MarkRules
