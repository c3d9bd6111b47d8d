#pragma once

// The stored system settings: the "Display", "PC", "Other", "Print" sections, "LoadFlag" and the
// operator list of the main settings file. Pages change the fields and then call SaveSettings.

#include "FrameList.h"
#include "OperatorType.h"
#include "ProgramSetup.h"
#include "UString.h"

#include <cstdint>

class UItem;

struct SystemManagerSetup {
    // The operator list is the one given (the run's, which the guidance engine counts the hours into) or,
    // without one, a list of the record's own.
    explicit SystemManagerSetup(FrameList<OperatorType>* operators = nullptr);
    SystemManagerSetup(const SystemManagerSetup&) = delete;
    SystemManagerSetup& operator=(const SystemManagerSetup&) = delete;
    void SetDefaults();

    // The record from and into a settings tree, key by key in the file's order.
    void Read(UItem& root);
    void Write(UItem& root);
    void SerializeOther(UItem& root, bool write);
    void SerializeOperators(UItem& root, bool write);

    uint16_t LightbarBrightness; // percent, 25..100
    bool LightbarReverse;
    double LightbarScaleWidth; // m
    double WarningDistance;    // m
    bool WarningEnable;
    bool WarningImplement;
    bool SwathMismatchIgnore;
    bool RunlineAB;
    double RecordDistance; // m
    bool RecordConserve;
    uint32_t RecordColor; // blue, green, red bytes from high to low
    uint32_t ElevationMaxColor;
    uint32_t ElevationMinColor;
    bool FeatureImplement;
    double RunlineRadius; // m
    double PerimeterEndDistRatio;
    bool TruncateRunline;
    bool ColorMode; // false day, true night
    bool HeaderBarMode;
    bool ViewFlat;
    bool ViewSubMap;
    bool ViewMultiRunlines;
    bool MarkRecordMode;
    UString Language; // empty: the system's language
    bool PrintOrientation;
    uint8_t PrintLegendSide;
    bool PrintMap;
    bool PrintJob;
    bool LoadFlag;
    // "PC": the touch input's disable flag, which the interface module's settings also keep; the cab's
    // embedded system (no sounds, one trail in memory), off on a desktop; whether the terminal may power
    // the computer off after low tractor power.
    bool TouchDisable;
    bool EmbeddedSystem;
    bool PowerOffEnable;
    // "PC" "Programs": what the system page may start.
    ProgramSetup Programs;
    FrameList<OperatorType>& Operators;

private:
    FrameList<OperatorType> ownOperators_;
};

// One operator record: "Title", then "Time" with "Elapsed", "Engaged" and "Applied" (hours).
void SerializeOperator(OperatorType& record, UItem& node, bool write);
