#include "RunlineRecord.h"

#include "GPSConvert.h"
#include "GPSFarm.h"
#include "GuideMain.h"
#include "HitchPose.h"
#include "UShellServices.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The long-line split keeps the centre line below about this many points and metres.
constexpr uint32_t kSplitPoints = 100;
constexpr double kSplitLength = 3000.0;
constexpr double kSplitKeep = 1000.0;        // metres left on each side of the cut
constexpr double kSplitStraightness = 0.025; // of the width
constexpr double kSplitTurn = 4.0;           // degrees
// Points closer than this, metres, are one.
constexpr double kSamePoint = 0.001;
// A layout path drawn for the recorded line is this much of the width.
constexpr double kPathDrawingWidth = 0.75;

// The recorded main lines: their points are the driven track.
bool IsRecordedMainLine(uint32_t type) {
    return type == GPSRunline::kContour || type == GPSRunline::kCircle || type == GPSRunline::kCircle1;
}

void AppendPoint(ULocus_TraversePoint& line, const UVector::Coord2& p) {
    const bool joined = line.Count() > 0;
    GPSPoint& point = line.AddPoint();
    point.x = p.x;
    point.y = p.y;
    point.SetConnected(joined);
}

// Appends the points of piece to line as one run, joined to line's last point when join is set.
void AppendRun(ULocus_TraversePoint& line, const ULocus_TraversePoint& piece, bool join) {
    for (uint32_t i = 0; i < piece.Count(); ++i) {
        GPSPoint& point = line.AddPoint();
        const UVector::Coord2 p = piece.PointXY(i);
        point.x = p.x;
        point.y = p.y;
        point.SetConnected(i > 0 || join);
    }
}

// The polyline length of the points, without a closing edge.
double OpenLength(const ULocus_TraverseBase& line) {
    double length = 0;
    for (uint32_t i = 1; i < line.Count(); ++i)
        length += line.PointXY(i - 1).Distance(line.PointXY(i));
    return length;
}

// The centre line at the offset, its corners rounded; empty when it cannot be generated.
void OffsetLine(GPSRunline& centre, double offset, double radius, ULocus_TraversePoint& out) {
    out.Clear();
    if (centre.Count() < 2 || !centre.GenerateLine(out, offset, false)) {
        out.Clear();
        return;
    }
    out.RoundCorners(radius);
}

} // namespace

struct RunlineRecord::Step {
    GuideMain& main;
    GPSField& field;
    UVector::Coord2 position;
    UDegree heading;
    bool hasPosition = false;
    double swath = 0;
};

RunlineRecord::RunlineRecord() {
    CentreLine.Type = GPSRunline::kRacetrack;
    GeneratedLine.Type = GPSRunline::kRacetrack;
}

RunlineRecord::Selection RunlineRecord::PathSelection() const {
    if (!Left.Active.load() && !Right.Active.load() && !Centre.Active.load()) return Selection::Usual;
    return mainLine_.load() ? Selection::Keep : Selection::Fresh;
}

bool RunlineRecord::Update(GuideMain& main) {
    // The page's stop button runs a step of its own: never inside this one.
    if (updating_) return false;
    updating_ = true;
    const bool sampled = RunStep(main);
    updating_ = false;
    if (stopPressed_) {
        stopPressed_ = false;
        if (page_ != nullptr) {
            page_->SubStopButtonClick();
        } else {
            Wanted = false;
            Update(main);
        }
    }
    if (refresh_) {
        refresh_ = false;
        UShellServices::RefreshMainForm();
    }
    return sampled;
}

bool RunlineRecord::Finish(GuideMain& main) {
    Wanted = false;
    FollowImplementSwitch = false;
    followHeld_ = false;
    const bool recording = Recording;
    Update(main);
    return recording && !Recording;
}

