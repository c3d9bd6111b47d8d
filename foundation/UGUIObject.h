// Object trees that keep list boxes, combo boxes and tree views in step.
//
// A page fills and reads its control through a tree of nodes instead of the control's own items: it
// adds, inserts, moves and removes children with the array operations and sets text, tick box,
// selection and expansion through the node. Every change of a node's children reaches the control at
// once through the notifications of the node's notifying array.
//
// Nothing here knows the toolkit. The adapters talk to their control through UGUIListControl (a flat
// item list with one selected item) or UGUITreeControl (a tree of items); the GUI layer implements
// those on its widgets. GUI thread only: the nodes drive the controls directly.
#pragma once

#include "UArray.h"
#include "UArrayUpdate.h"
#include "UString.h"

#include <cstdint>
#include <memory>
#include <type_traits>

// Gives an image index for a node's text. The adapters are made without one; nodes then keep their
// image indexes as set.
class UGUIImageSource {
public:
    virtual ~UGUIImageSource() = default;
    virtual int ImageIndexFor(const UString& text) = 0;
};

// A node without children. Its array interface answers that it is not an array.
class UGUIObject : public UArrayVirtualBase<UGUIObject> {
public:
    UGUIObject() = default;
    // A node is tied to its parent and, in an adapter, to a control item: only its content copies.
    UGUIObject(const UGUIObject&) = delete;
    // Assign; the copies the notifying array makes are filled this way.
    UGUIObject& operator=(const UGUIObject& source) {
        Assign(source);
        return *this;
    }
    // Deletes the data it owns.
    ~UGUIObject() override;

    virtual UString TypeName() const;
    // Text, image index, children (made and mirrored as needed, recursively) and data pointer of the
    // source. The copy never owns the data: the source keeps deleting it. A node cannot copy a node
    // of which it is a descendant (UArrayException): the copy would never end.
    virtual void Assign(const UGUIObject& source);
    // The position of the node (levelsUp = 0) or of an ancestor among its siblings; -1 when there is
    // none.
    virtual std::int16_t IndexAtLevel(std::uint16_t levelsUp) const;
    // The operator's choice in the control; none when nothing is selected.
    virtual UGUIObject* SelectedNode();
    virtual void SetSelected(bool selected);
    virtual bool IsChecked() const;
    virtual void SetChecked(bool checked);
    // This node and every descendant.
    virtual void SetCheckedAll(bool checked);
    virtual void SetText(const UString& text);
    virtual void SetExpanded(bool expanded);
    virtual void SetImageIndex(int index);
    // The parent's; none without a parent.
    virtual UGUIImageSource* ImageSource() const;
    virtual UString Text() const;
    virtual bool IsExpanded() const;
    virtual int ImageIndex() const;
    // Asks the parent's image source for the image of this node's text.
    virtual void UpdateImage();
    // With recursive, every descendant first.
    virtual void UpdateImages(bool recursive);

    UGUIObject* Parent() const { return parent_; }
    void* Data() const { return data_; }
    bool OwnsData() const { return deleter_ != nullptr; }
    // The caller's data for this node, not owned.
    void SetData(void* data) { StoreData(data, nullptr); }
    // With owns, the node deletes the data (as a D) when it is replaced by another block or the node
    // goes. Giving the same block again keeps it.
    template <class D> void SetData(D* data, bool owns) {
        static_assert(!std::is_void_v<D> && !std::is_const_v<D>, "only typed, writable data can be owned");
        StoreData(data, owns ? &DeleteData<D> : nullptr);
    }
    // The number of ancestors: 0 for a root.
    unsigned Depth() const;

protected:
    // Whether this node is source or lies below it.
    bool IsWithin(const UGUIObject& source) const;

private:
    using Deleter = void (*)(void*);
    template <class D> static void DeleteData(void* data) { delete static_cast<D*>(data); }
    void StoreData(void* data, Deleter deleter);

    UGUIObject* parent_ = nullptr;
    void* data_ = nullptr;
    Deleter deleter_ = nullptr; // set while the node owns its data

    friend class UGUIListObject;
};

