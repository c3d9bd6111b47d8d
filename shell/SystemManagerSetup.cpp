/*
 * Moves the system settings between the record's fields and a settings tree. The constructor fills
 * in defaults, after which Read replaces them from a tree and Write stores them. Both go through
 * SerializeOther and SerializeOperators, where a flag picks the direction, while the display and
 * print keys are listed separately in each. A key added to those two sections therefore has to be
 * entered in both methods. The operators are reached through a reference, so reading a tree also
 * changes a list that was passed in.
 */
#include "SystemManagerSetup.h"

#include "UItem.h"

#include <algorithm>

namespace {

using Keys = USettingsKeys;

} // namespace

// Operators is declared before ownOperators_, so here it is only bound to a list not yet
// constructed; the list may be used from the constructor's body onwards. A list passed in must
// outlive this record.
SystemManagerSetup::SystemManagerSetup(FrameList<OperatorType>* operators)
    : Operators(operators != nullptr ? *operators : ownOperators_) {
    SetDefaults();
}

// These values repeat the fallbacks given in Read and SerializeOther, so a default changed here
// must be changed there too. The operator list is left alone.
void SystemManagerSetup::SetDefaults() {
    LightbarBrightness = 100;
    LightbarReverse = false;
    LightbarScaleWidth = 5.0;
    WarningDistance = 20.0;
    WarningEnable = true;
    WarningImplement = false;
    SwathMismatchIgnore = false;
    RunlineAB = true;
    RecordDistance = 5.0;
    RecordConserve = true;
    // Green at 128, with blue and red at zero, in the byte order the header gives.
    RecordColor = 0x8000;
    ElevationMaxColor = 255;
    ElevationMinColor = 0xFF0000;
    FeatureImplement = false;
    RunlineRadius = 5.0;
    PerimeterEndDistRatio = 1.25;
    TruncateRunline = false;
    ColorMode = false;
    HeaderBarMode = false;
    ViewFlat = false;
    ViewSubMap = false;
    ViewMultiRunlines = false;
    MarkRecordMode = false;
    Language = UString();
    PrintOrientation = true;
    PrintLegendSide = 0;
    PrintMap = true;
    PrintJob = true;
    LoadFlag = false;
    TouchDisable = false;
    EmbeddedSystem = false;
    PowerOffEnable = false;
    Programs = ProgramSetup();
}

// Handles both directions with one key list; "Unnamed" and zero hours are the defaults for a
// record that lacks the keys.
void SerializeOperator(OperatorType& record, UItem& node, bool write) {
    const uint8_t w = write ? 1 : 0;
    Keys::SerializeString(node, w, "Title", &record.Title, UString("Unnamed"));
    UItem& time = Keys::SubKey(node, "Time", w);
    Keys::SerializeDouble(time, w, "Elapsed", &record.TotalTime, 0.0);
    Keys::SerializeDouble(time, w, "Engaged", &record.EngagedTime, 0.0);
    Keys::SerializeDouble(time, w, "Applied", &record.ApplicationTime, 0.0);
}

// One body serves reading and writing, so key names and nesting cannot drift apart between the
// two. The defaults passed along matter when reading; w carries the direction as 0 or 1 to each
// call.
void SystemManagerSetup::SerializeOther(UItem& root, bool write) {
    const uint8_t w = write ? 1 : 0;
    UItem& pc = Keys::SubKey(root, "PC", w);
    Keys::SerializeBool(Keys::SubKey(pc, "Touch", w), w, "Disable", &TouchDisable, false);
    Keys::SerializeBool(pc, w, "Embedded", &EmbeddedSystem, false);
    Keys::SerializeBool(pc, w, "PowerOff", &PowerOffEnable, false);
    Programs.Serialize(Keys::SubKey(pc, "Programs", w), w);

    UItem& other = Keys::SubKey(root, "Other", w);
    UItem& lightbar = Keys::SubKey(other, "Lightbar", w);
    Keys::SerializeUInt16(lightbar, w, "Brightness", &LightbarBrightness, 100);
    Keys::SerializeBool(lightbar, w, "Reverse", &LightbarReverse, false);
    Keys::SerializeDouble(lightbar, w, "ScaleWidth", &LightbarScaleWidth, 5.0);
    UItem& warning = Keys::SubKey(other, "DistanceWarning", w);
    Keys::SerializeDouble(warning, w, "Distance", &WarningDistance, 20.0);
    Keys::SerializeBool(warning, w, "Enable", &WarningEnable, true);
    Keys::SerializeBool(warning, w, "Implement", &WarningImplement, false);
    Keys::SerializeBool(warning, w, "SwathMismatchIgnore", &SwathMismatchIgnore, false);
    Keys::SerializeBool(warning, w, "RunlineAB", &RunlineAB, true);
    UItem& record = Keys::SubKey(other, "Record", w);
    Keys::SerializeDouble(record, w, "Distance", &RecordDistance, 5.0);
    Keys::SerializeBool(record, w, "Conserve", &RecordConserve, true);
    Keys::SerializeULong(record, w, "Color", &RecordColor, 0x8000);
    UItem& elevation = Keys::SubKey(record, "Elevation", w);
    Keys::SerializeULong(elevation, w, "MaxColor", &ElevationMaxColor, 255);
    Keys::SerializeULong(elevation, w, "MinColor", &ElevationMinColor, 0xFF0000);
    Keys::SerializeBool(Keys::SubKey(record, "Feature", w), w, "Implement", &FeatureImplement, false);
    Keys::SerializeDouble(Keys::SubKey(other, "Runline", w), w, "Radius", &RunlineRadius, 5.0);
    UItem& perimeter = Keys::SubKey(other, "Perimeter", w);
    Keys::SerializeDouble(perimeter, w, "EndDistRatio", &PerimeterEndDistRatio, 1.25);
    Keys::SerializeBool(perimeter, w, "TruncateRunline", &TruncateRunline, false);

    // Brings a brightness read from the tree into range: 10 becomes 25 and 150 becomes 100.
    LightbarBrightness = std::clamp<uint16_t>(LightbarBrightness, 25, 100);
}

