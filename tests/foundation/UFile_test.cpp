/*
 * Drives UFile through real files in a temporary folder and compares the bytes on disk with what
 * was written or read. The fixture creates the folder and installs a message box that records its
 * calls, then undoes both after the test. Input is laid down and results are fetched with plain
 * binary streams, so UFile's own translation of line ends cannot hide a mistake. Buffered text
 * reaches the disk at Flush, Commit or Close, which is why the contents are checked after one of
 * these. In atomic mode Commit alone replaces the old file, while Close or destruction drops the
 * new text.
 */
#include "UFile.h"
#include "UPlatform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Texts and captions pile up, one entry per call, while flags and timeout hold the values of the
// latest call. Show returns at once, so a test does not wait for a user.
class RecordingBox : public platform::MessageBoxSink {
public:
    uint32_t Show(const std::u16string& text, const std::u16string& caption, uint32_t flags,
                  uint32_t timeoutSeconds) override {
        texts.push_back(UString(text));
        captions.push_back(UString(caption));
        // The parameter hides the member of the same name, so this-> is needed to reach the field.
        this->flags = flags;
        timeout = timeoutSeconds;
        return 1;
    }
    std::vector<UString> texts;
    std::vector<UString> captions;
    uint32_t flags = 0;
    // Starts at a value no test expects, so the 0 checked later must have come from a call to
    // Show.
    uint32_t timeout = 99;
};

class UFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/ufile_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // box_ dies with the fixture, so the sink that was set before is kept and put back in
        // TearDown.
        previousBox_ = platform::SetMessageBoxSink(&box_);
    }
    void TearDown() override {
        platform::SetMessageBoxSink(previousBox_);
        // With an error_code remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    UString Name(const std::string& name) const { return UString(Path(name).c_str()); }

    // Replaces what the file held. Binary mode keeps CR and LF as given, and the stream closes on
    // return, so the bytes are on disk before UFile looks.
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream out(Path(name), std::ios::binary);
        out << bytes;
    }
    // A missing file gives an empty string, just like an empty one; Exists tells the two apart.
    std::string Get(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Exists(const std::string& name) const {
        struct stat info {};
        return stat(Path(name).c_str(), &info) == 0;
    }
    // Looks at the top level of the folder only, and readdir promises no order. The tests
    // therefore compare a count or a list of one name; a temporary file left behind would show up
    // as an extra entry.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder_.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            closedir(dir);
        }
        return names;
    }

    std::string folder_;
    RecordingBox box_;
    platform::MessageBoxSink* previousBox_ = nullptr;
};

std::string Narrow(const UString& text) {
    return text.NarrowText();
}

// A file that was not opened answers like one read to its end, so a loop that runs until AtEnd
// stops before its first read.
TEST_F(UFileTest, NewFileIsClosedWithEmptyName) {
    UFile file;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.FileName().IsEmpty());
    EXPECT_EQ(file.Mode(), 0u);
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(file.ReadChar(), 0);
    EXPECT_FALSE(file.WriteChar('a'));
}

TEST_F(UFileTest, ModeZeroReadsText) {
    Put("a.txt", "x\r\ny");
    UFile file;
    ASSERT_TRUE(file.Open(Name("a.txt"), 0));
    // Mode reports the completed mode, not the argument: 0 comes back as 0x11.
    EXPECT_EQ(file.Mode(), 0x11u);
    EXPECT_EQ(Narrow(file.ReadLine()), "x");
    EXPECT_FALSE(file.WriteChars("no"));
    // WriteBlock returns a byte count, so its refusal is 0 where WriteChars gives false.
    EXPECT_EQ(file.WriteBlock("no", 2), 0u);
    file.Close();
    EXPECT_EQ(Get("a.txt"), "x\r\ny");
}

TEST_F(UFileTest, ReadModeNeedsAnExistingFile) {
    UFile file;
    EXPECT_FALSE(file.Open(Name("missing.txt"), 0x11));
    EXPECT_FALSE(file.IsOpen());
    // Open was called without its third argument, and the failure stays silent. The slash test
    // passes true and gets a message.
    EXPECT_TRUE(box_.texts.empty());
}

