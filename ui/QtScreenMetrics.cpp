/*
 * Fills the metrics from the primary screen, leaving the defaults when there is no application or
 * screen.
 */
#include "QtScreenMetrics.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <algorithm>

namespace {

// A plain cast would wrap 40000 to -25536; this holds it at 32767.
int16_t Clamp16(int value) {
    return static_cast<int16_t>(std::clamp(value, int{INT16_MIN}, int{INT16_MAX}));
}

} // namespace

void QtScreenMetrics::GetScreenMetrics(ScreenMetrics& metrics) {
    metrics = ScreenMetrics{};
    if (QGuiApplication::instance() == nullptr) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect whole = screen->geometry();
    const QRect work = screen->availableGeometry();
    metrics.ScreenWidth = Clamp16(whole.width());
    metrics.ScreenHeight = Clamp16(whole.height());
    // Right and bottom lie just outside the area.
    metrics.WorkLeft = Clamp16(work.left());
    metrics.WorkTop = Clamp16(work.top());
    // QRect::right() is left + width - 1, so the edge is summed: 0 and 1920 give 1920, not 1919.
    metrics.WorkRight = Clamp16(work.left() + work.width());
    metrics.WorkBottom = Clamp16(work.top() + work.height());
}
