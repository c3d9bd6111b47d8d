#pragma once

// The base of every page form: the one-time set-up that the start-up calls in its fixed order and the
// periodic refresh that the main window's 200 ms tick calls whether the page is shown or not. A page shows
// itself by pushing one of its panels, with its bottom bar, on the system manager's page stack.

#include "TForm.h"

#include <functional>

class QFont;
class QFrame;
class TBitBtn;

class TPageForm : public TForm {
    Q_OBJECT
public:
    using TForm::TForm;

    // Translates the form, then replaces its bitmap buttons by owner-drawn ones.
    virtual void InitPage();
    // The 200 ms refresh.
    virtual void UpdateDisplay() {}

protected:
    // For a page that has no content of its own yet: a page panel with the form's caption and a bottom
    // bar whose "=MenuBack" button goes back.
    void MakeCaptionPage();
    void ShowCaptionPage();
    QFrame* CaptionPanel = nullptr;
    QFrame* CaptionMenu = nullptr;
    TBitBtn* CaptionBackButton = nullptr;
};

// A page panel's click handler. The main window runs it, with itself as sender, each time it shows the
// panel anew: pages refresh themselves so when they appear.
void SetPanelClick(QWidget* panel, std::function<void(QObject* sender)> handler);
// Runs it; false when the panel has none.
bool RunPanelClick(QWidget* panel, QObject* sender);

// A control's click handler, for the controls that have no click of their own (the read-only edit boxes
// that a touch opens the keypad on): run with the control as sender when a press is released on it.
void SetControlClick(QWidget* control, std::function<void(QObject* sender)> handler);

// A page's bottom bar: a hidden frame of the form, 800 by 85, that the page stack shows with its panel.
QFrame* MakeBottomBar(QWidget* form, const char* name);
// Shows or hides a bitmap button or, once the page is set up, its owner-drawn replacement.
void ShowPageButton(TBitBtn* button, bool shown);
// The pages' typeface at the size in points.
QFont PageFont(int points, bool bold = false);