TEST_F(UFileTest, WriteModeCreatesAndEmptiesAsText) {
    Put("w.txt", "old contents");
    UFile file;
    // The old contents go at this point, and 0x02 is completed to 0x12.
    ASSERT_TRUE(file.Open(Name("w.txt"), 0x02));
    EXPECT_EQ(file.Mode(), 0x12u);
    EXPECT_EQ(file.ReadChar(), 0);
    EXPECT_TRUE(file.ReadLine().IsEmpty());
    EXPECT_TRUE(file.WriteChars("a\nb"));
    EXPECT_TRUE(file.WriteNewLine());
    EXPECT_TRUE(file.Commit());
    // Both the line feed inside the text and the one from WriteNewLine become CR LF, which makes
    // six bytes.
    EXPECT_EQ(Get("w.txt"), "a\r\nb\r\n");
}

TEST_F(UFileTest, ReadWriteModeUpdatesWithoutEmptying) {
    Put("u.txt", "abcdef");
    UFile file;
    // Unlike 0x02, this mode does not create a missing file.
    EXPECT_FALSE(file.Open(Name("none.txt"), 0x03));
    ASSERT_TRUE(file.Open(Name("u.txt"), 0x03));
    EXPECT_EQ(file.Mode(), 0x13u);
    EXPECT_EQ(file.ReadChar(), 'a');
    // Reading 'a' leaves the place at 1, so the X must land on 'b'. Had a character read ahead
    // moved the place, 'c' would be overwritten and the next read would not give it.
    EXPECT_TRUE(file.WriteChar('X'));
    EXPECT_EQ(file.ReadChar(), 'c');
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(Get("u.txt"), "aXcdef");
}

TEST_F(UFileTest, AppendModeWritesAtTheEndAndWinsOverWrite) {
    Put("log.txt", "one\r\n");
    UFile file;
    // 0x02 alone would empty the file, but together with 0x04 the old line stays and writing
    // starts behind it.
    ASSERT_TRUE(file.Open(Name("log.txt"), 0x06));
    EXPECT_EQ(file.Mode(), 0x16u);
    file << "two";
    EXPECT_TRUE(file.WriteNewLine());
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(Get("log.txt"), "one\r\ntwo\r\n");

    ASSERT_TRUE(file.Open(Name("new.log"), 0x14));
    EXPECT_TRUE(file.WriteChars("x"));
    file.Close();
    // The answer outlives Close, so a caller that ends without Commit can still ask whether the
    // writing worked.
    EXPECT_FALSE(file.WriteFailed());
    EXPECT_EQ(Get("new.log"), "x");
}

TEST_F(UFileTest, BinaryModesDoNotTranslate) {
    UFile file;
    ASSERT_TRUE(file.Open(Name("b.bin"), 0x42));
    EXPECT_EQ(file.Mode(), 0x42u);
    // The block holds a zero byte, so its length comes from sizeof; taken as a C string it would
    // stop after four characters.
    const char data[] = {'a', '\n', '\r', 'b', '\0', 'c'};
    EXPECT_EQ(file.WriteBlock(data, sizeof data), sizeof data);
    EXPECT_TRUE(file.WriteNewLine());
    EXPECT_TRUE(file.Commit());
    // Six bytes plus a bare line feed make seven: binary mode adds no CR, not even for
    // WriteNewLine.
    EXPECT_EQ(Get("b.bin"), std::string(data, sizeof data) + "\n");

    ASSERT_TRUE(file.Open(Name("b.bin"), 0x41));
    EXPECT_EQ(file.Mode(), 0x41u);
    char back[16] = {};
    // The buffer is larger than the file, and the count says how much of it was filled.
    EXPECT_EQ(file.ReadBlock(back, sizeof back), 7u);
    EXPECT_EQ(std::string(back, 7), std::string(data, sizeof data) + "\n");
    EXPECT_TRUE(file.AtEnd());

    ASSERT_TRUE(file.Open(Name("b.bin"), 0x44));
    EXPECT_EQ(file.WriteBlock("z", 1), 1u);
    file.Close();
    // The seven bytes from before plus the appended one.
    EXPECT_EQ(Get("b.bin").size(), 8u);
}

