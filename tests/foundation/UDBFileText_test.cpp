/*
 * Checks how a settings tree is written to and read back from a text file, using real files in a
 * temporary folder created for each test. A test builds a tree through backslash paths or writes
 * raw bytes, runs Save or Load, then compares the file's bytes, the tree's items or the number of
 * folder entries. Expected bytes come from golden files or from literals in the test. The later
 * tests force saves to fail by a file size limit, a missing folder or a blocked rename, and check
 * what is left on disk.
 */
#include "TestFiles.h"
#include "UDBFileText.h"
#include "UFile.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string N(const UString& s) {
    return s.NarrowText();
}

std::string Fixture(const char* name) {
    return ReadBytes(fs::path(TestDataDir()) / "settings" / name);
}

class UDBFileTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/udbfiletext-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // Removing entries needs write and search permission on the folder, so owner rights are
        // restored first. The error_code overloads report instead of throwing, which also covers
        // an empty dir_ when SetUp failed, since TearDown still runs then.
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    UString PathOf(const char* name) const { return UString(FileOf(name).c_str()); }
    fs::path FileOf(const char* name) const { return dir_ / name; }
    // Counts direct entries of either kind, files and folders, without descending. A leftover
    // temporary file therefore shows up as one entry more than expected.
    size_t FilesInFolder() const {
        return std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
    }

    fs::path dir_;
};

// The tree of the golden file: every kind of item.
void BuildSample(UItem& root) {
    // The order of these calls is part of the expected result: it fixes the line order in the
    // golden file and the positions used with ChildAt. ChildByPath creates the items that are
    // missing along a path.
    root.ChildByPath("Title").SetText("Base");
    root.ChildByPath("Baud").SetULong(38400);
    root.ChildByPath("Repeater\\Mode").SetUInt8(1);
    root.ChildByPath("Repeater\\Delay").SetDouble(0.5);
    root.ChildByPath("Repeater\\Link\\Name").SetText("  a b  ");
    root.ChildByPath("Offset").SetInt16(-12);
    root.ChildByPath("Enabled").SetBool(true);
    root.ChildByPath("Note").SetText("");
    // The lookup alone creates the item and no value is set. After a load it must come back as
    // ItemEmpty, while "Note" with its empty text comes back as ItemString.
    root.ChildByPath("Blank");
    // Adds an item without a name. It is the eighth top-level item, so the load test finds it at
    // index 7.
    root.Append().SetUInt16(5);
    root.ChildByPath("Empty").SetCount(0);
    root.ChildByPath("My key").SetText("v");
}

TEST_F(UDBFileTextTest, FreshSaveMatchesGoldenFile) {
    UDBFileText file(PathOf("Radio.ini"));
    BuildSample(file);
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadBytes(FileOf("Radio.ini")), Fixture("fresh.ini"));
    EXPECT_EQ(FilesInFolder(), 1u); // no temporary file left behind
}

TEST_F(UDBFileTextTest, LoadThenSaveQuotesValuesAndThenStaysTheSame) {
    WriteBytes(FileOf("Radio.ini"), Fixture("fresh.ini"));
    UDBFileText file(PathOf("Radio.ini"));
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.ChildByPath("Repeater\\Delay").GetDouble(), 0.5);
    // The loaded value is the text 0.5, which converts to a double exactly but gives 0 when asked
    // for as an integer.
    EXPECT_EQ(file.ChildByPath("Repeater\\Delay").GetInt16(), 0);
    EXPECT_TRUE(file.ChildByPath("Enabled").GetBool());
    EXPECT_EQ(file.ChildByPath("Offset").GetInt16(), -12);
    EXPECT_EQ(file.ChildByPath("Note").Type(), ItemString);
    EXPECT_EQ(file.ChildByPath("Blank").Type(), ItemEmpty);
    EXPECT_EQ(N(file.ChildAt(7).Name()), "");
    EXPECT_EQ(file.ChildAt(7).GetUInt16(), 5);

    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadBytes(FileOf("Radio.ini")), Fixture("fresh_resaved.ini"));
    // The first save after a load may change the bytes, because loaded values are text and are
    // written in quotes. A second round must change nothing more.
    ASSERT_TRUE(file.Load());
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadBytes(FileOf("Radio.ini")), Fixture("fresh_resaved.ini"));
}

TEST_F(UDBFileTextTest, ReadErrorFailsTheLoad) {
    // Opens as a regular file, but reading at its start fails.
    ASSERT_TRUE(FileCanBeOpened("/proc/self/mem"));
    UDBFileText file("/proc/self/mem");
    // Puts an item in the tree beforehand, so that a count of zero after the failed load proves
    // the old content was dropped.
    file.ChildByPath("Old").SetBool(true);
    EXPECT_FALSE(file.Load());
    EXPECT_EQ(file.Count(), 0u);
}