bool RunlineRecord::RunStep(GuideMain& main) {
    GuideData& data = main.Data();
    const ImplementTypeStatic& implement = *data.CurrentImplement();

    // The implement's master switch, unless a recording stopped for want of a position waits for it to
    // go off first.
    if (FollowImplementSwitch) {
        const ApplicatorState& applicator = implement.State().Applicator;
        const bool on = applicator.ApplicationOn != 0 && applicator.ApplicationOn2 == 0;
        if (followHeld_) {
            if (!on) followHeld_ = false;
        } else {
            Wanted = on;
        }
    }
    if (!Wanted && !Recording) return false;
    GPSField* field = data.CurrentField();
    if (field == nullptr) return false;

    // The step's position, heading, swath and selection.
    const VehicleState& vehicle = data.CurrentVehicle()->State();
    const uint32_t side = main.ImplementGuides() ? 1 : 0;
    Step step{main, *field, UVector::Coord2(vehicle.x, vehicle.y), UDegree(vehicle.Attitude.z)};
    step.hasPosition =
        SimulateMode || (side < data.Receivers.Count() && data.Receivers.Get(side).present != 0);
    step.swath = implement.Setup().SwathWidth();
    SetSelection(step);

    // The recorded width, in grid metres.
    const auto recordWidth = [&step] {
        const double scale = step.field.NoPSF ? 1.0 : GPS::Convert::PointScaleFactor(step.position.x);
        return step.swath * scale;
    };
    if (ForceSample) Width = recordWidth();
    if (Wanted && !Recording) {
        Start(step);
        Width = recordWidth();
    }
    const bool sampled = Sample(step);
    if (!Wanted && Recording) Stop(step);
    SetSelection(step);
    return sampled;
}

void RunlineRecord::SetSelection(Step& step) {
    GPSLayout& layout = step.field.Layout();
    mainLine_.store(layout.Runlines.Count() > 0 && layout.HasCurrentRunline() &&
                    layout.CurrentRunline().Type != GPSRunline::kRacetrack);
}

void RunlineRecord::Start(Step& step) {
    Recording = true;
    ForceSample = true;
    SideAtLastSample = Side;
    BoundaryStarted = false;
    CentreLine.Clear();
    GeneratedLine.Clear();
    GPSLayout& layout = step.field.Layout();
    if (!BoundaryOnly && layout.Runlines.Count() == 0) {
        layout.Runlines.Add().Type = GPSRunline::kRacetrack;
        RebuildRunlineSets(layout.Runlines, false);
    }
    if (layout.Runlines.Count() == 0) return;
    GPSRunline& current = layout.CurrentRunline();
    if (current.Type == GPSRunline::kRacetrack) {
        // The new piece gets a path of its own, so that it is not drawn on from the end of the last one.
        const MapLayout& paths = step.main.Layout();
        if (paths.Count() == 0 || paths.Get(paths.Count() - 1).Line.Count() > 0)
            step.main.EditLayout().AddNew();
        FollowLastPath(step);
        Centre.Index = Left.Index.load();
        (Side ? Right : Left).Active = true;
    } else if (IsRecordedMainLine(current.Type) && !BoundaryOnly) {
        Centre.Active = true;
        Centre.Index = 0;
        current.Clear();
        current.SetClosed(false);
        step.main.NewLayout();
        step.main.RequestLayoutReload();
    }
}

void RunlineRecord::Stop(Step& step) {
    Recording = false;
    GPSLayout& layout = step.field.Layout();
    if (layout.Runlines.Count() > 0 && layout.CurrentRunline().Type == GPSRunline::kRacetrack) {
        MapLayout& paths = step.main.EditLayout();
        ULocus_TraversePoint piece;
        Commit(piece, SignedWidth(Side), LastHeading);
        if (paths.Count() > 0) UpdateLayoutPath(step, paths.At(paths.Count() - 1), SignedWidth(Side));
        if (piece.Count() > 0) AppendRun(layout.CurrentRunline(), piece, false);
        CentreLine.Clear();
        GeneratedLine.Clear();
    }
    Left.Active = false;
    Right.Active = false;
    Centre.Active = false;
    BoundarySampleTaken = false;
    if (BoundaryStarted) EndBoundary(step);
    step.field.Perimeters.NestHoles(false);
    step.field.UpdateArea();
    step.field.Save();
    UShellServices::RecalculateRunlines();
}

