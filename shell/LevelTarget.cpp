/*
 * Turns the implement's pose and the current job's design map into target heights and a target
 * tilt. Update works out a point ahead of the implement and one at its end, samples the design at
 * both and writes the result into the implement state. Where the map has more than a single
 * surface, alternate calls also refill the caller's profile. UpdateLevelTarget keeps one
 * LevelTarget alive between calls, which that alternation relies on.
 */
#include "LevelTarget.h"

#include "GuideMain.h"
#include "Headerlevelpage.h"
#include "SystemManager.h"

#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t kLevellingMode = 0x4; // the implement's "GuideMode" bit

// (across, along) of the implement turned by its heading into (east, north).
UVector::Coord2 Turned(double across, double along, double headingDegrees) {
    const double t = headingDegrees * std::numbers::pi / 180.0;
    const double c = std::cos(t);
    const double s = std::sin(t);
    // Heading runs clockwise from north: at 90 degrees an along of 1 becomes (1, 0), due east.
    return UVector::Coord2(across * c + along * s, -across * s + along * c);
}

UVector::Coord2 Plus(const UVector::Coord2& a, const UVector::Coord2& b) {
    return UVector::Coord2(a.x + b.x, a.y + b.y);
}

bool IsDesign(uint32_t type) {
    return type == kMapDesign || type == kMapPlane || type == kMapContour;
}

} // namespace

bool LevelTarget::Update(GuideData& data, UArray<ApplicationMap_Point>& profile, bool& profileFlag) {
    ImplementTypeStatic& implement = *data.CurrentImplement();
    const ImplementSetup& setup = implement.Setup();
    if ((setup.GuideMode & kLevellingMode) == 0) return false;
    ImplementState& state = implement.State();
    ImplementState::LevelTargets& targets = state.Level.Targets;
    const double heading = state.Attitude.z;

    // The implement's own receiver, moved back to the reference point; without one the implement's point.
    UVector::Coord2 p(state.x, state.y);
    if (state.ReceiverPosition && data.Receivers.Count() > 1) {
        const UVector::Coord3& rx = data.Receivers.At(1).grid.position;
        // The offset is negated before turning because this goes from the receiver back to the
        // reference point.
        p = Plus(UVector::Coord2(rx.x, rx.y), Turned(-setup.GPSOffset.x, -setup.GPSOffset.y, heading));
    }
    // A speed that is not finite would spread into both sample points, so it counts as standing
    // still.
    const double speed = std::isfinite(state.Velocity.y) ? state.Velocity.y : 0.0;
    UVector::Coord2 ahead = Plus(p, Turned(0, setup.Levelling.AdvanceTime * speed, heading));
    // Half a width to the right of the look-ahead point, so the tilt below divides by half the
    // width.
    const UVector::Coord2 end = Plus(ahead, Turned(setup.Width / 2, 0, heading));

    GPSJob* job = data.CurrentJob();
    const ApplicationMap* map = job != nullptr && IsDesign(job->Map.Type) ? &job->Map : nullptr;
    if (map == nullptr) {
        targets = ImplementState::LevelTargets();
        targets.TargetSet = true;
        profileFlag = false;
        return true;
    }
    // A contour design rises along the travelled distance, wherever the implement is.
    if (map->Type == kMapContour) ahead = UVector::Coord2(state.Level.Distance, 0);

    // Cut or fill: the design height stays in the second height, the surface is their difference.
    ApplicationMap::DesignHeightAt(Centre, kDisplayCutFill, *map, ahead);
    ApplicationMap::DesignHeightAt(End, kDisplayCutFill, *map, end);
    const double offsets = map->OffsetPermanent.z + map->Offset.z;
    const bool noOriginal = setup.Levelling.OffsetAdjust.NoOriginal;
    targets.TargetHeight = Centre.Second.z + offsets;
    // With a design height of 10.0, a difference of 0.5 and offsets of 0.2, the target is 10.2 and
    // the original 9.7, or 9.5 under NoOriginal.
    targets.OriginalHeight = Centre.Second.z - Centre.z + (noOriginal ? 0.0 : offsets);
    targets.TargetSet = true;
    targets.HeightValid = Centre.Inside;
    targets.OriginalValid = Centre.SurfaceFound;
    targets.TiltValid = targets.HeightValid && End.Inside;
    if (targets.TiltValid) {
        // Keeps the division away from zero for an unset width. The tilt is in radians, positive
        // when the end lies lower: 0.1 over a width of 4 gives atan(0.05).
        const double w = setup.Width < 0.1 ? 1.0 : setup.Width;
        targets.TargetTilt = std::atan((Centre.Second.z - End.Second.z) / (w / 2));
    } else {
        targets.TargetTilt = 0;
    }

    if (map->IsSingleSurface()) {
        profileFlag = false;
        return true;
    }
    profileFlag = true;
    profileTurn_ = !profileTurn_;
    // The flag stays true on the skipped calls, when the profile keeps its previous points.
    if (!profileTurn_) return true;
    if (profile.Count() == 0) profile.SetCount(1);
    const uint32_t n = profile.Count();
    // The last point lies one spacing short of the scale: 20 over 10 points samples 0 to 18.
    const double spacing = setup.Levelling.DisplayScaleX / n;
    const UVector::Coord2 from(state.x, state.y);
    for (uint32_t j = 0; j < n; ++j) {
        ApplicationMap_Point& point = profile.At(j);
        ApplicationMap::DesignHeightAt(point, kDisplayCutFill, *map,
                                       Plus(from, Turned(0, j * spacing, heading)));
        if (noOriginal) point.Second.z += offsets;
    }
    return true;
}

bool UpdateLevelTarget() {
    static LevelTarget step;
    static UArray<ApplicationMap_Point> noStore;
    static bool noFlag = false;
    THeaderLevelForm* header = HeaderLevelForm;
    // Sized before Update, which would otherwise settle for a single point.
    if (header != nullptr && header->ProfilePoints.Count() == 0)
        header->ProfilePoints.SetCount(THeaderLevelForm::kProfilePoints);
    return step.Update(Guide().Data(), header != nullptr ? header->ProfilePoints : noStore,
                       header != nullptr ? header->ProfileFlag : noFlag);
}
