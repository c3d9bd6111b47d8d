// The tree view adapter on a QTreeWidget.
#pragma once

#include "UGUIObject.h"

#include <QPointer>

class QTreeWidget;
class QTreeWidgetItem;

// The tree widget's items in column 0 as a UGUITreeControl: tick boxes are check states (state image
// 1 unchecked, 2 checked), the adapter node sits in the item's Qt::UserRole data. The widget has no
// image list, so an image index is only kept with the item. Once the widget is gone every call does
// nothing.
class UGUI_TreeWidgetControl final : public UGUITreeControl {
public:
    explicit UGUI_TreeWidgetControl(QTreeWidget* tree) : tree_(tree) {}

    QTreeWidget* Widget() const { return tree_; }

    static QTreeWidgetItem* ToQt(Item item) { return reinterpret_cast<QTreeWidgetItem*>(item); }
    static Item FromQt(QTreeWidgetItem* item) { return reinterpret_cast<Item>(item); }

    void ClearItems() override;
    void Repaint() override;
    Item InsertItem(Item parent, Item before) override;
    void MoveItem(Item item, Item before) override;
    void DeleteItem(Item item) override;
    Item ChildAt(Item parent, std::uint32_t index) const override;
    Item ParentOf(Item item) const override;
    int IndexOf(Item item) const override;
    void SetItemNode(Item item, UGUIObject* node) override;
    Item SelectedItem() const override;
    void SetItemSelected(Item item, bool selected) override;
    UString ItemText(Item item) const override;
    void SetItemText(Item item, const UString& text) override;
    int StateImage(Item item) const override;
    void SetStateImage(Item item, int index) override;
    bool IsItemExpanded(Item item) const override;
    void SetItemExpanded(Item item, bool expanded) override;
    int ImageIndex(Item item) const override;
    void SetImageIndex(Item item, int index) override;

private:
    // The handle, or none when the widget and with it every item is gone.
    QTreeWidgetItem* Live(Item item) const { return tree_ ? ToQt(item) : nullptr; }

    QPointer<QTreeWidget> tree_;
};

// Empties the tree widget and keeps its items in step with the node tree. The widget must outlive the
// adapter, which never deletes it or its items.
class UGUI_TreeView : public UGUI_TreeViewBase {
public:
    explicit UGUI_TreeView(QTreeWidget* tree);
    // Leaves the items, but takes this adapter's nodes out of them.
    ~UGUI_TreeView() override;

    QTreeWidget* Widget() const;

    // The adapter node an item shows, as for a signal's item; none for an item no living adapter made.
    static UGUIObject* NodeOf(const QTreeWidgetItem* item);
};
