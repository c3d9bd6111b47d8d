#pragma once

// The controls the GNSS page and its receiver frames are built of, as their forms are designed: labels,
// drop-down lists, ticks with their caption before the box, read-only edit boxes that open a keypad when
// touched, and bitmap buttons at a place of their own.

#include "PageForm.h"
#include "TBitBtn.h"
#include "UString.h"
#include "UiText.h"
#include "VclProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QTabWidget>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace gps_controls {

using Handler = std::function<void(QObject*)>;

inline QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(name);
    label->setFont(PageFont(12));
    return label;
}

// A list of items; editable ones take a typed text besides. change runs when the operator picks an item.
inline QComboBox* MakeCombo(QWidget* parent, const char* name, std::initializer_list<const char*> items,
                            bool editable = false, Handler change = nullptr) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setFont(PageFont(12));
    combo->setMinimumHeight(36);
    combo->setEditable(editable);
    for (const char* item : items)
        combo->addItem(QString::fromLatin1(item));
    if (change) QObject::connect(combo, &QComboBox::activated, combo, [combo, change](int) { change(combo); });
    return combo;
}

// A tick with its caption before the box. click runs when the operator ticks or unticks it.
inline QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* caption, Handler click = nullptr) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(name);
    box->setFont(PageFont(12));
    box->setLayoutDirection(Qt::RightToLeft);
    if (click) QObject::connect(box, &QCheckBox::clicked, box, [box, click](bool) { click(box); });
    return box;
}

// Rows of a caption, a list and its unit, from row first of grid.
struct ComboRow {
    const char* caption;
    QComboBox* combo;
    const char* unit;
};
inline void AddComboRows(QWidget* parent, QGridLayout* grid, int first, std::initializer_list<ComboRow> rows) {
    for (const ComboRow& row : rows) {
        grid->addWidget(MakeLabel(parent, "", row.caption), first, 0);
        grid->addWidget(row.combo, first, 1);
        grid->addWidget(MakeLabel(parent, "", row.unit), first++, 2);
    }
}

// The sentence ticks of an NMEA output sheet, named prefix + sentence + "Check" and captioned
// sentence + ":", columns to a row from row first of grid.
inline void MakeSentenceTicks(QWidget* parent, QGridLayout* grid, const char* prefix, int first, int columns,
                              std::initializer_list<std::pair<QCheckBox**, const char*>> ticks) {
    int tick = 0;
    for (const auto& [box, sentence] : ticks) {
        const std::string name = std::string(prefix) + sentence + "Check";
        *box = MakeCheck(parent, name.c_str(), (std::string(sentence) + ":").c_str());
        grid->addWidget(*box, first + tick / columns, tick % columns);
        ++tick;
    }
}

// A read-only edit box; touched, it runs click (which opens its keypad by its tag).
inline QLineEdit* MakeEdit(QWidget* parent, const char* name, int tag, Handler click) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFont(PageFont(12));
    edit->setReadOnly(true);
    edit->setMinimumHeight(36);
    SetTag(edit, tag);
    SetControlClick(edit, std::move(click));
    return edit;
}

inline TBitBtn* MakeButton(QWidget* parent, const char* name, const char* caption, const char* hint, int x,
                           int y, Handler click) {
    auto* button = new TBitBtn(parent, name, QString::fromLatin1(caption), QString::fromLatin1(hint), x, y);
    button->OnClick = std::move(click);
    return button;
}

// Sets a list's text: the item with that text is selected; an editable list without one shows the text,
// a drop-down list then has no item selected.
inline void SetComboText(QComboBox* combo, const QString& text) {
    const int item = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(item);
    if (item < 0 && combo->isEditable()) combo->setEditText(text);
}
inline void SetComboText(QComboBox* combo, const UString& text) {
    SetComboText(combo, ToQString(text));
}

// A sheet of a tab control: its fields in a grid on the left, its buttons in a column on the right
// (ButtonColumn) at the places ButtonX and ButtonY give, columns buttons wide.
inline QGridLayout* SheetFields(QWidget* sheet, QHBoxLayout*& row) {
    row = new QHBoxLayout(sheet);
    row->setContentsMargins(8, 8, 4, 4);
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(6);
    row->addLayout(fields, 1);
    return fields;
}
inline QFrame* ButtonColumn(QWidget* sheet, QHBoxLayout* row, int columns = 2) {
    auto* column = new QFrame(sheet);
    column->setFixedWidth(8 + 80 * columns);
    row->addWidget(column);
    return column;
}
inline int ButtonX(int slot, int columns = 2) {
    return 4 + 80 * (slot % columns);
}
inline int ButtonY(int slot, int columns = 2) {
    return 4 + 80 * (slot / columns);
}

// A tab control with tabs of the given height.
inline QTabWidget* MakeTabs(QWidget* parent, const char* name, int tabHeight = 40) {
    auto* tabs = new QTabWidget(parent);
    tabs->setObjectName(name);
    tabs->setFont(PageFont(12, true));
    tabs->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; min-width: 150px; }").arg(tabHeight));
    return tabs;
}
inline QWidget* AddSheet(QTabWidget* tabs, const char* name, const char* caption) {
    auto* sheet = new QWidget;
    sheet->setObjectName(name);
    tabs->addTab(sheet, QString::fromLatin1(caption));
    return sheet;
}
inline void SetTabShown(QTabWidget* tabs, QWidget* sheet, bool shown) {
    tabs->setTabVisible(tabs->indexOf(sheet), shown);
}
inline bool Shown(const QWidget* control) {
    return !control->isHidden();
}

} // namespace gps_controls
