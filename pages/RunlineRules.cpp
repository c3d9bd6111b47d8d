/*
 * Works out runline decisions from plain values and runline objects, without touching a widget.
 * The completeness rule feeds the choice of the next point button, and the rest stand alone:
 * button visibility, point geometry, deletion, file kinds and row names.
 */
#include "RunlineRules.h"

#include "GPSLayout.h"
#include "GPSRunline.h"
#include "HitchPose.h"
#include "SystemManager.h"

namespace RunlineRules {

bool IsComplete(uint32_t type, uint32_t points) {
    if (type == GPSRunline::kStraightAB) return points > 1;
    if (type == GPSRunline::kCircle) return points > 2;
    return points > 0;
}

PointButton NextPoint(uint32_t type, uint32_t points) {
    if (type == GPSRunline::kContour) return PointButton::None;
    // A complete line counts as empty, so A is offered to start afresh: an A-B line with two
    // points gives A, a circle with two gives C.
    if (IsComplete(type, points)) points = 0;
    if (points == 1) return PointButton::B;
    if (points == 2) return PointButton::C;
    return PointButton::A;
}

RecordButtons RecordButtonsFor(const RecordState& state) {
    constexpr Visibility S = Visibility::Shown;
    constexpr Visibility H = Visibility::Hidden;
    // Order matters: a paused recording may still have Recording set, and must match here first to
    // offer Record instead of Pause.
    if (state.Paused) return {S, S, S, H, S};
    if (state.WhenApplying) return {H, S, S, S, S};
    if (state.Recording) return {S, H, H, S, S};
    if (state.Offered) return {S, S, S, H, H};
    // Nothing can be recorded here: "When Spraying" would start a recording that takes nothing.
    return {H, H, H, H, H};
}

UVector::Coord3 PointBeside(const UVector::Coord3& vehicle, double heading, double implementOffset) {
    const UVector::Coord2 beside = GridFromBody(implementOffset, 0, heading);
    return UVector::Coord3(vehicle.x + beside.x, vehicle.y + beside.y, vehicle.z);
}

bool MakePerpendicular(const GPSRunline& source, GPSRunline& target) {
    if (source.Count() < 2) return false;
    const GPSPoint& a = source.PointAt(0);
    const UVector::Coord2 b = source.PointXY(1);
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    target.Clear();
    GPSPoint& first = target.AddPoint();
    first = a;
    first.SetConnected(false);
    GPSPoint& second = target.AddPoint();
    // Turns (dx, dy) clockwise into (dy, -dx). From a = (0, 0) to b = (0, 1), due north, the
    // second point is (100, 0), due east.
    second.x = a.x + 100 * dy;
    second.y = a.y - 100 * dx;
    second.z = a.z;
    second.SetConnected(true);
    return true;
}

bool DeleteRunline(GPSLayout& layout, uint32_t number) {
    if (number >= layout.Runlines.Count()) return false;
    layout.Runlines.DeleteAt(number);
    // Deleting 1 turns a current number 3 into 2. A current number equal to the deleted one stays,
    // and so names the line that moved into its place.
    if (layout.ParallelNo > number) --layout.ParallelNo;
    if (layout.AdaptiveNo > number) --layout.AdaptiveNo;
    RebuildRunlineSets(layout.Runlines, false);
    return true;
}

RunlineFile KindOfRunlineFile(const UString& path) {
    const UString name = path.LowerCase();
    const auto endsWith = [&name](const char* ending) {
        const int n = int(std::char_traits<char>::length(ending));
        // The ending must follow a name, not be the whole file name.
        if (name.Length() <= n) return false;
        const char16_t before = name.CharAt(uint16_t(name.Length() - n - 1));
        return before != u'/' && before != u'\\' && name.Right(uint16_t(n)).Equals(ending);
    };
    if (endsWith(".sqlite")) return RunlineFile::Database;
    if (endsWith(".shp")) return RunlineFile::Shapefile;
    return RunlineFile::Other;
}

UString RowName(const UString& name) {
    if (!name.IsEmpty()) return name;
    return UString("\"").Concat(SystemManager::Translate(UString("No Name"))).ConcatChars("\"");
}

} // namespace RunlineRules
