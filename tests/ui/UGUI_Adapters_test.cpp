/*
 * Tests the adapters that present Qt list boxes, combo boxes and tree views as nodes of
 * UGUIObject. The tests change one side, through the adapter or by simulated mouse and key input
 * on the widget, and check that the other side follows. The list box and combo box share typed
 * tests, written once against a small kind struct per widget; the tree tests share a fixture that
 * owns a QTreeWidget and its adapter. A new adapter empties its widget, so items are filled in
 * through it afterwards.
 */
#include "UGUIAdapter.h"
#include "UGUI_ComboBox.h"
#include "UGUI_ListBox.h"
#include "UGUI_TreeView.h"

#include "QtTestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Returns a std::string, so that EXPECT_EQ against a literal compares the characters and not two
// pointers.
std::string Narrow(const UString& text) {
    return text.NarrowText();
}

// A tick-box list and a font box: derived controls the factory must not take for their bases.
class TickList : public QListWidget {};
// Neither class has Q_OBJECT, so its meta-object is still that of the Qt base class; a class name
// read from there would not tell them apart.
class DerivedCombo : public QComboBox {};

TEST(CreateGUIAdapter, ChoosesByTheExactClass) {
    struct Case {
        const char* title;
        std::function<QWidget*()> make;
        const char* typeName; // null: no adapter
        // Whether the adapter must be a UGUI_TreeView. Its type name is the plain "UGUIObject", so
        // the name alone would not show it.
        bool tree;
    };
    const Case cases[] = {
        {"list box", [] { return new QListWidget; }, "UGUI_ListBox", false},
        {"combo box", [] { return new QComboBox; }, "UGUI_ComboBox", false},
        {"tree view", [] { return new QTreeWidget; }, "UGUIObject", true},
        {"tick-box list", [] { return new TickList; }, nullptr, false},
        {"derived combo box", [] { return new DerivedCombo; }, nullptr, false},
        {"label", [] { return new QLabel; }, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<QWidget> widget(c.make());
        // These casts also succeed for the derived classes, so the tick-box list and the derived
        // combo box get an old item too. For the label all three are null.
        auto* list = qobject_cast<QListWidget*>(widget.get());
        auto* combo = qobject_cast<QComboBox*>(widget.get());
        auto* tree = qobject_cast<QTreeWidget*>(widget.get());
        if (list) list->addItem("old");
        if (combo) combo->addItem("old");
        if (tree) tree->addTopLevelItem(new QTreeWidgetItem(QStringList("old")));

        // Declared after the widget, so the adapter is destroyed first, while its widget still
        // exists.
        std::unique_ptr<UGUIBaseObject> adapter = CreateGUIAdapter(widget.get());
        if (!c.typeName) {
            EXPECT_EQ(adapter, nullptr);
            continue;
        }
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(Narrow(adapter->TypeName()), c.typeName);
        EXPECT_EQ(dynamic_cast<UGUI_TreeView*>(adapter.get()) != nullptr, c.tree);
        // Creating the adapter must have removed the "old" item. The label has left the loop body
        // above, so when list and combo are null here, tree is not.
        EXPECT_EQ(list ? list->count() : combo ? combo->count() : tree->topLevelItemCount(), 0);
    }
    EXPECT_EQ(CreateGUIAdapter(nullptr), nullptr);
}

// The list box and the combo box follow the same rules; each fixture reads its widget back.
struct ListBoxKind {
    using Adapter = UGUI_ListBox;
    QListWidget widget;
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (int i = 0; i < widget.count(); ++i)
            out.push_back(widget.item(i)->text().toStdString());
        return out;
    }
    // Reads the selected items and not the current row, because a QListWidget can have a current
    // row that is not selected. No selection gives -1, as in the combo box.
    int Selected() const {
        const auto selected = widget.selectedItems();
        return selected.isEmpty() ? -1 : widget.row(selected.first());
    }
    void AddForeign(const char* text) { widget.addItem(text); }
    // The operator clicks the row.
    void Choose(int row) {
        // The list is shown first so that its items are laid out. The click goes to the viewport,
        // because visualItemRect gives viewport coordinates.
        widget.show();
        QTest::mouseClick(widget.viewport(), Qt::LeftButton, {},
                          widget.visualItemRect(widget.item(row)).center());
    }
};

