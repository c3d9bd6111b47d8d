/*
 * Checks a tree of named nodes in which a node's path is its parent's path plus its own name, so
 * that a rename has to move a folder as well. The TreePath, TreeNames and TreeLists tests need no
 * folders on disk; the TreeFolderTest ones work in a temporary Farm folder with a trash beside it.
 * Node counts its loads and NodeList logs its notifications, which lets the tests see what a list
 * did and in which order. Message boxes are caught by a sink that answers at once. ProfileSuffix
 * and XDG_DATA_HOME are global to the process and are put back after use.
 */
#include "GPSTreeType.h"

#include "MessageBoxSink.h"
#include "UDirectory.h"
#include "UShellServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A tree node that counts its loads.
class Node : public GPSTreeType {
public:
    // Returns false, yet loading the list that holds such nodes still succeeds: a list's result
    // does not depend on that of its nodes.
    bool Load() override {
        ++loads;
        return false;
    }
    int loads = 0;
};

// A list node that records its notifications.
class NodeList : public GPSListTreeType<Node> {
public:
    using GPSListTreeType<Node>::GPSListTreeType;
    std::vector<std::string> events;

protected:
    // The index is the place the new node takes: with three nodes in the list AddNew logs "adding
    // 3" and then "added 3".
    bool OnAdding(uint32_t i) override {
        events.push_back("adding " + std::to_string(i));
        return true;
    }
    bool OnAdded(uint32_t i) override {
        events.push_back("added " + std::to_string(i));
        return true;
    }
    bool OnRemoving(uint32_t i) override {
        events.push_back("removing " + std::to_string(i));
        return true;
    }
};

std::string Text(const UString& s) {
    return s.NarrowText();
}

UString U(const std::string& s) {
    return UString(s.c_str());
}

class TreeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/treetype_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Deletions go to a trash of our own, on the same file system.
        const char* old = std::getenv("XDG_DATA_HOME");
        // Copied before the setenv below, which may invalidate the pointer that getenv returned.
        // hadData_ keeps a variable that was unset apart from one that was empty.
        if (old != nullptr) oldData_ = old;
        hadData_ = old != nullptr;
        setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
        fs::create_directories(folder_ + "/data");
        fs::create_directories(folder_ + "/Farm");
        // The root has no parent, so its name is the full path and the nodes below it get their
        // folders under Farm.
        root_.SetName(U(folder_ + "/Farm"));
    }
    void TearDown() override {
        if (hadData_)
            setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        // Reset for the tests that follow, as description file names take it up.
        ProfileSuffix = UString();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string Disk(const std::string& relative) const { return folder_ + "/Farm/" + relative; }
    void MakeFolders(std::initializer_list<const char*> names) {
        for (const char* name : names)
            fs::create_directories(Disk(name));
    }

    std::string folder_;
    std::string oldData_;
    bool hadData_ = false;
    NodeList root_;
};

// ---- paths and names ----

TEST(TreePath, FromParentAndName) {
    NodeList root;
    root.SetName(UString("C:\\Data\\Farm"));
    Node& farm = root.AddNew();
    farm.SetName(UString("North"));
    // Without a name the list adds nothing to the path: it shares the farm's, and its nodes lie
    // directly in the farm's folder.
    NodeList fields(&farm); // a list without a folder of its own
    Node& field = fields.AddNew();
    field.SetName(UString("Big"));

    EXPECT_EQ(Text(root.Path()), "C:\\Data\\Farm");
    EXPECT_EQ(Text(farm.Path()), "C:\\Data\\Farm\\North");
    EXPECT_EQ(Text(fields.Path()), "C:\\Data\\Farm\\North");
    EXPECT_EQ(Text(field.Path()), "C:\\Data\\Farm\\North\\Big");

    EXPECT_EQ(Text(farm.DescriptionPath(UString("Farm"))), "C:\\Data\\Farm\\North\\Farm.ini");
    // Goes between the name and the extension, so Farm.ini becomes Farm_MapTest.ini. It acts on
    // the paths of all nodes and is therefore cleared at the end.
    ProfileSuffix = UString("_MapTest");
    EXPECT_EQ(Text(root.DescriptionPath(UString("Farm"))), "C:\\Data\\Farm\\Farm_MapTest.ini");
    ProfileSuffix = UString();
}

