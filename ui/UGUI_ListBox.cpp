/*
 * Carries out list operations on a QListWidget by row. Qt keeps a current row and a selection
 * separately, so the code here reads and writes them together to present one selected index, with
 * -1 for none. Removing and moving take the row out of the widget, which disturbs both, so the
 * selected index is read beforehand and set again afterwards.
 */
#include "UGUI_ListBox.h"

#include "UGUIAdapter.h"

#include <QListWidget>

UGUI_ListBox::UGUI_ListBox(QListWidget* list)
    : UGUI_ListComboBoxBase(std::make_unique<UGUI_ListBoxControl>(list)) {}

void UGUI_ListBoxControl::ClearItems() {
    if (list_) list_->clear();
}

std::uint32_t UGUI_ListBoxControl::ItemCount() const {
    return list_ ? std::uint32_t(list_->count()) : 0;
}

void UGUI_ListBoxControl::InsertItem(std::uint32_t index) {
    if (!list_) return;
    list_->insertItem(int(std::min<std::uint32_t>(index, ItemCount())), QString());
}

void UGUI_ListBoxControl::RemoveItem(std::uint32_t index) {
    if (!list_ || index >= ItemCount()) return;
    const bool wasSelected = SelectedIndex() == int(index);
    // takeItem hands ownership to the caller, so the item has to be deleted here.
    delete list_->takeItem(int(index));
    // Qt moves the current row to a neighbour; the adapter decides what gets selected next.
    if (wasSelected) SetSelectedIndex(-1);
}

void UGUI_ListBoxControl::MoveItem(std::uint32_t to, std::uint32_t from) {
    const std::uint32_t count = ItemCount();
    if (to == from || to >= count || from >= count) return;
    const int selected = MovedIndex(SelectedIndex(), to, from);
    // The item object itself is taken out and put back, so its text and other data survive and
    // pointers to it stay valid.
    QListWidgetItem* item = list_->takeItem(int(from));
    list_->insertItem(int(to), item);
    SetSelectedIndex(selected);
}

void UGUI_ListBoxControl::SetItemText(std::uint32_t index, const UString& text) {
    // item() gives null for a row out of range, so such an index is ignored.
    if (QListWidgetItem* item = list_ ? list_->item(int(index)) : nullptr)
        item->setText(UGUI_ToQString(text));
}

UString UGUI_ListBoxControl::ItemText(std::uint32_t index) const {
    const QListWidgetItem* item = list_ ? list_->item(int(index)) : nullptr;
    return item ? UGUI_FromQString(item->text()) : UString();
}

int UGUI_ListBoxControl::SelectedIndex() const {
    if (!list_) return -1;
    // The current row counts only while it is selected; otherwise the first selected row.
    const QListWidgetItem* current = list_->currentItem();
    if (current && current->isSelected()) return list_->row(current);
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->row(selected.first());
}

void UGUI_ListBoxControl::SetSelectedIndex(int index) {
    if (!list_) return;
    if (index >= 0 && index < list_->count()) {
        list_->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        return;
    }
    // Clearing the selection leaves the current row in place, so that is dropped separately;
    // NoUpdate keeps the second step from touching the selection.
    list_->clearSelection();
    list_->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
}
