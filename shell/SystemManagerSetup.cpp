#include "SystemManagerSetup.h"

SystemManagerSetup::SystemManagerSetup() { SetDefaults(); }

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
}