TEST(TreePath, CopiesKeepTheirPlace) {
    Node parent;
    Node a;
    a.SetParent(&parent);
    a.SetName(UString("A"));
    // A copy is built at the same place in the tree, parent included, whereas the assignment below
    // leaves the target without a parent.
    Node copy(a);
    EXPECT_EQ(copy.Parent(), &parent);
    EXPECT_EQ(Text(copy.Name()), "A");

    Node other;
    other = a; // the name only
    EXPECT_EQ(other.Parent(), nullptr);
    EXPECT_EQ(Text(other.Name()), "A");
}

// The names of the siblings, the arguments for SetUniqueName, and the result and name expected
// from it.
struct UniqueCase {
    std::vector<const char*> taken;
    const char* base;
    bool numberAlways;
    const char* suffix;
    bool result;
    const char* name;
};

TEST(TreeNames, SetUniqueNameOnNewNodes) {
    std::vector<std::string> all;
    for (int n = 1; n <= 99; ++n)
        all.push_back("Job" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    // Holds pointers into the strings of all, which must therefore stay unchanged from here on.
    std::vector<const char*> full;
    for (const std::string& s : all)
        full.push_back(s.c_str());

    // The name is base, then suffix, then a two-digit number, so "Job", "_7" and 01 give
    // "Job_701". The lowest free number wins: with only Job02 taken it is 01. Without numberAlways
    // the bare name is tried first and gets a number only if a sibling has it. After 99 the call
    // fails and the node keeps its base name.
    const UniqueCase cases[] = {
        {{}, "Job", true, "", true, "Job01"},
        {{"Job01"}, "Job", true, "", true, "Job02"},
        {{"JOB01", "job02"}, "Job", true, "", true, "Job03"}, // case does not matter
        {{"Job02"}, "Job", true, "", true, "Job01"},
        {{}, "Job", true, "_7", true, "Job_701"},
        {{}, "Field", false, "", true, "Field"},
        {{"field"}, "Field", false, "", true, "Field01"},
        {{"Field_A"}, "Field", false, "_A", true, "Field_A01"},
        {full, "Job", true, "", false, "Job"}, // every number taken: no name of another node
    };
    for (const UniqueCase& c : cases) {
        SCOPED_TRACE(c.name);
        NodeList list;
        for (const char* name : c.taken)
            list.AddNew().SetName(UString(name));
        Node& node = list.AddNew();
        // The node is in the list under the base name already, yet "Field" comes out as free: a
        // node's own name does not count against it.
        node.SetName(UString(c.base));
        // The second argument marks a new node, whose name can change without a folder to move.
        EXPECT_EQ(node.SetUniqueName(c.numberAlways, true, UString(c.suffix)), c.result);
        EXPECT_EQ(Text(node.Name()), c.name);
    }
}

// Message boxes recorded as "caption: text;", answered with OK.
class RecordingBox : public platform::MessageBoxSink {
public:
    // Puts itself in place of the current sink and gives that one back when destroyed, so nested
    // boxes have to end in reverse order.
    RecordingBox() : previous_(platform::SetMessageBoxSink(this)) {}
    ~RecordingBox() override { platform::SetMessageBoxSink(previous_); }
    uint32_t Show(const std::u16string& text, const std::u16string& caption, uint32_t, uint32_t) override {
        // Text comes first in the parameters, but the caption comes first in the record.
        shown += Text(UString(caption.c_str())) + ": " + Text(UString(text.c_str())) + ";";
        return platform::MessageButton::Ok;
    }
    std::string shown;

private:
    platform::MessageBoxSink* previous_;
};

TEST(TreeNames, OneRuleForEveryName) {
    // The limit is inclusive: a name of exactly kMaxNameLength characters passes, one more is
    // refused.
    const std::string longest(GPSTreeType::kMaxNameLength, 'x');
    struct Case {
        std::string name;
        bool accepted;
    } const cases[] = {
        {"Home Paddock 3", true},
        {"Farm01", true}, // its own name
        {"FARM01", true}, // a change of case only
        {longest, true},
        {longest + "x", false},
        {"", false},
        {"   ", false},
        {".", false},
        {"..", false},
        {"North|South", false},
        {"a/b", false},
        {"a\\b", false},
        {"a:b", false},
        {"tab\there", false},
        {" Lead", false},
        {"Trail ", false},
        {"south", false}, // a sibling's, whatever the case
    };
    NodeList list;
    list.AddNew().SetName(UString("North"));
    list.AddNew().SetName(UString("South"));
    Node& node = list.AddNew();
    node.SetName(UString("Farm01"));
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.name + "\"");
        RecordingBox box;
        EXPECT_EQ(node.AcceptsName(U(c.name), true), c.accepted);
        // rfind from position 0 can match only at the start, so this is a starts-with test: a
        // refusal shows the message and an accepted name does not.
        EXPECT_EQ(box.shown.rfind("Invalid Name: The name \"", 0) == 0, !c.accepted) << box.shown;
        // The flag must not change the verdict, and neither call may rename the node.
        EXPECT_EQ(node.AcceptsName(U(c.name), false), c.accepted);
        EXPECT_EQ(Text(node.Name()), "Farm01");
    }
}

