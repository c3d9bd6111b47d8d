#include "GuideEvents.h"

#include "GPSFarm.h"
#include "GuideMain.h"
#include "HitchPose.h"
#include "UShellServices.h"

#include <algorithm>
#include <cmath>

namespace {

// Steps shorter than this, metres, carry no heading for the turn check.
constexpr double kNoStep = 0.001;
// The turn filter's gain.
constexpr double kTurnFilter = 0.2;

constexpr uint8_t kTriggerDisabled = 0;
constexpr uint8_t kTriggerPlantingPlots = 3;

// Entry i of the plot-section list; null when there is none.
const GPSLayout::_ZPV_Section* PlotSection(const UArray<GPSLayout::_ZPV_Section>& sections, int32_t i) {
    if (i < 0 || uint32_t(i) >= sections.Count()) return nullptr;
    return sections.begin()[i];
}

} // namespace

double GuideEvents::Reference::Along(const UVector::Coord2& p) const {
    return (p.x - Origin.x) * Direction.x + (p.y - Origin.y) * Direction.y;
}

double GuideEvents::Reference::Across(const UVector::Coord2& p) const {
    return (p.x - Origin.x) * Direction.y - (p.y - Origin.y) * Direction.x;
}

bool GuideEvents::Nearer(double distance) const {
    return !alert_.Active || distance < alert_.Distance || alert_.Distance < 0;
}

void GuideEvents::ShowPoint(const GPSPoint& point, double distance) {
    alert_.Active = true;
    alert_.IsPoint = true;
    alert_.Distance = distance;
    alert_.Text = point.Label() != nullptr ? UString(point.Label()) : UString();
}

void GuideEvents::BoundaryAndLineEvents(const MapLayoutPath& path, const PathTrackState& track,
                                        bool reversed) {
    const double length = path.Line.Length();
    const double s = track.Fraction;
    const UArraySmall<double, 0>& crossings = path.Crossings.Fractions;
    const bool startsInside = path.Crossings.Inside != 0;
    const uint32_t n = crossings.Count();
    // The next crossing in the driving direction, strictly beyond the vehicle.
    int64_t found = -1;
    if (!reversed) {
        for (uint32_t i = 0; i < n && found < 0; ++i)
            if (crossings.Get(i) > s) found = i;
    } else {
        for (uint32_t i = n; i-- > 0 && found < 0;)
            if (crossings.Get(i) < s) found = i;
    }
    if (found >= 0) {
        const double c = crossings.Get(uint32_t(found));
        alert_.Distance = reversed ? (s - c) * length : (c - s) * length;
        alert_.Active = true;
        // Inside and outside alternate from the path's start; reversed, the crossing is met from its far
        // side.
        const bool even = found % 2 == 0;
        const bool exit = reversed ? even != startsInside : even == startsInside;
        alert_.Text = UString(exit ? "Exit Boundary" : "Enter Boundary");
        return;
    }
    // A ring has no ends.
    if (path.Line.IsClosed()) return;
    if (track.DistanceDone >= 0) {
        alert_.Text = UShellServices::Translate(UString("End of Line"));
        alert_.Distance = track.DistanceToGo;
    } else {
        alert_.Text = UShellServices::Translate(UString("Start of Line"));
        alert_.Distance = -track.DistanceDone;
    }
    alert_.Active = true;
}

bool GuideEvents::TakePointAhead(const GPSPoint& point, const Reference& reference, double halfWidth) {
    const UVector::Coord2 p(point.x, point.y);
    const double along = reference.Along(p);
    if (!(along > 0) || std::fabs(reference.Across(p)) > halfWidth + point.Second.x || !Nearer(along))
        return false;
    ShowPoint(point, along);
    return true;
}

