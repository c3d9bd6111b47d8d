#pragma once

// A panel offered for the main window's edge: a notice (reversing, low power, navigation calibration) or
// a page's overlay (the mark menu, the runline strip, the spray bar), at the left side or along the
// bottom. Subclasses may answer the three questions from their own state. The main window lays out every
// entry of the system manager's list that is shown, while no page covers the map.

#include <cstddef>
#include <vector>

class QWidget;

class UDisplayPanel {
public:
    UDisplayPanel(QWidget* panel, bool enabled = true, bool shown = false, bool side = false)
        : enabled_(enabled), shown_(shown), side_(side), panel_(panel) {}
    virtual ~UDisplayPanel() = default;

    virtual bool Enabled() { return enabled_; }
    virtual bool IsShown() { return shown_; }
    virtual bool IsSide() { return side_; }

    void SetShown(bool shown) { shown_ = shown; }
    void SetSide(bool side) { side_ = side; }
    QWidget* Panel() const { return panel_; }
    // Shows another control in the entry's place; the one shown before is hidden.
    void SetControl(QWidget* control);

private:
    bool enabled_;
    bool shown_;
    bool side_;
    QWidget* panel_;
};

// The ordered list of display panels; it does not own them.
class UDisplayPanelList {
public:
    void Add(UDisplayPanel* panel) { panels_.push_back(panel); }
    void Remove(UDisplayPanel* panel);
    std::size_t Count() const { return panels_.size(); }
    UDisplayPanel* Item(std::size_t index) const { return panels_[index]; }

private:
    std::vector<UDisplayPanel*> panels_;
};