struct ComboBoxKind {
    using Adapter = UGUI_ComboBox;
    QComboBox widget;
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (int i = 0; i < widget.count(); ++i)
            out.push_back(widget.itemText(i).toStdString());
        return out;
    }
    int Selected() const { return widget.currentIndex(); }
    void AddForeign(const char* text) { widget.addItem(text); }
    // The operator steps down with the arrow key.
    void Choose(int row) {
        // Steps down only, and sends no key when the index is already at the row or beyond. The
        // row must exist: the index stops at the last item, and the loop waits for it to reach the
        // row.
        widget.setFocus();
        while (widget.currentIndex() < row)
            QTest::keyClick(&widget, Qt::Key_Down);
    }
};

// The kind, with its widget, is declared before the adapter, so at the end of a test the adapter
// goes first.
template <class Kind> class ListAdapters : public testing::Test {
protected:
    Kind kind;
    std::unique_ptr<typename Kind::Adapter> adapter;

    // On a second call the new adapter is built, and empties the widget, before the assignment
    // destroys the old one. For that moment both refer to the same widget.
    void Make() { adapter = std::make_unique<typename Kind::Adapter>(&kind.widget); }
    void Fill(std::initializer_list<const char*> texts) {
        for (const char* text : texts)
            adapter->AddNew().SetText(text);
    }
    // Each node's index is its position and its text the widget's.
    void ExpectNodesInStep() {
        // An assertion and not an expectation: with unequal counts the loop could index past the
        // end of Texts().
        ASSERT_EQ(adapter->Count(), std::uint32_t(kind.Texts().size()));
        for (std::uint32_t i = 0; i < adapter->Count(); ++i) {
            EXPECT_EQ(adapter->At(i).IndexAtLevel(0), int(i));
            EXPECT_EQ(Narrow(adapter->At(i).Text()), kind.Texts()[i]);
        }
    }
};

using Kinds = testing::Types<ListBoxKind, ComboBoxKind>;
// Runs every TYPED_TEST below once per kind. The tests write this-> because the fixture is a base
// class that depends on the type parameter.
TYPED_TEST_SUITE(ListAdapters, Kinds);

// The foreign item shows that the control need not be empty beforehand. Nothing here calls
// SetSelected: the first item added becomes the selected one by itself.
TYPED_TEST(ListAdapters, NewAdapterEmptiesTheControlAndSelectsTheFirstItem) {
    this->kind.AddForeign("old");
    this->Make();
    EXPECT_TRUE(this->kind.Texts().empty());
    EXPECT_EQ(this->adapter->SelectedNode(), nullptr);
    UGUIObject& node = this->adapter->AddNew();
    node.SetText("Field: A");
    EXPECT_EQ(this->kind.Texts(), std::vector<std::string>{"Field: A"});
    EXPECT_EQ(this->kind.Selected(), 0);
    // Compares addresses: the selected node is the very object that AddNew returned.
    EXPECT_EQ(this->adapter->SelectedNode(), &node);
    EXPECT_EQ(Narrow(node.TypeName()), "UGUI_ListComboNode");
}

