#include "ImplementSetup.h"

#include "UItem.h"

#include <cmath>

namespace {

// Stands in for a node that a read does not find: it holds nothing and ignores every setter, so sharing
// it is safe.
UItem& Missing() {
    static UItem empty;
    return empty;
}

// A record's sub-node. Reading leaves the tree as it is, so the tests for an older layout's keys see what
// the file held.
UItem& SubKey(UItem& node, const char* key, uint8_t write) {
    if (write) return UDBase::OpenKey(node, UString(key));
    const int16_t index = node.IndexOfName(UString(key));
    return index >= 0 ? node.ChildAt(static_cast<uint32_t>(index)) : Missing();
}

UItem& Child(UItem& node, uint32_t index, uint8_t write) {
    return write || index < node.Count() ? node.ChildAt(index) : Missing();
}

// A text such as "1e999" parses to infinity; it reads as the missing-key value instead, so that no width
// or levelling demand becomes infinite or NaN.
void SerializeNumber(UItem& node, uint8_t write, const char* key, double* field, double defaultValue) {
    UDBase::SerializeDouble(node, write, key, field, defaultValue);
    if (!write && !std::isfinite(*field)) *field = defaultValue;
}

// A 32-bit field stored as one byte.
void SerializeByteField(UItem& node, uint8_t write, const char* key, uint32_t* field, uint8_t defaultValue) {
    uint8_t byte = static_cast<uint8_t>(*field);
    UDBase::SerializeUInt8(node, write, key, &byte, defaultValue);
    if (!write) *field = byte;
}

} // namespace

ImplementSetup::ImplementSetup() {
    for (uint32_t i = 0; i < kControlSetups; ++i)
        Control.At(i);
}

bool ImplementSetup::Serialize(UItem& node, uint8_t write) {
    UDBase::SerializeString(node, write, "Title", &Title, UString());
    SerializeNumber(node, write, "Width", &Width, 6);
    SerializeNumber(node, write, "OverlapWidth", &OverlapWidth, 0);
    SerializeNumber(node, write, "Length", &Length, 3);
    SerializeNumber(node, write, "Length1", &Length1, 0);
    SerializeNumber(node, write, "Offset", &Offset, 0);
    UDBase::SerializeUInt8(node, write, "HitchMode", &HitchMode, 0);
    UDBase::SerializeULong(node, write, "GuideMode", &GuideMode, 0);
    UDBase::SerializeUInt8(node, write, "ControlType", &ControlType, 1);

    if (!write && !node.HasName(UString("Record")))
        UDBase::ReadULong(node, "RecordMode", &RecordMode, 1);
    else
        UDBase::SerializeULong(SubKey(node, "Record", write), write, "Mode", &RecordMode, 1);
    UDBase::SerializeBool(SubKey(node, "RunHold", write), write, "StaticStart", &StaticStart, false);

    NodeSetup::Serialize(node, write);
    FrameSetup::Serialize(node, write);

    UItem& tivomer = SubKey(node, "Tivomer", write);
    UDBase::SerializeBool(tivomer, write, "LeftSide", &Tivomer.LeftSide, false);
    UDBase::SerializeBool(tivomer, write, "DoubleStroke", &Tivomer.DoubleStroke, false);
    UDBase::SerializeBool(tivomer, write, "RetractOnStart", &Tivomer.RetractOnStart, true);
    SerializeNumber(tivomer, write, "ValveInTime", &Tivomer.ValveInTime, 2);
    SerializeNumber(tivomer, write, "ValveOutTime", &Tivomer.ValveOutTime, 2);

    UItem& levelling = SubKey(node, "Planovek", write);
    LevellingSetup& l = Levelling;
    SerializeNumber(levelling, write, "AdvanceTime", &l.AdvanceTime, 0);
    SerializeNumber(levelling, write, "Deadband", &l.Deadband, 0.005);
    SerializeNumber(levelling, write, "DeadbandTilt", &l.DeadbandTilt,
                    URadian(std::atan(0.1 / 100)).Degrees());
    SerializeNumber(levelling, write, "DisplayScaleX", &l.DisplayScaleX, 100);
    SerializeNumber(levelling, write, "DisplayScaleY", &l.DisplayScaleY, 1);
    UDBase::SerializeBool(levelling, write, "NoHeight", &l.NoHeight, false);
    SerializeByteField(levelling, write, "TiltMode", &l.TiltMode, 1);
    SerializeNumber(levelling, write, "TiltTarget", &l.TiltTarget, 0);
    UItem& override = SubKey(levelling, "Override", write);
    SerializeNumber(override, write, "Z", &l.Override.Z, 0);
    SerializeNumber(override, write, "YAngle", &l.Override.YAngle, 0);
    // Older files hold these on the levelling node itself.
    UItem& adjust = write || levelling.HasName(UString("OffsetAdjust"))
                        ? SubKey(levelling, "OffsetAdjust", write)
                        : levelling;
    SerializeNumber(adjust, write, "Min", &l.OffsetAdjust.Min, 0.01);
    SerializeNumber(adjust, write, "Max", &l.OffsetAdjust.Max, 0.1);
    UDBase::SerializeBool(adjust, write, "MaxEnable", &l.OffsetAdjust.MaxEnable, false);
    UDBase::SerializeBool(adjust, write, "NoOriginal", &l.OffsetAdjust.NoOriginal, false);
    UDBase::SerializeBool(levelling, write, "JobButton", &l.JobButton, false);
    UDBase::SerializeBool(levelling, write, "Differential", &l.Differential, false);
    UDBase::SerializeBool(levelling, write, "XY_GPS", &l.XY_GPS, false);

    UItem& controls = SubKey(node, "Control", write);
    for (uint32_t i = 0; i < kControlSetups; ++i)
        Control.At(i).Serialize(Child(controls, i, write), write);

    UItem& steering = SubKey(node, "Vostrel", write);
    UDBase::SerializeBool(steering, write, "UseWAS", &ImplementSteer.UseWAS, false);
    UDBase::SerializeBool(steering, write, "AutoCentre", &ImplementSteer.AutoCentre, true);
    SerializeNumber(steering, write, "Offset", &ImplementSteer.Offset, 0);
    return true;
}

double ImplementSetup::SwathWidth() const {
    const double width = Width - OverlapWidth;
    return width > 0.1 ? width : 0.1;
}

ImplementTypeStatic& ImplementTypeStatic::operator=(const ImplementTypeStatic& other) {
    if (this == &other) return *this;
    OwnSetup = other.OwnSetup;
    OwnState = other.OwnState;
    Applicator = other.Applicator;
    return *this;
}

bool ImplementTypeStatic::Serialize(UItem& node, uint8_t write) {
    Setup().Serialize(node, write);
    Applicator.Serialize(SubKey(node, "Applicator", write), write);
    return true;
}