TEST_F(UFileTest, TextBlocksTranslateLineEnds) {
    UFile file;
    ASSERT_TRUE(file.Open(Name("t.txt"), 0x12));
    // The count is in the caller's bytes: 6 are reported although the three added CRs make 9 on
    // disk. A caller can compare it with the length it passed.
    EXPECT_EQ(file.WriteBlock("a\nb\n\nc", 6), 6u);
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(Get("t.txt"), "a\r\nb\r\n\r\nc");

    Put("t.txt", "a\r\nb\rc\r");
    ASSERT_TRUE(file.Open(Name("t.txt"), 0x11));
    char back[16] = {};
    // ReadBlock drops a CR just when an LF follows, so seven bytes become six. The lone CR after
    // 'b' and the one at the very end stay, whereas ReadLine drops those too.
    EXPECT_EQ(file.ReadBlock(back, sizeof back), 6u);
    EXPECT_EQ(std::string(back, 6), "a\nb\rc\r");
}

TEST_F(UFileTest, SlashesAreNormalisedAndTheMessageShowsTheNameAsGiven) {
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    Put("sub/f.txt", "hello");
    UFile file;
    const UString backslashed = UString((folder_ + "\\sub\\f.txt").c_str());
    ASSERT_TRUE(file.Open(backslashed, 0x11));
    EXPECT_EQ(Narrow(file.FileName()), Path("sub/f.txt"));
    EXPECT_EQ(Narrow(file.ReadLine()), "hello");
    file.Close();
    // The normalised name outlives Close.
    EXPECT_EQ(Narrow(file.FileName()), Path("sub/f.txt"));

    const UString missing = UString((folder_ + "\\sub\\gone.txt").c_str());
    EXPECT_FALSE(file.Open(missing, 0x11, true));
    ASSERT_EQ(box_.texts.size(), 1u);
    // The message keeps the backslashes the caller wrote, while FileName below gives the
    // normalised form.
    EXPECT_EQ(Narrow(box_.texts[0]),
              "Unable to open the file: \"" + folder_ + "\\sub\\gone.txt\" for Reading");
    EXPECT_EQ(Narrow(box_.captions[0]), "File Error");
    EXPECT_EQ(box_.flags, 1u);
    EXPECT_EQ(box_.timeout, 0u);
    // Name and mode describe the latest attempt even though it failed.
    EXPECT_EQ(Narrow(file.FileName()), Path("sub/gone.txt"));
    EXPECT_EQ(file.Mode(), 0x11u);

    // Write and append create a missing file but not a missing folder, so both fail and add a
    // message to the one already recorded.
    EXPECT_FALSE(file.Open(Name("nofolder/x.txt"), 0x12, true));
    EXPECT_FALSE(file.Open(Name("nofolder/x.txt"), 0x14, true));
    ASSERT_EQ(box_.texts.size(), 3u);
    // Find gives -1 when the text is absent.
    EXPECT_NE(box_.texts[1].Find("\" for Writing"), -1);
    EXPECT_NE(box_.texts[2].Find("\" for Appending"), -1);

    EXPECT_EQ(Narrow(UFile::NormalizeSlashes(UString("a\\b\\c.ini"))), "a/b/c.ini");
    EXPECT_EQ(Narrow(UFile::NormalizeSlashes(UString("a/b.txt"))), "a/b.txt");
}

// Data trees written on Windows spell names in any case; the design's names must still find them,
// and a rewrite must replace the file that is there rather than add a second one beside it.
TEST_F(UFileTest, ExistingNamesAreFoundWhateverTheirCase) {
    ASSERT_EQ(mkdir(Path("Farm").c_str(), 0755), 0);
    Put("Farm/field.INI", "old");
    UFile file;
    // The folder and the file name both differ in case from what is on disk, so each part of the
    // path has to be looked up.
    ASSERT_TRUE(file.Open(UString((folder_ + "/farm/Field.ini").c_str()), 0x11));
    EXPECT_EQ(Narrow(file.ReadLine()), "old");
    file.Close();

    ASSERT_TRUE(
        file.Open(UString((folder_ + "/FARM/FIELD.ini").c_str()), UFile::ModeWrite | UFile::ModeAtomic));
    ASSERT_TRUE(file.WriteChars("new"));
    ASSERT_TRUE(file.Commit());
    // The replacement goes to the spelling found on disk. Using the given spelling would leave
    // field.INI with its old text beside a second file.
    EXPECT_EQ(Get("Farm/field.INI"), "new");
    EXPECT_FALSE(Exists("FARM"));

    // A name that is not there in any case is created as given.
    ASSERT_TRUE(file.Open(UString((folder_ + "/farm/New.ini").c_str()), UFile::ModeWrite));
    file.Close();
    // The folder part is still matched to the existing Farm; just the last part is taken as given.
    EXPECT_TRUE(Exists("Farm/New.ini"));
}

