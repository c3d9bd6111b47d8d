/*
 * Checks path texts, file name rules and folder listings, the last of these against real files.
 * Each disk test gets a new temporary root and points XDG_DATA_HOME into it, so deleted entries
 * land in a trash folder that vanishes with the root. The code under test is given paths joined by
 * backslashes, while results are read back through the standard library with ordinary slashes,
 * which keeps the check independent. Entries match names without regard to case, and many tests
 * make sure that this never leads to the wrong file being replaced or deleted.
 */
#include "UDirectory.h"

#include "FileSystem.h"
#include "MessageBoxSink.h"
#include "TimeSource.h"
#include "Utf8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Cutting each UTF-16 unit to one byte keeps the text intact only for ASCII.
std::string Narrow(const UString& s) {
    std::string out;
    for (char16_t c : s.Wide())
        out += static_cast<char>(c);
    return out;
}

// ---- paths as text ----

struct PathCase {
    const char* text;
    const char* drive;
    bool relative;
    const char* components; // joined by "|"
    const char* joined;     // Text
    const char* directory;  // DirectoryText
    const char* title;      // FileTitle
};

// GoogleTest finds this function through the namespace of the type and uses it to name the failing
// case; otherwise it would print the raw bytes of the struct.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class PathText : public testing::TestWithParam<PathCase> {};

TEST_P(PathText, Parses) {
    const PathCase& c = GetParam();
    const UPath p{UString(c.text)};
    EXPECT_EQ(Narrow(p.Drive()), c.drive);
    EXPECT_EQ(p.IsRelative(), c.relative);
    std::string components;
    // The separator between components makes an empty one visible: a doubled backslash between a
    // and b gives "a||b".
    for (uint32_t i = 0; i < p.Count(); ++i)
        components += (i ? "|" : "") + Narrow(p.Get(i));
    EXPECT_EQ(components, c.components);
    EXPECT_EQ(Narrow(p.Text()), c.joined);
    EXPECT_EQ(Narrow(p.DirectoryText()), c.directory);
    EXPECT_EQ(Narrow(p.FileTitle()), c.title);
}

// Text joins with backslashes even when the input had slashes. FileTitle cuts only the last
// extension, so "report.tar.gz" leaves "report.tar", and a leading dot starts no extension. With a
// bare root or drive there is no last name to take off, so DirectoryText equals Text.
INSTANTIATE_TEST_SUITE_P(
    UPath, PathText,
    testing::Values(
        PathCase{"C:\\Data\\Farm1", "C", false, "Data|Farm1", "C:\\Data\\Farm1", "C:\\Data", "Farm1"},
        PathCase{".\\a\\b", "", true, "a|b", "a\\b", "a", "b"},
        PathCase{"a\\\\b", "", true, "a||b", "a\\\\b", "a\\", "b"},
        PathCase{" a \\ b c ", "", true, "a|b c", "a\\b c", "a", "b c"},
        PathCase{"..\\x", "", true, "..|x", "..\\x", "..", "x"},
        PathCase{"/tmp/x", "", false, "tmp|x", "\\tmp\\x", "\\tmp", "x"},
        PathCase{"d\\report.tar.gz", "", true, "d|report.tar.gz", "d\\report.tar.gz", "d", "report.tar"},
        PathCase{"d\\.hidden", "", true, "d|.hidden", "d\\.hidden", "d", ".hidden"},
        PathCase{"a..b", "", true, "a..b", "a..b", "", "a"},
        // Only a "." name is dropped, not a name that starts with a dot.
        PathCase{".hidden\\x", "", true, ".hidden|x", ".hidden\\x", ".hidden", "x"},
        PathCase{".", "", true, "", "", "", ""},
        // An empty text is an empty relative path, not the root.
        PathCase{"", "", true, "", "", "", ""}, PathCase{"\\", "", false, "", "\\", "\\", ""},
        PathCase{"C:", "C", true, "", "C:", "C:", ""}));

