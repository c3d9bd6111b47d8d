#pragma once

// The function interfaces through which guidance, the control roles and the pages use the CAN devices.
// The root ControlModule::Base and the controller interface ControlModule::Control live with the setup
// records in the model (ControlSetup.h); the others are here. Each answer given is what a driver that
// does not override the operation answers.

#include "ControlSetup.h"

#include <cstdint>

namespace ControlModule {

class Switch : public Base {
public:
    virtual bool IsEngageSwitchOn() { return false; }
    virtual bool IsOverride() { return false; }
    virtual bool IsInput3On() { return false; }
    virtual bool IsInput4On() { return false; }
};

class Angle_Sensor : public Base {
public:
    virtual int16_t Value() { return 0; }
    // True makes the vehicle's steering law drop its integral term.
    virtual bool State() { return false; }
    virtual void Set(double a, double b) {
        (void)a;
        (void)b;
    }
    virtual void ResetAngleEstimate() {}
    // True when the module converts between degrees and its own units through ConvertAngle.
    virtual bool HasOwnConversion() { return false; }
    virtual double ConvertAngle(double value, bool towardsModule) {
        (void)value;
        (void)towardsModule;
        return 0.0;
    }
};

class Spray : public Base {
public:
    virtual void SetSections(uint32_t mask) { (void)mask; }
    virtual uint32_t Sections() { return 0; }
    virtual uint16_t SectionCount() { return 0; }
};

// A variable-rate controller.
class VRC : public Base {
public:
    virtual double Value1() { return 0.0; }
    virtual bool IsActive1() { return false; }
    virtual double Value2() { return 0.0; }
    virtual bool IsActive2() { return false; }
};

class Temperature_Sensor : public Base {
public:
    virtual double Temperature() { return -1.0; }
};

class Lightbar : public Base {
public:
    // A 32-bit LED pattern, bit 0 the first LED.
    virtual bool SetLeds(uint32_t mask) {
        (void)mask;
        return false;
    }
    virtual bool ShowDeviation(double value) {
        (void)value;
        return false;
    }
};

class ExtInput : public Base {};

// A cane-yield sensor.
class YieldCane : public Base {};

// A guidance node's attitude filter as the nav units see it: they reset it when they start, set the
// period they sample at and hand it every measurement (axis 0..2; kind word: low bits 0 acceleration in
// g, 1 rate in degrees a second, 2 rate increment in degrees; bits 14 and 15 flags). On the guidance
// thread only.
class NavAttitude {
public:
    virtual ~NavAttitude() = default;
    virtual void AddSample(uint8_t axis, uint16_t kind, double value) = 0;
    virtual void Reset() = 0;
    virtual void SetSamplePeriod(double seconds) = 0;
    // The rate bias the filter has learnt on an axis, degrees a second; 0 while it has none.
    virtual double RateBias(uint8_t axis) {
        (void)axis;
        return 0.0;
    }
    // Status bits the unit reports, OR-ed into the filter's status word (cleared by Reset).
    virtual void AddStatusBits(uint32_t bits) { (void)bits; }
};

} // namespace ControlModule
