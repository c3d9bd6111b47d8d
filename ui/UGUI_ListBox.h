// The list box adapter on a QListWidget.
#pragma once

#include "UGUIObject.h"

#include <QPointer>

class QListWidget;

// The list box's items and single selection as a UGUIListControl. Once the widget is gone every call
// does nothing.
class UGUI_ListBoxControl final : public UGUIListControl {
public:
    explicit UGUI_ListBoxControl(QListWidget* list) : list_(list) {}

    QListWidget* Widget() const { return list_; }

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
    QPointer<QListWidget> list_;
};

// Empties the list box and keeps its items in step with the children. The widget must outlive the
// adapter, which never deletes it or its items.
class UGUI_ListBox : public UGUI_ListComboBoxBase<UGUI_ListBoxControl> {
public:
    explicit UGUI_ListBox(QListWidget* list);

    UString TypeName() const override { return "UGUI_ListBox"; }
};