// On an empty path there is no last name to replace, so the name is added; otherwise only the last
// one changes and the path stays absolute.
TEST(UPath, SetLast) {
    UPath p;
    p.SetLast(UString("x"));
    EXPECT_EQ(Narrow(p.Text()), "x");
    p.Parse(UString("\\a\\b"));
    p.SetLast(UString("c"));
    EXPECT_EQ(Narrow(p.Text()), "\\a\\c");
}

// ---- names ----

class RecordingBox : public platform::MessageBoxSink {
public:
    // Answers at once with Ok, so a test never waits for a user. Texts and captions pile up, while
    // the flags are those of the latest call.
    uint32_t Show(const std::u16string& text, const std::u16string& caption, uint32_t flags,
                  uint32_t) override {
        texts.push_back(text);
        captions.push_back(caption);
        buttons = flags;
        return platform::MessageButton::Ok;
    }
    std::vector<std::u16string> texts;
    std::vector<std::u16string> captions;
    uint32_t buttons = 0;
};

// Puts a recording box in place for one scope and restores the sink that was there before, so a
// test that ends early at an ASSERT does not leave a pointer to a dead box behind.
class ScopedBox {
public:
    ScopedBox() { previous_ = platform::SetMessageBoxSink(&box); }
    ~ScopedBox() { platform::SetMessageBoxSink(previous_); }
    RecordingBox box;

private:
    platform::MessageBoxSink* previous_ = nullptr;
};

