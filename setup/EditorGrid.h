#pragma once

// Rows of captioned controls for the setup editors' tabs, built in code: a caption, the control and a
// unit or note beside it, one row each, and groups and panels that hold rows of their own. Edits are
// read-only (a click opens the keypad through the control's ControlClick handler).

#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;

class EditorGrid {
public:
    // Rows go into host, which gets a grid layout when it has none.
    explicit EditorGrid(QWidget* host);

    // A read-only edit; numeric ones carry tag 1 (the numeric keypad). Label names name the caption and
    // the unit labels where a page changes them.
    QLineEdit* Edit(const char* name, const QString& caption, const QString& unit, bool numeric = true,
                    const char* captionName = nullptr, const char* unitName = nullptr);
    QComboBox* Combo(const char* name, const QString& caption, const QStringList& rows,
                     const char* captionName = nullptr);
    QCheckBox* Check(const char* name, const QString& caption);
    QLabel* Label(const char* name, const QString& text);
    // A box or a plain panel with rows of its own, on a whole row.
    EditorGrid Group(const char* name, const QString& caption, QGroupBox** box = nullptr);
    EditorGrid Panel(const char* name, QFrame** panel = nullptr);
    // Whatever widget on a whole row.
    void Whole(QWidget* widget);
    // Fills the rest so that rows stay at the top.
    void End();

    QWidget* Host() const { return host_; }

private:
    QLabel* Caption(const QString& text, const char* name);
    QWidget* host_;
    QGridLayout* grid_;
};

// A hidden page panel of the form holding a tab control that fills it.
QTabWidget* TabbedPanel(QWidget* form, const char* panelName, const char* tabsName, QFrame** panel);
// A tab page added to tabs.
QWidget* AddSheet(QTabWidget* tabs, const char* name, const QString& caption);

// The rows first, "1" ... last.
QStringList NumberedRows(const char* first, int last);
