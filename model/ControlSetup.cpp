/*
 * Moves the CAN setup records between memory and their stored nodes, holds the two role bindings,
 * and computes the valve temperature compensation. Each Serialize serves both directions: the same
 * calls read or write depending on the flag, so key names and defaults are given once.
 */
#include "ControlSetup.h"

#include "UItem.h"

#include <algorithm>
#include <cmath>

std::atomic<CAN::Module*> KorvexVehicleModule{nullptr};
std::atomic<CAN::Module*> ImplementRoleModule{nullptr};

// The answer holds for the moment of the load only, as the binding can change right after.
bool HasKorvexVehicleModule() {
    return KorvexVehicleModule.load() != nullptr;
}

bool HasImplementRoleModule() {
    return ImplementRoleModule.load() != nullptr;
}

bool CAN::ID::Serialize(UItem& node, uint8_t write) {
    // The parts are filled from the current value first so that a write stores them; a read
    // overwrites them and value is joined again below.
    uint16_t standard = Standard();
    uint32_t extension = Extension();
    UDBase::SerializeUInt16(node, write, "sID", &standard, 0);
    UDBase::SerializeULong(node, write, "eID", &extension, 0);
    if (!write) value = (uint32_t(standard) << 18) | extension;
    return true;
}

namespace ControlModule {

namespace {

void SerializeOutput(Control::OutputSetup& output, UItem& node, uint8_t write) {
    // Defaults come from a fresh record, so a missing key reads as what a new setup holds, such as
    // 1280 for ErrorSpan.
    const Control::OutputSetup defaults;
    UDBase::SerializeUInt16(node, write, "Max", &output.Max, defaults.Max);
    UDBase::SerializeUInt16(node, write, "Min", &output.Min, defaults.Min);
    UDBase::SerializeInt16(node, write, "Offset", &output.Offset, defaults.Offset);
    UDBase::SerializeUInt16(node, write, "Threshold", &output.Threshold, defaults.Threshold);
    UDBase::SerializeUInt16(node, write, "ErrorSpan", &output.ErrorSpan, defaults.ErrorSpan);
    UDBase::SerializeBool(node, write, "Reverse", &output.Reverse, defaults.Reverse);
}

} // namespace

bool Control::Setup::Serialize(UItem& node, uint8_t write) {
    Blank = 0;
    UDBase::SerializeUInt16(UDBase::OpenKey(node, "Override"), write, "Limit", &Limit, 0);
    SerializeOutput(Output, UDBase::OpenKey(node, "Output"), write);
    SerializeOutput(Output1, UDBase::OpenKey(node, "Output1"), write);
    UDBase::SerializeBool(UDBase::OpenKey(node, "Input"), write, "Reverse", &InputReverse, false);
    UDBase::SerializeUInt8(UDBase::OpenKey(node, "Manual"), write, "Rate", &ManualRate, 0);
    return true;
}

bool Control::TempList::Serialize(UItem& node, uint8_t write) {
    // The counts are matched before the loop, so that each point has its child node in either
    // direction.
    if (write)
        node.SetCount(Count());
    else
        SetCount(node.Count());
    for (uint32_t i = 0; i < Count(); ++i) {
        UItem& child = node.ChildAt(i);
        Control::TempPoint& point = begin()[i];
        UDBase::SerializeDouble(child, write, "Temperature", &point.Temperature, 0);
        UDBase::SerializeDouble(child, write, "Percent", &point.Percent, 0);
    }
    return true;
}

double Control::ApplyTemperatureOffset(const TempList& table, double output, double temperature) {
    if (std::fabs(output) < 1.0 || table.Count() == 0) return output;
    double offset = 0;
    for (const TempPoint& point : table) {
        // Stopping at the first warmer point relies on the ascending order. Below the first point
        // the offset stays 0.
        if (point.Temperature > temperature) break;
        offset = point.Percent;
    }
    if (offset > 0 && offset < 90) {
        // With an offset of 30, an output of 50 becomes 35 and then 65, and -50 becomes -65; 100
        // stays 100.
        output = output * (100 - offset) / 100;
        output = output < 0 ? output - offset : output + offset;
    }
    return std::clamp(output, -100.0, 100.0);
}

} // namespace ControlModule