// A node with children, which its notifying array owns. Every array operation is the notified one of
// that array; the array's elements are made by NewNode.
class UGUIListObject : public UGUIObject, protected UArrayUpdate<UGUIObject> {
    using Children = UArrayUpdate<UGUIObject>;

public:
    UGUIListObject() = default;
    // Destroys the children without notifying: the control keeps showing them.
    ~UGUIListObject() override = default;

    using UGUIObject::Assign;

    UGUIObject& AddNew() override { return Children::AddNew(); }
    // The copy is a new node of this list's own kind filled by Assign. A copy of this node or of one of
    // its ancestors is refused (UArrayException).
    UGUIObject& Add(const UGUIObject& source) override;
    // Takes the node. Refused with UArrayException, the node staying the caller's, when it already has a
    // parent, is the root of this tree, or is not a kind this list can show. A null pointer adds a new
    // node.
    UGUIObject& Add(UGUIObject* node) override;
    UGUIObject& InsertNew(std::uint32_t index) override { return Children::InsertNew(index); }
    UGUIObject& Insert(std::uint32_t index, const UGUIObject& source) override;
    UGUIObject& Insert(std::uint32_t index, UGUIObject* node) override;
    void Move(std::uint32_t to, std::uint32_t from) override { Children::Move(to, from); }
    void RemoveAt(std::uint32_t index) override { Children::RemoveAt(index); }
    void RemoveRange(std::uint32_t index, std::uint32_t count) override {
        Children::RemoveRange(index, count);
    }
    std::uint32_t Count() const override { return Children::Array::Count(); }
    void Resize(std::uint32_t count) override { Children::Resize(count); }
    // Past the end, new children are added (notified, so the control follows) up to the index.
    UGUIObject& At(std::uint32_t index) override;
    void Clear() override { Children::Clear(); }

    // The appends that give the index; the same rules as Add.
    std::uint32_t AppendNew() { return Children::AppendNew(); }
    std::uint32_t Append(const UGUIObject& source);
    std::uint32_t Append(UGUIObject* node);

protected:
    // Sets the child's parent to this node and updates its image.
    virtual void AdoptChild(UGUIObject& child);
    // The children array's new elements: plain leaves here.
    virtual UGUIObject* NewNode();
    // Whether a node made elsewhere may become a child. Adapters refuse every one: their children must
    // be tied to their control.
    virtual bool AcceptsChild(const UGUIObject& node) const;

    bool OnAdded(std::uint32_t index) override;
    bool OnInserted(std::uint32_t index) override;

    // The child at index, which must exist.
    UGUIObject& Child(std::uint32_t index) { return Children::At(index); }

private:
    UGUIObject* NewElement() final { return NewNode(); }
    void CheckAdoptable(const UGUIObject* node) const;
    void CheckCopyable(const UGUIObject& source) const;
};

// The root of an adapter tree, bound to a control by the classes below.
class UGUIBaseObject : public UGUIListObject {
public:
    UGUIImageSource* ImageSource() const override { return images_; }
    // Stores the image source (not owned) and updates the image of every node.
    void SetImageSource(UGUIImageSource* images);

private:
    UGUIImageSource* images_ = nullptr;
};

// A control's flat item list with at most one selected item, by position.
class UGUIListControl {
public:
    virtual ~UGUIListControl() = default;
    virtual void ClearItems() = 0;
    virtual std::uint32_t ItemCount() const = 0;
    // An item with an empty text at index; at the count it is appended.
    virtual void InsertItem(std::uint32_t index) = 0;
    // Removing the selected item leaves nothing selected.
    virtual void RemoveItem(std::uint32_t index) = 0;
    // The selection stays with the item it was on.
    virtual void MoveItem(std::uint32_t to, std::uint32_t from) = 0;
    // Past the end: nothing, an empty text.
    virtual void SetItemText(std::uint32_t index, const UString& text) = 0;
    virtual UString ItemText(std::uint32_t index) const = 0;
    // -1 when nothing is selected; setting -1 clears the selection.
    virtual int SelectedIndex() const = 0;
    virtual void SetSelectedIndex(int index) = 0;

protected:
    // Where the item at index ends up when the item at from moves to to; -1 stays -1.
    static int MovedIndex(int index, std::uint32_t to, std::uint32_t from) {
        if (index < 0) return index;
        const auto i = std::uint32_t(index);
        if (i == from) return int(to);
        if (from < i && i <= to) return index - 1;
        if (to <= i && i < from) return index + 1;
        return index;
    }
};