bool RunlineRecord::Sample(Step& step) {
    // Without a position the recording ends; following the switch, it waits for the switch to go off.
    if (!step.hasPosition) {
        if (Wanted && FollowImplementSwitch) followHeld_ = true;
        Wanted = false;
        return false;
    }
    if (!Recording || (!Wanted && !ForceSample)) return false;

    GPSLayout& layout = step.field.Layout();
    // A racetrack to record into when the field has no runline.
    if (!BoundaryOnly && layout.Runlines.Count() == 0) {
        layout.Runlines.Add().Type = GPSRunline::kRacetrack;
        RebuildRunlineSets(layout.Runlines, false);
    }
    // The line the samples go to.
    GPSRunline* current = layout.Runlines.Count() > 0 ? &layout.CurrentRunline() : nullptr;
    const bool racetrack = !BoundaryOnly && current != nullptr && current->Type == GPSRunline::kRacetrack;
    const bool mainLine = !BoundaryOnly && current != nullptr && IsRecordedMainLine(current->Type);
    ULocus_TraversePoint separate;
    const ULocus_TraverseBase& target = BoundaryOnly || current == nullptr ? separate
                                        : racetrack                        ? CentreLine
                                                                           : *current;
    // A change of side is taken with the next sample; paused, it waits.
    const bool sideChanged = Side != SideAtLastSample;
    if (sideChanged && !Paused) ForceSample = true;

    // Whether this position is a sample: far enough on, or turned far enough.
    const uint32_t n = target.Count();
    const double d = n > 0 ? step.position.Distance(target.PointXY(n - 1)) : 0.0;
    bool take = true;
    if (ForceSample)
        take = true;
    else if (Paused)
        take = false;
    else if (d < kSampleDistance &&
             std::fabs(WrapDegrees(step.heading.Value() - LastHeading.Value())) < kSampleHeadingChange)
        take = false;
    else if (n > 0 && d < kMinSampleDistance)
        take = false;

    if (take) {
        ForceSample = false;
        LastHeading = step.heading;
        const UVector::Coord2 right = GridFromBody(Width, 0, step.heading.Value());
        RightOffset = UVector::Coord3(right);
        LeftOffset = UVector::Coord3(right.Negate());
        if (sideChanged) {
            SideAtLastSample = Side;
            (Side ? Right : Left).Active = true;
        }
        if (racetrack) {
            SampleRacetrack(step, sideChanged);
        } else if (mainLine) {
            AppendPoint(*current, step.position);
            step.main.EditLayout().At(0).Line.Add(step.position);
        }
    }
    RecordBoundary(step, take);
    AutoCloseBoundary(step);
    if (take) CloseOrUpdate(step);
    return take;
}

void RunlineRecord::SampleRacetrack(Step& step, bool sideChanged) {
    GPSLayout& layout = step.field.Layout();
    if (sideChanged) {
        MapLayout& paths = step.main.EditLayout();
        // The line so far ends here and belongs to the side it was driven for.
        AppendPoint(CentreLine, step.position);
        const double offset = SignedWidth(!Side);
        ULocus_TraversePoint piece;
        Commit(piece, offset, LastHeading);
        if (paths.Count() > 0) UpdateLayoutPath(step, paths.At(paths.Count() - 1), offset);
        if (piece.Count() > 0) AppendRun(layout.CurrentRunline(), piece, false);
        CentreLine.Clear();
        GeneratedLine.Clear();
        if (paths.Count() == 0 || paths.At(paths.Count() - 1).Line.Count() > 0) paths.AddNew();
    }
    AppendPoint(CentreLine, step.position);
    SplitLongLine(SignedWidth(Side));
    FollowLastPath(step);
}