TEST_F(UFileTest, CarriageReturnsAreDroppedOnReading) {
    Put("cr.txt", "a\r\nb");
    UFile file;
    ASSERT_TRUE(file.Open(Name("cr.txt"), 0x11));
    EXPECT_EQ(Narrow(file.ReadLine()), "a");
    EXPECT_EQ(Narrow(file.ReadLine()), "b");
    EXPECT_TRUE(file.AtEnd());

    Put("cr.txt", "x\ry\r\n\r\rz\r");
    ASSERT_TRUE(file.Open(Name("cr.txt"), 0x11));
    // ReadLine drops the CR between x and y and ends at the LF. The two CRs before z and the one
    // after it vanish as well, so the second line is "z".
    EXPECT_EQ(Narrow(file.ReadLine()), "xy");
    EXPECT_EQ(Narrow(file.ReadLine()), "z");
    EXPECT_TRUE(file.AtEnd());
    EXPECT_TRUE(file.ReadLine().IsEmpty());

    Put("cr.txt", "\r\r\r");
    ASSERT_TRUE(file.Open(Name("cr.txt"), 0x11));
    // There are bytes left, so this is not yet the end although they hold no text. A loop that
    // runs until AtEnd gets one empty line from them.
    EXPECT_FALSE(file.AtEnd());
    EXPECT_TRUE(file.ReadLine().IsEmpty());
    EXPECT_TRUE(file.AtEnd());
}

TEST_F(UFileTest, LastLineWithoutLineEndIsReadWhole) {
    Put("abc.txt", "abc");
    UFile file;
    ASSERT_TRUE(file.Open(Name("abc.txt"), 0x11));
    EXPECT_EQ(Narrow(file.ReadLine()), "abc");
    // The end of the file closes the line, and no further empty line follows.
    EXPECT_TRUE(file.AtEnd());
}

TEST_F(UFileTest, EmptyLinesAndCodePage) {
    Put("cp.txt", "\n\xE9t\xE9 \x80\n");
    UFile file;
    ASSERT_TRUE(file.Open(Name("cp.txt"), 0x11));
    EXPECT_TRUE(file.ReadLine().IsEmpty());
    const UString line = file.ReadLine();
    // One character per byte: 0xE9 is read as U+00E9 and 0x80 as U+20AC, as in Windows code page
    // 1252.
    ASSERT_EQ(line.Length(), 5);
    EXPECT_EQ(line.CharAt(0), u'\u00E9');
    EXPECT_EQ(line.CharAt(4), u'\u20AC');
    EXPECT_TRUE(file.AtEnd());

    // Read text written back gives the same bytes.
    ASSERT_TRUE(file.Open(Name("cp2.txt"), 0x12));
    EXPECT_TRUE(file.WriteString(line));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(Get("cp2.txt"), "\xE9t\xE9 \x80");
}

TEST_F(UFileTest, BinaryFilesReadNoLines) {
    Put("b.bin", "ab\ncd");
    UFile file;
    ASSERT_TRUE(file.Open(Name("b.bin"), 0x41));
    // A binary file counts as being at a line end from the start. ReadLine therefore gives no text
    // but still takes one byte, which moves Tell to 1 and leaves 'b' as the next character.
    EXPECT_TRUE(file.AtEndOfLine());
    EXPECT_TRUE(file.ReadLine().IsEmpty());
    EXPECT_EQ(file.Tell(), 1u);
    EXPECT_EQ(file.ReadChar(), 'b');
}

TEST_F(UFileTest, LookAheadHoldsTheNextCharacter) {
    Put("x.txt", "xy\n");
    UFile file;
    ASSERT_TRUE(file.Open(Name("x.txt"), 0x11));
    EXPECT_FALSE(file.AtEndOfLine());
    EXPECT_FALSE(file.AtEnd());
    // AtEndOfLine and AtEnd have already looked at 'x', but Tell counts the characters handed out.
    EXPECT_EQ(file.Tell(), 0u);
    EXPECT_EQ(file.ReadChar(), 'x');
    EXPECT_EQ(file.Tell(), 1u);
    EXPECT_FALSE(file.AtEndOfLine());
    EXPECT_EQ(file.ReadChar(), 'y');
    EXPECT_TRUE(file.AtEndOfLine());
    // The line feed is still unread, so the end of the line is not the end of the file.
    EXPECT_FALSE(file.AtEnd());
    EXPECT_EQ(file.ReadChar(), '\n');
    EXPECT_TRUE(file.AtEnd());

    ASSERT_TRUE(file.Open(Name("x.txt"), 0x11));
    EXPECT_FALSE(file.AtEndOfLine());
    // Seek has to forget the 'x' that AtEndOfLine looked at; otherwise the next ReadChar would
    // return it instead of 'y'.
    file.Seek(1);
    EXPECT_EQ(file.ReadChar(), 'y');
}

