// The record-point decision: whether this moment deserves a coverage point, and the point itself.

#include "SystemManager.h"

#include "GPSFarm.h"
#include "Gpsmain.h"
#include "GuideMain.h"

#include <numbers>

// Gathers one snapshot into RecordInputs, lets recordDecision_ judge it, then either reports the
// refusal or builds and stores a GPSPoint. A null point means the implement's own position, and
// heading counts only with useHeading. Without a current field it returns at once, leaving
// Guide().Recording as it was.
void SystemManager::UpdateRecording(bool force, const UVector::Coord2* point, float heading,
                                    bool useHeading) {
    GuideData& data = Guide().Data();
    GPSField* field = data.CurrentField();
    if (field == nullptr) return;
    GPSJob* job = data.CurrentJob();
    // Loaded first because the job's layers and last point are read below.
    if (job != nullptr && !job->IsLoaded()) job->Load(false);
    ImplementTypeStatic& implement = *data.CurrentImplement();
    const ImplementSetup& setup = implement.Setup();
    const ImplementState& state = implement.State();
    const ApplicatorState& applicator = state.Applicator;

    RecordInputs in;
    in.GuideMode = setup.GuideMode;
    in.RecordMode = setup.RecordMode;
    in.RecordOnFlush = setup.Applicator.RecordOnFlush;
    // Either bit alone, steering or levelling, makes the implement's engagement count instead of
    // the vehicle's.
    in.Engaged = (setup.GuideMode & (RecordInputs::kImplementSteering | RecordInputs::kLevelling)) != 0
                     ? data.ImplementEngaged
                     : data.VehicleEngaged;
    in.Flushing = FlushActive;
    in.Running = RunHold || FlushActive;
    in.Activity = applicator.ApplicationOn;
    // With application off, neither this nor the next assignment runs, so Sections keeps its
    // initial state.
    if (applicator.ApplicationOn) in.Sections = applicator.SectionOutput;
    // From the section control: the sections as they were where the change took effect.
    if (MainForm != nullptr && MainForm->RecordFromSections && applicator.ApplicationOn)
        in.Sections = MainForm->RecordedSections;
    if (in.PerBin()) {
        const bool layers = job != nullptr && job->Map.Layers.Count() > 0;
        BinList& bins = implement.Applicator.Bins;
        // An implement without bins starts as on, since no bin could ever turn it on in the loop.
        in.AnyBinOn = bins.Count() == 0;
        for (uint32_t i = 0; i < bins.Count(); ++i) {
            const BinState& bin = bins.At(i).State();
            // An invalid prescription turns a bin off only if prescriptions are enabled and the
            // job has layers: an active bin with an invalid prescription is off with one layer, on
            // with none.
            const bool on =
                bin.RateOutput.Active != 0 && (!bin.PrescriptionEnabled || !layers || bin.PrescriptionValid);
            in.Rates.push_back(bin.Rate);
            in.BinOn.push_back(on);
            in.AnyBinOn = in.AnyBinOn || on;
        }
    }
    in.Field = field;
    in.Job = job;
    in.Point = point != nullptr ? *point : UVector::Coord2(state.x, state.y);
    // The count check also keeps Count() - 1 from being taken on an empty job.
    if (job != nullptr && job->Count() > 0) {
        const GPSPoint& last = job->At(job->Count() - 1);
        in.HasLastPoint = true;
        in.LastPoint = UVector::Coord2(last.x, last.y);
    }
    in.Heading = state.Attitude.z;
    in.RecordDistance = RecordDistance;
    in.Conserve = RecordConserve;
    in.Force = force;

    const RecordDecision::Outcome outcome = recordDecision_.Decide(in);
    if (!outcome.Record) {
        recordDecision_.NotRecorded(outcome);
        Guide().Recording = recordDecision_.RecordingActive;
        return;
    }

    GPSPoint recorded;
    recorded.x = in.Point.x;
    recorded.y = in.Point.y;
    recorded.z = state.z;
    // The accuracy of the receiver that gives the implement's position.
    const bool vehiclePort = data.Ports.Count() > 0 && data.Ports.At(0).settings.Port != 0;
    const bool implementPort = data.Ports.Count() > 1 && data.Ports.At(1).settings.Port != 0;
    const GPS::Receiver& first = data.Receivers.At(0);
    const GPS::Receiver& second = data.Receivers.At(1);
    recorded.Second.x = setup.Width;
    // With both ports set, sigma.x comes from the first receiver but sigma.z from the second; the
    // second gives both only when it is the sole port set.
    recorded.Second.y = (implementPort && !vehiclePort ? second : first).sigma.x;
    recorded.Second.z = (implementPort ? second : first).sigma.z;
    recorded.Value = useHeading ? heading : static_cast<float>(state.Attitude.z);
    recorded.HasValue = true;
    if (setup.GuideMode & RecordInputs::kSectionControl)
        implement.Applicator.SectionCellMask(recorded.Sections, false, false, &in.Sections);
    else
        recorded.Sections.SetAll(true);
    recorded.Time = first.utc.ToDays();
    // Rates and BinOn were filled in pairs, so one index fits both; outside per-bin mode they are
    // empty and nothing is added.
    for (size_t i = 0; i < in.Rates.size(); ++i) {
        recorded.Values.Add(in.Rates[i]);
        recorded.States.Add(in.BinOn[i]);
    }
    field->Jobs.RecordPoint(recorded, outcome.Joined, force || outcome.SectionsChanged);
    // The current job is fetched again here, so the trail follows whatever job is current after
    // RecordPoint.
    recordDecision_.SetTrail(field, data.CurrentJob());

    const double vehicleHeading = data.CurrentVehicle()->State().Attitude.z;
    recordDecision_.PointRecorded(outcome, vehicleHeading);
    Guide().Recording = recordDecision_.RecordingActive;
    // Kept in radians, while PointRecorded takes the same heading in degrees: 90 becomes about
    // 1.571.
    Guide().RecordingHeading = vehicleHeading * std::numbers::pi / 180.0;
    RedrawMap();
}

// Ends an active recording with one forced point. The flags are cleared afterwards because
// UpdateRecording sets Guide().Recording from the decision again.
void SystemManager::FlushPendingRecord() {
    if (!recordDecision_.RecordingActive) return;
    UpdateRecording(true);
    recordDecision_.RecordingActive = false;
    Guide().Recording = false;
}

void SystemManager::RedrawMap(bool full) {
    if (MainForm != nullptr) MainForm->RequestRedraw(full);
}