void RunlineRecord::FollowLastPath(Step& step) {
    const uint32_t count = step.main.Layout().Count();
    if (count == 0) return;
    const uint16_t last = uint16_t(std::min<uint32_t>(count - 1, std::numeric_limits<uint16_t>::max()));
    Left.Index = last;
    Right.Index = last;
}

void RunlineRecord::Commit(ULocus_TraversePoint& target, double offset, const UDegree& heading) {
    ULocus_TraversePoint result;
    if (CentreLine.Count() == 1 && GeneratedLine.Count() == 0) {
        // One point has no direction of its own: across the heading.
        AppendPoint(result, CentreLine.PointXY(0).Sum(GridFromBody(offset, 0, heading.Value())));
    } else {
        AppendRun(result, GeneratedLine, false);
        ULocus_TraversePoint line;
        OffsetLine(CentreLine, offset, Options.RunlineRadius, line);
        // The rest begins where the committed parts end: that point once.
        if (result.Count() > 0 && line.Count() > 0 &&
            line.PointXY(0).Distance(result.PointXY(result.Count() - 1)) < kSamePoint)
            line.RemoveAt(0);
        AppendRun(result, line, result.Count() > 0);
    }
    target.Clear();
    target.SetClosed(false);
    AppendRun(target, result, false);
}

void RunlineRecord::UpdateLayoutPath(Step& step, MapLayoutPath& path, double offset) {
    (void)step;
    ULocus_TraversePoint line;
    Commit(line, offset, LastHeading);
    // The whole line: its corners and its joins with the committed parts move as it grows.
    if (line.Count() > 0) {
        path.Line.Clear();
        for (uint32_t i = 0; i < line.Count(); ++i)
            path.Line.Add(line.PointXY(i));
    }
    path.Width = kPathDrawingWidth * Width;
    path.Line.SetClosed(false);
}

void RunlineRecord::SplitLongLine(double offset) {
    const uint32_t n = CentreLine.Count();
    if (n < kSplitPoints || OpenLength(CentreLine) < kSplitLength) return;
    const double tolerance = kSplitStraightness * std::fabs(offset);
    // The walk back ends at the last point within the kept length of the start. It is found once: summed
    // afresh at each point walked, a long line with nowhere straight to cut cost the square of its points
    // at every sample.
    uint32_t keptFront = 0;
    for (double front = 0; keptFront + 1 < n; ++keptFront) {
        front += CentreLine.PointXY(keptFront).Distance(CentreLine.PointXY(keptFront + 1));
        if (front > kSplitKeep) break;
    }
    double back = 0;
    for (uint32_t i = n - 4; i >= 1; --i) {
        const UVector::Coord2 before = CentreLine.PointXY(i - 1);
        const UVector::Coord2 at = CentreLine.PointXY(i);
        const UVector::Coord2 next = CentreLine.PointXY(i + 1);
        back += at.Distance(next);
        if (back < kSplitKeep) continue;
        if (i <= keptFront) return;
        // Straight on through this point: the next two points lie on the line coming into it.
        const ULine2S in(before, at);
        if (in.Length() < kMinSampleDistance) continue;
        if (std::fabs(in.DistanceTo(next, false)) > tolerance ||
            std::fabs(in.DistanceTo(CentreLine.PointXY(i + 2), false)) > tolerance)
            continue;
        const double turn = WrapDegrees(at.AngleTo(next).Degrees() - before.AngleTo(at).Degrees());
        if (std::fabs(turn) >= kSplitTurn) continue;

        // The part up to the middle of the next segment is committed; the rest starts there.
        const UVector::Coord2 middle((at.x + next.x) / 2, (at.y + next.y) / 2);
        GPSRunline part;
        part.Type = GPSRunline::kRacetrack;
        for (uint32_t k = 0; k <= i; ++k)
            AppendPoint(part, CentreLine.PointXY(k));
        AppendPoint(part, middle);
        ULocus_TraversePoint line;
        OffsetLine(part, offset, Options.RunlineRadius, line);
        AppendRun(GeneratedLine, line, GeneratedLine.Count() > 0);
        CentreLine.RemoveRange(0, i);
        CentreLine.SetPointXY(0, middle);
        CentreLine.PointAt(0).SetConnected(false);
        return;
    }
}