TEST_F(UFileTest, ReadLineCharsKeepsTheRestOfALongLine) {
    Put("l.txt", "abcdef\r\nxy\n");
    UFile file;
    // The size passed below counts characters without the closing zero, so 3 needs a buffer of 4.
    char buffer[4] = {'?', '?', '?', '?'};
    EXPECT_FALSE(file.ReadLineChars(buffer, 3));
    // Even a refused call leaves a closed, empty string in the buffer.
    EXPECT_EQ(buffer[0], 0);
    ASSERT_TRUE(file.Open(Name("l.txt"), 0x11));
    EXPECT_TRUE(file.ReadLineChars(buffer, 3));
    EXPECT_STREQ(buffer, "abc");
    EXPECT_TRUE(file.ReadLineChars(buffer, 3));
    // The second call takes the rest of the line together with its line end. If the CR LF stayed
    // behind, the third call would give an empty line instead of "xy".
    EXPECT_STREQ(buffer, "def");
    EXPECT_TRUE(file.ReadLineChars(buffer, 3));
    EXPECT_STREQ(buffer, "xy");
    EXPECT_TRUE(file.AtEnd());
    // At the end of the file the call still succeeds with empty text, so a reading loop has to ask
    // AtEnd and not the return value.
    EXPECT_TRUE(file.ReadLineChars(buffer, 3));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(file.ReadLineChars(buffer, 0));
    EXPECT_STREQ(buffer, "");
}

TEST_F(UFileTest, Utf16WritesTheByteOrderMarkFirst) {
    UFile file;
    ASSERT_TRUE(file.Open(Name("w.u16"), 0x22));
    EXPECT_EQ(file.Mode(), 0x32u);
    EXPECT_TRUE(file.WriteString(UString("a")));
    EXPECT_TRUE(file.WriteString(UString(u"\u00E9\u20AC")));
    EXPECT_TRUE(file.WriteNewLine());
    EXPECT_TRUE(file.Commit());
    // Five units of two bytes, low byte first, with one mark for two strings. WriteNewLine writes
    // a bare LF here, unlike the CR LF of 0x12. The literal is split because a hex escape would
    // swallow the 'a' as another digit, and the length is given because of the zero bytes.
    EXPECT_EQ(Get("w.u16"), std::string("\xFF\xFE"
                                        "a\0"
                                        "\xE9\0"
                                        "\xAC\x20"
                                        "\n\0",
                                        10));
}

TEST_F(UFileTest, Utf16AppendWritesTheMarkOnlyToAnEmptyFile) {
    Put("old.u16", std::string("\xFF\xFE"
                               "a\0",
                               4));
    Put("empty.u16", "");
    UFile file;
    ASSERT_TRUE(file.Open(Name("old.u16"), 0x24));
    EXPECT_TRUE(file.WriteChar('b'));
    EXPECT_TRUE(file.Commit());
    // The file had contents, so no second mark appears in the middle: four old bytes plus two for
    // 'b'.
    EXPECT_EQ(Get("old.u16"), std::string("\xFF\xFE"
                                          "a\0b\0",
                                          6));

    ASSERT_TRUE(file.Open(Name("empty.u16"), 0x24));
    EXPECT_TRUE(file.WriteChar('c'));
    EXPECT_TRUE(file.Commit());
    // An existing file of zero length is treated like a new one and starts with the mark.
    EXPECT_EQ(Get("empty.u16"), std::string("\xFF\xFE"
                                            "c\0",
                                            4));

    ASSERT_TRUE(file.Open(Name("new.u16"), 0x24));
    EXPECT_TRUE(file.WriteChar('d'));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(Get("new.u16"), std::string("\xFF\xFE"
                                          "d\0",
                                          4));
}

