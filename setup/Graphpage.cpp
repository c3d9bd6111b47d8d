/*
 * Runs the graph page: a check list of signals beside a chart, with a duration choice and a pause
 * button. A 200 ms timer writes the newest values into the list and requests a repaint, which
 * copies the log's samples and passes them to GraphChart with the ticks and the duration. The
 * ticks live in the list items, while the colours live in signals_ and are copied to the items
 * after a click. Rows and signals_ share one index, so the list has to keep the order it was
 * filled in.
 */
#include "Graphpage.h"

#include "GuideMain.h"
#include "QtCanvas.h"
#include "SystemManager.h"
#include "TBitBtn.h"
#include "TPaintBox.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

TGraphForm* GraphForm = nullptr;

namespace {

// Item data slot that carries a signal's colour to the delegate, which has no access to signals_.
constexpr int kColourRole = Qt::UserRole + 1;

// The list's items: the text 2 pixels in (after the item's picture, if any, and 4 more), and for a ticked
// signal a square of the row height in its colour at the right end.
class OptionListDrawItem : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the whole row without calling the base class, so the usual selection and focus marks
    // do not appear.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        painter->fillRect(r, option.palette.base());
        int x = r.left() + 2;
        const QVariant picture = index.data(Qt::DecorationRole);
        if (picture.canConvert<QPixmap>()) {
            QPixmap pixmap = picture.value<QPixmap>();
            // Red pixels of the picture become transparent. The mask is set on a local copy, so
            // the item's own picture is unchanged.
            pixmap.setMask(pixmap.createMaskFromColor(Qt::red));
            painter->drawPixmap(x, r.top(), pixmap);
            x += pixmap.width() + 4;
        }
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The tick itself: a small box before the text, so the list stays a check list.
        const int box = r.height() - 6;
        painter->setPen(Qt::black);
        painter->drawRect(x, r.top() + 3, box, box);
        // In a 30 pixel row the box is 24: its outline runs from x to x + 24 and the fill from x +
        // 3 to x + 21, leaving a gap of two pixels on each side.
        if (ticked) painter->fillRect(x + 3, r.top() + 6, box - 5, box - 5, Qt::black);
        x += box + 6;
        painter->drawText(QRect(x, r.top(), r.width() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
        if (ticked) {
            const QColor colour = QColor::fromRgb(QRgb(index.data(kColourRole).toUInt()));
            // QRect::right() is the last pixel inside the row, hence the + 1: a row from 0 to 189
            // that is 30 high gets its square from 160 to 189.
            painter->fillRect(r.right() + 1 - r.height(), r.top(), r.height(), r.height(), colour);
        }
    }
};

} // namespace

TGraphForm::TGraphForm() : TPageForm("GraphForm", "Graph"), signals_(GraphChart::Signals()) {
    GraphPanel = new QFrame(this);
    GraphPanel->setObjectName("GraphPanel");
    GraphPanel->setGeometry(0, 0, 800, 515);
    GraphPanel->hide();

    OptionList = new QListWidget(GraphPanel);
    OptionList->setObjectName("OptionList");
    OptionList->setGeometry(4, 4, 196, 470);
    OptionList->setFont(PageFont(10));
    OptionList->setItemDelegate(new OptionListDrawItem(OptionList));
    for (const GraphDataType& s : signals_) {
        auto* item = new QListWidgetItem(QString::fromUtf8(s.name), OptionList);
        // Leaving out the selectable flag means that a touch never selects a row.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(kColourRole, 0u);
        item->setSizeHint(QSize(190, 30));
    }
    connect(OptionList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // A touch anywhere on the row ticks it.
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        // Has to follow the change of state, because the handler reads the ticks back from the
        // items.
        OptionListClick(item);
    });

    auto* durationLabel = new QLabel("Duration:", GraphPanel);
    durationLabel->setObjectName("DurationLabel");
    durationLabel->setGeometry(4, 480, 80, 30);
    DurationCombo = new QComboBox(GraphPanel);
    DurationCombo->setObjectName("DurationCombo");
    DurationCombo->setGeometry(84, 480, 80, 30);
    // Duration() parses these texts, so each entry has to be a plain whole number of seconds.
    DurationCombo->addItems({"5", "10", "20", "30", "60"});
    DurationCombo->setCurrentIndex(0);
    auto* seconds = new QLabel("s", GraphPanel);
    seconds->setObjectName("SecondsLabel");
    seconds->setGeometry(168, 480, 20, 30);

    Paint = new TPaintBox(GraphPanel, "Paint");
    Paint->setGeometry(204, 4, 592, 506);
    // Qt no longer clears the background before a paint, so the handler has to cover the whole
    // box; Draw does so with its white fill, even without samples.
    Paint->setAttribute(Qt::WA_OpaquePaintEvent);
    Paint->OnPaint = [this](QObject* s, UCanvas& c) { PaintPaint(s, c); };

    GraphMenu = MakeBottomBar(this, "GraphMenu");
    BackButton = new TBitBtn(GraphMenu, "BackButton", "=MenuBack", "1", 2, 4);
    BackButton->OnClick = [](QObject*) { System().Back(); };
    BitBtn1 = new TBitBtn(GraphMenu, "BitBtn1", "Pause", "", 84, 4);
    BitBtn1->OnClick = [this](QObject* s) { BitBtn1Click(s); };

    // Runs for the whole run: the list keeps showing the newest values.
    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    Timer->setInterval(200);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    Timer->start();
}

