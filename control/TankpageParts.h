#pragma once

// The controls the tank page's panels are built of, named as the page's parts name them.

#include "ControlClick.h"
#include "TBitBtn.h"
#include "UiText.h"
#include "VclProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace TankParts {

inline QFrame* Panel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    return panel;
}

// A page panel of the form, hidden until the page stack shows it.
inline QFrame* PagePanel(QWidget* form, const char* name) {
    QFrame* panel = Panel(form, name);
    panel->hide();
    return panel;
}

// A bottom bar: 800 x 85 pixels.
inline QFrame* Bar(QWidget* form, const char* name) {
    QFrame* bar = PagePanel(form, name);
    bar->setGeometry(0, 0, 800, 85);
    return bar;
}

// A bar button in slot n (80 pixels apart), pressed by function key hint.
inline TBitBtn* BarButton(QWidget* bar, const char* name, const QString& caption, const char* hint, int slot) {
    return new TBitBtn(bar, name, caption, QString::fromLatin1(hint), 2 + 80 * slot, 4);
}

// A button that a layout places.
inline TBitBtn* Button(QWidget* parent, const char* name, const QString& caption, int width = 120,
                       int height = 60) {
    auto* button = new TBitBtn(parent, name, caption, QString(), 0, 0, width, height);
    button->setFixedSize(width, height);
    return button;
}

inline QLabel* Label(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    if (name != nullptr) label->setObjectName(name);
    return label;
}

// A read-only edit box; a click runs the handler (the keypad). tag 1 marks a number.
inline QLineEdit* Edit(QWidget* parent, const char* name, ControlClick::Handler click, int tag = 1) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    SetTag(edit, tag);
    ControlClick::Set(edit, std::move(click));
    return edit;
}

inline QComboBox* Combo(QWidget* parent, const char* name, std::initializer_list<const char*> items = {}) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const char* item : items)
        combo->addItem(QString::fromLatin1(item));
    return combo;
}

inline QCheckBox* Check(QWidget* parent, const char* name, const QString& caption) {
    auto* check = new QCheckBox(caption, parent);
    check->setObjectName(name);
    return check;
}

inline QGroupBox* Group(QWidget* parent, const char* name, const QString& caption) {
    auto* group = new QGroupBox(caption, parent);
    if (name != nullptr) group->setObjectName(name);
    return group;
}

// A grid drawn by the page: no headers, no editing.
inline QTableWidget* Grid(QWidget* parent, const char* name) {
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(name);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

// The text of a grid cell, made when missing.
inline void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
    QTableWidgetItem* item = grid->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(text);
}

inline QString CellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item != nullptr ? item->text() : QString();
}

// A caption label and a control beside it in a row of a grid layout.
inline void Row(QGridLayout* layout, int row, const QString& caption, QWidget* control, QWidget* unit = nullptr) {
    layout->addWidget(new QLabel(caption), row, 0);
    layout->addWidget(control, row, 1);
    if (unit != nullptr) layout->addWidget(unit, row, 2);
}

} // namespace TankParts
