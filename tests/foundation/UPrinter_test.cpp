/*
 * Drives UPrinter against a canvas that writes each begin, page, font, text and end call into a
 * log instead of printing, so a test can compare exact drawing positions. The printer owns the
 * canvas, while the log and the switches that steer it live in a Shared record the test keeps.
 * Fixture tests set a text area, start a job, clear the log, write text and then check both the
 * log and the cursor. Logged positions are page coordinates, whereas X() and Y() count from the
 * corner of the text area. The last tests go through the canvas factory, which is static state
 * that outlives a single printer.
 */
#include "UPrinter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every character 10 units wide, lines 50 units apart; records what reaches the paper.
class FakeCanvas : public UPrinterCanvas {
public:
    // Kept apart from the canvas because the canvas disappears into the printer's unique_ptr.
    // Through this record a test can still read the log and change the device's behaviour in the
    // middle of a job. It must outlive the printer, whose destruction can still log an "end".
    struct Shared {
        std::vector<std::string> log;
        int widthCalls = 0;
        bool failBegin = false;
        bool landscape = false;
        bool printing = false;
        bool aborted = false;
    };
    explicit FakeCanvas(Shared& shared) : s_(shared) {}

    int32_t PageWidth() override { return s_.landscape ? 3000 : 2000; }
    int32_t PageHeight() override { return s_.landscape ? 2000 : 3000; }
    void SetOrientation(bool landscape) override { s_.landscape = landscape; }
    // The attempt is logged before failBegin is looked at, so a refused document leaves a "begin"
    // entry too, but printing stays false.
    bool BeginDoc(const UString& title) override {
        s_.log.push_back(std::string("begin ") + title.NarrowText() + (s_.landscape ? " landscape" : ""));
        if (s_.failBegin) return false;
        s_.printing = true;
        s_.aborted = false;
        return true;
    }
    bool NewPage() override {
        s_.log.push_back("page");
        return true;
    }
    bool EndDoc() override {
        s_.log.push_back("end");
        s_.printing = false;
        return true;
    }
    bool Printing() override { return s_.printing; }
    bool Aborted() override { return s_.aborted; }
    void SetFixedPitchFont(const UString& name, int points) override {
        s_.log.push_back(std::string("font ") + name.NarrowText() + " " + std::to_string(points));
    }
    // The height is negative, yet LineHeight() is expected to be 50, so the printer has to work
    // with the magnitude.
    int32_t FontHeight() override { return -50; }
    int32_t TextWidth(std::u16string_view text) override {
        ++s_.widthCalls;
        return static_cast<int32_t>(text.size()) * 10;
    }
    // Units from 0x80 up are logged as "U+" and their decimal value, with nothing after the
    // digits. A degree sign (0xB0) followed by C therefore reads "U+176C".
    void TextOut(int32_t x, int32_t y, std::u16string_view text) override {
        std::string line = std::to_string(x) + "," + std::to_string(y) + " ";
        for (char16_t unit : text)
            line += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : "U+" + std::to_string(unit);
        s_.log.push_back(line);
    }

private:
    Shared& s_;
};

class PrinterTest : public ::testing::Test {
protected:
    // A running job with the text area at (100, 200) of a page at (0, 0), log cleared.
    void StartJob(int32_t width = 600, int32_t height = 1000) {
        printer.SetTextArea({100, 200, width, height});
        ASSERT_TRUE(printer.Start(UString("Report"), false));
        shared.log.clear();
    }
    // Declared before the printer so that it is destroyed after it; the canvas holds a reference
    // to this record.
    FakeCanvas::Shared shared;
    UPrinter printer{std::make_unique<FakeCanvas>(shared)};
};

using Log = std::vector<std::string>;

