/*
 * Checks that a tree of nodes and the list box or tree view it is mirrored into stay the same
 * through adding, moving, copying and removing. The adapters work on fake controls that keep their
 * items in plain containers, so a test changes nodes through the array interface and then compares
 * the control's items with the nodes or with a separate model. An adapter takes ownership of its
 * control; the raw pointer a test keeps is valid for as long as the adapter lives. Other tests
 * cover who owns a node and its data, and which additions are refused.
 */
#include "UGUIObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Narrow(const UString& text) {
    return text.NarrowText();
}

// A list box as the GUI layer promises it: removing the selected item leaves none selected, a move keeps
// the selection on its item.
class FakeList : public UGUIListControl {
public:
    std::vector<std::string> items;
    // -1 means that no item is selected.
    int selected = -1;

    void ClearItems() override {
        items.clear();
        selected = -1;
    }
    std::uint32_t ItemCount() const override { return std::uint32_t(items.size()); }
    // An index past the end appends. A selection at or behind the new place moves up with its
    // item: selected 1 and an insertion at 0 give 2.
    void InsertItem(std::uint32_t i) override {
        items.insert(items.begin() + std::min<std::size_t>(i, items.size()), "");
        if (selected >= int(i)) ++selected;
    }
    // The index must be in range, as erase has no check. With item 2 selected, removing 0 makes it
    // 1 and removing 2 makes it -1; choosing another item is left to the adapter.
    void RemoveItem(std::uint32_t i) override {
        items.erase(items.begin() + i);
        if (selected == int(i))
            selected = -1;
        else if (selected > int(i))
            --selected;
    }
    // The target counts positions after the item has been taken out: moving 0 to 2 in a,b,c gives
    // b,c,a. The text is copied first because erase destroys it.
    void MoveItem(std::uint32_t to, std::uint32_t from) override {
        const std::string item = items[from];
        items.erase(items.begin() + from);
        items.insert(items.begin() + to, item);
        selected = MovedIndex(selected, to, from);
    }
    void SetItemText(std::uint32_t i, const UString& text) override {
        if (i < items.size()) items[i] = Narrow(text);
    }
    UString ItemText(std::uint32_t i) const override { return i < items.size() ? items[i].c_str() : ""; }
    int SelectedIndex() const override { return selected; }
    // An index past the end clears the selection.
    void SetSelectedIndex(int i) override { selected = i < int(items.size()) ? i : -1; }
};

using FakeListAdapter = UGUI_ListComboBoxBase<FakeList>;
using FakeListNode = UGUI_ListComboNode<FakeList>;

// A tree view: items own their children, the top level hangs under an invisible root item.
class FakeTree : public UGUITreeControl {
public:
    // The vector holds pointers, so a node keeps its address when its siblings shift. That address
    // serves as the item handle.
    struct Node {
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        std::string text;
        int state = 0;
        int image = 0;
        bool expanded = false;
        UGUIObject* adapter = nullptr;
    };

    // Shared, so that a test can look at the items after the adapter deleted its control.
    std::shared_ptr<Node> items = std::make_shared<Node>();
    // Refers into items and therefore has to be declared after it, since members are set up in
    // order of declaration.
    Node& top = *items;
    Node* selected = nullptr;
    int repaints = 0;

    // A handle is the node's address in another type, so null stays null both ways.
    static Node* N(Item item) { return reinterpret_cast<Node*>(item); }
    static Item H(Node* node) { return reinterpret_cast<Item>(node); }
    // A null parent stands for the top level, whose root item is not visible from outside.
    Node* Up(Item parent) { return parent ? N(parent) : &top; }
    const Node* Up(Item parent) const { return parent ? N(parent) : &top; }

