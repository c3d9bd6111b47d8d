/*
 * Moves an implement's settings between memory and a tree of UItem nodes, and copies whole
 * implements. One routine serves both directions: the write flag picks the direction, and each key
 * is named once with the value a read takes when it is missing. ImplementTypeStatic runs the setup
 * first and then hands its applicator a child node of its own. Run-time state is copied with an
 * implement but not stored here.
 */
#include "ImplementSetup.h"

#include "UItem.h"

#include <cmath>

namespace {

UItem& Child(UItem& node, uint32_t index, uint8_t write) {
    static UItem missing; // holds nothing and ignores every setter
    // Only a read past the last child gets the empty item; a write goes to ChildAt even for an
    // index not yet there.
    return write || index < node.Count() ? node.ChildAt(index) : missing;
}

// A 32-bit field stored as one byte.
void SerializeByteField(UItem& node, uint8_t write, const char* key, uint32_t* field, uint8_t defaultValue) {
    // Only the low eight bits are stored: 257 would be written as 1.
    uint8_t byte = static_cast<uint8_t>(*field);
    UDBase::SerializeUInt8(node, write, key, &byte, defaultValue);
    // A read replaces all 32 bits; a write leaves the field untouched, even where the byte lost
    // its high bits.
    if (!write) *field = byte;
}

} // namespace

ImplementSetup::ImplementSetup() {
    for (uint32_t i = 0; i < kControlSetups; ++i)
        Control.At(i);
}

