/*
 * Carries the applicator's settings to and from a node tree with one routine for both directions,
 * write choosing which. The derived Serialize runs the pod's first on the same node, so the two
 * halves share child keys: "Advance" holds CtrlTime from the pod and the section delays from the
 * rest. A list's length is the child count of its node, set before the elements are visited.
 * Missing keys take the default passed with each call.
 */
#include "ApplicatorSetup.h"

#include "UItem.h"

#include <algorithm>
#include <string>

namespace {

// Section indexes are 16-bit.
constexpr uint32_t kMaxWidths = 0xFFFF;

// A mask under its key as one integer (the first 32 sections, as older files have it) and, under the key
// with "Bits" added, all 256 sections as hex digits. Older files have no hex key; a hex key whose first
// word disagrees with the integer was left behind by an older program that changed only the integer, so
// the integer wins then.
void SerializeMask(UItem& node, uint8_t write, const char* key, Bits256& mask) {
    // The tree holds a signed integer, so a first word of 0x80000001 is stored as -2147483647; the
    // casts here and below keep the bit pattern in both directions.
    int32_t word = static_cast<int32_t>(mask.ToULong());
    UDBase::SerializeInt32(node, write, key, &word, 0);
    const std::string bitsKey = std::string(key) + "Bits";
    if (write) {
        // kHexSize includes the terminating zero, which is why the reader compares the text length
        // with kHexSize - 1.
        char hex[Bits256::kHexSize];
        mask.ToHex(hex);
        const UString text(hex);
        UDBase::SetString(node, bitsKey.c_str(), &text);
        return;
    }
    // The integer's value is put in place first, so each way of rejecting the hex text below
    // leaves a usable mask.
    mask = Bits256(static_cast<uint32_t>(word));
    UString text;
    if (!UDBase::GetString(node, bitsKey.c_str(), &text) || text.Length() != Bits256::kHexSize - 1) return;
    Bits256 wide;
    wide.FromHex(text.NarrowText());
    // With the integer 5, hex text whose first word is 5 and that also has section 40 set is taken
    // whole. If its first word is 7, the mask stays 5.
    if (wide.ToULong() == static_cast<uint32_t>(word)) mask = wide;
}

} // namespace

bool ApplicatorPodSetup::Serialize(UItem& node, uint8_t write) {
    // A freshly built object supplies the defaults, so changing a member's initialiser also
    // changes what a missing key reads as. SensorType is the exception, with its own literal 0.
    const ApplicatorPodSetup defaults;
    UDBase::SerializeBool(node, write, "FlowFlag", &FlowFlag, defaults.FlowFlag);
    UDBase::SerializeBool(node, write, "BypassValve", &BypassValve, defaults.BypassValve);

    UItem& line1 = UDBase::OpenKey(node, "Line1");
    UDBase::SerializeUInt8(line1, write, "OutputNo", &Line1.OutputNo, defaults.Line1.OutputNo);

    UItem& line2 = UDBase::OpenKey(node, "Line2");
    UDBase::SerializeUInt8(line2, write, "OutputNo", &Line2.OutputNo, defaults.Line2.OutputNo);
    UDBase::SerializeUInt8(line2, write, "Mode", &Line2.Mode, defaults.Line2.Mode);
    UDBase::SerializeUInt8(line2, write, "StepMode", &Line2.StepMode, defaults.Line2.StepMode);
    UDBase::SerializeBool(line2, write, "Priority", &Line2.Priority, defaults.Line2.Priority);
    UDBase::SerializeDouble(line2, write, "PressureStepOn", &Line2.PressureStepOn,
                            defaults.Line2.PressureStepOn);
    UDBase::SerializeDouble(line2, write, "PressureStepOff", &Line2.PressureStepOff,
                            defaults.Line2.PressureStepOff);

    UDBase::SerializeDouble(node, write, "SlowHold", &SlowHold, defaults.SlowHold);
    UDBase::SerializeBool(node, write, "SlowHoldMode", &SlowHoldMode, defaults.SlowHoldMode);

    UItem& pressure = UDBase::OpenKey(node, "Pressure");
    UDBase::SerializeBool(pressure, write, "Enable", &Pressure.Enable, defaults.Pressure.Enable);
    UDBase::SerializeDouble(pressure, write, "Offset", &Pressure.Offset, defaults.Pressure.Offset);
    UDBase::SerializeDouble(pressure, write, "LowAlarm", &Pressure.LowAlarm, defaults.Pressure.LowAlarm);
    UDBase::SerializeDouble(pressure, write, "HighAlarm", &Pressure.HighAlarm, defaults.Pressure.HighAlarm);
    // The member has 32 bits and the key one byte, hence the local: 300 would be written as 44.
    // The member is assigned only on reading, so writing does not cut it down.
    uint8_t sensorType = static_cast<uint8_t>(Pressure.SensorType);
    UDBase::SerializeUInt8(pressure, write, "SensorType", &sensorType, 0);
    if (!write) Pressure.SensorType = sensorType;
    UDBase::SerializeBool(pressure, write, "UnitPSI", &Pressure.UnitPSI, defaults.Pressure.UnitPSI);

    // ApplicatorSetup::Serialize opens this same "Advance" key again for its delays, so neither
    // may clear it.
    UDBase::SerializeDouble(UDBase::OpenKey(node, "Advance"), write, "CtrlTime", &CtrlTime,
                            defaults.CtrlTime);
    UDBase::SerializeDouble(node, write, "PulsesPerLitre", &PulsesPerLitre, defaults.PulsesPerLitre);
    UDBase::SerializeDouble(node, write, "MetresPerPulse", &MetresPerPulse, defaults.MetresPerPulse);
    return true;
}