    void ClearItems() override {
        top.children.clear();
        // The selected node was just destroyed, so the pointer must not survive it.
        selected = nullptr;
    }
    void Repaint() override { ++repaints; }
    Item InsertItem(Item parent, Item before) override {
        Node* up = Up(parent);
        // Stays at the end when before is null or not a child of this parent, which makes the
        // insertion an append.
        auto at = up->children.end();
        for (auto i = up->children.begin(); i != up->children.end(); ++i)
            if (i->get() == N(before)) at = i;
        auto node = std::make_unique<Node>();
        node->parent = up;
        // Taken before the move below, which leaves node empty.
        Node* raw = node.get();
        up->children.insert(at, std::move(node));
        return H(raw);
    }
    void MoveItem(Item item, Item before) override {
        Node* up = N(item)->parent;
        auto i = std::find_if(up->children.begin(), up->children.end(),
                              [&](auto& c) { return c.get() == N(item); });
        std::unique_ptr<Node> taken = std::move(*i);
        // The emptied slot must go before the search for the new place: erase invalidates
        // iterators, and a null before would match the empty slot instead of meaning the end.
        up->children.erase(i);
        auto at = std::find_if(up->children.begin(), up->children.end(),
                               [&](auto& c) { return c.get() == N(before); });
        up->children.insert(at, std::move(taken));
    }
    void DeleteItem(Item item) override {
        Node* up = N(item)->parent;
        // Walks from the selected item to the root, because deleting an ancestor destroys the
        // selection too. This has to happen while the nodes still exist.
        for (Node* s = selected; s; s = s->parent)
            if (s == N(item)) selected = nullptr;
        std::erase_if(up->children, [&](auto& c) { return c.get() == N(item); });
    }
    Item ChildAt(Item parent, std::uint32_t i) const override {
        const Node* up = Up(parent);
        return i < up->children.size() ? H(up->children[i].get()) : nullptr;
    }
    Item ParentOf(Item item) const override {
        Node* up = N(item)->parent;
        // Hides the root item: a top-level item reports no parent.
        return up == &top ? nullptr : H(up);
    }
    int IndexOf(Item item) const override {
        const auto& siblings = N(item)->parent->children;
        for (std::size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i].get() == N(item)) return int(i);
        return -1;
    }
    void SetItemNode(Item item, UGUIObject* node) override { N(item)->adapter = node; }
    Item SelectedItem() const override { return H(selected); }
    void SetItemSelected(Item item, bool on) override {
        // Switching off an item that is not selected leaves the selection where it is.
        if (on)
            selected = N(item);
        else if (selected == N(item))
            selected = nullptr;
    }
    UString ItemText(Item item) const override { return N(item)->text.c_str(); }
    void SetItemText(Item item, const UString& text) override { N(item)->text = Narrow(text); }
    int StateImage(Item item) const override { return N(item)->state; }
    void SetStateImage(Item item, int i) override { N(item)->state = i; }
    bool IsItemExpanded(Item item) const override { return N(item)->expanded; }
    void SetItemExpanded(Item item, bool on) override { N(item)->expanded = on; }
    int ImageIndex(Item item) const override { return N(item)->image; }
    void SetImageIndex(Item item, int i) override { N(item)->image = i; }

    // "a(b,c),d": the texts of the whole tree.
    static std::string Shape(const Node& node) {
        std::string out;
        for (const auto& c : node.children) {
            // The first child is recognised by its pointer, so equal texts do not confuse the
            // commas.
            if (c != node.children.front()) out += ",";
            out += c->text;
            if (!c->children.empty()) out += "(" + Shape(*c) + ")";
        }
        return out;
    }
    std::string Shape() const { return Shape(top); }
};

// The same form of the node tree, read through the array interface only.
std::string Shape(UGUIObject& node) {
    std::string out;
    // The loop must stay within Count, because At beyond the end adds nodes and would change the
    // tree being read.
    for (std::uint32_t i = 0; i < node.Count(); ++i) {
        UGUIObject& child = node.At(i);
        if (i) out += ",";
        out += Narrow(child.Text());
        if (child.Count()) out += "(" + Shape(child) + ")";
    }
    return out;
}

// A tree view adapter on a fake, with the fake kept at hand.
struct Tree {
    // Declared before root, whose initialiser takes ownership of the pointer. The tree deletes the
    // control through root, not here.
    FakeTree* control = new FakeTree;
    UGUI_TreeViewBase root{std::unique_ptr<UGUITreeControl>(control)};

