#pragma once

// A vehicle guidance node with its implement node on a layout, a receiver whose fixes the test writes, and
// a stand-in steering controller that records its commands; the fake clock; the beeps recorded.

#include "ControlNode.h"
#include "GuideFlags.h"
#include "GuideNode_Implement.h"
#include "GuideNode_Vehicle.h"
#include "GuideStandIns.h"
#include "TimeSource.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class VehicleNodeTest : public ::testing::Test {
protected:
    VehicleNodeTest() {
        clock_.SetMonotonicMicroseconds(100000000);
        modes_.Simulate(false);
        DemonstrationMode = false;
        port0_.settings = UCommPortSetup(7, 115200);
        receiver_.SetPort(&port0_);
        implementReceiver_.SetPort(&port1_);
        VehicleSetup& setup = vehicle_.Setup();
        setup.Speed.Min = 0;
        setup.Speed.Max = 30;
        setup.GPSOffset = UVector::Coord3(0, 0.5, 0);
        steering_ = new StandInSteering;
        modules_.emplace_back(steering_);
        vehicle_.Modules.Control.Bind(steering_);
    }
    ~VehicleNodeTest() override { DemonstrationMode = false; }

    // A path through the points, followed by the nodes from now on.
    void AddPath(std::initializer_list<std::pair<double, double>> points) {
        MapLayoutPath& path = layout_.At(layout_.Count());
        for (const auto& [x, y] : points)
            path.Line.AddPoint() = UVector::Coord2(x, y);
        PublishLayout();
    }
    // The edited paths as the thread's new layout.
    void PublishLayout() {
        MapLayout paths = layout_;
        (void)layoutHold_.Take(std::make_shared<const GuideLayout>(std::move(paths)));
        ++layoutState_.Serial;
    }
    // A new fix of the receiver.
    void Fix(double x, double y, double speed, double course) {
        receiver_.grid.position = UVector::Coord3(x, y, 0);
        receiver_.grid.speed = speed;
        receiver_.grid.course = UDegree(course);
        receiver_.grid.time += 100000;
    }
    // Time passes, then the node's update; whether a full update ran.
    bool Step(double seconds) {
        clock_.Advance(uint64_t(seconds * 1e6 + 0.5));
        return static_cast<GuideNode&>(vehicle_).Update();
    }
    // Fixes every 0.1 s while driving along a course from (x, y), for a time.
    void Drive(double& x, double& y, double speed, double course, double seconds) {
        const int steps = int(seconds / 0.1 + 0.5);
        for (int i = 0; i < steps; ++i) {
            x += 0.1 * speed * std::sin(URadian(UDegree(course)).Value());
            y += 0.1 * speed * std::cos(URadian(UDegree(course)).Value());
            Fix(x, y, speed, course);
            Step(0.1);
        }
    }
    // The first update, then driving north until the direction is known.
    void StartNorth(double& x, double& y, double speed = 2.0) {
        Fix(x, y, 0, 0);
        Step(0.0);
        Drive(x, y, speed, 0, 1.5);
        ASSERT_TRUE(vehicle_.State().DirectionEstablished);
    }

    platform::FakeTimeSource clock_;
    platform::ScopedTimeSource installed_{clock_};
    RunModes modes_;
    MapLayout layout_;
    GuideLayoutState layoutState_;
    GuideLayoutHold layoutHold_;
    GuideLayoutView view_{&layoutState_, &layoutHold_};
    GPS::Port port0_;
    GPS::Port port1_;
    StandInReceiver receiver_;
    StandInReceiver implementReceiver_;
    GuideNode_Implement implement_{view_, &vehicle_, &implementReceiver_};
    GuideNode_Vehicle vehicle_{view_, &implement_, &receiver_};
    StandInSteering* steering_ = nullptr;
    std::vector<std::unique_ptr<CAN::Module>> modules_;
    BeepRecorder beeper_;
    std::vector<int>& beeps_ = BeepRecorder::Beeps();
};