// A control's tree of items. The control owns its items; an Item is its handle for one, none (null)
// meaning the top level where a parent is asked for. Every call accepts none and then does nothing or
// answers none, -1, false or 0.
class UGUITreeControl {
public:
    struct ItemTag;
    using Item = ItemTag*;

    virtual ~UGUITreeControl() = default;
    virtual void ClearItems() = 0;
    virtual void Repaint() = 0;
    // A new item with an empty text among the children of parent, in front of before or last without
    // it.
    virtual Item InsertItem(Item parent, Item before) = 0;
    // Moves the item among its siblings, in front of before or last without it; its children, tick box,
    // expansion and selection go with it.
    virtual void MoveItem(Item item, Item before) = 0;
    // With its children.
    virtual void DeleteItem(Item item) = 0;
    virtual Item ChildAt(Item parent, std::uint32_t index) const = 0;
    virtual Item ParentOf(Item item) const = 0;
    // Among its siblings.
    virtual int IndexOf(Item item) const = 0;
    // The adapter node that the item shows.
    virtual void SetItemNode(Item item, UGUIObject* node) = 0;
    virtual Item SelectedItem() const = 0;
    // Selecting an item makes it the only selected one.
    virtual void SetItemSelected(Item item, bool selected) = 0;
    virtual UString ItemText(Item item) const = 0;
    virtual void SetItemText(Item item, const UString& text) = 0;
    // 0: no tick box; 1: an empty box; 2: a ticked box.
    virtual int StateImage(Item item) const = 0;
    virtual void SetStateImage(Item item, int index) = 0;
    virtual bool IsItemExpanded(Item item) const = 0;
    virtual void SetItemExpanded(Item item, bool expanded) = 0;
    virtual int ImageIndex(Item item) const = 0;
    // The image shown both when the item is selected and when it is not.
    virtual void SetImageIndex(Item item, int index) = 0;
};

template <class T> class UGUI_ListComboBoxBase;

// An item of a list box or combo box adapter: its text lives in the control, at the node's position.
template <class T> class UGUI_ListComboNode : public UGUIObject {
public:
    explicit UGUI_ListComboNode(T* control) : control_(control) {}

    UString TypeName() const override { return "UGUI_ListComboNode"; }
    std::int16_t IndexAtLevel(std::uint16_t levelsUp) const override {
        return levelsUp == 0 && index_ <= INT16_MAX ? std::int16_t(index_) : std::int16_t(-1);
    }
    // Deselecting clears the control's selection only when this item is the selected one.
    void SetSelected(bool selected) override {
        if (selected)
            control_->SetSelectedIndex(int(index_));
        else if (control_->SelectedIndex() == int(index_))
            control_->SetSelectedIndex(-1);
    }
    void SetText(const UString& text) override { control_->SetItemText(index_, text); }
    UString Text() const override { return control_->ItemText(index_); }

    T* Control() const { return control_; }
    std::uint32_t Index() const { return index_; }

private:
    friend class UGUI_ListComboBoxBase<T>;

    T* control_;
    std::uint32_t index_ = 0;
};

