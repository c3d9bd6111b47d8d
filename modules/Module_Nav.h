#pragma once

// The maker's navigation units: rate gyros and accelerometers on the own bus. The driver keeps the last
// rates and accelerations and hands every measurement straight to the attitude filter of the guidance
// node it serves (the implement's with the implement flag, else the vehicle's); with no filter installed
// the samples are dropped. Module_Nav3 is the later unit with a heading rate and counted rate samples.
//
// The start is a short sequence with pauses that the module's update advances, so nothing waits on the
// guidance thread. Everything here runs on the guidance thread, as do the filters.

#include "CANFrame.h"
#include "CANModule.h"
#include "ControlModule.h"
#include "UString.h"

#include <cstdint>

class UItem;

namespace CAN::Ordanix {

class Module_Nav : public virtual CAN::Module_Ordanix, public ControlModule::Base {
public:
    enum : uint16_t {
        kMotionMessage = 16,    // two rates and two accelerations
        kAuxiliaryMessage = 17, // the auxiliary value, the heading rate of a Nav3, the status bits
        kRateMessage = 20,      // three rates with a sample counter
        kTiltMessage = 21,      // two accelerations and the auxiliary value
    };
    // The pause after each step of the start.
    static constexpr uint32_t kStartPauseMicroseconds = 100000;
    // The sample counter of message 20 counts in these.
    static constexpr double kCounterSeconds = 0.00001;

    bool IsOwnBusModule() override { return true; }
    virtual bool IsVersionAbove2() { return Version > 2; }
    virtual bool IsVersion4To7() { return Version >= 4 && Version <= 7; }
    // Into a Module_Nav (a new one when target is empty), without the implement flag.
    void CopyTo(ControlModule::Base*& target) override;
    uint64_t TypeCode() override { return Implement != 0 ? 81 : 80; }
    virtual bool IsNav3() { return false; }
    // Stops the unit's messages, then (in steps, 100 ms apart) resets the filter and subscribes the
    // motion messages at the sampling period of the node served.
    bool Start() override;
    // Always true: every frame of the unit counts as taken.
    bool Receive(const CAN::Frame& frame) override;
    // The driver stamps the last-seen time itself, on motion messages only.
    bool TracksLastSeen() override { return false; }
    // Writing stores "Address"; nothing is read. Gives true.
    bool Serialize(UItem& node, uint8_t write) override;
    UString StatusText() override;
    // The link-state machine, then the start steps whose pause has passed.
    bool Update() override;

    // The attitude filter fed, or null when none is installed.
    ControlModule::NavAttitude* Filter() const;
    // The sampling period asked of the unit: the implement's node runs slower.
    double SamplePeriod() const { return Implement != 0 ? 0.05 : 0.04; }
    // A start is still going out.
    bool IsStarting() const { return startStep_ != StartStep::Idle; }

    double Rate1 = 0.0; // degrees a second
    double Rate2 = 0.0;
    double HeadingRate = 0.0;   // Module_Nav3 only
    double Acceleration1 = 0.0; // g
    double Acceleration2 = 0.0;
    double Auxiliary = 0.0;
    uint32_t MotionTime = 0; // tick of the last motion message
    uint16_t LastCounter = 0;
    bool CounterSeen = false;
    // Set by the factory for the implement's units.
    uint8_t Implement = 0;

protected:
    void AdvanceStart();
    void Sample(uint8_t axis, uint16_t kind, double value);

private:
    enum class StartStep : uint8_t { Idle, Motion, Second };

    void Motion(const CAN::Frame& frame);
    void CountedRates(const CAN::Frame& frame);

    StartStep startStep_ = StartStep::Idle;
    uint32_t startTime_ = 0;
};

class Module_Nav3 : public Module_Nav {
public:
    uint64_t TypeCode() override { return Implement != 0 ? 85 : 84; }
    bool IsNav3() override { return true; }
    // Only the start steps: the link-state machine does not run for this unit.
    bool Update() override;
    // Shows " Timeout" once the motion messages have stopped for the link's limit, though the link
    // state itself is not kept.
    UString StatusText() override;
};

} // namespace CAN::Ordanix