// ---- lists ----

TEST(TreeLists, ItemCurrentAndIndex) {
    NodeList list;
    list.SetName(UString("root"));
    // Asking for index 2 of an empty list creates elements 0, 1 and 2, with the list as their
    // parent but without notifications, unlike AddNew.
    Node& third = list.Item(2); // grows silently
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_TRUE(list.events.empty());
    EXPECT_EQ(third.Parent(), &list);
    EXPECT_EQ(list.Item(0).Parent(), &list);

    list.SetCurrentIndex(2);
    EXPECT_EQ(&list.Current(), &third);
    list.AddNew();
    EXPECT_EQ(list.CurrentIndex(), 2);
    EXPECT_EQ(list.events, (std::vector<std::string>{"adding 3", "added 3"}));
    // The list has four nodes, 0 to 3, so 4 is just past the end and the current index falls back
    // to 0.
    list.SetCurrentIndex(4);
    EXPECT_EQ(list.CurrentIndex(), 0);

    GPSListType<Node> plain;
    EXPECT_EQ(plain.Current().Parent(), nullptr); // an empty list gains element 0
    EXPECT_EQ(plain.Count(), 1u);
}

TEST(TreeLists, CopiesBelongToTheirOwnList) {
    NodeList list;
    list.AddNew().SetName(UString("A"));
    list.AddNew().SetName(UString("B"));
    list.SetCurrentIndex(1);

    NodeList copy(list);
    NodeList assigned;
    assigned = list;
    // Both ways of copying must make nodes of their own and point them at the new list; a parent
    // left as it was would lead back to the source. The current index comes along.
    for (NodeList* l : {&copy, &assigned}) {
        ASSERT_EQ(l->Count(), 2u);
        EXPECT_EQ(Text(l->Item(1).Name()), "B");
        EXPECT_EQ(l->CurrentIndex(), 1);
        EXPECT_EQ(l->Item(0).Parent(), l);
        EXPECT_NE(&l->Item(0), &list.Item(0));
    }
}

TEST(TreeLists, NamesAreFreeWithoutRegardToCase) {
    NodeList list;
    list.AddNew().SetName(UString("Field01"));
    EXPECT_FALSE(list.IsNameFree(UString("FIELD01")));
    EXPECT_TRUE(list.IsNameFree(UString("Field02")));
    GPSTreeType& node = list; // the node part asks the list
    EXPECT_FALSE(node.IsNameFree(UString("field01")));
}

// ---- folders ----