// The adapter of a list box or combo box, T being that control's UGUIListControl. Every change of the
// children is made at the same position in the control, and then the children are renumbered; a list
// that holds items always shows one selected, so the first item added is selected at once.
template <class T> class UGUI_ListComboBoxBase : public UGUIBaseObject {
    static_assert(std::is_base_of_v<UGUIListControl, T>);

public:
    // Takes the control (the link, not the widget behind it) and empties it.
    explicit UGUI_ListComboBoxBase(std::unique_ptr<T> control) : control_(std::move(control)) {
        if (!control_) throw UArrayException();
        control_->ClearItems();
    }

    T* Control() const { return control_.get(); }

    UGUIObject* SelectedNode() override {
        const int selected = control_->SelectedIndex();
        if (selected < 0 || std::uint32_t(selected) >= Count()) return nullptr;
        return &Child(std::uint32_t(selected));
    }
    bool IsExpanded() const override { return true; }

    // Each child's index becomes its position, from first on; then, when nothing is selected, the first
    // item is.
    void Renumber(std::uint32_t first = 0) {
        for (std::uint32_t i = first; i < Count(); ++i)
            if (auto* node = dynamic_cast<UGUI_ListComboNode<T>*>(&Child(i))) node->index_ = i;
        if (control_->SelectedIndex() < 0 && control_->ItemCount() != 0) control_->SetSelectedIndex(0);
    }

protected:
    UGUIObject* NewNode() override { return new UGUI_ListComboNode<T>(control_.get()); }
    bool AcceptsChild(const UGUIObject&) const override { return false; }

    bool OnAdded(std::uint32_t index) override {
        control_->InsertItem(index);
        AdoptChild(Child(index));
        Renumber(index);
        return true;
    }
    bool OnInserted(std::uint32_t index) override {
        control_->InsertItem(index);
        AdoptChild(Child(index));
        Renumber(index);
        return true;
    }
    bool OnMoved(std::uint32_t to, std::uint32_t from) override {
        control_->MoveItem(to, from);
        UGUIBaseObject::OnMoved(to, from);
        Renumber(to < from ? to : from);
        return true;
    }
    bool OnRemoved(std::uint32_t index) override {
        control_->RemoveItem(index);
        Renumber(index);
        return true;
    }

private:
    std::unique_ptr<T> control_;
};

// A node of a tree view adapter: its text, tick box, expansion, selection and image live in the control's
// item, whose children mirror this node's children.
class UGUI_TreeNode : public UGUIListObject {
public:
    using Item = UGUITreeControl::Item;

    explicit UGUI_TreeNode(UGUITreeControl* control, Item item = nullptr) : control_(control), item_(item) {}

    std::int16_t IndexAtLevel(std::uint16_t levelsUp) const override;
    void SetSelected(bool selected) override;
    // A ticked box (state image 2 or above).
    bool IsChecked() const override;
    void SetChecked(bool checked) override;
    void SetText(const UString& text) override;
    void SetExpanded(bool expanded) override;
    void SetImageIndex(int index) override;
    UString Text() const override;
    bool IsExpanded() const override;
    int ImageIndex() const override;

    Item TreeItem() const { return item_; }
    // The control's child item at index of this node's item.
    Item ChildNodeAt(std::uint32_t index) const;

protected:
    UGUIObject* NewNode() override;
    bool AcceptsChild(const UGUIObject&) const override { return false; }
    bool OnAdded(std::uint32_t index) override;
    bool OnInserted(std::uint32_t index) override;
    bool OnMoved(std::uint32_t to, std::uint32_t from) override;
    bool OnRemoved(std::uint32_t index) override;

private:
    friend class UGUI_TreeViewBase;

    // The mirror of a list's children among the children of parent (the top level for none), shared
    // with the tree view adapter.
    static void MirrorInsert(UGUITreeControl& control, Item parent, Item before, UGUIObject& child);
    static bool MirrorMove(UGUITreeControl& control, Item parent, std::uint32_t count, std::uint32_t to,
                           std::uint32_t from);
    static void MirrorRemove(UGUITreeControl& control, Item parent, std::uint32_t index);

    UGUITreeControl* control_;
    Item item_;
};

// The adapter of a tree view: its children are the control's top-level items.
class UGUI_TreeViewBase : public UGUIBaseObject {
public:
    using Item = UGUITreeControl::Item;

    // Takes the control (the link, not the widget behind it), empties it and repaints it.
    explicit UGUI_TreeViewBase(std::unique_ptr<UGUITreeControl> control);

    UGUITreeControl* Control() const { return control_.get(); }

    // Walks from this root down the positions of the selected item and its ancestors.
    UGUIObject* SelectedNode() override;
    bool IsExpanded() const override { return true; }

    Item RootNodeAt(std::uint32_t index) const { return control_->ChildAt(nullptr, index); }

protected:
    UGUIObject* NewNode() override;
    bool AcceptsChild(const UGUIObject&) const override { return false; }
    bool OnAdded(std::uint32_t index) override;
    bool OnInserted(std::uint32_t index) override;
    bool OnMoved(std::uint32_t to, std::uint32_t from) override;
    bool OnRemoved(std::uint32_t index) override;

private:
    std::unique_ptr<UGUITreeControl> control_;
};