ApplicatorSetup::ApplicatorSetup() {
    // Four sections hold until a node is read; then the node's count applies, even if it is 0.
    Widths.SetCount(4);
}

bool ApplicatorSetup::Serialize(UItem& node, uint8_t write) {
    // The qualified name is needed: a plain Serialize here would call this method again without
    // end.
    ApplicatorPodSetup::Serialize(node, write);

    UItem& addresses = UDBase::OpenKey(node, "CANAddress");
    // The side about to be filled is sized first, so that the loop can use the same index on both.
    if (write)
        addresses.SetCount(CANAddress.Count());
    else
        CANAddress.SetCount(addresses.Count());
    for (uint32_t i = 0; i < CANAddress.Count(); ++i)
        CANAddress.begin()[i].Serialize(addresses.ChildAt(i), write);

    // From here on the defaults are literals that repeat the header's initialisers; apart from
    // Perimeter the two agree, so change both together.
    UDBase::SerializeUInt8(node, write, "Type", &Type, 2);

    UItem& widths = UDBase::OpenKey(node, "Widths");
    // On reading, a node with 70000 children gives 65535 widths and the rest are ignored.
    if (write)
        widths.SetCount(Widths.Count());
    else
        Widths.SetCount(std::min(widths.Count(), kMaxWidths));
    // A child without "Width" reads as 0 m: the section keeps its number but adds nothing to the
    // total.
    for (uint32_t i = 0; i < Widths.Count(); ++i)
        UDBase::SerializeDouble(widths.ChildAt(i), write, "Width", &Widths.begin()[i], 0);

    UItem& action = UDBase::OpenKey(node, "Action");
    UDBase::SerializeBool(action, write, "Coverage", &Action.Coverage, true);
    UDBase::SerializeBool(action, write, "Perimeter", &Action.Perimeter, true);
    UDBase::SerializeDouble(action, write, "OverlapGap", &Action.OverlapGap, 0);

    UDBase::SerializeBool(node, write, "Invert", &Invert, false);
    UDBase::SerializeBool(node, write, "RecordOnFlush", &RecordOnFlush, false);
    UDBase::SerializeBool(node, write, "ShowFeedback", &ShowFeedback, false);

    UItem& advance = UDBase::OpenKey(node, "Advance");
    UDBase::SerializeDouble(advance, write, "OnTime", &OnTime, 1.2);
    UDBase::SerializeDouble(advance, write, "OffTime", &OffTime, 0.6);
    UDBase::SerializeDouble(advance, write, "Overlap", &Overlap, 0);

    UDBase::SerializeDouble(node, write, "SlowSpeed", &SlowSpeed, 0.5);
    UDBase::SerializeDouble(node, write, "StartSpeed", &StartSpeed, 2);

    UItem& manual = UDBase::OpenKey(node, "Manual");
    // "Manual" ends up with four keys: "Mode", "ModeBits", "Demand" and "DemandBits".
    SerializeMask(manual, write, "Mode", Manual.Mode);
    SerializeMask(manual, write, "Demand", Manual.Demand);

    UItem& dump = UDBase::OpenKey(node, "Dump");
    UDBase::SerializeBool(dump, write, "Enable", &Dump.Enable, false);
    UDBase::SerializeUInt8(dump, write, "Output", &Dump.Output, 0);

    UItem& speed = UDBase::OpenKey(node, "Speed");
    UDBase::SerializeBool(speed, write, "Ground", &Speed.Ground, false);
    UDBase::SerializeDouble(speed, write, "Ratio", &Speed.Ratio, 1);

    // A missing duration reads as 0, which ApplicatorType::Cycle treats as no time limit on a
    // flush.
    UDBase::SerializeDouble(UDBase::OpenKey(node, "Flush"), write, "Duration", &Flush.Duration, 0);
    return true;
}

// Counts each section whether it is on or off: 3, 3, 2.5 and 2.5 give 11. An empty list gives 0.
double ApplicatorSetup::TotalWidth() const {
    double total = 0;
    for (double width : Widths)
        total += width;
    return total;
}
