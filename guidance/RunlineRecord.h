#pragma once

// Recording a guidance line by driving it: the vehicle's track is sampled into a runline of the current
// field's layout (a contour or circle that can close on itself, or a racetrack whose driven centre line is
// offset by the swath into the next guidance line), the façade's layout paths follow the recording so that
// guidance can use the line while it is being made, and a field boundary can be recorded beside the
// implement at the same time.
//
// Threads: everything here runs on the GUI thread (the main timer and the runline page), except that the
// guidance thread's path selection reads the segments' flags and PathSelection, each one atomic value.

#include "GPSRunline.h"
#include "UAngle.h"
#include "UVector.h"

#include <atomic>
#include <cstdint>

class GuideMain;
class GPSField;
class GPSPerimeter;
class MapLayoutPath;

// The runline page as the recording reaches it; the shell installs it, the tests install fakes.
class URunlinePage {
public:
    virtual ~URunlinePage() = default;
    // What the page's stop button does: the recording's wanted flag is cleared and its step run.
    virtual void SubStopButtonClick() = 0;
};

class RunlineRecord {
public:
    // Beyond this many metres a recorded contour, or a boundary, may close on its first point.
    static constexpr double kCloseLength = 100.0;
    // A contour closes within this many swath widths of its first point.
    static constexpr double kContourCloseWidths = 2.5;
    // Samples: always beyond this distance, never closer than kMinSampleDistance; between the two only
    // after a heading change of kSampleHeadingChange.
    static constexpr double kSampleDistance = 10.0;
    static constexpr double kMinSampleDistance = 1.0;
    static constexpr double kSampleHeadingChange = 1.0; // degrees
    // A boundary recorded without a line takes a point each this many metres.
    static constexpr double kBoundarySpacing = 2.0;

    // Which layout path receives the offset line on one side; the flag is the guidance thread's too.
    struct Segment {
        std::atomic<bool> Active{false};
        std::atomic<uint16_t> Index{0};
    };

    // The operator's settings that the recording uses; the shell keeps them from its system settings.
    struct Settings {
        double RunlineRadius = 5.0;        // metres, for rounding the generated line's corners
        double BoundaryCloseMargin = 1.25; // swath widths, added to a half, within which a boundary closes
    };

    // How the guidance thread chooses its path while a segment is active.
    enum class Selection : uint8_t {
        Usual, // no segment active
        Keep,  // the line being recorded is a main line: the path chosen stays
        Fresh, // a racetrack, or no current runline: the nearest path is chosen afresh
    };

    RunlineRecord();
    RunlineRecord(const RunlineRecord&) = delete;
    RunlineRecord& operator=(const RunlineRecord&) = delete;

    // One step: follows the implement switch, starts, samples and stops. Whether a sample was taken.
    bool Update(GuideMain& main);
    // Ends a recording for good, as at shutdown: the stop step runs when one was recording. True when it
    // saved the field.
    bool Finish(GuideMain& main);

    // Any thread.
    Selection PathSelection() const;

    void SetPage(URunlinePage* page) { page_ = page; }

    bool Recording = false; // a recording is in progress
    UDegree LastHeading;    // of the vehicle at the last sample
    bool Wanted = false;    // the operator (or the implement switch) wants recording
    bool FollowImplementSwitch = false;
    bool Paused = false;       // no samples while set
    bool ForceSample = false;  // the next sample is taken whatever the distance
    bool Boundary = false;     // a field boundary is recorded beside the implement
    bool BoundaryOnly = false; // only the boundary: the samples go into a line of their own
    bool BoundarySampleTaken = false;
    UVector::Coord2 BoundaryPoint; // from the vehicle to the boundary edge
    bool BoundaryStarted = false;  // the boundary being recorded has its perimeter
    double Width = 0;              // metres between the driven line and the line generated from it
    UVector::Coord3 RightOffset;   // the width turned to the vehicle heading
    UVector::Coord3 LeftOffset;
    Segment Left, Right, Centre;
    bool Side = false; // the side the next line goes to; false: the width counts negative
    bool SideAtLastSample = false;
    GPSRunline CentreLine;    // the driven centre line, one point per sample
    GPSRunline GeneratedLine; // the offset line of the parts of the centre line already committed
    Settings Options;

private:
    struct Step;

    bool RunStep(GuideMain& main);
    bool Sample(Step& step);
    void Start(Step& step);
    void Stop(Step& step);
    void SampleRacetrack(Step& step, bool sideChanged);
    void RecordBoundary(Step& step, bool sampled);
    void AutoCloseBoundary(Step& step);
    void CloseOrUpdate(Step& step);
    // The centre line at the signed offset, after the committed parts, into target.
    void Commit(ULocus_TraversePoint& target, double offset, const UDegree& heading);
    void UpdateLayoutPath(Step& step, MapLayoutPath& path, double offset);
    void SplitLongLine(double offset);
    void EndBoundary(Step& step);
    double SignedWidth(bool side) const { return side ? Width : -Width; }
    void FollowLastPath(Step& step);
    void SetSelection(Step& step);

    URunlinePage* page_ = nullptr;
    std::atomic<bool> mainLine_{false}; // the current runline is a main line
    bool updating_ = false;
    bool stopPressed_ = false;       // the page's stop button is pressed once the step has ended
    bool refresh_ = false;           // the main window is refreshed once the step has ended
    bool leftBoundaryStart_ = false; // the vehicle has been beyond the boundary's close distance
    bool followHeld_ = false;        // a recording stopped without a position waits for the switch to go off
};