// The second argument adds forbidden characters to the built-in ones, and the third decides
// whether a refusal is shown to the user. Blanks at the ends do not help a name through: " .. " is
// refused like "..". The name with a NUL is built with an explicit length, because a plain literal
// would end at the NUL.
TEST(CheckFileName, AcceptsAndRefuses) {
    ScopedBox shown;
    struct {
        UString name;
        bool ok;
    } const cases[] = {
        {UString("Field 1"), true},      {UString("North.v2"), true},
        {UString(u"M\u00fcller"), true}, {UString("Field:1"), false},
        {UString("a/b"), false},         {UString("a\\b"), false},
        {UString("a?"), false},          {UString("a*"), false},
        {UString("a|b"), false},         {UString("<a>"), false},
        {UString("\"q\""), false},       {UString("tab\there"), false},
        {UString("a#b"), false}, // the extra character
        {UString("."), false},           {UString(".."), false},
        {UString(" .. "), false},        {UString(""), false},
        {UString("   "), false},         {UString(std::u16string(u"a\0b", 3)), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFileName(c.name, UString("#"), false), c.ok) << Narrow(c.name);
    // None of the refusals above may open a box, since the flag was false.
    EXPECT_TRUE(shown.box.texts.empty());

    EXPECT_FALSE(CheckFileName(UString("Field:1"), UString(), true));
    ASSERT_EQ(shown.box.texts.size(), 1u);
    EXPECT_EQ(shown.box.texts[0],
              u"The name \"Field:1\" is invalid since the characters  <>\"\\/?*:| or <tab>   "
              u"are not allowed. Please modify the name");
    EXPECT_EQ(shown.box.captions[0], u"Invalid Name");
    EXPECT_EQ(shown.box.buttons, platform::MessageButton::Ok);
}

// A node's full path is its base path followed by its name. With neither it is ".", and a nameless
// child yields its parent's path, which is why deleting must not rely on the full path alone.
TEST(UFileNode, FullPathAndPlainNodeArray) {
    UFileNode bare;
    EXPECT_EQ(Narrow(bare.FullPath()), ".");
    UFileNode named(UString("C:\\x\\y.txt"));
    EXPECT_EQ(Narrow(named.FullPath()), "C:\\x\\y.txt");
    UFileNode based(UString("y.txt"));
    based.SetPath(UString("C:\\x"));
    EXPECT_EQ(Narrow(based.FullPath()), "C:\\x\\y.txt");
    // The cast selects the constructor that takes a parent; this folder has none and gets its
    // place from SetPath.
    UDirectory folder(static_cast<UDirectory*>(nullptr));
    folder.SetPath(UString("C:\\x"));
    EXPECT_EQ(Narrow(folder.FullPath()), "C:\\x");
    UFileNode child(&folder);
    EXPECT_EQ(Narrow(child.FullPath()), "C:\\x");

    // A plain node says it has no entries; a folder answers with its own.
    UFileNode& asNode = folder;
    EXPECT_EQ(bare.Count(), 0u);
    EXPECT_THROW(bare.At(0), UArrayException);
    EXPECT_FALSE(bare.IsDirectory());
    EXPECT_TRUE(asNode.IsDirectory());
    // Growing the array by its size fills it with plain nodes, which are neither folders nor
    // named.
    asNode.Resize(2);
    EXPECT_EQ(asNode.Count(), 2u);
    EXPECT_FALSE(asNode.At(1).IsDirectory());
}

// ---- on disk ----

class DiskTest : public testing::Test {
protected:
    // mkdtemp writes the final name over the six X's, so it needs a writable buffer. If it fails,
    // the ASSERT keeps the test body from running.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "udirXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        const char* old = std::getenv("XDG_DATA_HOME");
        hadXdg = old != nullptr;
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (old) oldXdg = old;
        setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
        trash = root + "/xdg/Trash";
        fs::create_directory(root + "/d");
    }
    // A variable that was not set before is removed rather than set to an empty text, so later
    // tests see the environment as it was.
    void TearDown() override {
        if (hadXdg)
            setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        fs::remove_all(root);
    }

    // A path as the program writes it: the temporary root, then names joined by "\".
    UString P(const std::string& rel) const { return UString((root + "\\" + rel).c_str()); }
    // The same entry for direct system access, where the spelling must match the disk exactly.
    std::string N(const std::string& rel) const { return root + "/" + rel; }
    void Touch(const std::string& rel, const std::string& content = "") const {
        std::ofstream(N(rel), std::ios::binary) << content;
    }
    // A missing file also reads as empty text, so comparing with "" does not prove that the file
    // exists.
    std::string Read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Asks about the entry itself without following a link, so a link with no target still counts
    // as present.
    bool On(const std::string& rel) const { return fs::exists(fs::symlink_status(N(rel))); }
    // The trash folder is made only when something is deleted, and iterating over a missing folder
    // would throw.
    std::set<std::string> Trashed() const {
        std::set<std::string> names;
        if (fs::exists(trash + "/files"))
            for (const auto& e : fs::directory_iterator(trash + "/files"))
                names.insert(e.path().filename().string());
        return names;
    }
    // A set makes the comparison independent of listing order, and the slash tells folders from
    // files. Equal names would merge, so tests that care about the number check Count too.
    static std::set<std::string> Names(UDirectory& d) {
        std::set<std::string> names;
        for (uint32_t i = 0; i < d.Count(); ++i)
            names.insert(Narrow(d.Entry(i).Name()) + (d.Entry(i).IsDirectory() ? "/" : ""));
        return names;
    }

    std::string root;
    std::string trash;
    bool hadXdg = false;
    std::string oldXdg;
};

// The first flag makes missing folders along the way, the second demands that the last name is a
// folder.
TEST_F(DiskTest, ExistsWalksAndCreates) {
    EXPECT_FALSE(UPath(P("d\\x\\y\\z")).Exists(false, false));
    EXPECT_FALSE(On("d/x"));
    EXPECT_TRUE(UPath(P("d\\x\\y\\z")).Exists(true, false));
    EXPECT_TRUE(fs::is_directory(N("d/x/y/z")));

    Touch("d/f.txt");
    EXPECT_TRUE(UPath(P("d\\f.txt")).Exists(false, false));
    EXPECT_FALSE(UPath(P("d\\f.txt")).Exists(false, true));
    // Even with creation allowed, nothing can be made below a regular file.
    EXPECT_FALSE(UPath(P("d\\f.txt\\g")).Exists(true, false));

    // A folder that cannot be made is not reported as made.
    EXPECT_FALSE(UPath(P("d\\" + std::string(300, 'n'))).Exists(true, false));
    // Usual Linux file systems take at most 255 bytes for one name, so 300 letters cannot be
    // created and the folder below cannot either.
    EXPECT_FALSE(MakeDirectories(P("d\\" + std::string(300, 'n') + "\\x")));
    EXPECT_TRUE(MakeDirectories(P("d\\m1\\m2")));
    EXPECT_TRUE(fs::is_directory(N("d/m1/m2")));
}

