#pragma once

// The map edit page: the fields of the current farm as a tree of tick boxes and every ticked item drawn
// on a 2-D map rendered off screen with OpenGL, panned and zoomed with the pointer, and printed with a
// legend column or a title block and the job records.

#include "MapEditRules.h"
#include "MapLayout.h"
#include "PageForm.h"
#include "UVector.h"

#include <QImage>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class GPSField;
class MapView2D;
class QButtonGroup;
class QFrame;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWheelEvent;
class TPaintBox;
class UCanvas;
class UPrinter;

class TMapEditForm : public TPageForm {
    Q_OBJECT
public:
    TMapEditForm();
    ~TMapEditForm() override;

    void ShowPage(int kind = 0);
    // Builds the tree, maximizes the form and shows it, without the page stack.
    void Open();

    void BuildTree();
    void FitToTicked(bool force);
    void CalculateRunlines();
    void RenderMap();
    void PrepareView();
    int CountTickedRunlines() const;

    // Handlers.
    void ExitButtonClick(QObject* sender);
    void PrintButtonClick(QObject* sender);
    void TimerTimer();
    void TreeViewMouseDown(int x, int y);
    void PaintBoxMouseDown(Qt::MouseButton button, int x, int y);
    void PaintBoxMouseMove(Qt::MouseButtons buttons, int x, int y);
    void PaintBoxMouseUp();
    void FormMouseWheel(int delta);

    // Printing.
    void PrintPages();
    int32_t PrintMapArea(const mapedit::Rect& r);
    void PrintMapPage(int32_t k, const mapedit::Rect& legend);
    void PrintJobRecords();
    void DrawPageBorder();
    // Area, coverage and travel of the ticked fields' current jobs, summed; the ticked fields in order.
    struct PrintTotals {
        double Area = 0;
        double Coverage = 0;
        double Travel = 0;
        std::vector<GPSField*> Fields;
    };
    PrintTotals TickedTotals();

    // What the page holds, for its helpers and tests.
    MapView2D& View() { return *view_; }
    MapLayout& Layout() { return layout_; }
    uint16_t CalculatedCount() const { return calculated_; }
    const UVector::Coord2& BoxMin() const { return boxMin_; }
    const UVector::Coord2& BoxMax() const { return boxMax_; }
    UPrinter* Printer() { return printer_.get(); }
    // The image the paint box shows.
    const QImage& Shown() const { return shown_; }
    uint16_t RedrawCountdown() const { return countdown_; }
    // Tick of a node (state image 2 ticked, 1 not).
    static bool Ticked(const QTreeWidgetItem* item);
    static void SetTicked(QTreeWidgetItem* item, bool ticked);
    // The ticked state of the whole chain from the field down.
    static bool TickedChain(const QTreeWidgetItem* item);

    QFrame* EditPanel = nullptr;
    QFrame* ButtonPanel = nullptr;
    TBitBtn* ExitButton = nullptr;
    TBitBtn* PrintButton = nullptr;
    QPushButton* MoveButton = nullptr;
    QPushButton* ZoomButton = nullptr;
    QLabel* EastLabel = nullptr;
    QLabel* NorthLabel = nullptr;
    QTreeWidget* TreeView = nullptr;
    QFrame* Panel1 = nullptr;
    TPaintBox* ScalePaint = nullptr;
    QWidget* PaintBox = nullptr;
    QTimer Timer;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The field node of field i, its "Jobs", "Runlines", "Boundary" and "Marked Points" children.
    QTreeWidgetItem* FieldNode(int i) const;
    static QTreeWidgetItem* Child(const QTreeWidgetItem* item, int index);
    void DrawFieldItems(GPSField& field, QTreeWidgetItem* jobs, bool boundary, bool marks);
    void PaintBoxPaint();
    void ScalePaintPaint(UCanvas& canvas);
    // Shows a preview of the paint box image stretched about its centre or shifted.
    void PreviewStretch(double factor);
    void PreviewShift(int dx, int dy);
    // The map points of the paint box corners; false when the view cannot convert.
    bool PaintBoxCorners(UVector::Coord2& topLeft, UVector::Coord2& bottomRight);

    std::unique_ptr<MapView2D> view_;
    MapLayout layout_;
    uint16_t calculated_ = 0;
    std::unique_ptr<UPrinter> printer_;
    UVector::Coord2 boxMin_;
    UVector::Coord2 boxMax_;
    UVector::Coord2 grab_;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
    uint8_t dragging_ = 0;
    uint16_t countdown_ = 0;
    QImage shown_;
    // The paint box shows a moved or stretched picture until the deferred render.
    bool previewOnly_ = false;
    // The wait message's abort flag, carried into the path builder's cancel flag while it runs.
    uint8_t abortFlag_ = 0;
    std::atomic<bool> abort_{false};
    QTimer abortBridge_;
    // The print job's drawing canvas, while a job runs.
    UCanvas* printCanvas_ = nullptr;
    // Metres per render pixel of the last printed map.
    double printMetresPerPixel_ = 0.1;
};

extern TMapEditForm* MapEditForm;