TEST_F(UFileTest, Utf16ReadSkipsTheMarkOrKeepsTheFirstUnit) {
    Put("m.u16", std::string("\xFF\xFE"
                             "a\0\r\0\n\0"
                             "\xE9\0",
                             10));
    UFile file;
    ASSERT_TRUE(file.Open(Name("m.u16"), 0x21));
    // The mark is not part of the text, and the CR unit is dropped as in byte files.
    EXPECT_EQ(Narrow(file.ReadLine()), "a");
    const UString second = file.ReadLine();
    ASSERT_EQ(second.Length(), 1);
    EXPECT_EQ(second.CharAt(0), u'\u00E9');
    EXPECT_TRUE(file.AtEnd());

    Put("n.u16", std::string("x\0y\0", 4));
    ASSERT_TRUE(file.Open(Name("n.u16"), 0x21));
    // Without a mark the first unit is text. Looking for the mark must neither lose 'x' nor move
    // the place.
    EXPECT_EQ(file.Tell(), 0u);
    EXPECT_FALSE(file.AtEnd());
    EXPECT_EQ(file.ReadChar(), 'x');
    EXPECT_EQ(file.ReadChar(), 'y');
    EXPECT_TRUE(file.AtEnd());
}

TEST_F(UFileTest, SizeIsMeasuredOnceForReadingUnlessAskedNotTo) {
    Put("s.txt", "12345");
    UFile file;
    ASSERT_TRUE(file.Open(Name("s.txt"), 0x11));
    EXPECT_EQ(file.Size(), 5u);
    Put("s.txt", "1234567890");
    // The file has grown to 10 bytes behind the reader's back, but the 5 measured earlier still
    // stands. ComputeSize measures again and also replaces the remembered value.
    EXPECT_EQ(file.Size(), 5u);
    EXPECT_EQ(file.Length(), 5u);
    EXPECT_EQ(file.ComputeSize(), 10u);
    EXPECT_EQ(file.Size(), 10u);

    Put("s.txt", "12345");
    ASSERT_TRUE(file.Open(Name("s.txt"), 0x91));
    // The extra 0x80 is not reported by Mode; it shows in Size, which now follows the file from 5
    // to 10.
    EXPECT_EQ(file.Mode(), 0x11u);
    EXPECT_EQ(file.Size(), 5u);
    Put("s.txt", "1234567890");
    EXPECT_EQ(file.Size(), 10u);

    ASSERT_TRUE(file.Open(Name("w.txt"), 0x12));
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_TRUE(file.WriteChars("abc"));
    // Asked before a Flush or Commit, so characters still waiting in the buffer must be counted.
    EXPECT_EQ(file.Size(), 3u);
    EXPECT_EQ(file.Tell(), 3u);
}

TEST_F(UFileTest, FileCanBeOpenedShowsNothing) {
    Put("here.shp", "x");
    EXPECT_TRUE(FileCanBeOpened(Name("here.shp")));
    EXPECT_FALSE(FileCanBeOpened(Name("gone.shp")));
    ASSERT_EQ(mkdir(Path("folder.shp").c_str(), 0755), 0);
    // On Linux a folder can be opened for reading, so a successful open alone would not be enough
    // to refuse it.
    EXPECT_FALSE(FileCanBeOpened(Name("folder.shp")));
    EXPECT_TRUE(box_.texts.empty());
}

TEST_F(UFileTest, UFileTextIsAlwaysText) {
    UFileText file;
    ASSERT_TRUE(file.Open(Name("t.ini"), 0x42));
    // The binary 0x42 is turned into the text mode 0x12, hence the CR LF on disk below.
    EXPECT_EQ(file.Mode(), 0x12u);
    EXPECT_TRUE(file.WriteChars("k=v\n"));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(Get("t.ini"), "k=v\r\n");
}