// Matching covers each name along the path, and letters outside ASCII too: the bytes C3 BC and C3
// 9C are the small and the capital u with two dots. The temporary root itself is given in its
// exact spelling.
TEST_F(DiskTest, ExistingNamesIgnoreCase) {
    fs::create_directories(N("d/Data/Farm1"));
    fs::create_directories(N("d/M\xC3\xBCller"));
    Touch("d/Data/Farm1/Field.ini");
    EXPECT_TRUE(UPath(P("D\\DATA\\farm1\\FIELD.INI")).Exists(false, false));
    EXPECT_TRUE(UPath(UString(platform::FromUtf8(root + "\\d\\M\xC3\x9CLLER"))).Exists(false, true));
    EXPECT_TRUE(FileExists(P("d\\data\\FARM1\\field.ini")));
    // The last name may be a pattern, and its letters ignore case like plain names.
    EXPECT_TRUE(FileExists(P("d\\data\\farm1\\*.INI")));
    EXPECT_TRUE(FileExists(P("d\\data\\farm1\\F?eld.*")));
    EXPECT_FALSE(FileExists(P("d\\data\\farm1\\*.path")));
    EXPECT_FALSE(FileExists(P("d\\nothing")));

    // Two names that differ only in case: neither is guessed.
    fs::create_directory(N("d/Twin"));
    fs::create_directory(N("d/TWIN"));
    // An exact spelling wins although a twin exists; only a spelling that fits both equally is
    // refused.
    EXPECT_TRUE(UPath(P("d\\Twin")).Exists());
    EXPECT_FALSE(UPath(P("d\\twin")).Exists());

    // Creating a name that exists in another case makes nothing new.
    UDirectory data(P("d\\DATA"));
    EXPECT_FALSE(data.Create());
    EXPECT_FALSE(On("d/DATA"));
}

// The files hold different letters, so the content shows which one ended up under a name. A plain
// POSIX rename would silently replace the target.
TEST_F(DiskTest, RenameNeverReplaces) {
    Touch("d/a.txt", "A");
    Touch("d/b.txt", "B");
    Touch("d/Other.txt", "O");
    fs::create_directory(N("d/sub"));

    UPath p(P("d\\a.txt"));
    EXPECT_FALSE(p.Rename(UString("b.txt")));
    EXPECT_EQ(Read(N("d/a.txt")), "A");
    EXPECT_EQ(Read(N("d/b.txt")), "B");
    // The path keeps the new text even though nothing moved.
    EXPECT_EQ(Narrow(p.FileTitle()), "b");

    UPath q(P("d\\a.txt"));
    // The system sees OTHER.TXT as a free name, but it matches Other.txt without regard to case,
    // so the rename must be refused.
    EXPECT_FALSE(q.Rename(UString("OTHER.TXT")));
    EXPECT_EQ(Read(N("d/Other.txt")), "O");
    UPath r(P("d\\a.txt"));
    EXPECT_TRUE(r.Rename(UString("c.txt")));
    EXPECT_FALSE(On("d/a.txt"));
    EXPECT_EQ(Read(N("d/c.txt")), "A");

    // A change of case only renames the entry itself.
    UPath s(P("d\\sub"));
    // Here the only entry that matches the new name is the one being renamed, so it does not count
    // as taken.
    EXPECT_TRUE(s.Rename(UString("SUB")));
    EXPECT_TRUE(fs::is_directory(N("d/SUB")));
    EXPECT_FALSE(On("d/sub"));

    // A longer path moves the entry; its own name unchanged gives true at once.
    UPath t(P("d\\c.txt"));
    EXPECT_TRUE(t.Rename(P("d\\SUB\\moved.txt")));
    EXPECT_EQ(Read(N("d/SUB/moved.txt")), "A");
    // After the move the path object names the new place, which is why the plain name is already
    // its own.
    EXPECT_TRUE(t.Rename(UString("moved.txt")));

    // An empty text or a bare root holds no name that the entry could take.
    for (const char* refused : {"", "\\", "/", "C:\\"})
        EXPECT_FALSE(UPath(P("d\\b.txt")).Rename(UString(refused))) << refused;
    EXPECT_FALSE(UPath(UString("C:\\")).Rename(UString("x")));
    EXPECT_EQ(Read(N("d/b.txt")), "B");
}

