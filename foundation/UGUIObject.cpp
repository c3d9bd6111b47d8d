/*
 * Implements the node trees that stand for a control's items. The operations on a node's children
 * go to the notifying array, which calls back OnAdded, OnInserted, OnMoved or OnRemoved; the
 * adapters' overrides make the same change in the control. A tree node keeps only a handle to its
 * item, so text, tick box and image can be written only once the item exists and is linked.
 * Control and children are matched by position, so both must stay in the same order.
 */
#include "UGUIObject.h"

#include <vector>

// ---- UGUIObject

UGUIObject::~UGUIObject() {
    if (deleter_) deleter_(data_);
}

UString UGUIObject::TypeName() const {
    return "UGUIObject";
}

bool UGUIObject::IsWithin(const UGUIObject& source) const {
    // The walk starts at the node itself, so a node counts as within itself. That is how a list
    // refuses to adopt itself or to add a copy of itself.
    for (const UGUIObject* node = this; node; node = node->parent_)
        if (node == &source) return true;
    return false;
}

void UGUIObject::Assign(const UGUIObject& source) {
    // This must come before the check below, which would throw for a node assigned to itself.
    if (&source == this) return;
    if (IsWithin(source)) throw UArrayException();
    SetText(source.Text());
    // Overwrites the index that AdoptChild may have taken from the image source when this node was
    // added.
    SetImageIndex(source.ImageIndex());
    Resize(source.Count());
    // A copy shares the block but never owns it, so the block is deleted once.
    if (source.data_ != data_) StoreData(source.data_, nullptr);
    // Reading the source's children only looks at slots that exist.
    auto& from = const_cast<UGUIObject&>(source);
    // At on a list adds children past the end, so an index beyond the source's count would grow
    // the source. With 2 children here and 3 in the source, the loop stops after index 1.
    const std::uint32_t n = Count() < from.Count() ? Count() : from.Count();
    for (std::uint32_t i = 0; i < n; ++i)
        At(i).Assign(from.At(i));
}

std::int16_t UGUIObject::IndexAtLevel(std::uint16_t levelsUp) const {
    return levelsUp == 0 ? 0 : -1;
}

UGUIObject* UGUIObject::SelectedNode() {
    return nullptr;
}
void UGUIObject::SetSelected(bool) {}
bool UGUIObject::IsChecked() const {
    return false;
}
void UGUIObject::SetChecked(bool) {}

void UGUIObject::SetCheckedAll(bool checked) {
    SetChecked(checked);
    for (std::uint32_t i = 0; i < Count(); ++i)
        At(i).SetCheckedAll(checked);
}

void UGUIObject::SetText(const UString&) {}
void UGUIObject::SetExpanded(bool) {}
void UGUIObject::SetImageIndex(int) {}

UGUIImageSource* UGUIObject::ImageSource() const {
    // The question climbs from parent to parent until a UGUIBaseObject answers with its own image
    // source.
    return parent_ ? parent_->ImageSource() : nullptr;
}

UString UGUIObject::Text() const {
    return UString();
}
bool UGUIObject::IsExpanded() const {
    return false;
}
int UGUIObject::ImageIndex() const {
    return 0;
}

void UGUIObject::UpdateImage() {
    if (!parent_) return;
    // Without an image source the present index stays. SetText does not come through here, so a
    // new text changes the image only at the next update.
    if (UGUIImageSource* images = parent_->ImageSource()) SetImageIndex(images->ImageIndexFor(Text()));
}

void UGUIObject::UpdateImages(bool recursive) {
    if (recursive)
        for (std::uint32_t i = 0; i < Count(); ++i)
            At(i).UpdateImages(true);
    UpdateImage();
}

void UGUIObject::StoreData(void* data, Deleter deleter) {
    // Storing the same block with a null deleter gives up ownership without deleting anything.
    // Assign therefore skips the call when both nodes share a block, so that an owning target
    // keeps its deleter.
    if (deleter_ && data_ != data) deleter_(data_);
    data_ = data;
    deleter_ = deleter;
}

unsigned UGUIObject::Depth() const {
    unsigned depth = 0;
    for (const UGUIObject* node = parent_; node; node = node->parent_)
        ++depth;
    return depth;
}

// ---- UGUIListObject

void UGUIListObject::CheckCopyable(const UGUIObject& source) const {
    // The new child would lie below the source and copy itself without end.
    if (IsWithin(source)) throw UArrayException();
}

// Runs before the array is handed the pointer, which is what leaves a refused node with the
// caller.
void UGUIListObject::CheckAdoptable(const UGUIObject* node) const {
    if (!node) return;
    // A node with a parent is owned already; a parentless node that this one lies within is the
    // tree's own root and would own itself.
    if (node->parent_ || IsWithin(*node) || !AcceptsChild(*node)) throw UArrayException();
}

UGUIObject& UGUIListObject::Add(const UGUIObject& source) {
    CheckCopyable(source);
    // The new node is added and announced while still empty; in an adapter its control item exists
    // by the time Assign writes the content.
    UGUIObject& node = Children::AddNew();
    node.Assign(source);
    return node;
}