TEST_F(UFileTest, ReadsAndWritesAgainstTheModeDoNothing) {
    Put("r.txt", "abc\n");
    UFile file;
    ASSERT_TRUE(file.Open(Name("r.txt"), 0x11));
    EXPECT_FALSE(file.WriteChar('x'));
    EXPECT_FALSE(file.WriteChars("x"));
    EXPECT_FALSE(file.WriteWide(u"x"));
    EXPECT_FALSE(file.WriteString(UString("x")));
    EXPECT_FALSE(file.WriteNewLine());
    EXPECT_EQ(file.WriteBlock("x", 1), 0u);
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(Get("r.txt"), "abc\n");

    ASSERT_TRUE(file.Open(Name("w.txt"), 0x12));
    char buffer[8] = {};
    EXPECT_EQ(file.ReadBlock(buffer, sizeof buffer), 0u);
    // A file open for writing answers reads as if it were at its end, so reading loops stop.
    EXPECT_TRUE(file.AtEnd());
    EXPECT_TRUE(file.AtEndOfLine());
    EXPECT_TRUE(file.ReadLine().IsEmpty());
}

TEST_F(UFileTest, ReadErrorsEndTheReadingAndAreReported) {
    // Reading the start of the process's own memory fails with an I/O error.
    UFile file;
    ASSERT_TRUE(file.Open(UString("/proc/self/mem"), 0x41));
    char buffer[16];
    EXPECT_EQ(file.ReadBlock(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(file.ReadFailed());
    EXPECT_TRUE(file.AtEnd());

    ASSERT_TRUE(file.Open(UString("/proc/self/mem"), 0x11));
    // Opening again clears the old failure, and the new one shows up once a character is asked
    // for.
    EXPECT_FALSE(file.ReadFailed());
    EXPECT_EQ(file.ReadChar(), 0);
    EXPECT_TRUE(file.ReadFailed());
    EXPECT_TRUE(file.AtEnd());
}

TEST_F(UFileTest, WritesToAFullDeviceAreReported) {
    UFile file;
    // This Linux device opens normally but refuses the data with a "no space" error, so the
    // failure appears when the buffer is written out.
    ASSERT_TRUE(file.Open(UString("/dev/full"), 0x42));
    EXPECT_EQ(file.WriteBlock("abc", 3), 3u); // still in the buffer
    EXPECT_FALSE(file.Flush());
    EXPECT_TRUE(file.WriteFailed());
    // The failure from Flush is remembered, and Commit repeats it; the file is closed all the
    // same.
    EXPECT_FALSE(file.Commit());
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(UFileTest, AtomicWriteReplacesTheOldFileOnCommit) {
    Put("Job.ini", "old\r\n");
    // Permissions chosen here must pass to the file that takes the old one's place, as checked
    // below.
    ASSERT_EQ(chmod(Path("Job.ini").c_str(), 0640), 0);
    UFile file;
    ASSERT_TRUE(file.Open(Name("Job.ini"), UFile::ModeWrite | UFile::ModeAtomic));
    EXPECT_EQ(Narrow(file.FileName()), Path("Job.ini"));
    EXPECT_TRUE(file.WriteChars("new\n"));
    EXPECT_TRUE(file.Flush());
    // Until the commit the old file is what readers see.
    EXPECT_EQ(Get("Job.ini"), "old\r\n");
    // The flushed text sits in a second file in the same folder, where a rename can put it in
    // place in one step.
    EXPECT_EQ(Entries().size(), 2u);
    EXPECT_TRUE(file.Commit());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Get("Job.ini"), "new\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"Job.ini"});
    struct stat info {};
    ASSERT_EQ(stat(Path("Job.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // Atomic writing also works when there is no old file to replace.
    ASSERT_TRUE(file.Open(Name("Fresh.ini"), UFile::ModeWrite | UFile::ModeAtomic | UFile::ModeUtf16));
    EXPECT_TRUE(file.WriteChar('a'));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(Get("Fresh.ini"), std::string("\xFF\xFE"
                                            "a\0",
                                            4));
}

TEST_F(UFileTest, AtomicWriteNotCommittedLeavesTheOldFile) {
    Put("Farm.ini", "keep");
    {
        UFile file;
        ASSERT_TRUE(file.Open(Name("Farm.ini"), UFile::ModeWrite | UFile::ModeAtomic));
        EXPECT_TRUE(file.WriteChars("half writ"));
        EXPECT_TRUE(file.Flush());
        // Destroyed without a commit, as when saving stops half-way.
    }
    EXPECT_EQ(Get("Farm.ini"), "keep");
    EXPECT_EQ(Entries(), std::vector<std::string>{"Farm.ini"});

    UFile file;
    ASSERT_TRUE(file.Open(Name("Farm.ini"), UFile::ModeWrite | UFile::ModeAtomic));
    EXPECT_TRUE(file.WriteChars("abandoned"));
    // For a plain write Close keeps the text, but here it abandons it. The Commit that follows
    // finds no open file and fails.
    file.Close();
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(Get("Farm.ini"), "keep");
    EXPECT_EQ(Entries(), std::vector<std::string>{"Farm.ini"});
}

TEST_F(UFileTest, AtomicWriteThatFailsLeavesTheOldFile) {
    Put("Field.ini", "intact");
    // A file size limit makes the writes fail as a full disk would.
    struct rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // The default action of SIGXFSZ ends the process; when it is ignored, the write returns an
    // error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous;
    // Lowering just the soft limit allows it to be raised again without special rights.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    UFile file;
    bool opened = file.Open(Name("Field.ini"), UFile::ModeWrite | UFile::ModeAtomic);
    bool written = true;
    // 2000 lines of 12 bytes, CR included, make 24000 bytes against a limit of 4096. The call
    // stands left of &&, so writing goes on after the first failure and the result stays false.
    for (int i = 0; opened && i < 2000; ++i)
        written = file.WriteChars("0123456789\n") && written;
    const bool committed = opened && file.Commit();

    // Limit and handler are restored before the results are checked, since a failed ASSERT leaves
    // the function and later tests would run under the limit.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(opened);
    EXPECT_FALSE(written);
    EXPECT_TRUE(file.WriteFailed());
    EXPECT_FALSE(committed);
    EXPECT_EQ(Get("Field.ini"), "intact");
    EXPECT_EQ(Entries(), std::vector<std::string>{"Field.ini"});
}

TEST_F(UFileTest, AtomicWriteWhoseRenameFailsLeavesTheOldEntry) {
    // A file cannot be renamed over a folder. Open and the writes succeed because they go to
    // another name, and the failure comes at Commit, which also removes the temporary file.
    ASSERT_EQ(mkdir(Path("Busy.ini").c_str(), 0755), 0);
    Put("Busy.ini/inner", "x");
    UFile file;
    ASSERT_TRUE(file.Open(Name("Busy.ini"), UFile::ModeWrite | UFile::ModeAtomic));
    EXPECT_TRUE(file.WriteChars("data"));
    EXPECT_FALSE(file.Commit());
    EXPECT_TRUE(file.WriteFailed());
    EXPECT_EQ(Get("Busy.ini/inner"), "x");
    EXPECT_EQ(Entries(), std::vector<std::string>{"Busy.ini"});
}

TEST_F(UFileTest, AtomicNeedsAPlainWrite) {
    Put("a.txt", "a");
    UFile file;
    EXPECT_FALSE(file.Open(Name("a.txt"), UFile::ModeAppend | UFile::ModeAtomic));
    EXPECT_FALSE(file.Open(Name("a.txt"), UFile::ModeRead | UFile::ModeWrite | UFile::ModeAtomic));
    EXPECT_FALSE(file.Open(Name("a.txt"), UFile::ModeRead | UFile::ModeAtomic));
    EXPECT_FALSE(file.Open(Name("nofolder/a.txt"), UFile::ModeWrite | UFile::ModeAtomic));
    // The refusals come before anything is touched: the file is not emptied and no temporary file
    // remains.
    EXPECT_EQ(Get("a.txt"), "a");
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.txt"});
}

TEST_F(UFileTest, CommitOfAReadFileClosesIt) {
    Put("r.txt", "r");
    UFile file;
    // With no file open there is nothing to commit, and that counts as failure.
    EXPECT_FALSE(file.Commit());
    ASSERT_TRUE(file.Open(Name("r.txt"), 0x11));
    EXPECT_TRUE(file.Commit());
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(UFileTest, ReopeningClosesTheFileBefore) {
    UFile file;
    ASSERT_TRUE(file.Open(Name("one.txt"), 0x12));
    EXPECT_TRUE(file.WriteChars("1"));
    // Opening a second file closes the first and keeps its text, as the check of one.txt shows.
    ASSERT_TRUE(file.Open(Name("two.txt"), 0x12));
    EXPECT_TRUE(file.WriteChars("2"));
    file.Close();
    // Closing twice is allowed and changes nothing.
    file.Close();
    EXPECT_EQ(Get("one.txt"), "1");
    EXPECT_EQ(Get("two.txt"), "2");
}

} // namespace