// POSIX rename replaces a file, and also an empty folder when a folder is moved onto it. Folder g
// is left empty for that reason: without a check of the function's own it would be replaced.
TEST_F(DiskTest, RenameWithoutTheFlag) {
    Touch("d/a", "A");
    Touch("d/b", "B");
    fs::create_directory(N("d/f"));
    Touch("d/f/in", "I");
    fs::create_directory(N("d/g"));
    EXPECT_FALSE(platform::RenameNoReplaceWithoutFlag(N("d/a"), N("d/b")));
    EXPECT_FALSE(platform::RenameNoReplaceWithoutFlag(N("d/f"), N("d/g")));
    EXPECT_FALSE(platform::RenameNoReplaceWithoutFlag(N("d/f"), N("d/b")));
    EXPECT_EQ(Read(N("d/b")), "B");
    EXPECT_TRUE(platform::RenameNoReplaceWithoutFlag(N("d/a"), N("d/c")));
    EXPECT_TRUE(platform::RenameNoReplaceWithoutFlag(N("d/f"), N("d/h")));
    EXPECT_FALSE(On("d/a"));
    EXPECT_FALSE(On("d/f"));
    EXPECT_EQ(Read(N("d/c")), "A");
    EXPECT_EQ(Read(N("d/h/in")), "I");
}

// The hidden file .cfg is left out of the listing. Names are found without regard to case, and -1
// means none.
TEST_F(DiskTest, ScanListsFilesAndFolders) {
    Touch("d/a.txt");
    Touch("d/.cfg");
    fs::create_directory(N("d/Sub"));
    UDirectory d(P("d"));
    EXPECT_FALSE(d.IsScanned());
    ASSERT_TRUE(d.Scan());
    EXPECT_EQ(Names(d), (std::set<std::string>{"a.txt", "Sub/"}));
    const int sub = d.IndexOfName(UString("sub"));
    ASSERT_GE(sub, 0);
    EXPECT_EQ(Narrow(d.Entry(sub).FullPath()), root + "\\d\\Sub");
    EXPECT_EQ(d.IndexOfName(UString("none")), -1);

    // Scanned once until forgotten.
    Touch("d/b.txt");
    EXPECT_TRUE(d.Scan());
    EXPECT_EQ(d.Count(), 2u);
    // Setting the path, even to an empty one, drops the listing, so the next scan reads the disk
    // again and finds b.txt.
    d.SetPath(UString());
    EXPECT_FALSE(d.IsScanned());
    EXPECT_TRUE(d.Scan());
    EXPECT_EQ(d.Count(), 3u);

    // An entry's own view lists its folder.
    Touch("d/Sub/in.ini");
    UFileNode& node = d.Entry(d.IndexOfName(UString("SUB")));
    // The cast to a reference throws on the wrong type, so it also proves that a scan makes folder
    // objects for folders.
    auto& subDir = dynamic_cast<UDirectory&>(node);
    EXPECT_TRUE(subDir.Scan());
    EXPECT_EQ(Names(subDir), (std::set<std::string>{"in.ini"}));
    EXPECT_TRUE(subDir.Entry(0).Exists());

    // A filter narrows the listing; matching nothing gives false but counts as scanned.
    UDirectory only(P("d"));
    only.SetFilter(UString("*.TXT"));
    EXPECT_TRUE(only.Scan());
    EXPECT_EQ(Names(only), (std::set<std::string>{"a.txt", "b.txt"}));
    UDirectory none(P("d"));
    none.SetFilter(UString("*.path"));
    // An unsuccessful result here means no match, not an error, so callers tell the two apart with
    // IsScanned.
    EXPECT_FALSE(none.Scan());
    EXPECT_TRUE(none.IsScanned());

    // Missing folders, empty paths.
    UDirectory missing(P("d\\new\\deeper"));
    EXPECT_FALSE(missing.Scan(false));
    // With true the missing folders are made first, and an empty folder without a filter counts as
    // success.
    EXPECT_TRUE(missing.Scan(true));
    EXPECT_EQ(missing.Count(), 0u);
    EXPECT_TRUE(fs::is_directory(N("d/new/deeper")));
    // Both texts parse to a path without names, which gives the scan no folder to list.
    EXPECT_FALSE(UDirectory(UString("")).Scan());
    EXPECT_FALSE(UDirectory(UString(".")).Scan());
}