    // Children named by the texts; "a(b,c),d" nests.
    void Fill(UGUIObject& node, const std::string& shape) {
        std::size_t i = 0;
        Parse(node, shape, i);
    }
    // Reads siblings until the text or the bracket ends, with i shared by all levels. For
    // "a(b,c),d" the outer call makes a, the inner one makes b and c and stops at ')', and the
    // outer one goes on with d.
    void Parse(UGUIObject& node, const std::string& s, std::size_t& i) {
        while (i < s.size() && s[i] != ')') {
            std::string name;
            while (i < s.size() && s[i] != ',' && s[i] != '(' && s[i] != ')')
                name += s[i++];
            // The node is added before its text is set, so the control first gets an empty item
            // and then the change.
            UGUIObject& child = node.AddNew();
            child.SetText(name.c_str());
            if (i < s.size() && s[i] == '(') {
                Parse(child, s, ++i);
                // The inner call stops on the closing bracket without taking it.
                ++i;
            }
            if (i < s.size() && s[i] == ',') ++i;
        }
    }
};

// Counts the objects alive, so a missed deletion leaves live too high and a double one too low.
// The counter is shared between tests, which set it to 0 first.
struct Counted {
    static inline int live = 0;
    Counted() { ++live; }
    ~Counted() { --live; }
};

TEST(UGUIObject, LeafAnswersThatItIsNoArray) {
    UGUIObject leaf;
    UGUIObject other;
    EXPECT_EQ(leaf.Count(), 0u);
    // Calls that would have to return a child throw on a leaf, while RemoveAt and Resize below
    // quietly do nothing.
    EXPECT_THROW(leaf.At(0), UArrayException_NonArray);
    EXPECT_THROW(leaf.AddNew(), UArrayException);
    EXPECT_THROW(leaf.Add(other), UArrayException_NonArray);
    EXPECT_THROW(leaf.InsertNew(0), UArrayException_NonArray);
    leaf.RemoveAt(0);
    leaf.Resize(3);
    EXPECT_EQ(leaf.Count(), 0u);
    EXPECT_EQ(Narrow(leaf.TypeName()), "UGUIObject");
    EXPECT_EQ(leaf.IndexAtLevel(0), 0);
    // A node without a parent has index 0 at its own level, and a step above it gives -1.
    EXPECT_EQ(leaf.IndexAtLevel(1), -1);
    EXPECT_EQ(leaf.SelectedNode(), nullptr);
    EXPECT_FALSE(leaf.IsExpanded());
}

TEST(UGUIObject, ChildrenKnowTheirParentAndDepth) {
    UGUIBaseObject root;
    UGUIObject& child = root.AddNew();
    EXPECT_EQ(child.Parent(), &root);
    EXPECT_EQ(root.Depth(), 0u);
    EXPECT_EQ(child.Depth(), 1u);

    Tree tree;
    tree.Fill(tree.root, "a(b(c))");
    // Depth counts the steps to the root: a is at 1, b at 2.
    EXPECT_EQ(tree.root.At(0).At(0).Depth(), 2u);
    EXPECT_EQ(tree.root.At(0).At(0).At(0).Parent(), &tree.root.At(0).At(0));
}

TEST(UGUIObject, OwnedDataIsDeletedOnceAndOnlyWhenReplaced) {
    Counted::live = 0;
    {
        UGUIObject node;
        auto* first = new Counted;
        node.SetData(first, true);
        // Deleting the old block before storing the new pointer would leave the node with a dead
        // block here.
        node.SetData(first, true); // the same block again is kept
        EXPECT_EQ(Counted::live, 1);
        EXPECT_TRUE(node.OwnsData());
        // There are two objects for a moment; the replaced one is deleted, which brings the count
        // back to 1.
        node.SetData(new Counted, true);
        EXPECT_EQ(Counted::live, 1);

        Counted kept;
        // The node's own block is deleted and the local object remains, so the count of 1 is now
        // kept.
        node.SetData(&kept); // not owned: never deleted
        EXPECT_EQ(Counted::live, 1);
        EXPECT_FALSE(node.OwnsData());
        // Replacing the block that is not owned must leave kept alone. At the end of the scope
        // kept goes first, then the node deletes this last block.
        node.SetData(new Counted, true);
    }
    EXPECT_EQ(Counted::live, 0);
}

