/*
 * Presents a QTreeWidget through opaque item handles, which are the QTreeWidgetItem pointers
 * themselves, cast back and forth. A null parent handle stands for the top level, so inserting,
 * moving and looking up children each choose between the item's and the widget's own calls. Data
 * kept per item, such as the node pointer and image index, sits in roles of column 0. A handle is
 * not checked against the tree: it must belong to an item that still exists as long as the widget
 * does.
 */
#include "UGUI_TreeView.h"

#include "UGUIAdapter.h"

#include <QTreeWidget>

#include <vector>

namespace {

// NodeRole holds the pointer as a quintptr; SetItemNode and NodeOf must agree on that type, or the
// value reads back as null.
constexpr int NodeRole = Qt::UserRole;
constexpr int ImageRole = Qt::UserRole + 1;

// Taking an item out of the widget forgets its expansion and selection; these are put back after a move.
struct SubtreeState {
    std::vector<QTreeWidgetItem*> expanded;
    std::vector<QTreeWidgetItem*> selected;

    // Walks the whole subtree, parent before children, and must run while the item is still in the
    // widget, since Qt keeps both states in the view.
    void Note(QTreeWidgetItem* item) {
        if (item->isExpanded()) expanded.push_back(item);
        if (item->isSelected()) selected.push_back(item);
        for (int i = 0; i < item->childCount(); ++i)
            Note(item->child(i));
    }
    void Restore() const {
        for (QTreeWidgetItem* item : expanded)
            item->setExpanded(true);
        for (QTreeWidgetItem* item : selected)
            item->setSelected(true);
    }
};

// An invalid variant reads back as zero, so NodeOf returns null for the item and its descendants
// afterwards.
void ForgetNodes(QTreeWidgetItem* item) {
    item->setData(0, NodeRole, QVariant());
    for (int i = 0; i < item->childCount(); ++i)
        ForgetNodes(item->child(i));
}

// An item counts as containing itself; a null item is contained in nothing.
bool Contains(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item) {
    for (; item; item = item->parent())
        if (item == ancestor) return true;
    return false;
}

} // namespace

UGUI_TreeView::UGUI_TreeView(QTreeWidget* tree)
    : UGUI_TreeViewBase(std::make_unique<UGUI_TreeWidgetControl>(tree)) {}

// The items outlive the adapter, so a pointer left in them would let NodeOf hand out a node that
// is gone.
UGUI_TreeView::~UGUI_TreeView() {
    if (QTreeWidget* tree = Widget())
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            ForgetNodes(tree->topLevelItem(i));
}

QTreeWidget* UGUI_TreeView::Widget() const {
    return static_cast<UGUI_TreeWidgetControl*>(Control())->Widget();
}

UGUIObject* UGUI_TreeView::NodeOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<UGUIObject*>(item->data(0, NodeRole).value<quintptr>()) : nullptr;
}

void UGUI_TreeWidgetControl::ClearItems() {
    if (tree_) tree_->clear();
}

void UGUI_TreeWidgetControl::Repaint() {
    if (tree_) tree_->viewport()->update();
}

UGUITreeControl::Item UGUI_TreeWidgetControl::InsertItem(Item parent, Item before) {
    if (!tree_) return nullptr;
    QTreeWidgetItem* up = ToQt(parent);
    const int count = up ? up->childCount() : tree_->topLevelItemCount();
    // Without a before item the index stays -1 and the new item goes to the end of its siblings.
    const int at = before ? IndexOf(before) : -1;
    auto* item = new QTreeWidgetItem();
    if (up)
        up->insertChild(at >= 0 ? at : count, item);
    else
        tree_->insertTopLevelItem(at >= 0 ? at : count, item);
    return FromQt(item);
}

void UGUI_TreeWidgetControl::MoveItem(Item handle, Item before) {
    QTreeWidgetItem* item = Live(handle);
    if (!item || handle == before) return;
    SubtreeState state;
    state.Note(item);
    QTreeWidgetItem* current = tree_->currentItem();
    // The current item needs restoring only if it lies in the subtree being moved.
    if (!Contains(item, current)) current = nullptr;

    QTreeWidgetItem* up = item->parent();
    if (up)
        up->takeChild(up->indexOfChild(item));
    else
        tree_->takeTopLevelItem(tree_->indexOfTopLevelItem(item));
    const int count = up ? up->childCount() : tree_->topLevelItemCount();
    // Looked up after the take, since that shifts later siblings. Moving A before D in A B C D
    // leaves B C D, where D is at 2, giving B C A D; the earlier index 3 would put A last.
    const int at = before ? IndexOf(before) : -1;
    if (up)
        up->insertChild(at >= 0 ? at : count, item);
    else
        tree_->insertTopLevelItem(at >= 0 ? at : count, item);

    // Has to follow the reinsertion, as expansion and selection have no effect on an item outside
    // a widget.
    state.Restore();
    // NoUpdate moves only the current item and leaves the selection just restored alone.
    if (current) tree_->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
}

