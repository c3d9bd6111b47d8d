#pragma once

// The graph page: a live strip chart of the guidance, steering and inertial signals the engine samples
// every 20 ms, for commissioning and fault finding.

#include "GraphChart.h"
#include "PageForm.h"

#include <vector>

class QComboBox;
class QFrame;
class QListWidget;
class QListWidgetItem;
class QTimer;
class TBitBtn;
class TPaintBox;
class UCanvas;

class TGraphForm : public TPageForm {
    Q_OBJECT
public:
    TGraphForm();

    // Opens the page.
    void ShowPage(int kind = 0);

    void TimerTimer();
    void OptionListClick(QListWidgetItem* item);
    void BitBtn1Click(QObject* sender);
    void PaintPaint(QObject* sender, UCanvas& canvas);

    // Which signals are ticked, in list order.
    std::vector<bool> Ticked() const;
    // The seconds shown, from the duration box.
    uint32_t Duration() const;
    const std::vector<GraphDataType>& Signals() const { return signals_; }

    QFrame* GraphPanel = nullptr;
    QFrame* GraphMenu = nullptr;
    QListWidget* OptionList = nullptr;
    QComboBox* DurationCombo = nullptr;
    TPaintBox* Paint = nullptr;
    TBitBtn* BackButton = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    QTimer* Timer = nullptr;

private:
    std::vector<GraphDataType> signals_;
};

extern TGraphForm* GraphForm;
