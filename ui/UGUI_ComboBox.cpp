/*
 * Carries out list operations on a QComboBox by position, converting unsigned indexes and UString
 * text to Qt's types. Inserting clamps its index to the end; elsewhere an index out of range
 * changes nothing, reads as empty text or clears the selection. Removing and moving set the
 * current index themselves, because Qt picks another when the current item goes.
 */
#include "UGUI_ComboBox.h"

#include "UGUIAdapter.h"

#include <QComboBox>

UGUI_ComboBox::UGUI_ComboBox(QComboBox* combo)
    : UGUI_ListComboBoxBase(std::make_unique<UGUI_ComboBoxControl>(combo)) {}

void UGUI_ComboBoxControl::ClearItems() {
    if (combo_) combo_->clear();
}

std::uint32_t UGUI_ComboBoxControl::ItemCount() const {
    return combo_ ? std::uint32_t(combo_->count()) : 0;
}

void UGUI_ComboBoxControl::InsertItem(std::uint32_t index) {
    if (!combo_) return;
    // An index past the end appends: with 3 items, 10 becomes 3.
    combo_->insertItem(int(std::min<std::uint32_t>(index, ItemCount())), QString());
}

void UGUI_ComboBoxControl::RemoveItem(std::uint32_t index) {
    if (!combo_ || index >= ItemCount()) return;
    const bool wasSelected = combo_->currentIndex() == int(index);
    combo_->removeItem(int(index));
    // Qt makes a neighbour current; the adapter decides what gets selected next.
    if (wasSelected) combo_->setCurrentIndex(-1);
}

void UGUI_ComboBoxControl::MoveItem(std::uint32_t to, std::uint32_t from) {
    const std::uint32_t count = ItemCount();
    if (to == from || to >= count || from >= count) return;
    // Worked out before the removal, which can change the combo box's current index.
    const int selected = MovedIndex(combo_->currentIndex(), to, from);
    const QString text = combo_->itemText(int(from));
    const QIcon icon = combo_->itemIcon(int(from));
    const QVariant data = combo_->itemData(int(from));
    combo_->removeItem(int(from));
    // The target is the final position: moving B from 1 to 3 in A B C D first leaves A C D, and
    // inserting at 3 gives A C D B.
    combo_->insertItem(int(to), icon, text, data);
    combo_->setCurrentIndex(selected);
}

void UGUI_ComboBoxControl::SetItemText(std::uint32_t index, const UString& text) {
    if (combo_ && index < ItemCount()) combo_->setItemText(int(index), UGUI_ToQString(text));
}

UString UGUI_ComboBoxControl::ItemText(std::uint32_t index) const {
    return combo_ && index < ItemCount() ? UGUI_FromQString(combo_->itemText(int(index))) : UString();
}

int UGUI_ComboBoxControl::SelectedIndex() const {
    return combo_ ? combo_->currentIndex() : -1;
}

void UGUI_ComboBoxControl::SetSelectedIndex(int index) {
    if (!combo_) return;
    combo_->setCurrentIndex(index >= 0 && index < combo_->count() ? index : -1);
}