TEST_F(PrinterTest, StartBeginsADocumentInCourierAtTheTopOfTheKeptTextArea) {
    EXPECT_EQ(printer.PageRect().width, 2000);
    EXPECT_EQ(printer.PageRect().height, 3000);
    printer.SetTextArea({10, 20, 300, 400});
    // This rectangle is deliberately unlike the device's: Start has to replace it with the full
    // landscape page while leaving the text area alone.
    printer.SetPageRect({5, 5, 10, 10});
    ASSERT_TRUE(printer.Start(UString("Job 1"), true));
    EXPECT_TRUE(printer.IsOpen());
    EXPECT_FALSE(printer.IsCancelled());
    EXPECT_EQ(shared.log, (Log{"begin Job 1 landscape", "font Courier New 12"}));
    // The page rectangle follows the orientation; the text area stays.
    EXPECT_EQ(printer.PageRect().x, 0);
    EXPECT_EQ(printer.PageRect().width, 3000);
    EXPECT_EQ(printer.PageRect().height, 2000);
    EXPECT_EQ(printer.TextArea().width, 300);
    EXPECT_EQ(printer.LineHeight(), 50);

    // A second document ends the first.
    printer.WriteText(UString("x"));
    shared.log.clear();
    ASSERT_TRUE(printer.StartDoc(UString("Job 2")));
    // The open document is ended before the new one begins, and the x of 10 left by the "x" goes
    // back to 0.
    EXPECT_EQ(shared.log, (Log{"end", "begin Job 2 landscape", "font Courier New 12"}));
    EXPECT_EQ(printer.X(), 0);
    printer.Close();
    printer.Close();
    EXPECT_FALSE(printer.IsOpen());
}