TEST_F(TreeFolderTest, LoadListTakesSubFoldersOnly) {
    MakeFolders({"North", "South", "East"});
    std::ofstream(Disk("notes.txt")) << "x";
    std::ofstream(Disk("Farm.ini")) << "x";
    // A node without a folder, there to show that loading clears the old nodes. Its own adding
    // events are cleared so that the first one logged comes from Load.
    root_.AddNew().SetName(UString("Stale"));
    root_.events.clear();

    EXPECT_TRUE(root_.Load());
    // The order in which a folder lists its entries is not fixed, so a second scan supplies the
    // expected order, and only the sorted names are compared with fixed ones.
    UDirectory scan(root_.Path());
    scan.Scan();
    std::vector<std::string> expected;
    for (uint32_t i = 0; i < scan.Count(); ++i)
        if (scan.Entry(i).IsDirectory()) expected.push_back(Text(scan.Entry(i).Name()));
    std::vector<std::string> names;
    for (uint32_t i = 0; i < root_.Count(); ++i) {
        names.push_back(Text(root_.Item(i).Name()));
        EXPECT_EQ(root_.Item(i).loads, 1);
        EXPECT_EQ(root_.Item(i).Parent(), &root_);
    }
    EXPECT_EQ(names, expected);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"East", "North", "South"}));
    // The old node goes before the first new one is added.
    EXPECT_EQ(root_.events.front(), "removing 0");

    // A missing folder gives an empty list.
    NodeList missing;
    missing.SetName(U(folder_ + "/none"));
    EXPECT_TRUE(missing.LoadList());
    EXPECT_EQ(missing.Count(), 0u);
}

TEST_F(TreeFolderTest, CreateAndDeleteFolders) {
    Node& farm = root_.AddNew();
    farm.SetName(UString("North"));
    NodeList fields(&farm);
    Node& field = fields.AddNew();
    field.SetName(UString("Big"));

    // North does not exist yet either, so the missing parent folder is made along with Big.
    EXPECT_TRUE(field.CreateDirectory());
    EXPECT_TRUE(fs::is_directory(Disk("North/Big")));
    std::ofstream(Disk("North/Big/Field.ini")) << "x";

    // The field list has no folder of its own: deleting "its" folder would delete the farm's.
    EXPECT_FALSE(fields.DeleteDirectory());
    EXPECT_TRUE(fs::exists(Disk("North/Big/Field.ini")));

    EXPECT_TRUE(field.DeleteDirectory());
    EXPECT_FALSE(fs::exists(Disk("North/Big")));
    EXPECT_TRUE(fs::exists(Disk("North")));
    // Deleting moves the folder into the trash under XDG_DATA_HOME with its content intact.
    EXPECT_TRUE(fs::exists(folder_ + "/data/Trash/files/Big/Field.ini"));
    EXPECT_FALSE(field.DeleteDirectory()); // nothing left to delete

    // A folder that cannot be made is reported.
    std::ofstream(Disk("file")) << "x";
    Node& blocked = root_.AddNew();
    blocked.SetName(UString("file"));
    EXPECT_FALSE(blocked.CreateDirectory());
}

TEST_F(TreeFolderTest, RenameMovesTheFolder) {
    MakeFolders({"Job01", "Job02"});
    std::ofstream(Disk("Job01/Job.ini")) << "one";
    Node& job = root_.AddNew();
    job.SetName(UString("Job01"));

    EXPECT_TRUE(job.Rename(UString("Spring"), false));
    EXPECT_EQ(Text(job.Name()), "Spring");
    EXPECT_TRUE(fs::exists(Disk("Spring/Job.ini")));
    EXPECT_FALSE(fs::exists(Disk("Job01")));

    // Refused onto a folder that exists (in any case): the node stays on its own folder.
    EXPECT_FALSE(job.Rename(UString("JOB02"), false));
    EXPECT_EQ(Text(job.Name()), "Spring");
    EXPECT_TRUE(fs::exists(Disk("Spring/Job.ini")));
    EXPECT_TRUE(fs::is_empty(Disk("Job02")));

    // A node whose folder was never made takes the name; there was nothing to move.
    Node& fresh = root_.AddNew();
    fresh.SetName(UString("Farm01"));
    // False means that no folder was moved, not that the name was refused, so a caller cannot tell
    // the two apart by the result. With true as second argument the same situation returns true.
    EXPECT_FALSE(fresh.Rename(UString("Farm02"), false));
    EXPECT_EQ(Text(fresh.Name()), "Farm02");
    EXPECT_TRUE(fresh.Rename(UString("Farm03"), true));
    EXPECT_EQ(Text(fresh.Name()), "Farm03");
    EXPECT_FALSE(fs::exists(Disk("Farm03")));
}

