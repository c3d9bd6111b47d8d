#include "QtPrinterCanvas.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cmath>

namespace {

// UString is UTF-16 already, so every character reaches Qt as it is.
QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QPageLayout PageLayout(bool landscape) {
    const double m = QtPrinterCanvas::MarginMillimetres;
    return QPageLayout(QPageSize(QPageSize::A4), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(m, m, m, m), QPageLayout::Millimeter);
}

// The title as a file name: no folder separators, control characters or characters other systems
// refuse, not hidden, and short enough for any file system once the suffixes are added.
QString FileStem(const UString& title) {
    QString stem = ToQString(title.Wide()).trimmed();
    for (QChar& c : stem) {
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
    }
    constexpr qsizetype maxLength = 64;
    if (stem.size() > maxLength) {
        stem.truncate(maxLength);
        if (stem.back().isHighSurrogate()) stem.chop(1);
    }
    while (stem.startsWith(QLatin1Char('.')))
        stem[0] = QLatin1Char('_');
    return stem.isEmpty() ? QStringLiteral("Print") : stem;
}

} // namespace

QtPrinterCanvas::QtPrinterCanvas(QString folder) : folder_(std::move(folder)) {
    SetFixedPitchFont(UString("Courier New"), 12);
}

QtPrinterCanvas::~QtPrinterCanvas() {
    if (Printing()) EndDoc();
}

QRect QtPrinterCanvas::PageRect() {
    // A running job keeps the page it was started with.
    const QPageLayout layout = Printing() ? writer_->pageLayout() : PageLayout(landscape_);
    return layout.paintRectPixels(Resolution);
}

int32_t QtPrinterCanvas::PageWidth() {
    return PageRect().width();
}

int32_t QtPrinterCanvas::PageHeight() {
    return PageRect().height();
}

void QtPrinterCanvas::SetOrientation(bool landscape) {
    landscape_ = landscape;
}

QString QtPrinterCanvas::FreeFileName(const UString& title) const {
    const QDir folder(folder_);
    const QString stem = FileStem(title);
    // A printout never replaces an earlier one.
    QString name = folder.filePath(stem + QStringLiteral(".pdf"));
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = folder.filePath(QStringLiteral("%1 (%2).pdf").arg(stem).arg(n));
    return name;
}

bool QtPrinterCanvas::BeginDoc(const UString& title) {
    if (Printing()) EndDoc();
    aborted_ = false;
    if (!QDir().mkpath(folder_)) {
        aborted_ = true;
        return false;
    }
    fileName_ = FreeFileName(title);
    file_ = std::make_unique<QSaveFile>(fileName_);
    if (!file_->open(QIODevice::WriteOnly)) {
        file_.reset();
        aborted_ = true;
        return false;
    }
    writer_ = std::make_unique<QPdfWriter>(file_.get());
    writer_->setResolution(Resolution);
    writer_->setPageLayout(PageLayout(landscape_));
    writer_->setTitle(ToQString(title.Wide()));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(writer_.get())) {
        Abort();
        return false;
    }
    painter_->setFont(font_);
    return true;
}

bool QtPrinterCanvas::NewPage() {
    if (!Printing()) return false;
    if (!writer_->newPage() || DeviceFailed()) {
        Abort();
        return false;
    }
    return true;
}

bool QtPrinterCanvas::EndDoc() {
    if (!Printing()) return false;
    bool ok = painter_->end();
    painter_.reset();
    writer_.reset();
    ok = ok && !DeviceFailed() && file_->commit();
    if (!ok) {
        file_->cancelWriting();
        aborted_ = true;
    }
    file_.reset();
    return ok;
}

bool QtPrinterCanvas::Printing() {
    return painter_ != nullptr && painter_->isActive();
}

void QtPrinterCanvas::Abort() {
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
    writer_.reset();
    if (file_) file_->cancelWriting();
    file_.reset();
    aborted_ = true;
}

bool QtPrinterCanvas::DeviceFailed() const {
    return file_ == nullptr || file_->error() != QFileDevice::NoError;
}

void QtPrinterCanvas::SetFixedPitchFont(const UString& name, int points) {
    // Where the named face is missing the style hint picks the system's fixed-pitch face, so the
    // columns of a report still line up.
    font_ = QFont(ToQString(name.Wide()));
    font_.setStyleHint(QFont::TypeWriter);
    font_.setFixedPitch(true);
    font_.setPointSize(points);
    points_ = points;
    if (Printing()) painter_->setFont(font_);
}

int32_t QtPrinterCanvas::FontHeight() {
    return static_cast<int32_t>(std::lround(points_ * Resolution / 72.0));
}

int32_t QtPrinterCanvas::TextWidth(std::u16string_view text) {
    if (Printing()) return painter_->fontMetrics().horizontalAdvance(ToQString(text));
    // Outside a job there is no device to measure on; the same face at its size in device units
    // comes close.
    QFont scaled = font_;
    scaled.setPixelSize(FontHeight());
    return QFontMetrics(scaled).horizontalAdvance(ToQString(text));
}

void QtPrinterCanvas::TextOut(int32_t x, int32_t y, std::u16string_view text) {
    if (!Printing()) return;
    painter_->drawText(QPointF(x, y + painter_->fontMetrics().ascent()), ToQString(text));
    if (DeviceFailed()) Abort();
}

QPainter* QtPrinterCanvas::Painter() {
    return Printing() ? painter_.get() : nullptr;
}