void GuideEvents::TakePointOnPath(const GPSPoint& point, const MapLayoutPath& path,
                                  const PathTrackState& track, bool reversed, double halfWidth) {
    double f = 0;
    const double across = path.Line.SignedDistance(UVector::Coord2(point.x, point.y), false, &f);
    if (f < 0 || f > 1 || std::fabs(across) > halfWidth + point.Second.x) return;
    if (reversed) f = 1 - f;
    const double length = path.Line.Length();
    // The point's distance along the path less the vehicle's, in the driving direction.
    const double distance = f * length + track.DistanceToGo - length;
    if (distance >= 0 && Nearer(distance)) ShowPoint(point, distance);
}

bool GuideEvents::TurnAhead(const MapLayoutPath& path, const PathTrackState& track, bool reversed,
                            double speed, double limit, double& walked) {
    walked = 0;
    const ULocus_TraverseSmall& line = path.Line;
    const uint32_t vertices = line.VertexCount();
    const uint32_t n = std::min(vertices, kTurnVertices);
    // The snapshot's segment may belong to a layout this one has replaced.
    if (n < 2 || track.SegmentIndex + 1 >= vertices) return false;
    const bool closed = line.IsClosed();
    const uint32_t points = closed ? line.Count() : vertices; // the distinct vertices
    const UVector::Coord2 a = line.PointXY(track.SegmentIndex);
    const UVector::Coord2 b = line.PointXY(track.SegmentIndex + 1);
    const double t = std::clamp(track.T, 0.0, 1.0);
    UVector::Coord2 current(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    uint32_t index = reversed ? track.SegmentIndex : track.SegmentIndex + 1;
    if (index >= points) index = 0;

    const double farthest = speed * kTurnLookSeconds;
    double base = 0;
    bool based = false;
    double filtered = 0; // degrees
    for (uint32_t k = 0; k < n; ++k) {
        const UVector::Coord2 vertex = line.PointXY(index);
        const double step = current.Distance(vertex);
        // A repeated vertex has no direction: it would read as a turn towards the grid's x axis.
        if (step >= kNoStep) {
            const double heading = current.AngleTo(vertex).Degrees();
            if (!based) {
                base = heading;
                based = true;
            }
            const double change = WrapDegrees(heading - base);
            const double weight = std::clamp(step / speed, 0.1, 1.0);
            filtered += kTurnFilter * (change - filtered * weight);
            if (std::fabs(filtered) > limit) return true;
            walked += step;
            current = vertex;
            if (walked > farthest) return false;
        }
        if (reversed) {
            if (index == 0) {
                if (!closed) return false;
                index = points - 1;
            } else {
                --index;
            }
        } else if (++index >= points) {
            if (!closed) return false;
            index = 0;
        }
    }
    return false;
}

bool GuideEvents::Update(GuideMain& main) {
    GuideData& data = main.Data();
    GuideAlert& alert = alert_;
    // Each refresh starts from no event.
    alert.Active = false;
    alert.IsPoint = false;
    alert.Distance = 0;
    alert.Text = UString();

    const VehicleTypeStatic& vehicle = *data.CurrentVehicle();
    const VehicleState& vs = vehicle.State();
    const ImplementTypeStatic& implement = *data.CurrentImplement();
    GPSField* field = data.CurrentField();
    static const GPSLayout::Trigger kNoTrigger;
    const GPSLayout::Trigger& trigger = field != nullptr ? field->TriggerSettings : kNoTrigger;
    const uint8_t mode = trigger.Mode;
    const PathTrackState& track = data.VehicleGuide.TrackerB; // the vehicle point
    const bool reversed = data.LayoutState.Reversed;
    const double speed = std::fabs(vs.Velocity.y);

    // The path guidance follows, while steering may be engaged on it.
    const MapLayoutPath* selected = main.SelectedPath();
    const bool canEngage = main.CanEngage();
    const MapLayoutPath* path =
        track.Valid && selected != nullptr && selected->Line.VertexCount() >= 2 && canEngage ? selected
                                                                                             : nullptr;

    // Boundary and line events; a line being recorded has no ends yet.
    if (!main.Runline.Recording && path != nullptr) BoundaryAndLineEvents(*path, track, reversed);

    // The reference the points ahead are measured from: the vehicle's front, or the implement.
    alert.TurnAhead = false;
    alert.SharpTurn = false;
    Reference reference;
    if (mode == kTriggerDisabled) {
        const double heading = vs.Attitude.z;
        reference.Origin =
            UVector::Coord2(vs.x, vs.y).Sum(GridFromBody(0, vehicle.Setup().GPSOffset.y, heading));
        reference.Direction = GridFromBody(0, 1, heading);
    } else {
        const ImplementState& is = implement.State();
        reference.Origin = UVector::Coord2(is.x, is.y);
        reference.Direction = GridFromBody(0, 1, is.Attitude.z);
    }
    const double halfWidth = implement.Setup().SwathWidth() / 2;

    // The field's and the current job's marked points.
    const auto testMarks = [&](const ULocus_TraversePoint& marks) {
        for (const GPSPoint* point : marks) {
            if (point == nullptr) continue;
            TakePointAhead(*point, reference, halfWidth);
            if (path != nullptr) TakePointOnPath(*point, *path, track, reversed, halfWidth);
        }
    };
    if (field != nullptr) {
        testMarks(field->Marks);
        if (GPSJob* job = data.CurrentJob()) testMarks(job->Marks);
    }

    // The repeating points of the selected path.
    const GPSPoint* matched = nullptr;
    if (selected != nullptr && (mode == kTriggerDisabled || canEngage)) {
        for (const GPSPoint* point : selected->Marks)
            if (point != nullptr && TakePointAhead(*point, reference, halfWidth)) matched = point;
    }

    // Plot sections.
    alert.PlotSectionsShown = false;
    alert.SectionPlot = 0;
    alert.LeftSectionPlot = -1;
    alert.RightSectionPlot = -1;
    alert.LeftSectionActive = false;
    if (matched != nullptr && mode == kTriggerPlantingPlots) {
        alert.PlotSectionsShown = true;
        alert.SectionPlot = matched->Word;
        int32_t left = matched->Index1;
        int32_t right = matched->Index2;
        if (reversed) std::swap(left, right);
        // An index the section list does not have counts as none.
        if (const GPSLayout::_ZPV_Section* section = PlotSection(trigger.ZPV, left)) {
            alert.LeftSectionPlot = section->plotNo;
            alert.LeftSectionActive = section->Active;
            if (matched->Text2() != nullptr && matched->Text2()[0] != 0)
                alert.Text = UString::Format("%s", matched->Text2());
        }
        if (const GPSLayout::_ZPV_Section* section = PlotSection(trigger.ZPV, right))
            alert.RightSectionPlot = section->plotNo;
    }

    // The pre-warning, once, as the remembered point comes within the warning distance.
    if (mode != kTriggerDisabled && remembered_) {
        const double d = reference.Along(rememberedPoint_);
        const double warning = trigger.Alert.Time * speed + trigger.Alert.Dist;
        if (rememberedDistance_ > warning && d <= warning) {
            ++alert.PreBeepCount;
            if (trigger.Alert.Enable) UShellServices::PlaySound(UString("SoundPreBeep"));
        }
        rememberedDistance_ = d;
    }
    remembered_ = matched != nullptr;
    if (matched != nullptr) rememberedPoint_ = UVector::Coord2(matched->x, matched->y);

    // A turn too sharp to follow.
    const double limit = vehicle.Setup().TurnRate;
    double walked = 0;
    if (path != nullptr && speed > kTurnCheckSpeed && limit >= kMinimumTurnLimit &&
        TurnAhead(*path, track, reversed, speed, limit, walked)) {
        alert.TurnAhead = true;
        if (walked < speed * kSharpTurnSeconds) {
            alert.SharpTurn = true;
            if (data.VehicleEngaged) {
                // The request no full queue can drop.
                main.Thread().RequestVehicleDisengage();
                main.Beep(3);
            }
        }
    }

    main.Thread().PlotPlanting().SetValues(alert.Sections());
    return true;
}
