#pragma once

// A fixture for the engine's acceptance tests: the steering rig (SteeringRig.h) on a fresh folder and
// receiver line, the tractor of the steering scenarios, and the control roles' beeps recorded once the
// engine is up.

#include "GuideStandIns.h"
#include "PseudoTerminal.h"
#include "SteeringRig.h"
#include "SteeringScenario.h"
#include "TempFolderTest.h"
#include "UPlatform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class SteeringRigTest : public TempFolderTest {
protected:
    void TearDown() override {
        Drop();
        // The time-out logs (the link's, the receiver's) go to the rigs' folders, written by a thread of
        // their own: with the engines gone nothing hands over another, and the writer is done with the
        // folders before they are removed.
        EXPECT_TRUE(FlushTimeoutLogs(10000)) << "the time-out log writer still busy";
        TempFolderTest::TearDown();
    }

    // The scenarios' tractor, start and measure on another path or at another speed.
    static SteeringScenario Scenario(const std::string& name, SteeringPath path, double kmh) {
        SteeringScenario scenario = SteeringScenarios().front();
        scenario.name = name;
        scenario.path = std::move(path);
        scenario.speed = kmh / 3.6;
        scenario.end = scenario.path.Length() - 30;
        return scenario;
    }
    // From the scenarios' start point, along their heading.
    static SteeringPath Path() {
        const SteeringPath::Pose start = SteeringScenarios().front().path.At(0);
        return SteeringPath(start.point, start.heading);
    }

    // A new rig (the one before it gone) in a folder and on a receiver line of its own.
    SteeringRig& Make(const SteeringScenario& scenario,
                      SteeringRig::Runline runline = SteeringRig::Runline::ABLine) {
        Drop();
        receiver_ = std::make_unique<Pty>();
        rig_ =
            std::make_unique<SteeringRig>(dir_ / ("rig" + std::to_string(++rigs_)), scenario,
                                          SteeringRig::Line{receiver_->Path(), receiver_->Master()}, runline);
        return *rig_;
    }
    // Starts the engine, records the beeps from then on and drives to the start.
    void StartAndWarmUp() {
        ASSERT_TRUE(rig_->Start());
        beeper_ = std::make_unique<BeepRecorder>();
        ASSERT_TRUE(rig_->DriveToStart());
    }
    // Up to the start, then steering engaged through the façade.
    void StartAndEngage() {
        ASSERT_NO_FATAL_FAILURE(StartAndWarmUp());
        ASSERT_NO_FATAL_FAILURE(Engage());
    }
    void Engage() {
        ASSERT_TRUE(rig_->Engage());
        ASSERT_TRUE(rig_->DriveUntil([this] { return rig_->Thread().VehicleNode().IsEngaged(false); }, 0.1));
    }
    // Drives on until the meter has counted the distance (m).
    bool DriveMetres(double metres) {
        return rig_->DriveUntil([this, metres] { return rig_->Metered() >= metres; },
                                2 * metres / rig_->Scenario().speed + 10);
    }

    std::vector<int>& Beeps() { return BeepRecorder::Beeps(); }

    void Drop() {
        beeper_.reset();
        rig_.reset();
        receiver_.reset();
    }

    std::unique_ptr<Pty> receiver_;
    std::unique_ptr<SteeringRig> rig_;
    std::unique_ptr<BeepRecorder> beeper_;
    int rigs_ = 0;
};
