#pragma once

// The spray page: the line flush that the run screen, the hot keys, the switch boxes and the engine's
// automatic release press and release, the test outputs it drives on the serial spray box, and the
// flow-meter page (flush with line and valve buttons, the boom, the per-section overrides and the flow
// meter's pulses-per-litre calibration). The overrides and the pulse reset reach the running machine at
// once through the engine's running copy; the rest with the settings.

#include "PageForm.h"
#include "SprayFlush.h"

#include <cstdint>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class TBitBtn;
class TPaintBox;
class UCanvas;

class TSprayForm : public TPageForm {
    Q_OBJECT
public:
    TSprayForm();
    ~TSprayForm() override;

    void InitPage() override;
    void UpdateDisplay() override;
    // The flow-meter page.
    void ShowPage(int kind = 0);
    void RefreshSetup();
    void ArrangePanels();

    // Down: the flush is requested. Callers set it, then run its handler.
    QPushButton* FlushLine1Button = nullptr;
    void FlushLine1ButtonClick(QObject* sender);
    void RunHoldButtonClick(QObject* sender);
    void TestButtonClick(QObject* sender);
    void ApplyTestOutputs();

    // The flow-meter page.
    QFrame* TestPanel = nullptr;
    QFrame* TestMenu = nullptr;
    TBitBtn* TestBackButton = nullptr;
    QLabel* TestPPLLabel = nullptr;
    TBitBtn* TestPPLEditButton = nullptr;
    TPaintBox* ControlTestPaintBox = nullptr;
    TPaintBox* TestBarPaintBox = nullptr;
    QPushButton* TestLine1Button = nullptr;
    QPushButton* TestLine2Button = nullptr;
    QPushButton* TestOpenFullButton = nullptr;
    QPushButton* TestOpenButton = nullptr;
    QPushButton* TestCloseButton = nullptr;
    QPushButton* TestCloseFullButton = nullptr;
    QLabel* TestPulsesLabel = nullptr;
    TBitBtn* TestPulseResetButton = nullptr;
    TBitBtn* TestPPLCalcButton = nullptr;
    TBitBtn* TestVolumeActualButton = nullptr;
    QLabel* TestVolumeActualLabel = nullptr;
    TBitBtn* TestVolumeMeasuredButton = nullptr;
    QLabel* TestVolumeMeasuredLabel = nullptr;
    TBitBtn* TestVolumeCalcButton = nullptr;

    void TestBackButtonClick(QObject* sender);
    void TestLineButtonClick(QObject* sender);
    void TestValveButtonClick(QObject* sender);
    void TestPulseResetButtonClick(QObject* sender);
    void TestPPLEditButtonClick(QObject* sender);
    void TestPPLCalcButtonClick(QObject* sender);
    void TestVolumeActualButtonClick(QObject* sender);
    void TestVolumeMeasuredButtonClick(QObject* sender);
    void TestVolumeCalcButtonClick(QObject* sender);
    void ControlTestPaintBoxMouseUp(QObject* sender, int x, int y);

    // The two drawings, on any canvas of w x h pixels.
    void PaintBoom(UCanvas& canvas, int w, int h);
    void PaintOverrides(UCanvas& canvas, int w, int h);

    // True while the flow-meter page is open or the flush is requested.
    bool Testing() const { return testing_; }

private:
    class FlushSink : public USprayFlushSink {
    public:
        explicit FlushSink(TSprayForm& form) : form_(form) {}
        void FlushLine1Released() override;
        void FlushLine1Pressed() override;

    private:
        TSprayForm& form_;
    };

    // Stores a new constant, saves and shows it; a value out of range is refused with a message.
    void SetPulsesPerLitre(double value);
    void ResetPulses();
    bool OverridesActive() const;

    bool testing_ = false;
    FlushSink sink_{*this};
    USprayFlushSink* previousSink_ = nullptr;
};

extern TSprayForm* SprayForm;
