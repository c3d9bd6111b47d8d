// The main window's layout and page hosting. Until they are built: the page fills the window above the
// bottom bar, and display panels lie along the top.

#include "Gpsmain.h"

#include <QFrame>
#include <QVariant>

void TMainForm::ArrangePanels() {
    if (MainPanel != nullptr) MainPanel->setGeometry(0, 0, width(), height() - 85);
    for (QFrame* panel : {ShutdownPanel, ReversePanel, NavPanel}) {
        panel->setGeometry(0, 0, width(), 85);
        panel->setVisible(DisplayShown(panel));
        if (DisplayShown(panel)) panel->raise();
    }
}

void TMainForm::UpdateLayout() {
    ArrangePanels();
}

void TMainForm::Redraw() {}

void TMainForm::SetDisplayShown(QFrame* panel, bool shown) {
    panel->setProperty("displayShown", shown);
}

bool TMainForm::DisplayShown(const QFrame* panel) const {
    return panel->property("displayShown").toBool();
}
