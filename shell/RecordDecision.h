#pragma once

// Whether this moment deserves a new coverage point: the distance since the last point and the changes of
// the application state, chosen by the implement's guidance and record modes. The caller gathers the
// inputs from the guidance data, builds and appends the point, and tells the decision what it recorded.

#include "Bits256.h"
#include "UVector.h"

#include <cstdint>
#include <vector>

struct RecordInputs {
    // The implement's "GuideMode" bits and "Record" "Mode" bits.
    static constexpr uint32_t kImplementSteering = 0x01;
    static constexpr uint32_t kLevelling = 0x04;
    static constexpr uint32_t kSectionControl = 0x08;
    static constexpr uint32_t kVariableRate = 0x10;
    static constexpr uint32_t kRecordEngaged = 0x01;
    static constexpr uint32_t kRecordAlways = 0x04;
    static constexpr uint32_t kRecordRunning = 0x08;

    uint32_t GuideMode = 0;
    uint32_t RecordMode = 0;
    bool RecordOnFlush = false;
    bool Engaged = false;  // the steering side that the guidance mode names
    bool Running = false;  // the run/hold switch, or the spray page's flush drive
    bool Flushing = false; // the spray page's flush drive
    uint8_t Activity = 0;  // the implement's own working flag
    Bits256 Sections;      // the sections that are on
    // Per bin (section control or variable rate): the rate and whether the bin applies.
    std::vector<double> Rates;
    std::vector<bool> BinOn;
    bool AnyBinOn = true; // true without bins
    // Which field and job the trail belongs to; a change ends the recording.
    const void* Field = nullptr;
    const void* Job = nullptr;
    bool HasLastPoint = false;   // the trail holds a point
    UVector::Coord2 LastPoint;   // the trail's last point
    UVector::Coord2 Point;       // where the point would be
    double Heading = 0;          // the implement's, degrees
    double RecordDistance = 5.0; // metres; below 2 m, 2 m
    bool Conserve = true;        // straight driving thinned to one point per 50 m
    bool Force = false;

    bool PerBin() const { return (GuideMode & (kSectionControl | kVariableRate)) != 0; }
};

class RecordDecision {
public:
    static constexpr double kMinimumDistance = 2.0;   // metres
    static constexpr double kConserveDistance = 50.0; // metres
    static constexpr double kHeadingChange = 1.0;     // degrees

    struct Outcome {
        bool Record = false; // append a point now
        bool Active = false; // the application state is active
        bool Joined = false; // the point joins the previous one
        // Section control and the section set changed: the point is kept however close it lies to the
        // last one, or the change would be lost.
        bool SectionsChanged = false;
    };

    // Decides and remembers this call's values for the next. After a recorded point the caller stores the
    // vehicle's heading with PointRecorded.
    Outcome Decide(const RecordInputs& in);
    // The point was recorded: the recording-active flag follows the outcome, and the heading (degrees,
    // the vehicle's) is kept for the heading rule.
    void PointRecorded(const Outcome& outcome, double vehicleHeading);
    // Nothing recorded and nothing active: the recording ends.
    void NotRecorded(const Outcome& outcome);
    // The trail the point went to: a first point makes the field's first job, which is no change of job.
    void SetTrail(const void* field, const void* job) {
        field_ = field;
        job_ = job;
    }

    // True after a point was recorded while the application state was active.
    bool RecordingActive = false;
    double LastHeading = 0; // degrees, at the last recorded point

private:
    // This call's values, for the next call's comparison.
    void Remember(const RecordInputs& in);

    bool started_ = false;
    bool engaged_ = false;
    Bits256 sections_;
    bool running_ = false;
    uint8_t activity_ = 0;
    const void* field_ = nullptr;
    const void* job_ = nullptr;
    std::vector<double> rates_;
    std::vector<bool> binOn_;
};