// Each case starts from a, b, c with one item selected, makes one change, and gives the texts and
// the selected index that must result, with -1 for none.
TYPED_TEST(ListAdapters, ChangesKeepTheSelectionRule) {
    using Adapter = typename TypeParam::Adapter;
    struct Case {
        const char* title;
        int selectedBefore;
        std::function<void(Adapter&)> change;
        std::vector<std::string> texts;
        int selectedAfter;
    };
    // Move takes the destination first. Move(0, 2) brings c from 2 to 0, and the selected a slides
    // from 0 to 1. Move(4, 1) needs five items, so two empty ones are added; then b goes from 1 to
    // 4 and takes the selection along.
    const Case cases[] = {
        {"removing the selected item selects the first", 1, [](Adapter& a) { a.RemoveAt(1); }, {"a", "c"}, 0},
        {"removing one above keeps the selected item", 2, [](Adapter& a) { a.RemoveAt(0); }, {"b", "c"}, 1},
        {"moving the third to the top", 0, [](Adapter& a) { a.Move(0, 2); }, {"c", "a", "b"}, 1},
        {"moving the selected to the end", 0, [](Adapter& a) { a.Move(2, 0); }, {"b", "c", "a"}, 2},
        {"moving past the end grows first", 1, [](Adapter& a) { a.Move(4, 1); }, {"a", "c", "", "", "b"}, 4},
        {"inserting above the selected",
         2,
         [](Adapter& a) { a.InsertNew(1).SetText("x"); },
         {"a", "x", "b", "c"},
         3},
        {"copying an item", 0, [](Adapter& a) { a.Add(a.At(1)); }, {"a", "b", "c", "b"}, 0},
        {"deselecting another item", 0, [](Adapter& a) { a.At(2).SetSelected(false); }, {"a", "b", "c"}, 0},
        {"deselecting the selected item",
         0,
         [](Adapter& a) { a.At(0).SetSelected(false); },
         {"a", "b", "c"},
         -1},
        {"clearing", 1, [](Adapter& a) { a.Clear(); }, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The new adapter clears what the case before left in the shared widget, so the cases do
        // not depend on each other.
        this->Make();
        this->Fill({"a", "b", "c"});
        // Filling has already selected the first item, so for the other indexes this moves the
        // selection.
        this->adapter->At(c.selectedBefore).SetSelected(true);
        c.change(*this->adapter);
        EXPECT_EQ(this->kind.Texts(), c.texts);
        EXPECT_EQ(this->kind.Selected(), c.selectedAfter);
        this->ExpectNodesInStep();
    }
}

// The choice is made on the widget alone and the adapter is not told, so SelectedNode must follow
// the widget.
TYPED_TEST(ListAdapters, ReadsTheOperatorsChoice) {
    this->Make();
    this->Fill({"a", "b", "c"});
    this->kind.Choose(2);
    ASSERT_NE(this->adapter->SelectedNode(), nullptr);
    EXPECT_EQ(Narrow(this->adapter->SelectedNode()->Text()), "c");
}

TYPED_TEST(ListAdapters, DeletingTheAdapterLeavesTheItems) {
    this->Make();
    this->Fill({"a", "b"});
    // Only the adapter goes; the widget belongs to the fixture and keeps its items.
    this->adapter.reset();
    EXPECT_EQ(this->kind.Texts(), (std::vector<std::string>{"a", "b"}));
}

// "a(b,c),d": the texts of the widget's items.
std::string Shape(const QTreeWidgetItem* parent) {
    // Walks the children in order and recurses into those that have children themselves. A leaf
    // gets no brackets, and a parent without children gives an empty string.
    std::string out;
    for (int i = 0; i < parent->childCount(); ++i) {
        const QTreeWidgetItem* item = parent->child(i);
        if (i) out += ",";
        out += item->text(0).toStdString();
        if (item->childCount()) out += "(" + Shape(item) + ")";
    }
    return out;
}

// The widget is declared before root: root's initialiser takes its address, and root is destroyed
// before it.
class TreeAdapter : public testing::Test {
protected:
    QTreeWidget widget;
    std::unique_ptr<UGUI_TreeView> root = std::make_unique<UGUI_TreeView>(&widget);

    // The leading :: is needed, because inside the class the plain name finds this method and not
    // the free function.
    std::string Shape() const { return ::Shape(widget.invisibleRootItem()); }
    // Returns the new node so that calls can be nested, as Fill does to put a21 below a2.
    UGUIObject& Add(UGUIObject& parent, const char* text) {
        UGUIObject& node = parent.AddNew();
        node.SetText(text);
        return node;
    }
    // a(a1,a2(a21)),b,c,d
    void Fill() {
        UGUIObject& a = Add(*root, "a");
        Add(a, "a1");
        Add(Add(a, "a2"), "a21");
        for (const char* text : {"b", "c", "d"})
            Add(*root, text);
    }
    // The static_cast checks nothing, so the node passed must really be a UGUI_TreeNode.
    QTreeWidgetItem* Item(UGUIObject& node) {
        return UGUI_TreeWidgetControl::ToQt(static_cast<UGUI_TreeNode&>(node).TreeItem());
    }
};

TEST_F(TreeAdapter, InsertionOrderAndNodeData) {
    Add(*root, "first");
    Add(*root, "second");
    UGUIObject& inserted = root->InsertNew(1);
    inserted.SetText("inserted");
    EXPECT_EQ(Shape(), "first,inserted,second");
    // NodeOf leads from a widget item back to its node. Comparing addresses at each position shows
    // that the insertion in the middle kept items and nodes paired.
    for (std::uint32_t i = 0; i < root->Count(); ++i)
        EXPECT_EQ(UGUI_TreeView::NodeOf(widget.topLevelItem(int(i))), &root->At(i));
    EXPECT_EQ(Narrow(inserted.TypeName()), "UGUIObject");
}

TEST_F(TreeAdapter, SelectedNodeIsTheOperatorsItem) {
    Fill();
    // The click below needs a2 on the screen, and a child of a collapsed item has no visible
    // rectangle.
    root->At(0).SetExpanded(true);
    EXPECT_TRUE(root->At(0).IsExpanded());
    EXPECT_EQ(root->SelectedNode(), nullptr);
    widget.show();
    QTreeWidgetItem* item = widget.topLevelItem(0)->child(1);
    QTest::mouseClick(widget.viewport(), Qt::LeftButton, {}, widget.visualItemRect(item).center());
    UGUIObject& a2 = root->At(0).At(1);
    ASSERT_EQ(root->SelectedNode(), &a2);

    UGUIObject& a21 = a2.At(0);
    a21.SetSelected(true);
    EXPECT_EQ(root->SelectedNode(), &a21);
    // Selecting a21 replaced the selection of a2 and did not add to it.
    EXPECT_EQ(widget.selectedItems().size(), 1);
    const int levels[] = {0, 1, 0, -1, -1}; // a21 in a2, a2 in a, a on top, then none
    for (std::uint16_t up = 0; up < 5; ++up)
        EXPECT_EQ(a21.IndexAtLevel(up), levels[up]) << up;
    // Deselecting leaves nothing selected; no other item takes over.
    a21.SetSelected(false);
    EXPECT_EQ(root->SelectedNode(), nullptr);
}

TEST_F(TreeAdapter, TickBoxes) {
    Fill();
    UGUIObject& a = root->At(0);
    // A node without a tick box reads as unticked. Reading it must not create the box either,
    // which the next check shows by the missing check state.
    EXPECT_FALSE(a.IsChecked());
    EXPECT_FALSE(Item(a)->data(0, Qt::CheckStateRole).isValid()); // no box until asked for
    a.SetChecked(true);
    EXPECT_EQ(Item(a)->checkState(0), Qt::Checked);
    EXPECT_TRUE(a.IsChecked());

    // The operator unticks the box with the space key.
    widget.show();
    widget.setFocus();
    // The space key acts on the current item, so a is made current first.
    widget.setCurrentItem(Item(a));
    QTest::keyClick(&widget, Qt::Key_Space);
    EXPECT_FALSE(a.IsChecked());
    EXPECT_EQ(Item(a)->checkState(0), Qt::Unchecked);

    // Ticks the node and all levels below it: a, a1, a2 and a21. Its sibling b stays unticked.
    a.SetCheckedAll(true);
    for (UGUIObject* node : {&a, &a.At(0), &a.At(1), &a.At(1).At(0)})
        EXPECT_EQ(Item(*node)->checkState(0), Qt::Checked);
    EXPECT_FALSE(root->At(1).IsChecked());
}

// Every move between two places, on the top level and below a node; the moved item keeps its
// children, tick box, expansion and selection.
TEST_F(TreeAdapter, EveryMoveKeepsTheOrderAndTheItemsState) {
    // Sixteen pairs, including those where both places are the same and the order stays as it was.
    for (std::uint32_t to = 0; to < 4; ++to)
        for (std::uint32_t from = 0; from < 4; ++from) {
            SCOPED_TRACE(std::to_string(to) + " from " + std::to_string(from));
            root = std::make_unique<UGUI_TreeView>(&widget);
            Fill();
            // With a3 and a4 there are four children below a as well, so the same pair of indexes
            // is valid on both levels.
            UGUIObject& a = root->At(0);
            Add(a, "a3");
            Add(a, "a4");
            a.SetChecked(true);
            a.SetExpanded(true);
            a.At(1).SetExpanded(true);
            a.SetSelected(true);
            // The reference a is used after both moves, so a move has to keep the node object and
            // not build a new one.
            root->Move(to, from);
            a.Move(to, from);
            std::string expected;
            // The expected text is put together from the nodes, while Shape() reads the widget, so
            // the two sides must agree after the move. Only a has children on the top level, and
            // only a2 has one below that.
            for (std::uint32_t i = 0; i < root->Count(); ++i) {
                UGUIObject& n = root->At(i);
                expected += (i ? "," : "") + Narrow(n.Text());
                if (&n != &a) continue;
                expected += "(";
                for (std::uint32_t j = 0; j < a.Count(); ++j)
                    expected += (j ? "," : "") + Narrow(a.At(j).Text()) + (a.At(j).Count() ? "(a21)" : "");
                expected += ")";
            }
            EXPECT_EQ(Shape(), expected);
            EXPECT_TRUE(Item(a)->isExpanded());
            EXPECT_EQ(Item(a)->checkState(0), Qt::Checked);
            EXPECT_EQ(root->SelectedNode(), &a);
            // Where a2 stands depends on the move, so it is found by having a child.
            for (std::uint32_t j = 0; j < a.Count(); ++j)
                if (a.At(j).Count()) {
                    EXPECT_TRUE(Item(a.At(j))->isExpanded());
                }
        }
}

TEST_F(TreeAdapter, RemovalDeletesTheItemsBelow) {
    Fill();
    // The selected item lies inside the branch about to be removed, so the selection must go with
    // it and not pass to another item.
    root->At(0).At(1).At(0).SetSelected(true);
    root->At(0).RemoveAt(1);
    EXPECT_EQ(Shape(), "a(a1),b,c,d");
    EXPECT_TRUE(widget.selectedItems().isEmpty());
    // Removes b and c, at positions 1 and 2.
    root->RemoveRange(1, 2);
    EXPECT_EQ(Shape(), "a(a1),d");
}

TEST_F(TreeAdapter, DeletingTheAdapterLeavesTheItemsAndANewOneEmptiesThem) {
    Fill();
    root.reset();
    EXPECT_EQ(Shape(), "a(a1,a2(a21)),b,c,d");
    // The items stay, but they must no longer lead to nodes that went with the adapter.
    EXPECT_EQ(UGUI_TreeView::NodeOf(widget.topLevelItem(0)->child(1)), nullptr);
    root = std::make_unique<UGUI_TreeView>(&widget);
    EXPECT_EQ(Shape(), "");
}

// A page whose form went first must not crash the adapter it still holds.
TEST(TreeAdapterWithoutWidget, CallsDoNothing) {
    auto widget = std::make_unique<QTreeWidget>();
    UGUI_TreeView root(widget.get());
    UGUIObject& a = root.AddNew();
    a.SetText("a");
    a.AddNew();
    // From here the adapter and its nodes have no widget. The node a is still used until
    // RemoveAt(0) takes it out of the tree.
    widget.reset();
    a.SetText("b");
    a.SetChecked(true);
    a.AddNew();
    root.RemoveAt(0);
    EXPECT_EQ(root.SelectedNode(), nullptr);
}

} // namespace
