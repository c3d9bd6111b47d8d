#pragma once

// The next event ahead of the vehicle on its layout path, for the run screen: the next boundary crossing,
// the start or end of the line, or the next marked point in the implement's way; the pre-warning beep
// before a repeating marked point, the planting display's plot sections, and the warning of (and reaction
// to) a turn of the path too sharp to follow.
//
// GUI thread: the run screen's header and alert widgets update it at each refresh and read the alert. It
// reads the guidance data's snapshot; the plot sections reach the guidance thread's plot-planting sentence,
// and a disengage through the thread's disengage request.

#include "PlotSentence.h"
#include "UString.h"
#include "UVector.h"

#include <cstdint>

class GuideMain;
class GPSPoint;
class MapLayoutPath;
struct PathTrackState;

struct GuideAlert {
    bool TurnAhead = false; // a turn sharper than the vehicle's limit lies within the look-ahead distance
    bool SharpTurn = false; // that turn is nearer than two seconds of travel
    bool Active = false;    // an event is shown
    bool IsPoint = false;   // the event is a marked point
    double Distance = 0;    // metres to the event, along the path or the travel direction
    UString Text;
    uint32_t PreBeepCount = 0;
    int32_t SectionPlot = 0;
    int32_t LeftSectionPlot = -1; // swapped with the right when the path is driven in reverse
    int32_t RightSectionPlot = -1;
    bool LeftSectionActive = false;
    bool PlotSectionsShown = false;

    // What the plot-planting sentence sends of it.
    PlotSentence::Values Sections() const {
        return {PlotSectionsShown, SectionPlot, LeftSectionActive,
                LeftSectionPlot,   Distance,    RightSectionPlot};
    }
};

class GuideEvents {
public:
    // The turn check runs above this speed, m/s, and for turn limits of this many degrees or more.
    static constexpr double kTurnCheckSpeed = 1.0;
    static constexpr double kMinimumTurnLimit = 10.0;
    // It walks at most this many vertices ahead, as far as this many seconds of travel; a turn nearer than
    // kSharpTurnSeconds is sharp.
    static constexpr uint32_t kTurnVertices = 1000;
    static constexpr double kTurnLookSeconds = 5.0;
    static constexpr double kSharpTurnSeconds = 2.0;

    // Recomputes the alert. True.
    bool Update(GuideMain& main);
    const GuideAlert& Alert() const { return alert_; }

private:
    // The line marked points are measured against: a point and the unit vector of a heading.
    struct Reference {
        UVector::Coord2 Origin;
        UVector::Coord2 Direction;
        double Along(const UVector::Coord2& p) const;
        double Across(const UVector::Coord2& p) const;
    };

    void BoundaryAndLineEvents(const MapLayoutPath& path, const PathTrackState& track, bool reversed);
    // Whether the point, ahead on the reference line and in the implement's way, is nearer than the event
    // shown; it becomes the event when it is.
    bool TakePointAhead(const GPSPoint& point, const Reference& reference, double halfWidth);
    void TakePointOnPath(const GPSPoint& point, const MapLayoutPath& path, const PathTrackState& track,
                         bool reversed, double halfWidth);
    bool Nearer(double distance) const;
    void ShowPoint(const GPSPoint& point, double distance);
    // Whether a turn beyond the limit lies ahead; walked gives the distance to it.
    static bool TurnAhead(const MapLayoutPath& path, const PathTrackState& track, bool reversed, double speed,
                          double limit, double& walked);

    GuideAlert alert_;
    // The repeating point matched by the last update and its distance then, for the pre-warning.
    bool remembered_ = false;
    UVector::Coord2 rememberedPoint_;
    double rememberedDistance_ = 0;
};