UGUIObject& UGUIListObject::Add(UGUIObject* node) {
    CheckAdoptable(node);
    return Children::Add(node);
}

UGUIObject& UGUIListObject::Insert(std::uint32_t index, const UGUIObject& source) {
    CheckCopyable(source);
    UGUIObject& node = Children::InsertNew(index);
    node.Assign(source);
    return node;
}

UGUIObject& UGUIListObject::Insert(std::uint32_t index, UGUIObject* node) {
    CheckAdoptable(node);
    return Children::Insert(index, node);
}

UGUIObject& UGUIListObject::At(std::uint32_t index) {
    // With 2 children, At(4) adds three, at indexes 2, 3 and 4. Code that only wants to read has
    // to compare with Count() first.
    while (Count() <= index)
        Children::AddNew();
    return Children::At(index);
}

std::uint32_t UGUIListObject::Append(const UGUIObject& source) {
    CheckCopyable(source);
    const std::uint32_t index = Children::AppendNew();
    Child(index).Assign(source);
    return index;
}

std::uint32_t UGUIListObject::Append(UGUIObject* node) {
    CheckAdoptable(node);
    return Children::Append(node);
}

void UGUIListObject::AdoptChild(UGUIObject& child) {
    // The parent has to be set first, because UpdateImage asks it for the image source.
    child.parent_ = this;
    child.UpdateImage();
}

UGUIObject* UGUIListObject::NewNode() {
    return new UGUIObject();
}

bool UGUIListObject::AcceptsChild(const UGUIObject&) const {
    return true;
}

// Child() also fills the empty slot that adopting a null pointer leaves.
bool UGUIListObject::OnAdded(std::uint32_t index) {
    AdoptChild(Child(index));
    return true;
}

bool UGUIListObject::OnInserted(std::uint32_t index) {
    AdoptChild(Child(index));
    return true;
}

// ---- UGUIBaseObject

void UGUIBaseObject::SetImageSource(UGUIImageSource* images) {
    images_ = images;
    // With a null source this changes no image, since UpdateImage writes only when it finds one.
    UpdateImages(true);
}

// ---- UGUI_TreeNode

std::int16_t UGUI_TreeNode::IndexAtLevel(std::uint16_t levelsUp) const {
    // Depth counts the root adapter, which has no item. For a top-level node the depth is 1, so
    // levelsUp 1 passes this test, but ParentOf then gives none and the answer is -1.
    if (Depth() < levelsUp || !item_) return -1;
    Item item = item_;
    for (std::uint16_t i = 0; i < levelsUp && item; ++i)
        item = control_->ParentOf(item);
    if (!item) return -1;
    const int index = control_->IndexOf(item);
    // A position above 32767 does not fit the result: 40000 is answered with -1 instead of a
    // wrapped number.
    return index >= 0 && index <= INT16_MAX ? std::int16_t(index) : std::int16_t(-1);
}

void UGUI_TreeNode::SetSelected(bool selected) {
    if (!item_) return;
    control_->SetItemSelected(item_, selected);
    control_->Repaint();
}

bool UGUI_TreeNode::IsChecked() const {
    return item_ && control_->StateImage(item_) > 1;
}

void UGUI_TreeNode::SetChecked(bool checked) {
    // Unticking sets 1, not 0, so a node that had no tick box gets an empty one.
    if (item_) control_->SetStateImage(item_, checked ? 2 : 1);
}

void UGUI_TreeNode::SetText(const UString& text) {
    // Without an item the text is dropped, not kept for later.
    if (item_) control_->SetItemText(item_, text);
}

void UGUI_TreeNode::SetExpanded(bool expanded) {
    if (!item_) return;
    control_->SetItemExpanded(item_, expanded);
    control_->Repaint();
}

void UGUI_TreeNode::SetImageIndex(int index) {
    if (item_) control_->SetImageIndex(item_, index);
}

UString UGUI_TreeNode::Text() const {
    return item_ ? control_->ItemText(item_) : UString();
}
bool UGUI_TreeNode::IsExpanded() const {
    return item_ && control_->IsItemExpanded(item_);
}
int UGUI_TreeNode::ImageIndex() const {
    return item_ ? control_->ImageIndex(item_) : 0;
}

UGUI_TreeNode::Item UGUI_TreeNode::ChildNodeAt(std::uint32_t index) const {
    return item_ ? control_->ChildAt(item_, index) : nullptr;
}

UGUIObject* UGUI_TreeNode::NewNode() {
    auto* node = new UGUI_TreeNode(control_);
    // The item does not exist yet, so no image is stored here. OnAdded or OnInserted adopts the
    // node again after linking its item, and only then does the image reach the control.
    AdoptChild(*node);
    return node;
}

void UGUI_TreeNode::MirrorInsert(UGUITreeControl& control, Item parent, Item before, UGUIObject& child) {
    const Item item = control.InsertItem(parent, before);
    if (auto* node = dynamic_cast<UGUI_TreeNode*>(&child)) {
        // Links both directions: the node finds its item for reads and writes, and the control
        // learns which node the item shows.
        node->item_ = item;
        control.SetItemNode(item, node);
    }
    control.Repaint();
}