void RunlineRecord::RecordBoundary(Step& step, bool sampled) {
    if (!Boundary) {
        if (BoundaryStarted) EndBoundary(step);
        BoundaryStarted = false;
        return;
    }
    const UVector::Coord3& offset = Side ? RightOffset : LeftOffset;
    BoundaryPoint = UVector::Coord2(offset.x * -0.5, offset.y * -0.5);
    BoundarySampleTaken = true;
    GPSPerimeterList& perimeters = step.field.Perimeters;
    // A boundary of its own: the field's boundaries recorded before stay as they are.
    if (!BoundaryStarted) {
        if (perimeters.Count() == 0 || perimeters.At(perimeters.Count() - 1).Count() > 0) perimeters.AddNew();
        perimeters.At(perimeters.Count() - 1).SetClosed(false);
        leftBoundaryStart_ = false;
    }
    BoundaryStarted = true;
    GPSPerimeter& perimeter = perimeters.At(perimeters.Count() - 1);
    const UVector::Coord2 p = step.position.Sum(BoundaryPoint);
    const uint32_t n = perimeter.Count();
    const bool spaced = n == 0 || p.Distance(perimeter.PointXY(n - 1)) > kBoundarySpacing;
    if (sampled || (!Paused && BoundaryOnly && spaced)) AppendPoint(perimeter, p);
}

void RunlineRecord::EndBoundary(Step& step) {
    GPSPerimeterList& perimeters = step.field.Perimeters;
    if (perimeters.Count() > 0) perimeters.At(perimeters.Count() - 1).SetClosed(true);
    BoundaryStarted = false;
    leftBoundaryStart_ = false;
}

void RunlineRecord::AutoCloseBoundary(Step& step) {
    GPSPerimeterList& perimeters = step.field.Perimeters;
    if (!Boundary || !BoundaryStarted || perimeters.Count() == 0) return;
    GPSPerimeter& perimeter = perimeters.At(perimeters.Count() - 1);
    if (perimeter.Count() == 0 || OpenLength(perimeter) <= kCloseLength) return;
    const double close = (Options.BoundaryCloseMargin + 0.5) * step.swath;
    if (step.position.Distance(perimeter.PointXY(0)) > close) {
        leftBoundaryStart_ = true;
        return;
    }
    if (!leftBoundaryStart_) return;
    Boundary = false;
    EndBoundary(step);
    if (BoundaryOnly) stopPressed_ = true;
    perimeters.NestHoles(true);
    step.field.UpdateArea();
    refresh_ = true;
}

void RunlineRecord::CloseOrUpdate(Step& step) {
    GPSLayout& layout = step.field.Layout();
    layout.Width = step.swath;
    if (layout.Runlines.Count() == 0 || Paused) return;
    GPSRunline& current = layout.CurrentRunline();
    if (current.Type == GPSRunline::kRacetrack) {
        MapLayout& paths = step.main.EditLayout();
        if (paths.Count() == 0) paths.AddNew();
        UpdateLayoutPath(step, paths.At(paths.Count() - 1), SignedWidth(Side));
        FollowLastPath(step);
        step.main.RequestLayoutReload();
    } else if (current.Type == GPSRunline::kContour) {
        if (OpenLength(current) > kCloseLength && current.Count() > 0 &&
            step.position.Distance(current.PointXY(0)) <= kContourCloseWidths * step.swath) {
            current.SetClosed(true);
            current.PointAt(0).SetConnected(true);
            stopPressed_ = true;
            refresh_ = true;
        }
    }
}