TEST_F(TreeFolderTest, CheckedRenameChangesTheNameOnlyWithItsFolder) {
    MakeFolders({"North", "South", "Stray"});
    std::ofstream(Disk("North/Farm.ini")) << "one";
    Node& north = root_.AddNew();
    north.SetName(UString("North"));
    // The reference north is used after this AddNew, which relies on the list not moving its nodes
    // as it grows.
    root_.AddNew().SetName(UString("South"));

    RecordingBox box;
    // A sibling's name and a bad one are refused before the disk is touched.
    EXPECT_FALSE(north.RenameChecked(UString("SOUTH"), true));
    EXPECT_FALSE(north.RenameChecked(UString("No|rth"), true));
    EXPECT_EQ(Text(north.Name()), "North");
    EXPECT_TRUE(fs::exists(Disk("North/Farm.ini")));
    EXPECT_TRUE(fs::is_empty(Disk("South")));

    // A folder of that name that no node knows is never taken over.
    box.shown.clear();
    // The name passes the check against siblings, as no node has it; it is the folder on disk that
    // stops the rename, and the node keeps its old name.
    EXPECT_FALSE(north.RenameChecked(UString("Stray"), true));
    EXPECT_EQ(Text(north.Name()), "North");
    EXPECT_EQ(box.shown, "Rename: Unable to rename \"North\" to \"Stray\";");
    EXPECT_TRUE(fs::is_empty(Disk("Stray")));

    EXPECT_TRUE(north.RenameChecked(UString("Hill Top"), true));
    EXPECT_EQ(Text(north.Name()), "Hill Top");
    EXPECT_TRUE(fs::exists(Disk("Hill Top/Farm.ini")));
    EXPECT_FALSE(fs::exists(Disk("North")));

    // A node without a folder only takes the name.
    Node& fresh = root_.AddNew();
    fresh.SetName(UString("Farm01"));
    // Returns true although no folder moved, where plain Rename with false as its second argument
    // returns false.
    EXPECT_TRUE(fresh.RenameChecked(UString("Farm02"), true));
    EXPECT_EQ(Text(fresh.Name()), "Farm02");
    EXPECT_FALSE(fs::exists(Disk("Farm02")));
}

TEST_F(TreeFolderTest, SetUniqueNameOfAnExistingNodeMovesItsFolder) {
    MakeFolders({"Field", "Field01"});
    root_.AddNew().SetName(UString("Field01"));
    Node& field = root_.AddNew();
    field.SetName(UString("Field"));
    // A number is demanded and Field01 belongs to a sibling, so 02 is the first free one. The node
    // is not new, so its folder moves with the name.
    EXPECT_TRUE(field.SetUniqueName(true, false, UString()));
    EXPECT_EQ(Text(field.Name()), "Field02");
    EXPECT_TRUE(fs::is_directory(Disk("Field02")));
    EXPECT_FALSE(fs::exists(Disk("Field")));

    // A free bare name is taken without touching the disk.
    Node& other = root_.AddNew();
    other.SetName(UString("Meadow"));
    // No other node is called Meadow and no number is demanded, so the name stays as it is and no
    // folder is made.
    EXPECT_TRUE(other.SetUniqueName(false, false, UString()));
    EXPECT_FALSE(fs::exists(Disk("Meadow")));
}

} // namespace