void UGUI_TreeWidgetControl::DeleteItem(Item item) {
    // The item's destructor takes it out of its parent or the widget and deletes its children too,
    // so their handles become invalid as well. A null pointer is harmless here.
    delete Live(item);
}

UGUITreeControl::Item UGUI_TreeWidgetControl::ChildAt(Item parent, std::uint32_t index) const {
    // Keeps the cast to int from turning negative; an index merely past the last child gives null
    // from Qt.
    if (!tree_ || index > std::uint32_t(INT32_MAX)) return nullptr;
    QTreeWidgetItem* up = ToQt(parent);
    return FromQt(up ? up->child(int(index)) : tree_->topLevelItem(int(index)));
}

UGUITreeControl::Item UGUI_TreeWidgetControl::ParentOf(Item item) const {
    QTreeWidgetItem* qt = Live(item);
    return qt ? FromQt(qt->parent()) : nullptr;
}

int UGUI_TreeWidgetControl::IndexOf(Item item) const {
    QTreeWidgetItem* qt = Live(item);
    if (!qt) return -1;
    QTreeWidgetItem* up = qt->parent();
    return up ? up->indexOfChild(qt) : tree_->indexOfTopLevelItem(qt);
}

void UGUI_TreeWidgetControl::SetItemNode(Item item, UGUIObject* node) {
    if (QTreeWidgetItem* qt = Live(item)) qt->setData(0, NodeRole, QVariant::fromValue(quintptr(node)));
}

UGUITreeControl::Item UGUI_TreeWidgetControl::SelectedItem() const {
    if (!tree_) return nullptr;
    // The current item counts only while it is selected; otherwise the first selected one.
    QTreeWidgetItem* current = tree_->currentItem();
    if (current && current->isSelected()) return FromQt(current);
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    return selected.isEmpty() ? nullptr : FromQt(selected.first());
}

void UGUI_TreeWidgetControl::SetItemSelected(Item item, bool selected) {
    QTreeWidgetItem* qt = Live(item);
    if (!qt) return;
    // Selecting replaces the earlier selection and makes the item current, while deselecting
    // leaves the current item where it is. SelectedItem therefore tests isSelected before it
    // accepts the current item.
    if (selected)
        tree_->setCurrentItem(qt, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        qt->setSelected(false);
}

UString UGUI_TreeWidgetControl::ItemText(Item item) const {
    QTreeWidgetItem* qt = Live(item);
    return qt ? UGUI_FromQString(qt->text(0)) : UString();
}

void UGUI_TreeWidgetControl::SetItemText(Item item, const UString& text) {
    if (QTreeWidgetItem* qt = Live(item)) qt->setText(0, UGUI_ToQString(text));
}

int UGUI_TreeWidgetControl::StateImage(Item item) const {
    QTreeWidgetItem* qt = Live(item);
    // No check state data means no tick box, reported as 0. Anything but unchecked reads as 2,
    // partially checked included.
    if (!qt || !qt->data(0, Qt::CheckStateRole).isValid()) return 0;
    return qt->checkState(0) == Qt::Unchecked ? 1 : 2;
}

void UGUI_TreeWidgetControl::SetStateImage(Item item, int index) {
    QTreeWidgetItem* qt = Live(item);
    if (!qt) return;
    // Removing the data takes the tick box away, which Unchecked would not. Indexes above 1 all
    // become checked, so 5 reads back as 2.
    if (index <= 0)
        qt->setData(0, Qt::CheckStateRole, QVariant());
    else
        qt->setCheckState(0, index == 1 ? Qt::Unchecked : Qt::Checked);
}

bool UGUI_TreeWidgetControl::IsItemExpanded(Item item) const {
    QTreeWidgetItem* qt = Live(item);
    return qt && qt->isExpanded();
}

void UGUI_TreeWidgetControl::SetItemExpanded(Item item, bool expanded) {
    if (QTreeWidgetItem* qt = Live(item)) qt->setExpanded(expanded);
}

int UGUI_TreeWidgetControl::ImageIndex(Item item) const {
    QTreeWidgetItem* qt = Live(item);
    // An item whose image was never set has no data in this role and gives 0.
    return qt ? qt->data(0, ImageRole).toInt() : 0;
}

void UGUI_TreeWidgetControl::SetImageIndex(Item item, int index) {
    if (QTreeWidgetItem* qt = Live(item)) qt->setData(0, ImageRole, index);
}
