// The combo box adapter on a QComboBox.
#pragma once

#include "UGUIObject.h"

#include <QPointer>

class QComboBox;

// The combo box's items and current item as a UGUIListControl. Once the widget is gone every call does
// nothing.
class UGUI_ComboBoxControl final : public UGUIListControl {
public:
    explicit UGUI_ComboBoxControl(QComboBox* combo) : combo_(combo) {}

    QComboBox* Widget() const { return combo_; }

    void ClearItems() override;
    std::uint32_t ItemCount() const override;
    void InsertItem(std::uint32_t index) override;
    void RemoveItem(std::uint32_t index) override;
    void MoveItem(std::uint32_t to, std::uint32_t from) override;
    void SetItemText(std::uint32_t index, const UString& text) override;
    UString ItemText(std::uint32_t index) const override;
    int SelectedIndex() const override;
    void SetSelectedIndex(int index) override;

private:
    QPointer<QComboBox> combo_;
};

// Empties the combo box and keeps its items in step with the children. The widget must outlive the
// adapter, which never deletes it or its items.
class UGUI_ComboBox : public UGUI_ListComboBoxBase<UGUI_ComboBoxControl> {
public:
    explicit UGUI_ComboBox(QComboBox* combo);

    UString TypeName() const override { return "UGUI_ComboBox"; }
};
