#pragma once

// The stored system settings: the "Display", "PC"\"Touch", "Other", "Print" sections, "LoadFlag" and the
// operator list of the main settings file. Pages change the fields and then call SaveSettings.

#include "FrameList.h"
#include "OperatorType.h"
#include "UString.h"

#include <cstdint>

class UItem;

struct SystemManagerSetup {
    SystemManagerSetup();
    void SetDefaults();

    // The record from and into a settings tree, key by key in the file's order.
    void Read(UItem& root);
    void Write(UItem& root);
    void SerializeOther(UItem& root, bool write);
    void SerializeOperators(UItem& root, bool write);

    uint16_t LightbarBrightness;   // percent, 25..100
    bool LightbarReverse;
    double LightbarScaleWidth;     // m
    double WarningDistance;        // m
    bool WarningEnable;
    bool WarningImplement;
    bool SwathMismatchIgnore;
    bool RunlineAB;
    double RecordDistance;         // m
    bool RecordConserve;
    uint32_t RecordColor;          // blue, green, red bytes from high to low
    uint32_t ElevationMaxColor;
    uint32_t ElevationMinColor;
    bool FeatureImplement;
    double RunlineRadius;          // m
    double PerimeterEndDistRatio;
    bool TruncateRunline;
    bool ColorMode;                // false day, true night
    bool HeaderBarMode;
    bool ViewFlat;
    bool ViewSubMap;
    bool ViewMultiRunlines;
    bool MarkRecordMode;
    UString Language;              // empty: the system's language
    bool PrintOrientation;
    uint8_t PrintLegendSide;
    bool PrintMap;
    bool PrintJob;
    FrameList<OperatorType> Operators;
    bool LoadFlag;
};