TEST_F(DiskTest, ScanSkipsNamesThatWouldNameSomethingElse) {
    // Read as a path, the file name in the third step leads through ".." back to this folder x.
    // Were it listed, deleting that entry could take x and the file in it.
    fs::create_directory(N("d/x"));
    Touch("d/x/keep");
    Touch("d/x\\..\\x"); // a "\" reads as a separator in paths
    Touch("d/ keep");    // paths trim blanks around names
    Touch("d/bad\xff");  // not UTF-8: cannot be named back
    Touch("d/fine.txt");
    UDirectory d(P("d"));
    ASSERT_TRUE(d.Scan());
    EXPECT_EQ(Names(d), (std::set<std::string>{"x/", "fine.txt"}));
}

// A lookup comes before any creation, so a name in another case returns the entry with its
// spelling on disk and makes no second one.
TEST_F(DiskTest, FindOrCreate) {
    fs::create_directory(N("d/Sub"));
    Touch("d/notes.txt", "keep");
    UDirectory d(P("d"));
    ASSERT_TRUE(d.Scan());

    UFileNode& same = d.FindOrCreate(UString("SUB"));
    EXPECT_EQ(Narrow(same.Name()), "Sub");
    EXPECT_EQ(d.Count(), 2u);
    EXPECT_FALSE(On("d/SUB"));

    // Kind 0 makes a folder and KindFile an empty file; without a kind the folder's default
    // applies.
    EXPECT_TRUE(d.FindOrCreate(UString("Farm1"), 0).IsDirectory());
    EXPECT_TRUE(fs::is_directory(N("d/Farm1")));
    UFileNode& file = d.FindOrCreate(UString("Job.path"), UFileNode::KindFile);
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_TRUE(fs::is_regular_file(N("d/Job.path")));
    EXPECT_EQ(fs::file_size(N("d/Job.path")), 0u);
    d.SetDefaultKind(UFileNode::KindFile);
    // The result is an index: four entries are already there, so the new one is at 4.
    EXPECT_EQ(d.FindOrAdd(UString("Field.ini")), 4u);
    EXPECT_TRUE(fs::is_regular_file(N("d/Field.ini")));

    // Creating an existing file leaves it as it is, even when spelt in another case.
    UFileNode existing(UString(P("d\\NOTES.TXT")));
    // For a file, Create succeeds when it already exists, whereas for the folder in the earlier
    // test it gave false.
    EXPECT_TRUE(existing.Create());
    EXPECT_EQ(Read(N("d/notes.txt")), "keep");
    EXPECT_FALSE(On("d/NOTES.TXT"));

    // A plain node is its own entry.
    EXPECT_EQ(&existing.FindOrCreate(UString("x")), &existing);
}

