#pragma once

// The status page: a service menu (guidance log, zeroing the cross-track error, the signal graphs), the
// satellites of a receiver as a sky plot and tables, and the nav sensor page with its test mode. Every
// value shown comes from what the engine published or from its atomics; requests are posted through
// GuideMain.

#include "PageForm.h"

#include <cstdint>

class QFrame;
class QLabel;
class QTableWidget;
class QTabWidget;
class TBitBtn;
class TPaintBox;
class UCanvas;

class TStatForm : public TPageForm {
    Q_OBJECT
public:
    TStatForm();

    void InitPage() override;
    // Opens the service menu over the page on top.
    void ShowPage(int kind = 0);
    // Opens the nav sensor page directly.
    void NavButtonClick(QObject* sender);
    // The 200 ms refresh, shown or not.
    void UpdateDisplay() override { UpdatePage(); }
    void UpdatePage();
    void UpdateSatelliteGrids();

    void SatelliteButtonClick(QObject* sender);
    void BackButtonClick(QObject* sender);
    void RecordButtonClick(QObject* sender);
    void ZeroXTEButtonClick(QObject* sender);
    void ZeroXTEResetButtonClick(QObject* sender);
    void StatButtonClick(QObject* sender);
    void SatelliteOrientButtonClick(QObject* sender);
    void SatelliteTabButtonClick(QObject* sender);
    void GpsNoButtonClick(QObject* sender);
    void NavTestModeButtonClick(QObject* sender);
    void NavBackButtonClick(QObject* sender);
    void SatelliteBoxPaint(QObject* sender, UCanvas& canvas);
    void LegendBoxPaint(QObject* sender, UCanvas& canvas);
    void NavHeadingBoxPaint(QObject* sender, UCanvas& canvas);
    void NavHeadingRateBoxPaint(QObject* sender, UCanvas& canvas);
    void NavTiltBoxPaint(QObject* sender, UCanvas& canvas);
    void NavIHeadingRateBoxPaint(QObject* sender, UCanvas& canvas);
    void NavITiltBoxPaint(QObject* sender, UCanvas& canvas);
    void NavGPSHeadingBoxPaint(QObject* sender, UCanvas& canvas);
    void NavTiltXBoxPaint(QObject* sender, UCanvas& canvas);

    // 0 vehicle, 1 implement; anything else shows no satellites.
    uint8_t ReceiverChoice = 0;
    static bool HeadsUp;

    QFrame* MenuPanel = nullptr;
    TBitBtn* SatelliteButton = nullptr;
    TBitBtn* BackButton = nullptr;
    TBitBtn* RecordButton = nullptr;
    TBitBtn* ZeroXTEButton = nullptr;
    TBitBtn* ZeroXTEResetButton = nullptr;
    TBitBtn* StatButton = nullptr;

    QFrame* SatellitePanel = nullptr;
    QFrame* SatelliteMenu = nullptr;
    TPaintBox* SatelliteBox = nullptr;
    QLabel* GPSNoLabel = nullptr;
    QTabWidget* SatInfo = nullptr;
    QTableWidget* GPSGrid = nullptr;
    QTableWidget* GlonassGrid = nullptr;
    QTableWidget* BeidouGrid = nullptr;
    TPaintBox* LegendBox = nullptr;
    TBitBtn* SatelliteOrientButton = nullptr;
    TBitBtn* SatelliteTabButton = nullptr;
    TBitBtn* BitBtn21 = nullptr;
    TBitBtn* GpsNoButton = nullptr;

    QFrame* NavPanel = nullptr;
    QFrame* NavMenu = nullptr;
    QLabel* NavTestModeLabel = nullptr;
    QLabel* NavTiltLabel1 = nullptr;
    QLabel* NavTiltTempLabel = nullptr;
    QLabel* NavTiltDegSecLabel = nullptr;
    QLabel* NavHeadingLabel1 = nullptr;
    QLabel* NavHeadingRateLabel = nullptr;
    QLabel* TiltReadyLabel = nullptr;
    QLabel* CrossTrack = nullptr;
    QLabel* Label41 = nullptr;
    QLabel* Label46 = nullptr;
    QLabel* YawCalLabel = nullptr;
    QLabel* TiltCalLabel = nullptr;
    QLabel* TiltICalLabel = nullptr;
    QLabel* NavIHeadingRateLabel = nullptr;
    QLabel* NavITiltLabel1 = nullptr;
    QLabel* NavITiltTempLabel = nullptr;
    QLabel* NavGPSHeadingLabel = nullptr;
    QLabel* Label40 = nullptr;
    QLabel* Label47 = nullptr;
    QLabel* Label48 = nullptr;
    QLabel* Label50 = nullptr;
    QLabel* TiltXILabel = nullptr;
    QLabel* XTEILabel = nullptr;
    // The multi-purpose controller's raw readings, x, y and z: rate, rate zero, rate less its zero;
    // acceleration and its angle; the unit's angle counters.
    QLabel* NavGXLabel = nullptr;
    QLabel* NavGYLabel = nullptr;
    QLabel* NavGZLabel = nullptr;
    QLabel* NavGXZLabel = nullptr;
    QLabel* NavGYZLabel = nullptr;
    QLabel* NavGZZLabel = nullptr;
    QLabel* NavGXCLabel = nullptr;
    QLabel* NavGYCLabel = nullptr;
    QLabel* NavGZCLabel = nullptr;
    QLabel* NavAXLabel = nullptr;
    QLabel* NavAYLabel = nullptr;
    QLabel* NavAZLabel = nullptr;
    QLabel* NavAXALabel = nullptr;
    QLabel* NavAYALabel = nullptr;
    QLabel* NavAZALabel = nullptr;
    QLabel* NavGAXLabel = nullptr;
    QLabel* NavGAYLabel = nullptr;
    QLabel* NavGAZLabel = nullptr;
    TPaintBox* NavHeadingBox = nullptr;
    TPaintBox* NavHeadingRateBox = nullptr;
    TPaintBox* NavTiltBox = nullptr;
    TPaintBox* NavIHeadingRateBox = nullptr;
    TPaintBox* NavITiltBox = nullptr;
    TPaintBox* NavGPSHeadingBox = nullptr;
    TPaintBox* NavTiltXBox = nullptr;
    TBitBtn* NavTestModeButton = nullptr;
    TBitBtn* NavBackButton = nullptr;

private:
    QTableWidget* MakeGrid(QWidget* parent, const char* name);
    QLabel* MakeFigure(const char* caption, const char* name, int x, int y);
    TPaintBox* MakeDial(const char* name, int x, int y, void (TStatForm::*paint)(QObject*, UCanvas&));
    QLabel* MakeRaw(const char* name, int column, int row);
    void UpdateNavFigures();
    void UpdateRawReadings();
    void PostOrTell(bool posted);
    QString legend_[3];
};

extern TStatForm* StatForm;