void TGraphForm::ShowPage(int) { System().PushPage(GraphPanel, GraphMenu, 1); }

// Sized to signals_ rather than to the list, so a signal without a row counts as unticked.
std::vector<bool> TGraphForm::Ticked() const {
    std::vector<bool> ticked(signals_.size());
    for (int i = 0; i < OptionList->count() && size_t(i) < ticked.size(); ++i)
        ticked[size_t(i)] = OptionList->item(i)->checkState() == Qt::Checked;
    return ticked;
}

uint32_t TGraphForm::Duration() const {
    bool ok = false;
    const uint32_t seconds = DurationCombo->currentText().toUInt(&ok);
    // The chart divides by this value, so a text that is not a number, or is zero, falls back to 5
    // seconds.
    return ok && seconds > 0 ? seconds : 5;
}

void TGraphForm::TimerTimer() {
    // Requested before the guide is checked, so the box is repainted even when no guide is
    // installed.
    Paint->update();
    if (InstalledGuide() == nullptr) return;
    SensorLog::FastQueue& ring = Guide().Thread().Log().Fast;
    const uint32_t count = ring.SampleCount();
    DataItem newest;
    // The ring may have moved on since the count: a missing sample leaves the list as it was.
    if (count == 0 || !ring.SampleAt(count - 1, newest)) return;
    for (int i = 0; i < OptionList->count() && size_t(i) < signals_.size(); ++i)
        OptionList->item(i)->setText(GraphChart::ItemText(signals_[size_t(i)], newest));
}

void TGraphForm::OptionListClick(QListWidgetItem*) {
    // One click can change the colour of every ticked row below it, so all rows are coloured again
    // and the clicked item is not needed.
    GraphChart::AssignColours(signals_, Ticked());
    for (int i = 0; i < OptionList->count() && size_t(i) < signals_.size(); ++i)
        OptionList->item(i)->setData(kColourRole, signals_[size_t(i)].colour);
    OptionList->viewport()->update();
}

void TGraphForm::BitBtn1Click(QObject*) {
    if (InstalledGuide() == nullptr) return;
    std::atomic<bool>& paused = Guide().Thread().Log().GraphPaused;
    // Flips a flag in the log that this page does not read: the timer and the repaints carry on,
    // and the chart shows whatever samples the log still returns.
    paused = !paused.load();
}

void TGraphForm::PaintPaint(QObject*, UCanvas& canvas) {
    const int32_t width = Paint->width(), height = Paint->height();
    std::vector<DataItem> samples;
    // Taken once per repaint, so all traces and printed values come from the same set of samples.
    if (InstalledGuide() != nullptr) samples = Guide().Thread().Log().Fast.Samples();
    if (samples.empty()) {
        // Without samples Draw makes a single white fill, so no off-screen image is needed.
        GraphChart::Draw(canvas, width, height, signals_, Ticked(), Duration(), samples);
        return;
    }
    // Drawn off-screen and copied in one go, so that the chart does not flicker.
    QImage image(width, height, QImage::Format_RGB32);
    {
        // The image starts with undefined pixels, which Draw's white fill covers. The enclosing
        // block destroys this canvas before the image is copied to the screen.
        QtCanvas offscreen(image);
        GraphChart::Draw(offscreen, width, height, signals_, Ticked(), Duration(), samples);
    }
    canvas.Draw(0, 0, image);
}