TEST_F(UDBFileTextTest, FileTypeAndVersion) {
    UDBFileText fresh(PathOf("T.ini"));
    fresh.FileType = 7;
    fresh.FileVersion = 3;
    fresh.ChildByPath("A").SetText("x");
    ASSERT_TRUE(fresh.Save());
    // Save adds the two header members as items behind the existing ones, written as bare numbers.
    EXPECT_EQ(ReadBytes(FileOf("T.ini")), "\"A\" = \"x\"\r\n\"FileType\" = 7\r\n\"FileVersion\" = 3\r\n");

    // A loaded tree keeps them where the file had them.
    WriteBytes(FileOf("T.ini"), "\"FileVersion\" = 4\n\"A\" = 1\n\"FileType\" = 2\n");
    UDBFileText loaded(PathOf("T.ini"));
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.FileType, 2);
    EXPECT_EQ(loaded.FileVersion, 4);
    ASSERT_TRUE(loaded.Save());
    // "A" was loaded as text and gains quotes, while the header items are set again from the
    // numeric members and stay bare, each in its old position.
    EXPECT_EQ(ReadBytes(FileOf("T.ini")), "\"FileVersion\" = 4\r\n\"A\" = \"1\"\r\n\"FileType\" = 2\r\n");
}

TEST_F(UDBFileTextTest, MissingFileLeavesAnEmptyTree) {
    UDBFileText file(PathOf("None.ini"));
    file.ChildByPath("Old").SetBool(true);
    file.FileType = 9;
    EXPECT_FALSE(file.Load());
    EXPECT_EQ(file.Count(), 0u);
    // A load that cannot open the file empties the tree but leaves the header members alone: 9 was
    // set above and 1 is the value of a new object. A successful load of an empty file sets both
    // to 0 instead, as HeaderValues shows.
    EXPECT_EQ(file.FileType, 9);
    EXPECT_EQ(file.FileVersion, 1);
}

// The tolerant reader: each text loads as the tree given as path lines.
TEST_F(UDBFileTextTest, TolerantReader) {
    const std::string none = "\\FileType\n\\FileVersion\n"; // added, empty, when the file lacks them
    // In the tree column each line is an item's path, followed by = and the quoted text if it has
    // a value. For example, "A = {x" has no quoted name, so the name runs up to the brace and
    // becomes "A =", the x is dropped and B lands inside the block. In "A"="x" the missing space
    // makes the whole line a name, A=x, without a value.
    const struct {
        const char* what;
        std::string text;
        std::string tree;
    } rows[] = {
        {"empty file", "", none},
        {"blank lines only", "\n  \r\n\t\n", none},
        {"LF, CR LF and trailing blanks", "\"A\" = 1  \n\"B\" = 2\r\n", "\\A = \"1\"\n\\B = \"2\"\n" + none},
        {"carriage return inside a line", "\"A\r\" = x\ry\n", "\\A = \"xy\"\n" + none},
        {"missing closing brace", "\"S\" {\n  \"A\" = 1\n  \"T\" {\n\"B\" = 2\n",
         "\\S\\A = \"1\"\n\\S\\T\\B = \"2\"\n" + none},
        {"top-level brace ends the load", "\"A\" = 1\n}\n\"B\" = 2\n", "\\A = \"1\"\n" + none},
        {"text after a closing brace", "\"S\" {\n\"A\" = 1\n} junk\n\"B\" = 2\n",
         "\\S\\A = \"1\"\n\\B = \"2\"\n" + none},
        {"text after an opening brace", "\"S\" { \"A\" = 1\n\"B\" = 2\n}\n", "\\S\\B = \"2\"\n" + none},
        {"empty block", "\"S\" {\n}\n", "\\S\n" + none},
        {"unclosed quoted value", "\"A\" = \"abc\n", "\\A = \"abc\"\n" + none},
        {"text after the closing quote", "\"A\" = \"abc\" def\n", "\\A = \"abc\"\n" + none},
        {"quote inside a value cuts it", "\"A\" = \"ab\"c\"\n", "\\A = \"ab\"\n" + none},
        {"quoted value loses leading blanks only", "\"A\" = \"  x  \"\n", "\\A = \"x  \"\n" + none},
        {"unquoted value loses both", "\"A\" =   x y  \n", "\\A = \"x y\"\n" + none},
        {"empty quoted value", "\"A\" = \"\"\n", "\\A = \"\"\n" + none},
        {"no value", "\"A\" =\n\"B\" = \n", "\\A\n\\B\n" + none},
        {"comment-like line", "; note\n", "\\; note\n" + none},
        {"duplicate names", "\"A\" = 1\n\"a\" = 2\n", "\\A = \"1\"\n\\a = \"2\"\n" + none},
        {"unnamed value", "= 5\n", "\\ = \"5\"\n" + none},
        {"unnamed block", "{\n\"A\" = 1\n}\n", "\\\\A = \"1\"\n" + none},
        {"bare names", "Baud = 38400\nPort {\nMode=2\n}\n",
         "\\Baud = \"38400\"\n\\Port\\Mode = \"2\"\n" + none},
        {"bare name split at the brace", "A = {x\nB = 1\n}\n", "\\A =\\B = \"1\"\n" + none},
        {"bare name alone", "Lonely\n", "\\Lonely\n" + none},
        {"quoted name may hold blanks, = and {", "\"A b={\" = 1\n", "\\A b={ = \"1\"\n" + none},
        {"quoted name needs a space", "\"A\"=\"x\"\n", "\\A=x\n" + none},
        {"quoted name alone", "  \"A\"  \n", "\\A\n" + none},
        {"quoted name then junk", "\"A\" junk\n", "\\A\n" + none},
        {"header in the file", "\"FileType\" = 3\n\"FileVersion\" = x\n",
         "\\FileType = \"3\"\n\\FileVersion = \"x\"\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        WriteBytes(FileOf("In.ini"), r.text);
        // A new object for each row keeps header values and items of the previous row out of the
        // result.
        UDBFileText file(PathOf("In.ini"));
        ASSERT_TRUE(file.Load());
        EXPECT_EQ(N(file.ToPathText("")), r.tree);
    }
}

TEST_F(UDBFileTextTest, HeaderValues) {
    WriteBytes(FileOf("In.ini"), "");
    UDBFileText file(PathOf("In.ini"));
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.FileType, 0);
    EXPECT_EQ(file.FileVersion, 0);
    WriteBytes(FileOf("In.ini"), "\"FileType\" = 3\n\"FileVersion\" = 70000\n");
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.FileType, 3);
    // Too large a number is clamped to the 16-bit maximum; plain truncation would give 70000 -
    // 65536 = 4464.
    EXPECT_EQ(file.FileVersion, 65535);
}