// A copy shares the block without owning it, so destroying both deletes it once.
TEST(UGUIObject, CopiesShareDataWithoutOwningIt) {
    Counted::live = 0;
    {
        Tree tree;
        tree.Fill(tree.root, "a(b,c)");
        UGUIObject& a = tree.root.At(0);
        a.At(1).SetData(new Counted, true);
        a.SetImageIndex(4);
        // Adding by reference copies the node with its children, whereas adding by pointer takes
        // over the node itself.
        UGUIObject& copy = tree.root.Add(a);
        EXPECT_NE(dynamic_cast<UGUI_TreeNode*>(&copy), nullptr);
        EXPECT_EQ(tree.control->Shape(), "a(b,c),a(b,c)");
        EXPECT_EQ(copy.ImageIndex(), 4);
        EXPECT_EQ(copy.At(1).Data(), a.At(1).Data());
        EXPECT_FALSE(copy.At(1).OwnsData());
        // Removes the original, which owns the block. The copy's pointer leads nowhere from here
        // on and must not be followed.
        tree.root.RemoveAt(0);
        EXPECT_EQ(Counted::live, 0);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(UGUIObject, CopyingANodeIntoItsOwnSubtreeIsRefused) {
    Tree tree;
    tree.Fill(tree.root, "a(b)");
    UGUIObject& a = tree.root.At(0);
    // The copy would become part of what is being copied and could not come to an end. The same
    // holds for a child taking its parent and for a node taking the root above it.
    EXPECT_THROW(a.Add(a), UArrayException);
    EXPECT_THROW(a.At(0).Assign(a), UArrayException);
    EXPECT_THROW(a.Insert(0, tree.root), UArrayException);
    // The refusals come before the control is changed; no half-made copy is left in it.
    EXPECT_EQ(tree.control->Shape(), "a(b)");
    a.Assign(a); // itself: nothing to do
    EXPECT_EQ(tree.control->Shape(), "a(b)");
}

TEST(UGUIObject, AdoptionTakesOnlyNodesWithoutAHome) {
    UGUIBaseObject plain;
    auto* loose = new UGUIObject;
    // Adding by pointer gives back the very same node, which now belongs to plain.
    EXPECT_EQ(&plain.Add(loose), loose);
    EXPECT_EQ(loose->Parent(), &plain);
    // Two parents would both delete the node.
    EXPECT_THROW(plain.Add(loose), UArrayException); // already has a parent
    EXPECT_THROW(plain.At(0).Add(&plain), UArrayException_NonArray);
    auto& inner = static_cast<UGUIListObject&>(plain.Add(new UGUIListObject));
    // Taking in the root would close a circle in which the tree owns itself.
    EXPECT_THROW(inner.Add(&plain), UArrayException); // the tree's own root
    EXPECT_EQ(plain.Count(), 2u);

    // The adapters' children must be their own nodes: the control is not touched and the caller keeps
    // the node.
    FakeList* list = new FakeList;
    FakeListAdapter adapter{std::unique_ptr<FakeList>(list)};
    // A refused node stays with the caller; had the adapter kept it as well, it would be deleted
    // twice.
    std::unique_ptr<UGUIObject> mine(new UGUIObject);
    EXPECT_THROW(adapter.Add(mine.get()), UArrayException);
    EXPECT_THROW(adapter.Insert(0, mine.get()), UArrayException);
    EXPECT_THROW(adapter.Append(mine.get()), UArrayException);
    EXPECT_EQ(list->items.size(), 0u);
    // A null pointer stands for a new node of the adapter's own kind.
    EXPECT_NE(dynamic_cast<FakeListNode*>(&adapter.Add(static_cast<UGUIObject*>(nullptr))), nullptr);
    // One item after four calls: the three refusals added nothing, and the null pointer made a
    // node.
    EXPECT_EQ(list->items.size(), 1u);
}

TEST(UGUIObject, ImageSourceGivesEveryNodeItsImage) {
    struct Lengths : UGUIImageSource {
        int ImageIndexFor(const UString& text) override { return text.Length(); }
    } lengths;
    Tree tree;
    tree.Fill(tree.root, "ab(cde)");
    // Set on the root after the nodes exist, so it has to reach down through them. The images are
    // the text lengths, 2 for "ab" and 3 for "cde".
    tree.root.SetImageSource(&lengths);
    EXPECT_EQ(tree.root.At(0).ImageIndex(), 2);
    EXPECT_EQ(tree.root.At(0).At(0).ImageIndex(), 3);
    EXPECT_EQ(tree.root.At(0).At(0).ImageSource(), &lengths);
    tree.root.At(0).SetText("abcd");
    // Asks the source again for the changed text, now four characters long.
    tree.root.At(0).UpdateImage();
    EXPECT_EQ(tree.root.At(0).ImageIndex(), 4);
}

// Whatever the page does, the control holds the texts in the order of a plain vector that went through
// the same steps, every node's index is its position, and after each addition one item is selected.
TEST(UGUI_ListComboBoxBase, ControlFollowsEveryChange) {
    FakeList* list = new FakeList;
    FakeListAdapter adapter{std::unique_ptr<FakeList>(list)};
    std::vector<std::string> model;
    // The fixed seed repeats the same steps in each run, so the step number printed on failure
    // leads back to the same change.
    std::mt19937 random(7);
    int serial = 0;
    auto pick = [&](std::size_t n) { return std::uint32_t(random() % n); };
    auto name = [&] { return std::to_string(++serial); };
    for (int step = 0; step < 3000; ++step) {
        const std::uint32_t n = adapter.Count();
        // a may reach n + 1 and b may reach n, so places past the end are tried as well. Both
        // ranges are at least 1, which keeps the remainder defined for an empty list.
        const std::uint32_t a = pick(n + 2), b = pick(n + 1);
        bool added = false;
        switch (pick(8)) {
        case 0: {
            const std::string text = name();
            adapter.AddNew().SetText(text.c_str());
            model.push_back(text);
            added = true;
            break;
        }
        case 1: {
            const std::string text = name();
            adapter.InsertNew(a).SetText(text.c_str());
            // A place past the end means appending.
            model.insert(model.begin() + std::min<std::size_t>(a, n), text);
            added = true;
            break;
        }
        case 2: {
            const std::string text = b < n ? model[b] : "";
            adapter.Insert(a, adapter.At(b));
            // With b equal to n, At has already added an empty node before Insert runs, so the
            // model grows first. For n = 2, a = 3 and b = 2 there are three items, and the empty
            // copy goes in at place 3.
            model.resize(std::max<std::size_t>(model.size(), b + 1));
            model.insert(model.begin() + std::min<std::size_t>(a, model.size()), text);
            added = true;
            break;
        }
        case 3:
            adapter.Move(a, b);
            // Equal places change nothing, even past the end. Otherwise the list first grows to
            // hold the larger index: n = 2, a = 3, b = 0 gives four items before the move.
            if (a != b) {
                model.resize(std::max<std::size_t>(model.size(), std::max(a, b) + 1));
                const std::string moved = model[b];
                model.erase(model.begin() + b);
                model.insert(model.begin() + a, moved);
            }
            break;
        case 4:
            adapter.RemoveAt(b);
            // Removing at n is past the end and has no effect.
            if (b < n) model.erase(model.begin() + b);
            break;
        case 5: {
            const std::uint32_t count = pick(3);
            adapter.RemoveRange(b, count);
            // A range reaching past the end is cut off: with n = 3, b = 2 and count = 2 just the
            // last item goes.
            model.erase(model.begin() + std::min<std::size_t>(b, n),
                        model.begin() + std::min<std::size_t>(b + count, n));
            break;
        }
        case 6:
            adapter.Resize(a);
            model.resize(a);
            break;
        case 7:
            // This may also switch the selection off, so the check for a selected item is made
            // after additions and not after each step.
            if (n) adapter.At(b % n).SetSelected(pick(2) == 0);
            break;
        }
        ASSERT_EQ(list->items, model) << step;
        for (std::uint32_t i = 0; i < adapter.Count(); ++i) {
            auto* node = dynamic_cast<FakeListNode*>(&adapter.At(i));
            ASSERT_NE(node, nullptr);
            // Catches nodes whose stored index was not renewed when others moved around them.
            ASSERT_EQ(node->Index(), i);
            ASSERT_EQ(node->Parent(), &adapter);
        }
        if (added) {
            ASSERT_NE(adapter.SelectedNode(), nullptr);
        }
    }
}

TEST(UGUI_ListComboBoxBase, SelectionRule) {
    FakeList* list = new FakeList;
    list->items = {"old"};
    FakeListAdapter adapter{std::unique_ptr<FakeList>(list)};
    // The adapter starts empty and clears what the control held before.
    EXPECT_TRUE(list->items.empty());
    EXPECT_EQ(adapter.SelectedNode(), nullptr);
    adapter.Resize(3);
    // With nothing selected, the first new item becomes selected, and the two after it do not take
    // the selection away.
    EXPECT_EQ(adapter.SelectedNode(), &adapter.At(0)); // the first item added
    adapter.At(2).SetSelected(true);
    adapter.At(0).SetSelected(false); // not the selected one
    EXPECT_EQ(list->selected, 2);
    adapter.At(2).SetSelected(false);
    EXPECT_EQ(list->selected, -1);
    adapter.At(1).SetSelected(true);
    adapter.RemoveAt(1); // the selected one
    // The fake itself falls back to -1 when its selected item is removed, so the 0 is the
    // adapter's choice.
    EXPECT_EQ(list->selected, 0);
    adapter.At(1).SetSelected(true);
    adapter.Move(0, 1); // the selection goes with its item
    // Item 1 was selected and moved to place 0, so the index changes while the item stays the
    // same.
    EXPECT_EQ(list->selected, 0);
    EXPECT_EQ(Narrow(adapter.At(0).TypeName()), "UGUI_ListComboNode");
    EXPECT_EQ(adapter.At(1).IndexAtLevel(0), 1);
    EXPECT_EQ(adapter.At(1).IndexAtLevel(1), -1);
    EXPECT_TRUE(adapter.IsExpanded());
}

TEST(UGUI_TreeViewBase, AddAndInsertKeepTheOrder) {
    Tree tree;
    EXPECT_GT(tree.control->repaints, 0);
    tree.Fill(tree.root, "first,second");
    tree.root.InsertNew(1).SetText("inserted");
    tree.root.At(0).InsertNew(0).SetText("x");
    // At this point x is the only child, so z becomes the second, and y then goes between them.
    tree.root.At(0).InsertNew(7).SetText("z"); // past the end: added
    tree.root.At(0).InsertNew(1).SetText("y");
    EXPECT_EQ(tree.control->Shape(), "first(x,y,z),inserted,second");
    EXPECT_EQ(Shape(tree.root), tree.control->Shape());
    // Follows the link from item to node, which the adapter has to set for each item it makes;
    // equal shapes alone would not show a wrong link.
    for (const auto& item : tree.control->top.children)
        EXPECT_EQ(Narrow(item->adapter->Text()), item->text);
}

// Every move between two places, on the top level and below a node, leaves the control in the
// adapter's order.
TEST(UGUI_TreeViewBase, EveryMoveKeepsTheOrder) {
    // The control is told which item to go before, not an index, and the right one depends on the
    // direction. Moving a to place 2 in a,b,c,d should give b,c,a,d, so it goes before d; going
    // before c, the item now at place 2, would give b,a,c,d.
    for (std::uint32_t to = 0; to < 4; ++to)
        for (std::uint32_t from = 0; from < 4; ++from) {
            SCOPED_TRACE(std::to_string(to) + " from " + std::to_string(from));
            Tree tree;
            tree.Fill(tree.root, "a(1,2,3,4),b,c,d");
            UGUIObject& a = tree.root.At(0);
            tree.root.Move(to, from);
            a.Move(to, from);
            EXPECT_EQ(Shape(tree.root), tree.control->Shape());
        }
    Tree tree;
    tree.Fill(tree.root, "a,b");
    tree.root.Move(3, 0); // grows first, each new node mirrored
    EXPECT_EQ(tree.control->top.children.size(), 4u);
    EXPECT_EQ(Shape(tree.root), tree.control->Shape());
}

TEST(UGUI_TreeViewBase, RemovalTakesTheItemsWithIt) {
    Tree tree;
    tree.Fill(tree.root, "a(b(c),d),e");
    tree.root.At(0).At(0).At(0).SetSelected(true);
    tree.root.At(0).RemoveAt(0);
    EXPECT_EQ(tree.control->Shape(), "a(d),e");
    // The selected c went with its parent b. Unlike the list adapter, the tree picks no other
    // item.
    EXPECT_EQ(tree.control->selected, nullptr);
    tree.root.Clear();
    EXPECT_EQ(tree.control->Shape(), "");
}

TEST(UGUI_TreeViewBase, SelectedNodeAndIndexesFollowTheControl) {
    Tree tree;
    tree.Fill(tree.root, "a(b,c(d)),e");
    EXPECT_EQ(tree.root.SelectedNode(), nullptr);
    UGUIObject& c = tree.root.At(0).At(1);
    c.SetSelected(true);
    EXPECT_EQ(tree.root.SelectedNode(), &c);
    UGUIObject& d = c.At(0);
    const struct {
        std::uint16_t up;
        // Each step up gives the index of the next ancestor: d is 0 in c, c is 1 in a, a is 0 at
        // the top. From the root on there is no index, hence -1.
        int index;
    } levels[] = {{0, 0}, {1, 1}, {2, 0}, {3, -1}, {4, -1}};
    for (const auto& level : levels)
        EXPECT_EQ(d.IndexAtLevel(level.up), level.index) << level.up;
    // An item the adapter did not make has no node.
    FakeTree::Node* foreign = FakeTree::N(tree.control->InsertItem(nullptr, nullptr));
    // The new item has no node linked to it, so the adapter must answer null instead of guessing
    // one.
    tree.control->selected = foreign;
    EXPECT_EQ(tree.root.SelectedNode(), nullptr);
}

TEST(UGUI_TreeViewBase, TickBoxesAndExpansion) {
    Tree tree;
    tree.Fill(tree.root, "a(b(c),d),e");
    UGUIObject& a = tree.root.At(0);
    // New items have state 0, which counts as not ticked, just like the 1 set by
    // SetChecked(false).
    EXPECT_FALSE(a.IsChecked());
    // Ticks the node itself and everything below it; its sibling e stays as it was.
    a.SetCheckedAll(true);
    EXPECT_EQ(Shape(a), "b(c),d");
    for (UGUIObject* node : {&a, &a.At(0), &a.At(0).At(0), &a.At(1)})
        EXPECT_TRUE(node->IsChecked());
    EXPECT_FALSE(tree.root.At(1).IsChecked());
    EXPECT_EQ(tree.control->top.children[0]->state, 2);
    a.At(1).SetChecked(false);
    EXPECT_EQ(tree.control->top.children[0]->children[1]->state, 1);
    EXPECT_FALSE(a.At(1).IsChecked());

    EXPECT_TRUE(tree.root.IsExpanded());
    a.SetExpanded(true);
    EXPECT_TRUE(a.IsExpanded());
    // Expanding works on the one node and does not reach its children, unlike SetCheckedAll.
    EXPECT_FALSE(a.At(0).IsExpanded());
}

TEST(UGUI_TreeViewBase, ReadingPastTheEndAddsMirroredNodes) {
    Tree tree;
    tree.root.At(2).SetText("c");
    // Reading place 2 of an empty tree made three nodes, and the two before it show as empty
    // texts.
    EXPECT_EQ(tree.control->Shape(), ",,c");
    EXPECT_EQ(tree.root.At(2).Parent(), &tree.root);
}

TEST(UGUI_TreeViewBase, DestroyingTheAdapterLeavesTheItems) {
    auto tree = std::make_unique<Tree>();
    tree->Fill(tree->root, "a(b),c");
    // Holds the items past the end of the control, which goes away together with the adapter. An
    // adapter that removed its nodes from the control while being destroyed would leave this tree
    // empty.
    const std::shared_ptr<FakeTree::Node> items = tree->control->items;
    tree.reset();
    EXPECT_EQ(FakeTree::Shape(*items), "a(b),c");
}

} // namespace
