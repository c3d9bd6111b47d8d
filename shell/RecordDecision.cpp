/*
 * Weighs one moment's inputs against the values kept from the previous call and tells whether a
 * point is due, whether work is active and whether the point joins the trail. Decide tests
 * distance and bins first, then takes one branch for the guidance mode, and stores the inputs for
 * the next comparison. The caller reports back through PointRecorded or NotRecorded; these update
 * RecordingActive, from which the next Decide takes its distance candidate and its join.
 */
#include "RecordDecision.h"

#include "UAngle.h"

#include <cmath>

RecordDecision::Outcome RecordDecision::Decide(const RecordInputs& in) {
    using R = RecordInputs;
    // The first call sees no change.
    if (!started_) {
        started_ = true;
        Remember(in);
    }
    // Another field or job: its trail starts unjoined.
    if (in.Field != field_ || in.Job != job_) RecordingActive = false;

    bool active = false;
    bool record = false;
    bool sectionsChanged = false;
    bool candidate = RecordingActive;
    if (in.RecordMode & R::kRecordAlways) active = candidate = true;

    // The distance rule.
    if (candidate && in.HasLastPoint) {
        // With a record distance of 5 m and thinning on, a point 6 m on is dropped on a straight
        // outside the per-bin modes, but kept once the heading differs by 1 degree or more.
        const double d = in.Point.Distance(in.LastPoint);
        if (d < kMinimumDistance || d < in.RecordDistance) candidate = false;
        // Straight driving keeps one point in 50 m; a turn records at the record distance.
        if (in.Conserve && !in.PerBin() && candidate && d < kConserveDistance &&
            std::fabs(WrapDegrees(in.Heading - LastHeading)) < kHeadingChange)
            candidate = false;
    }

    // A bin switched, or its rate moved by more than 0.1.
    if (in.PerBin()) {
        for (size_t i = 0; i < in.Rates.size() && i < in.BinOn.size(); ++i) {
            const bool wasOn = i < binOn_.size() && binOn_[i];
            const double wasRate = i < rates_.size() ? rates_[i] : 0.0;
            if (in.BinOn[i] != wasOn || std::fabs(in.Rates[i] - wasRate) > 0.1) {
                // A bin change counts only if the distance rule passed; bins new to the list
                // compare with off and rate 0.
                record = candidate;
                break;
            }
        }
    }

    // The rule of the guidance mode.
    if (in.GuideMode & R::kSectionControl) {
        if (!(in.Flushing && !in.RecordOnFlush)) {
            const bool anySection = in.Sections.Any();
            active = active || (anySection && in.AnyBinOn);
            sectionsChanged = in.Sections != sections_;
            // A changed section set, or a start or stop of activity, records whatever the
            // distance.
            record = record || sectionsChanged || (anySection && candidate) || active != RecordingActive;
        }
    } else if (in.GuideMode & R::kVariableRate) {
        if (in.RecordMode != 0) {
            active = active || (in.Running && in.AnyBinOn);
            record =
                record || in.Running != running_ || (in.Running && candidate) || active != RecordingActive;
        }
    } else {
        if (in.RecordMode & R::kRecordEngaged) {
            active = active || in.Engaged;
            record = record || in.Engaged != engaged_;
        }
        if (in.RecordMode & R::kRecordRunning) {
            active = active || in.Running;
            record = record || in.Running != running_;
        }
        active = active || in.Activity != 0;
        record = record || in.Activity != activity_ || candidate;
    }
    active = active || in.Force;
    record = record || in.Force;

    // Must follow the comparisons above, which need the previous call's values.
    Remember(in);

    Outcome outcome;
    outcome.Record = record;
    outcome.Active = active;
    outcome.Joined = RecordingActive;
    outcome.SectionsChanged = sectionsChanged;
    return outcome;
}

void RecordDecision::PointRecorded(const Outcome& outcome, double vehicleHeading) {
    // A closing point has Active false: it still joins the point before it, but the next one
    // starts unjoined.
    RecordingActive = outcome.Active;
    LastHeading = vehicleHeading;
}

void RecordDecision::NotRecorded(const Outcome& outcome) {
    if (!outcome.Active) RecordingActive = false;
}

void RecordDecision::Remember(const RecordInputs& in) {
    engaged_ = in.Engaged;
    sections_ = in.Sections;
    running_ = in.Running;
    activity_ = in.Activity;
    field_ = in.Field;
    job_ = in.Job;
    rates_ = in.Rates;
    binOn_ = in.BinOn;
}