TEST_F(PrinterTest, WrapsByCharacterAtTheAreaWidth) {
    const struct {
        const char* name;
        int32_t areaWidth;
        // In canvas units; at 10 per character, 550 means 55 dots.
        int32_t startX; // printed before, as a run of characters
        std::string text;
        Log drawn;
        // Cursor after the write, relative to the text area. In "after text" drawing starts at 100
        // + 550 = 650, five characters reach the edge at 600, and "fg" leaves x at 20 on the
        // second line.
        int32_t x, y;
    } cases[] = {
        {"fits", 600, 0, std::string(60, 'a'), {"100,200 " + std::string(60, 'a')}, 600, 0},
        {"seventy",
         600,
         0,
         std::string(60, 'a') + std::string(10, 'b'),
         {"100,200 " + std::string(60, 'a'), "100,250 " + std::string(10, 'b')},
         100,
         50},
        {"after text", 600, 550, "abcdefg", {"650,200 abcde", "100,250 fg"}, 20, 50},
        {"words split", 50, 0, "one two", {"100,200 one t", "100,250 wo"}, 20, 50},
        {"narrower than a char", 5, 0, "abc", {"100,200 a", "100,250 b", "100,300 c"}, 10, 100},
        {"line feeds", 600, 0, "ab\ncd", {"100,200 ab", "100,250 cd"}, 20, 50},
        {"empty lines", 600, 0, "\n\nz", {"100,300 z"}, 10, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartJob(c.areaWidth);
        if (c.startX > 0) {
            // Widened for the moment so the leading dots cannot wrap, then narrowed again before
            // the text under test. This works because TextArea() hands out the printer's own
            // rectangle.
            printer.TextArea().width = 10000;
            printer.WriteText(UString(std::string(c.startX / 10, '.').c_str()));
            printer.TextArea().width = c.areaWidth;
            shared.log.clear();
        }
        EXPECT_TRUE(printer.WriteText(UString(c.text.c_str())));
        EXPECT_EQ(shared.log, c.drawn);
        EXPECT_EQ(printer.X(), c.x);
        EXPECT_EQ(printer.Y(), c.y);
        printer.Close();
    }
}

TEST_F(PrinterTest, ContinuesOnANewPageAtTheBottomOfTheArea) {
    // Two lines of 50 fill this area, so the page changes as soon as y reaches 100, even with no
    // further text waiting.
    StartJob(600, 100);
    printer.WriteLine(UString("one"));
    EXPECT_EQ(printer.Y(), 50);
    printer.WriteLine(UString("two")); // y reaches the height
    EXPECT_EQ(printer.Y(), 0);
    printer.WriteText(UString(std::string(65, 'c').c_str())); // wraps within the new page
    printer.WriteText(UString("\nd"));
    EXPECT_EQ(shared.log, (Log{"100,200 one", "100,250 two", "page", "100,200 " + std::string(60, 'c'),
                               "100,250 ccccc", "page", "100,200 d"}));

    printer.WriteText(UString("e"));
    printer.NewPage();
    EXPECT_EQ(printer.X(), 0);
    EXPECT_EQ(printer.Y(), 0);
}

TEST_F(PrinterTest, TextFromTheHighHalfOfTheCodePagePrints) {
    StartJob();
    // Through the device's string rule (wide text), as narrow code-page text and as a UString.
    EXPECT_TRUE(printer.WriteString(UString(u"21 \u00B0C")));
    // The literal is split because a hex escape takes in every hex digit that follows, and the C
    // would become part of it.
    EXPECT_TRUE(printer.WriteChars("\n5 \xB0"
                                   "C"));
    printer << UString(u"\n\u00B5m");
    EXPECT_EQ(shared.log, (Log{"100,200 21 U+176C", "100,250 5 U+176C", "100,300 U+181m"}));
}

TEST_F(PrinterTest, KeepsASurrogatePairOnOneLine) {
    // Three units fit in 30. After "ab" the first half of the pair would still fit and the second
    // would not, so both move down and "c" fills the line.
    StartJob(30);
    printer.WriteText(UString(u"ab\U0001F69Cc")); // the pair would straddle the edge at 30
    EXPECT_EQ(shared.log, (Log{"100,200 ab", "100,250 U+55357U+56988c"}));
}

TEST_F(PrinterTest, WithoutAJobNothingIsWrittenAndNothingMoves) {
    printer.SetTextArea({0, 0, 600, 100});
    EXPECT_FALSE(printer.WriteText(UString("ab\ncd")));
    EXPECT_FALSE(printer.WriteLine(UString("ef")));
    EXPECT_FALSE(printer.WriteNewLine());
    printer.NewPage();
    EXPECT_TRUE(shared.log.empty());
    EXPECT_EQ(printer.X(), 0);
    EXPECT_EQ(printer.Y(), 0);

    StartJob();
    // The printer learns of the abort only by asking the canvas, so changing these two flags is
    // enough to stop output.
    shared.aborted = true;
    shared.printing = false; // aborted by the system
    EXPECT_FALSE(printer.WriteText(UString("lost")));
    EXPECT_TRUE(printer.IsCancelled());
    EXPECT_TRUE(shared.log.empty());
}

TEST(UPrinter, WithoutAPrinterNothingStarts) {
    UPrinter::SetCanvasFactory(nullptr);
    UPrinter printer;
    EXPECT_FALSE(printer.HasPrinter());
    EXPECT_EQ(printer.Canvas(), nullptr);
    EXPECT_FALSE(printer.Start(UString("Report"), false));
    EXPECT_FALSE(printer.IsOpen());
    EXPECT_TRUE(printer.IsCancelled());
    EXPECT_EQ(printer.PageWidth(), 0);
    EXPECT_EQ(printer.PageHeight(), 0);
    EXPECT_EQ(printer.LineHeight(), 0);
    printer.SetTextArea({0, 0, 100, 100});
    EXPECT_FALSE(printer.WriteLine(UString("x")));
}

TEST(UPrinter, InstalledFactoryGivesEachPrinterItsCanvasAndTheJobEndsWithIt) {
    FakeCanvas::Shared shared;
    // The factory captures a local by reference, which is why it is uninstalled before the test
    // returns.
    UPrinter::SetCanvasFactory([&] { return std::make_unique<FakeCanvas>(shared); });
    {
        UPrinter printer;
        EXPECT_TRUE(printer.HasPrinter());
        EXPECT_EQ(printer.PageWidth(), 2000);
        // The canvas already exists by now, but the flag is read at each BeginDoc, so one printer
        // can fail first and then succeed.
        shared.failBegin = true;
        EXPECT_FALSE(printer.Start(UString("Report"), false));
        EXPECT_FALSE(printer.IsOpen());
        shared.failBegin = false;
        EXPECT_TRUE(printer.Start(UString("Report"), false));
    }
    EXPECT_EQ(shared.log.back(), "end");
    UPrinter::SetCanvasFactory(nullptr);
}

TEST_F(PrinterTest, ALongLineIsMeasuredAFewTimesPerLineNotOncePerCharacter) {
    // 60000 characters at 60 per line make 1000 lines, the last at y = 999 * 50. The height of
    // 1000000 keeps them on one page. Up to 25 measurements a line are tolerated, well under the
    // 60 that one per character would cost.
    StartJob(600, 1000000);
    shared.widthCalls = 0;
    printer.WriteText(UString(std::string(60000, 'z').c_str()));
    EXPECT_EQ(printer.Y(), 999 * 50);
    EXPECT_EQ(printer.X(), 600);
    EXPECT_LT(shared.widthCalls, 1000 * 25);
}

} // namespace
