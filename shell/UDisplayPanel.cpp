/*
 * Swaps a panel entry's control and takes entries off the list without deleting them.
 */
#include "UDisplayPanel.h"

#include <QWidget>

#include <algorithm>

void UDisplayPanel::SetControl(QWidget* control) {
    // Without this, setting the same control again would hide it.
    if (control == panel_) return;
    if (panel_ != nullptr) panel_->hide();
    panel_ = control;
}

void UDisplayPanelList::Remove(UDisplayPanel* panel) {
    panels_.erase(std::remove(panels_.begin(), panels_.end(), panel), panels_.end());
}
