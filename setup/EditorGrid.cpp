/*
 * Builds the setup pages' rows by appending to a grid layout on a host widget: caption in column
 * 0, control in column 1, unit in column 2. Each adding method takes the layout's current row
 * count as its row, so rows appear in the order of the calls. Group and Panel return a further
 * EditorGrid for the container they add, and End closes a grid once its rows are in. The free
 * functions make the tab pages such grids can be put on.
 */
#include "EditorGrid.h"

#include "VclProperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

EditorGrid::EditorGrid(QWidget* host) : host_(host) {
    grid_ = qobject_cast<QGridLayout*>(host->layout());
    if (grid_ == nullptr) grid_ = new QGridLayout(host);
}

QLabel* EditorGrid::Caption(const QString& text, const char* name) {
    auto* label = new QLabel(text, host_);
    if (name != nullptr) label->setObjectName(name);
    return label;
}

QLineEdit* EditorGrid::Edit(const char* name, const QString& caption, const QString& unit, bool numeric,
                            const char* captionName, const char* unitName) {
    // Taken once, before anything is added: adding the caption raises rowCount(), and a second
    // call would put the edit one row lower than its caption.
    const int row = grid_->rowCount();
    auto* edit = new QLineEdit(host_);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    SetTag(edit, numeric ? 1 : 0);
    grid_->addWidget(Caption(caption, captionName), row, 0);
    grid_->addWidget(edit, row, 1);
    // A named unit label is made even with empty text, so that a page can set its text later.
    if (!unit.isEmpty() || unitName != nullptr) grid_->addWidget(Caption(unit, unitName), row, 2);
    return edit;
}

QComboBox* EditorGrid::Combo(const char* name, const QString& caption, const QStringList& rows,
                             const char* captionName) {
    const int row = grid_->rowCount();
    auto* combo = new QComboBox(host_);
    combo->setObjectName(name);
    combo->addItems(rows);
    grid_->addWidget(Caption(caption, captionName), row, 0);
    grid_->addWidget(combo, row, 1);
    return combo;
}

QCheckBox* EditorGrid::Check(const char* name, const QString& caption) {
    auto* check = new QCheckBox(caption, host_);
    check->setObjectName(name);
    grid_->addWidget(check, grid_->rowCount(), 0, 1, 3);
    return check;
}

QLabel* EditorGrid::Label(const char* name, const QString& text) {
    QLabel* label = Caption(text, name);
    grid_->addWidget(label, grid_->rowCount(), 0, 1, 3);
    return label;
}

EditorGrid EditorGrid::Group(const char* name, const QString& caption, QGroupBox** box) {
    auto* group = new QGroupBox(caption, host_);
    group->setObjectName(name);
    grid_->addWidget(group, grid_->rowCount(), 0, 1, 3);
    if (box != nullptr) *box = group;
    // The returned object holds plain pointers to the box and its layout; the widgets belong to
    // their Qt parents and outlive it.
    return EditorGrid(group);
}

EditorGrid EditorGrid::Panel(const char* name, QFrame** panel) {
    auto* frame = new QFrame(host_);
    frame->setObjectName(name);
    grid_->addWidget(frame, grid_->rowCount(), 0, 1, 3);
    if (panel != nullptr) *panel = frame;
    EditorGrid inner(frame);
    inner.grid_->setContentsMargins(0, 0, 0, 0);
    return inner;
}

void EditorGrid::Whole(QWidget* widget) {
    grid_->addWidget(widget, grid_->rowCount(), 0, 1, 3);
}

void EditorGrid::End() {
    // The stretch goes to the row after the last one and to column 3, which no row here uses. It
    // must come last, as rows added later would land below the stretched one.
    grid_->setRowStretch(grid_->rowCount(), 1);
    grid_->setColumnStretch(3, 1);
}

QTabWidget* TabbedPanel(QWidget* form, const char* panelName, const char* tabsName, QFrame** panel) {
    auto* frame = new QFrame(form);
    frame->setObjectName(panelName);
    frame->hide();
    auto* tabs = new QTabWidget(frame);
    tabs->setObjectName(tabsName);
    (new QVBoxLayout(frame))->addWidget(tabs);
    if (panel != nullptr) *panel = frame;
    return tabs;
}

QWidget* AddSheet(QTabWidget* tabs, const char* name, const QString& caption) {
    auto* page = new QWidget;
    page->setObjectName(name);
    // The page is made without a parent; addTab hands it to the tab widget, which then owns it.
    tabs->addTab(page, caption);
    return page;
}

// NumberedRows("Off", 3) gives Off, 1, 2, 3; with last below 1 the first row stands alone.
QStringList NumberedRows(const char* first, int last) {
    QStringList rows{first};
    for (int n = 1; n <= last; ++n) rows << QString::number(n);
    return rows;
}