void SystemManagerSetup::SerializeOperators(UItem& root, bool write) {
    // Taken before the list is resized below, because it also serves as the fallback when no index
    // is stored.
    uint16_t current = Operators.CurrentIndex();
    if (write) {
        Keys::WriteUInt16(root, "OperatorNo", &current);
        UItem& list = Keys::OpenKey(root, UString("Operator"));
        // The node gets its full count first, so that ChildAt(i) has a child for every operator
        // and none remain from a longer list.
        list.SetCount(Operators.Count());
        for (uint32_t i = 0; i < Operators.Count(); ++i)
            SerializeOperator(Operators.At(i), list.ChildAt(i), true);
        return;
    }
    // A missing index leaves the current one.
    Keys::ReadUInt16(root, "OperatorNo", &current, current);
    UItem& list = Keys::SubKey(root, "Operator", 0);
    // The list takes the stored length, so operators beyond it are dropped, and an empty node
    // empties the list.
    Operators.SetCount(list.Count());
    for (uint32_t i = 0; i < list.Count(); ++i)
        SerializeOperator(Operators.At(i), list.ChildAt(i), false);
    // Checked against the new length: with three operators a stored index of 5 falls back to 0, as
    // does any index when the list is empty.
    Operators.SetCurrentIndex(current < Operators.Count() ? current : 0);
}

// Overwrites the settings even where the tree has no key, since the defaults then apply; only the
// operator index falls back to its present value.
void SystemManagerSetup::Read(UItem& root) {
    // Every "Display" key defaults to false, whatever the field held.
    UItem& display = Keys::SubKey(root, "Display", 0);
    Keys::ReadBool(display, "ColorMode", &ColorMode, false);
    Keys::ReadBool(display, "HeaderBarMode", &HeaderBarMode, false);
    Keys::ReadBool(display, "ViewFlat", &ViewFlat, false);
    Keys::ReadBool(display, "MarkRecordMode", &MarkRecordMode, false);
    Keys::ReadString(display, "Language", &Language, UString());
    Keys::ReadBool(display, "ViewSubMap", &ViewSubMap, false);
    Keys::ReadBool(display, "ViewMultiRunlines", &ViewMultiRunlines, false);
    SerializeOther(root, false);
    UItem& print = Keys::SubKey(root, "Print", 0);
    Keys::ReadBool(print, "Orientation", &PrintOrientation, true);
    Keys::ReadUInt8(print, "LegendSide", &PrintLegendSide, 0);
    Keys::ReadBool(print, "PrintMap", &PrintMap, true);
    Keys::ReadBool(print, "PrintJob", &PrintJob, true);
    // A tree without this key reads as false, which tells it apart from one that Write has
    // produced.
    Keys::ReadBool(root, "LoadFlag", &LoadFlag, false);
    SerializeOperators(root, false);
}

// Visits the sections in the same order as Read. It also changes the record itself, as LoadFlag
// stays true in memory afterwards.
void SystemManagerSetup::Write(UItem& root) {
    UItem& display = Keys::OpenKey(root, UString("Display"));
    Keys::WriteBool(display, "ColorMode", &ColorMode);
    Keys::WriteBool(display, "HeaderBarMode", &HeaderBarMode);
    Keys::WriteBool(display, "ViewFlat", &ViewFlat);
    Keys::WriteBool(display, "MarkRecordMode", &MarkRecordMode);
    Keys::SetString(display, "Language", &Language);
    Keys::WriteBool(display, "ViewSubMap", &ViewSubMap);
    Keys::WriteBool(display, "ViewMultiRunlines", &ViewMultiRunlines);
    SerializeOther(root, true);
    UItem& print = Keys::OpenKey(root, UString("Print"));
    Keys::WriteBool(print, "Orientation", &PrintOrientation);
    Keys::WriteUInt8(print, "LegendSide", &PrintLegendSide);
    Keys::WriteBool(print, "PrintMap", &PrintMap);
    Keys::WriteBool(print, "PrintJob", &PrintJob);
    // Every file written says it was written by the program.
    LoadFlag = true;
    Keys::WriteBool(root, "LoadFlag", &LoadFlag);
    SerializeOperators(root, true);
}