// Taking an entry out through the array interface also moves it to the trash on disk. The clock is
// fixed so that the deletion date in the info file can be compared as text.
TEST_F(DiskTest, RemovingEntriesSendsThemToTheTrash) {
    platform::FakeTimeSource clock;
    platform::CalendarTime t;
    t.Year = 2024;
    t.Month = 3;
    t.Day = 9;
    t.Hour = 14;
    t.Minute = 5;
    t.Second = 7;
    clock.SetUtc(t);
    platform::ScopedTimeSource useClock(clock);

    Touch("d/my file.txt", "1");
    fs::create_directories(N("d/Job/Region"));
    Touch("d/Job/Job.ini", "2");
    {
        UDirectory d(P("d"));
        ASSERT_TRUE(d.Scan());
        // The cast would turn a result of -1 into a huge index, so the lookup has to succeed
        // first.
        d.RemoveAt(static_cast<uint32_t>(d.IndexOfName(UString("MY FILE.TXT"))));
        EXPECT_EQ(d.Count(), 1u);
        EXPECT_FALSE(On("d/my file.txt"));
        EXPECT_EQ(Read(trash + "/files/my file.txt"), "1");
        // The info file records the original place in the disk's own spelling, not the capitals
        // used for the lookup, with the blank written as %20.
        EXPECT_EQ(Read(trash + "/info/my file.txt.trashinfo"),
                  "[Trash Info]\nPath=" + root + "/d/my%20file.txt\nDeletionDate=2024-03-09T14:05:07\n");

        // Dropping entries without the array interface deletes nothing.
        d.Forget();
        EXPECT_TRUE(On("d/Job/Job.ini"));
        // Scanned again so that the folder still holds entries when the scope ends, which shows
        // that its destructor deletes nothing either.
        ASSERT_TRUE(d.Scan());
    }
    EXPECT_TRUE(On("d/Job/Job.ini"));

    // A second entry of the same name gets a free name in the trash; folders go whole.
    Touch("d/my file.txt", "3");
    UDirectory d(P("d"));
    ASSERT_TRUE(d.Scan());
    // Clear belongs to the array interface and so deletes on disk, unlike Forget. The trash still
    // holds the first "my file.txt", so this one becomes "my file.txt.2".
    d.Clear();
    EXPECT_FALSE(On("d/my file.txt"));
    EXPECT_FALSE(On("d/Job"));
    EXPECT_EQ(Trashed(), (std::set<std::string>{"my file.txt", "my file.txt.2", "Job"}));
    EXPECT_EQ(Read(trash + "/files/my file.txt.2"), "3");
    EXPECT_EQ(Read(trash + "/files/Job/Job.ini"), "2");
    EXPECT_TRUE(fs::exists(trash + "/info/Job.trashinfo"));
}

// The array can hold nodes that are no entries of this folder, and removing those must leave the
// disk alone.
TEST_F(DiskTest, RemovingEntriesThatNameNothingHereDeletesNothing) {
    Touch("d/keep.txt");
    Touch("elsewhere.txt");
    {
        UDirectory d(P("d"));
        ASSERT_TRUE(d.Scan());
        // Nodes made by the array itself have no name and no parent; one adopted from elsewhere
        // names a file in another folder.
        d.Resize(3);
        UFileNode* foreign = new UFileNode(UString(P("elsewhere.txt")));
        d.Append(foreign);
        UDirectory other(P("."));
        // This node has no name, so its full path is that of its parent, the whole temporary root;
        // deleting by that path would remove everything.
        d.Append(UFileNode(&other));
        // Five entries are present and the count reaches past the end, so it is cut to the four
        // after keep.txt.
        d.RemoveRange(1, 10);
        EXPECT_EQ(d.Count(), 1u);
    }
    EXPECT_TRUE(On("d/keep.txt"));
    EXPECT_TRUE(On("elsewhere.txt"));
    EXPECT_TRUE(fs::is_directory(N("d")));
    EXPECT_TRUE(Trashed().empty());

    // An entry whose name is not one name inside the folder is never deleted.
    UDirectory d(P("d"));
    // The entry is added to the array although ".." is not a name inside the folder; it is Create
    // and Delete that refuse it.
    UFileNode& up = d.Entry(d.FindOrAdd(UString(".."), UFileNode::KindFile));
    EXPECT_FALSE(up.Delete());
    EXPECT_FALSE(up.Create());
    d.RemoveAt(0);
    EXPECT_TRUE(fs::is_directory(N("d")));
    EXPECT_TRUE(Trashed().empty());
}

