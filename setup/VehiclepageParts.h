#pragma once

// What the steering setup page's files share: the guidance data, translation and number formats, and
// the labels and panels they build.

#include "GuideMain.h"
#include "PageForm.h"
#include "SystemManager.h"
#include "UiText.h"

#include <QFrame>
#include <QLabel>

namespace vehicle_page {

inline GuideData& Data() {
    return Guide().Data();
}

inline UString Tr(const char* english) {
    return SystemManager::Translate(UString(english));
}

inline QString Fmt(const char* format, double value) {
    return ToQString(UString::Format(format, value));
}

inline QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 130,
                         int h = 26) {
    auto* label = new QLabel(text, parent);
    if (name != nullptr) label->setObjectName(name);
    label->setGeometry(x, y, w, h);
    label->setFont(PageFont(12));
    return label;
}

// Rows of a caption and a named value label, 32 pixels apart.
template <int N>
void MakeLabelRows(QWidget* parent, const char* const (&captions)[N], QLabel** const (&values)[N],
                   const char* const (&names)[N], int x, int y, int captionWidth = 180, int valueWidth = 100) {
    for (int i = 0; i < N; ++i) {
        MakeLabel(parent, nullptr, captions[i], x, y + 32 * i, captionWidth);
        *values[i] = MakeLabel(parent, names[i], "", x + captionWidth + 10, y + 32 * i, valueWidth);
    }
}

inline QFrame* MakePanel(QWidget* form, const char* name) {
    auto* panel = new QFrame(form);
    panel->setObjectName(name);
    panel->hide();
    panel->resize(800, 515);
    return panel;
}

} // namespace vehicle_page