TEST_F(UDBFileTextTest, EightBitTextSurvivesLoadAndSave) {
    std::string bytes = "\"K\x80\xe9\" = \"";
    // Starts above the blank, because leading blanks of a quoted value are lost on load, and
    // leaves out the quote, which would cut the value short.
    for (int b = 0x21; b <= 0xFF; ++b)
        if (b != '"') bytes.push_back(static_cast<char>(b));
    // The header lines must already look the way Save writes them, with CR LF and bare numbers, or
    // the byte comparison at the end would fail.
    bytes += "\"\r\n\"FileType\" = 0\r\n\"FileVersion\" = 1\r\n";
    WriteBytes(FileOf("In.ini"), bytes);
    UDBFileText file(PathOf("In.ini"));
    ASSERT_TRUE(file.Load());
    // Byte 0x80 is read as the euro sign and 0xE9 as e acute, as in Windows-1252. The lookup below
    // uses a small k and a capital E acute, so name matching ignores case outside ASCII too.
    EXPECT_EQ(file.ChildAt(0).Name().Wide(), UWideString(u"K\u20ac\u00e9"));
    EXPECT_TRUE(file.HasName(UString(u"k\u20ac\u00c9")));
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadBytes(FileOf("In.ini")), bytes);
}

TEST_F(UDBFileTextTest, LineBreaksInTextCannotSplitItems) {
    UDBFileText file(PathOf("T.ini"));
    file.ChildByPath("Job").SetText("a\n}\n\"Evil\" = 1");
    file.ChildByPath("After").SetUInt8(2);
    ASSERT_TRUE(file.Save());
    UDBFileText back(PathOf("T.ini"));
    ASSERT_TRUE(back.Load());
    // The line breaks come back as blanks, so the brace stays inside the value instead of closing
    // a block. The text is lost from its first inner quote on, which leaves "a } ".
    EXPECT_EQ(N(back.ChildByPath("Job").GetText()), "a } ");
    EXPECT_EQ(back.ChildByPath("After").GetUInt8(), 2);
    EXPECT_FALSE(back.HasName("Evil"));
}

TEST_F(UDBFileTextTest, DeepNestingIsCutAndTheRestStillLoads) {
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "\"L\" {\n";
    text += "\"Leaf\" = 1\n";
    for (int i = 0; i < depth; ++i)
        text += "}\n";
    text += "\"After\" = 2\n";
    WriteBytes(FileOf("Deep.ini"), text);
    UDBFileText file(PathOf("Deep.ini"));
    ASSERT_TRUE(file.Load());
    // Closing braces of the blocks that were cut must still be paired off. A surplus one would
    // count as a top-level brace, which ends the load, and "After" would be lost.
    EXPECT_EQ(file.ChildByPath("After").GetUInt8(), 2);
    UItem* node = &file.ChildAt(0);
    // Counting starts with the outermost "L" as 1 and follows single children down. The deepest
    // item kept has no children, which ends the walk; "Leaf" lay below the cut and is gone.
    unsigned levels = 1;
    while (node->Count() == 1) {
        node = &node->ChildAt(0);
        ++levels;
    }
    EXPECT_EQ(levels, UDBFileText::kMaxDepth + 1);
    ASSERT_TRUE(file.Save());
}

