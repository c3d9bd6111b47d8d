#include "Module_Simple.h"

#include "Module_Control.h"
#include "UItem.h"

#include <cmath>

namespace CAN::Ordanix {

namespace {

// The lit pair of the lightbar's centre, and how far it may move each way.
constexpr uint32_t kCentrePair = 0x18000;
constexpr double kLedsPerUnit = 1.5;
constexpr double kMaxShift = 16.0;

// A 32-bit value as 4 data bytes, little-endian.
CAN::Frame MaskFrame(uint32_t node, uint32_t mask) {
    const uint8_t data[4] = {uint8_t(mask), uint8_t(mask >> 8), uint8_t(mask >> 16), uint8_t(mask >> 24)};
    return CAN::Frame(CAN::ID(kSimpleCommandMessage, node), 0, 4, data);
}

} // namespace

bool SerializeAddress(UItem& node, uint8_t write, uint32_t address) {
    if (write) UDBase::WriteULong(node, "Address", &address);
    return true;
}

// The switch.

void Module_Switch::Subscribe() {
    RequestPeriodic(kInputMessage, 0.1);
}

void Module_Switch::Decode(uint16_t code, const CAN::Frame& frame) {
    if (code == kInputMessage && frame.Length >= 2) Input = Unsigned(frame, 0);
}

void Module_Switch::CopyTo(ControlModule::Base*& target) {
    if (auto* copy = CopyModuleInto<Module_Switch>(*this, target)) copy->Input = Input;
}

UString Module_Switch::StatusText() {
    return OwnBusStatusText("Switch", *this);
}

void Module_Switch_Implement::CopyTo(ControlModule::Base*& target) {
    if (auto* copy = CopyModuleInto<Module_Switch_Implement>(*this, target)) copy->Input = Input;
}

// The angle sensor.

void Module_Angle::Subscribe() {
    AddFilter(kAngleMessage);
    RequestPeriodic(kAngleMessage, 0.02);
}

void Module_Angle::Decode(uint16_t code, const CAN::Frame& frame) {
    if (code != kAngleMessage) return;
    if (frame.Length >= 2) Reading = Signed(frame, 0);
    if (frame.Length >= 4) Words[0] = Unsigned(frame, 1);
    if (frame.Length >= 6) Words[1] = Unsigned(frame, 2);
}

void Module_Angle::CopyTo(ControlModule::Base*& target) {
    if (auto* copy = CopyModuleInto<Module_Angle>(*this, target)) {
        copy->Reading = Reading;
        copy->Words[0] = Words[0];
        copy->Words[1] = Words[1];
    }
}

UString Module_Angle::StatusText() {
    return OwnBusStatusText("Sensor", *this);
}

// The temperature sensor.

void Module_Temperature::Subscribe() {
    RequestPeriodic(kTemperatureMessage, 2.0);
}

void Module_Temperature::Decode(uint16_t code, const CAN::Frame& frame) {
    if (code == kTemperatureMessage && frame.Length >= 2) Celsius = Signed(frame, 0) / 100.0;
}

void Module_Temperature::CopyTo(ControlModule::Base*& target) {
    if (auto* copy = CopyModuleInto<Module_Temperature>(*this, target)) copy->Celsius = Celsius;
}

UString Module_Temperature::StatusText() {
    return OwnBusStatusText("Temperature", *this);
}

// The lightbar.

uint32_t Module_Lightbar::DeviationPattern(double value) {
    const double a = value * kLedsPerUnit;
    int n = 0;
    if (a < -kMaxShift)
        n = -int(kMaxShift);
    else if (a > kMaxShift)
        n = int(kMaxShift);
    else if (std::isfinite(a)) // a deviation that is no number shows the centre
        n = int(std::floor(a + 0.5));
    if (n > 0) return kCentrePair >> n;
    if (n < 0) return kCentrePair << -n;
    return kCentrePair;
}

bool Module_Lightbar::SetLeds(uint32_t mask) {
    return Send(MaskFrame(Node, mask));
}

bool Module_Lightbar::ShowDeviation(double value) {
    return SetLeds(DeviationPattern(value));
}

void Module_Lightbar::CopyTo(ControlModule::Base*& target) {
    CopyModuleInto<Module_Lightbar>(*this, target);
}

UString Module_Lightbar::StatusText() {
    return OwnBusStatusText("Lightbar", *this);
}

// The spray section modules.

void Module_Mistraven::Subscribe() {
    RequestPeriodic(kStateMessage, 0.2);
}

void Module_Mistraven::Decode(uint16_t code, const CAN::Frame& frame) {
    if (code == kStateMessage && frame.Length >= 6) Reported = CAN::ReadLE32(frame, 2);
}

void Module_Mistraven::SetSections(uint32_t mask) {
    Commanded = mask;
    Send(MaskFrame(Node, mask));
}

void Module_Mistraven::CopyTo(ControlModule::Base*& target) {
    if (auto* copy = CopyModuleInto<Module_Mistraven>(*this, target)) {
        copy->Commanded = Commanded;
        copy->Reported = Reported;
    }
}

UString Module_Mistraven::StatusText() {
    return OwnBusStatusText("Spray", *this);
}

void Module_Mistraven_1::CopyTo(ControlModule::Base*& target) {
    if (auto* copy = CopyModuleInto<Module_Mistraven_1>(*this, target)) {
        copy->Commanded = Commanded;
        copy->Reported = Reported;
    }
}

// The external input.

void Module_ExtInput::Subscribe() {
    RequestPeriodic(kInputMessage, 0.2);
}

void Module_ExtInput::Decode(uint16_t code, const CAN::Frame& frame) {
    if (code == kInputMessage && frame.Length >= 2) Input = Unsigned(frame, 0);
}

void Module_ExtInput::CopyTo(ControlModule::Base*& target) {
    if (auto* copy = CopyModuleInto<Module_ExtInput>(*this, target)) copy->Input = Input;
}

UString Module_ExtInput::StatusText() {
    return OwnBusStatusText("HitchSwitch", *this);
}

// The cane-yield module.

void Module_YieldCane::Subscribe() {
    RequestPeriodic(kReadingMessage, 0.1);
}

void Module_YieldCane::Decode(uint16_t code, const CAN::Frame& frame) {
    if (code != kReadingMessage || frame.Length < 6) return;
    for (uint8_t i = 0; i < 3; ++i)
        Readings[i] = Unsigned(frame, i);
}

void Module_YieldCane::CopyTo(ControlModule::Base*& target) {
    if (auto* copy = CopyModuleInto<Module_YieldCane>(*this, target))
        for (int i = 0; i < 3; ++i)
            copy->Readings[i] = Readings[i];
}

UString Module_YieldCane::StatusText() {
    return OwnBusStatusText("YieldCane", *this);
}

} // namespace CAN::Ordanix