// These paths are refused silently, with no box. The text with a NUL shows why: read as a C string
// it would end after "/tmp" and name that folder instead.
TEST_F(DiskTest, ShellDeletePathDeletesOnlyTheNamedEntry) {
    ScopedBox shown;
    Touch("d/a.txt", "a");
    Touch("d/b.txt", "b");
    const struct {
        UString path;
        const char* why;
    } refused[] = {
        {UString(""), "empty"},
        {UString("\\"), "root"},
        {UString("/"), "root"},
        {UString("C:\\"), "drive root"},
        {P("d\\missing"), "missing"},
        {P("d\\."), "the folder itself"},
        {P("d\\.."), "the parent"},
        {P("d\\..\\"), "the parent"},
        {P("d\\*.txt"), "a pattern is no name"},
        {P("d\\?.txt"), "a pattern is no name"},
        {UString(std::u16string(u"/tmp\0/x", 7)), "a NUL cuts"},
        // The system would be given U+FFFD in its place, which names another file.
        {UString(platform::FromUtf8(root + "\\d\\x") + u"\xD800"), "a lone surrogate"},
    };
    // These bytes are U+FFFD in UTF-8, so the file that the replaced name would hit really exists.
    Touch("d/x\xEF\xBF\xBD", "other");
    for (const auto& r : refused)
        EXPECT_FALSE(ShellDeletePath(r.path)) << r.why;
    EXPECT_TRUE(On("d/a.txt"));
    EXPECT_TRUE(On("d/b.txt"));
    EXPECT_TRUE(On("d/x\xEF\xBF\xBD"));
    EXPECT_TRUE(Trashed().empty());
    EXPECT_TRUE(shown.box.texts.empty());

    // Case is ignored here too, yet only the one matching entry may go.
    EXPECT_TRUE(ShellDeletePath(P("D\\A.TXT")));
    EXPECT_FALSE(On("d/a.txt"));
    EXPECT_TRUE(On("d/b.txt"));
    EXPECT_EQ(Trashed(), (std::set<std::string>{"a.txt"}));
}

TEST_F(DiskTest, LongPathsAreNeverCut) {
    // A path over 512 characters whose first 512 characters name another folder.
    const std::string a(200, 'a');
    const std::string b(200, 'b');
    // A name of 250 letters is within the limit of 255 bytes, but ".trashinfo" needs 10 more, so
    // the name in the trash is cut to 245.
    const std::string c(250, 'c');
    const std::string longPath = N("d/" + a + "/" + b + "/" + c);
    ASSERT_GT(longPath.size(), 512u);
    const std::string cut = longPath.substr(0, 512);
    // Makes sure the cut falls inside the last name. The shortened path is then a sibling in the
    // same folder, and a fixed buffer of 512 characters would delete it instead.
    ASSERT_GT(cut.size(), N("d/" + a + "/" + b + "/").size());
    fs::create_directories(longPath);
    fs::create_directories(cut);
    std::ofstream(cut + "/precious") << "p";

    EXPECT_TRUE(ShellDeletePath(UString(longPath.c_str())));
    EXPECT_FALSE(fs::exists(longPath));
    EXPECT_EQ(Read(cut + "/precious"), "p");
    // The name in the trash is shortened to fit beside its ".trashinfo"; the entry itself went whole.
    EXPECT_EQ(Trashed(), (std::set<std::string>{c.substr(0, 245)}));
}

// XDG_DATA_HOME counts only when it holds an absolute path. A relative or empty value falls back
// to the home folder, and TearDown undoes the changes made here.
TEST_F(DiskTest, TrashFolderFollowsTheEnvironment) {
    EXPECT_EQ(platform::TrashFolder(), trash);
    setenv("XDG_DATA_HOME", "relative/path", 1);
    const char* home = std::getenv("HOME");
    // The fallback can be checked only with an absolute home folder, so the rest is skipped
    // without one.
    if (!home || home[0] != '/') GTEST_SKIP() << "no home folder";
    EXPECT_EQ(platform::TrashFolder(), std::string(home) + "/.local/share/Trash");
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(platform::TrashFolder(), std::string(home) + "/.local/share/Trash");
}

} // namespace