// The defaults here are part of the file format: changing one changes what existing files without
// that key load as.
bool ImplementSetup::Serialize(UItem& node, uint8_t write) {
    UDBase::SerializeString(node, write, "Title", &Title, UString());
    UDBase::SerializeDouble(node, write, "Width", &Width, 6);
    UDBase::SerializeDouble(node, write, "OverlapWidth", &OverlapWidth, 0);
    UDBase::SerializeDouble(node, write, "Length", &Length, 3);
    UDBase::SerializeDouble(node, write, "Length1", &Length1, 0);
    UDBase::SerializeDouble(node, write, "Offset", &Offset, 0);
    UDBase::SerializeUInt8(node, write, "HitchMode", &HitchMode, 0);
    UDBase::SerializeULong(node, write, "GuideMode", &GuideMode, 0);
    UDBase::SerializeUInt8(node, write, "ControlType", &ControlType, 1);

    // The presence of "Record" alone decides: if it is there without "Mode", the result is 1 and
    // "RecordMode" is not consulted. A write always uses the nested form.
    if (!write && !node.HasName(UString("Record")))
        UDBase::ReadULong(node, "RecordMode", &RecordMode, 1);
    else
        UDBase::SerializeULong(UDBase::SubKey(node, "Record", write), write, "Mode", &RecordMode, 1);
    UDBase::SerializeBool(UDBase::SubKey(node, "RunHold", write), write, "StaticStart", &StaticStart, false);

    // Both work on the implement's own node, so their keys share it with those above.
    NodeSetup::Serialize(node, write);
    FrameSetup::Serialize(node, write);

    UItem& tivomer = UDBase::SubKey(node, "Tivomer", write);
    UDBase::SerializeBool(tivomer, write, "LeftSide", &Tivomer.LeftSide, false);
    UDBase::SerializeBool(tivomer, write, "DoubleStroke", &Tivomer.DoubleStroke, false);
    UDBase::SerializeBool(tivomer, write, "RetractOnStart", &Tivomer.RetractOnStart, true);
    UDBase::SerializeDouble(tivomer, write, "ValveInTime", &Tivomer.ValveInTime, 2);
    UDBase::SerializeDouble(tivomer, write, "ValveOutTime", &Tivomer.ValveOutTime, 2);

    UItem& levelling = UDBase::SubKey(node, "Planovek", write);
    LevellingSetup& l = Levelling;
    UDBase::SerializeDouble(levelling, write, "AdvanceTime", &l.AdvanceTime, 0);
    UDBase::SerializeDouble(levelling, write, "Deadband", &l.Deadband, 0.005);
    // A slope of 0.1 percent, 1 mm per metre, is about 0.057 degrees.
    UDBase::SerializeDouble(levelling, write, "DeadbandTilt", &l.DeadbandTilt,
                            URadian(std::atan(0.1 / 100)).Degrees());
    UDBase::SerializeDouble(levelling, write, "DisplayScaleX", &l.DisplayScaleX, 100);
    UDBase::SerializeDouble(levelling, write, "DisplayScaleY", &l.DisplayScaleY, 1);
    UDBase::SerializeBool(levelling, write, "NoHeight", &l.NoHeight, false);
    SerializeByteField(levelling, write, "TiltMode", &l.TiltMode, 1);
    UDBase::SerializeDouble(levelling, write, "TiltTarget", &l.TiltTarget, 0);
    UItem& override = UDBase::SubKey(levelling, "Override", write);
    UDBase::SerializeDouble(override, write, "Z", &l.Override.Z, 0);
    UDBase::SerializeDouble(override, write, "YAngle", &l.Override.YAngle, 0);
    // Older files hold these on the levelling node itself.
    UItem& adjust = write || levelling.HasName(UString("OffsetAdjust"))
                        ? UDBase::SubKey(levelling, "OffsetAdjust", write)
                        : levelling;
    // The node is chosen once for all four keys, so a nested node holding only "Min" gives the
    // default "Max", not one from the levelling node.
    UDBase::SerializeDouble(adjust, write, "Min", &l.OffsetAdjust.Min, 0.01);
    UDBase::SerializeDouble(adjust, write, "Max", &l.OffsetAdjust.Max, 0.1);
    UDBase::SerializeBool(adjust, write, "MaxEnable", &l.OffsetAdjust.MaxEnable, false);
    UDBase::SerializeBool(adjust, write, "NoOriginal", &l.OffsetAdjust.NoOriginal, false);
    UDBase::SerializeBool(levelling, write, "JobButton", &l.JobButton, false);
    UDBase::SerializeBool(levelling, write, "Differential", &l.Differential, false);
    UDBase::SerializeBool(levelling, write, "XY_GPS", &l.XY_GPS, false);

    UItem& controls = UDBase::SubKey(node, "Control", write);
    // Setups are matched by position, not by key. With two children stored, setups 2 and 3 read
    // from the empty item.
    for (uint32_t i = 0; i < kControlSetups; ++i)
        Control.At(i).Serialize(Child(controls, i, write), write);

    UItem& steering = UDBase::SubKey(node, "Vostrel", write);
    UDBase::SerializeBool(steering, write, "UseWAS", &ImplementSteer.UseWAS, false);
    UDBase::SerializeBool(steering, write, "AutoCentre", &ImplementSteer.AutoCentre, true);
    UDBase::SerializeDouble(steering, write, "Offset", &ImplementSteer.Offset, 0);
    return true;
}

double ImplementSetup::SwathWidth() const {
    const double width = Width - OverlapWidth;
    // 6 less 0.5 gives 5.5; an overlap equal to or above the width gives 0.1, and so does a NaN,
    // since its comparison is false.
    return width > 0.1 ? width : 0.1;
}

ImplementTypeStatic& ImplementTypeStatic::operator=(const ImplementTypeStatic& other) {
    if (this == &other) return *this;
    // Copied member by member because the base's assignment is deleted: its pointers must keep
    // aiming at this object's own storage.
    OwnSetup = other.OwnSetup;
    OwnState = other.OwnState;
    Applicator = other.Applicator;
    return *this;
}

bool ImplementTypeStatic::Serialize(UItem& node, uint8_t write) {
    Setup().Serialize(node, write);
    Applicator.Serialize(UDBase::SubKey(node, "Applicator", write), write);
    return true;
}