bool UGUI_TreeNode::MirrorMove(UGUITreeControl& control, Item parent, std::uint32_t count, std::uint32_t to,
                               std::uint32_t from) {
    // On false the control is untouched, and the callers do not pass the move on to the base
    // OnMoved either.
    if (from >= count || to >= count) return false;
    // The control still holds the old order here.
    Item before;
    // Finds the sibling that the item must stand in front of. With A B C D, moving 3 to 1 goes in
    // front of B and gives A D B C. Moving 0 to 2 has to go in front of D, one further, because A
    // leaves a gap before it: B C A D. Moving to 3 has no sibling after it, so none means last.
    if (to == 0)
        before = control.ChildAt(parent, 0);
    else if (from >= to)
        before = control.ChildAt(parent, to);
    else if (count == to + 1)
        before = nullptr;
    else
        before = control.ChildAt(parent, to + 1);
    control.MoveItem(control.ChildAt(parent, from), before);
    control.Repaint();
    return true;
}

void UGUI_TreeNode::MirrorRemove(UGUITreeControl& control, Item parent, std::uint32_t index) {
    // The array index is used as the item's position, so an order that differs from the control's
    // would delete the wrong item.
    const Item item = control.ChildAt(parent, index);
    control.SetItemSelected(item, false);
    control.DeleteItem(item);
    control.Repaint();
}

// Without an item of its own (a node never shown) there is nothing to mirror into.
bool UGUI_TreeNode::OnAdded(std::uint32_t index) {
    if (item_) MirrorInsert(*control_, item_, nullptr, Child(index));
    // Adopting comes after mirroring, since the image update writes into the child's item.
    AdoptChild(Child(index));
    return true;
}

bool UGUI_TreeNode::OnInserted(std::uint32_t index) {
    // The item now at index is looked up before the insertion and ends up behind the new one:
    // inserting at 1 into A B goes in front of B.
    if (item_) MirrorInsert(*control_, item_, ChildNodeAt(index), Child(index));
    AdoptChild(Child(index));
    return true;
}

bool UGUI_TreeNode::OnMoved(std::uint32_t to, std::uint32_t from) {
    // A node without an item has nothing to mirror but still passes the move to the base.
    if (item_ && !MirrorMove(*control_, item_, Count(), to, from)) return true;
    return UGUIListObject::OnMoved(to, from);
}

bool UGUI_TreeNode::OnRemoved(std::uint32_t index) {
    if (item_) MirrorRemove(*control_, item_, index);
    return true;
}

// ---- UGUI_TreeViewBase

UGUI_TreeViewBase::UGUI_TreeViewBase(std::unique_ptr<UGUITreeControl> control)
    : control_(std::move(control)) {
    if (!control_) throw UArrayException();
    // Emptying the control lets items and children both start at zero, which matching them by
    // position depends on.
    control_->ClearItems();
    control_->Repaint();
}

UGUIObject* UGUI_TreeViewBase::SelectedNode() {
    std::vector<int> path;
    // The positions are gathered from the selected item upwards and walked in reverse. For the
    // second child of the third top-level item, path is 1, 2 and the walk takes At(2), then At(1).
    for (Item item = control_->SelectedItem(); item; item = control_->ParentOf(item))
        path.push_back(control_->IndexOf(item));
    if (path.empty()) return nullptr;
    UGUIObject* node = this;
    for (auto index = path.rbegin(); index != path.rend(); ++index) {
        // Items the adapter does not know of have no node.
        if (*index < 0 || std::uint32_t(*index) >= node->Count()) return nullptr;
        // Without the bounds check above, At would add children here, and the control would gain
        // items from a mere query.
        node = &node->At(std::uint32_t(*index));
    }
    return node;
}

UGUIObject* UGUI_TreeViewBase::NewNode() {
    return new UGUI_TreeNode(control_.get());
}

bool UGUI_TreeViewBase::OnAdded(std::uint32_t index) {
    UGUI_TreeNode::MirrorInsert(*control_, nullptr, nullptr, Child(index));
    AdoptChild(Child(index));
    return true;
}

bool UGUI_TreeViewBase::OnInserted(std::uint32_t index) {
    // A null parent means the top level, so the item to insert before comes from RootNodeAt.
    UGUI_TreeNode::MirrorInsert(*control_, nullptr, RootNodeAt(index), Child(index));
    AdoptChild(Child(index));
    return true;
}

bool UGUI_TreeViewBase::OnMoved(std::uint32_t to, std::uint32_t from) {
    if (!UGUI_TreeNode::MirrorMove(*control_, nullptr, Count(), to, from)) return true;
    return UGUIBaseObject::OnMoved(to, from);
}

bool UGUI_TreeViewBase::OnRemoved(std::uint32_t index) {
    UGUI_TreeNode::MirrorRemove(*control_, nullptr, index);
    return true;
}