TEST_F(UDBFileTextTest, MoreThan65535ChildrenRoundTrip) {
    UDBFileText file(PathOf("Big.ini"));
    UItem& list = file.ChildByPath("List");
    list.SetCount(70000);
    for (uint32_t i = 0; i < 70000; ++i)
        list.ChildAt(i).SetULong(i);
    ASSERT_TRUE(file.Save());
    UDBFileText back(PathOf("Big.ini"));
    ASSERT_TRUE(back.Load());
    UItem& read = back.ChildByPath("List");
    ASSERT_EQ(read.Count(), 70000u);
    EXPECT_EQ(read.ChildAt(69999).GetULong(), 69999u);
    // With a 16-bit index this position would wrap to 0 and read 0 instead of 65536.
    EXPECT_EQ(read.ChildAt(65536).GetULong(), 65536u);
}

// A save that cannot complete must leave the old file whole and report failure.
TEST_F(UDBFileTextTest, FailedWriteKeepsTheOldFile) {
    UDBFileText old(PathOf("Setup.ini"));
    BuildSample(old);
    ASSERT_TRUE(old.Save());
    const std::string before = ReadBytes(FileOf("Setup.ini"));

    UDBFileText big(PathOf("Setup.ini"));
    big.ChildByPath("Blob").SetText(UString(std::string(20000, 'x').c_str()));
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards. The 20000
    // characters of "Blob" cannot fit into 4096 bytes.
    small.rlim_cur = 4096;
    // By default this signal kills the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that Save can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = big.Save();
    // The limit and the signal handling apply to the whole process, so both are put back before
    // the checks run. The crash test depends on the default handling, which its child inherits.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(ReadBytes(FileOf("Setup.ini")), before);
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(UDBFileTextTest, CrashBeforeTheRenameKeepsTheOldFile) {
    UDBFileText old(PathOf("Setup.ini"));
    BuildSample(old);
    ASSERT_TRUE(old.Save());
    const std::string before = ReadBytes(FileOf("Setup.ini"));

    // The child dies of the file size limit while its data reaches the temporary file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit noCore {
            0, 0
        };
        setrlimit(RLIMIT_CORE, &noCore);
        struct rlimit small {
            4096, 4096
        };
        setrlimit(RLIMIT_FSIZE, &small);
        UDBFileText big(PathOf("Setup.ini"));
        big.ChildByPath("Blob").SetText(UString(std::string(20000, 'x').c_str()));
        big.Save();
        // Reached only if the limit did not kill the child. _exit then ends it without running the
        // parent's test framework code a second time, and the WIFSIGNALED check fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    EXPECT_EQ(ReadBytes(FileOf("Setup.ini")), before);
    EXPECT_EQ(FilesInFolder(), 2u); // the dead writer's temporary file
    UDBFileText reread(PathOf("Setup.ini"));
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.ChildByPath("Baud").GetULong(), 38400u);

    // The leftover does not stand in the way of the next save.
    reread.ChildByPath("Baud").SetULong(9600);
    ASSERT_TRUE(reread.Save());
    UDBFileText again(PathOf("Setup.ini"));
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.ChildByPath("Baud").GetULong(), 9600u);
}

TEST_F(UDBFileTextTest, SaveReportsFailure) {
    UDBFileText noFolder(PathOf("missing/Setup.ini"));
    noFolder.ChildByPath("A").SetText("x");
    EXPECT_FALSE(noFolder.Save());
    // Save adds the header items only once its output file is open, so a failure before that must
    // not alter the tree.
    EXPECT_EQ(noFolder.IndexOfName("FileType"), -1); // not opened: the tree is unchanged

    // A folder in the way of the rename.
    fs::create_directory(dir_ / "Taken.ini");
    UDBFileText folder(PathOf("Taken.ini"));
    folder.ChildByPath("A").SetText("x");
    EXPECT_FALSE(folder.Save());
    EXPECT_TRUE(fs::is_directory(dir_ / "Taken.ini"));
    // The one entry is the folder itself: the temporary file has to be removed when the rename
    // fails.
    EXPECT_EQ(FilesInFolder(), 1u);
    EXPECT_FALSE(folder.Load());
}

} // namespace
