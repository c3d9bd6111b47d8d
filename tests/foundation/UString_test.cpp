/*
 * Pins the behaviour of the string class and its formatter, including the places where the
 * formatter departs from standard printf. Many checks are rows of a table with a label, the result
 * and the expected wide text, which one helper compares and prints in readable form. The remaining
 * tests cover capacity limits, conversion between bytes and wide characters, ownership of copies,
 * cutting at the edges, and tokens taken off the front of a string. The expected values are the
 * contract: callers depend on the unusual results as well as on the ordinary ones.
 */
#include "UString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

std::string Show(const UWideString& s) {
    std::string out;
    for (char16_t c : s) {
        if (c >= 32 && c < 127)
            out.push_back(static_cast<char>(c));
        else
            out += "\\u" + std::to_string(static_cast<unsigned>(c));
    }
    return out;
}

struct Case {
    const char* what;
    // Holds a finished result: the operations run while the table is being built, before Check
    // looks at the first row.
    UString got;
    UWideString expected;
};

void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(c.got.Wide(), c.expected) << c.what << ": got \"" << Show(c.got.Wide()) << "\"";
}

// Several rules differ from printf. %u keeps 16 bits, so 70000 gives 70000 - 65536 = 4464.
// Hexadecimal fills with zeros even with a minus flag. An unknown conversion prints nothing and
// takes no argument, so "%i%d" with 5 gives a single 5. In "% d" the space is the unknown
// conversion, and the d stays as text.
TEST(UStringFormat, ConversionRules) {
    // Typed null pointers, so that %s and %ls receive the kind of pointer they expect.
    const char16_t* nullWide = nullptr;
    const char* nullNarrow = nullptr;
    // For fixed point, zero decimals truncate (2.99 gives 2) while one or more round (2.99 gives
    // 3.0). A bare %lf prints the integer part, and a width without a precision gives two
    // decimals. The precision is limited to the width less one: "%3.5lf" of 1.25 uses 2 decimals,
    // and "%1.1lf" of 2.7 uses none and so gives 2.
    Check({
        // integers
        {"%u keeps 16 bits", UString::Format("%u", 70000u), u"4464"},
        {"%lu keeps 32 bits", UString::Format("%lu", 70000u), u"70000"},
        {"%lu max", UString::Format("%lu", 4294967295u), u"4294967295"},
        {"%d min", UString::Format("%d", INT_MIN), u"-2147483648"},
        {"%ld same as %d", UString::Format("%ld", -7), u"-7"},
        {"%03u", UString::Format("%03u", 7u), u"007"},
        {"%+d", UString::Format("%+d", 5), u"+5"},
        {"%05d negative", UString::Format("%05d", -42), u"-0042"},
        {"%+05d", UString::Format("%+05d", 42), u"+0042"},
        {"%-4d", UString::Format("%-4d|", 7), u"7   |"},
        {"%-04d zero fill wins", UString::Format("%-04d|", 7), u"0007|"},
        {"%4d", UString::Format("%4d", -7), u"  -7"},
        {"width never cuts", UString::Format("%2u", 123u), u"123"},
        {"width above 20 counts as 20", UString::Format("%30d", 1), UWideString(19, u' ') + u"1"},
        // hexadecimal
        {"%08lx", UString::Format("%08lx", 0x1A2Bu), u"00001a2b"},
        {"%02X", UString::Format("%02X", 255u), u"FF"},
        {"%10x zero-filled", UString::Format("%10x", 0x1234u), u"0000001234"},
        {"%-6x still zero-filled", UString::Format("%-6x", 0xABu), u"0000ab"},
        {"%x of 0", UString::Format("%x", 0u), u"0"},
        {"%2x wider value", UString::Format("%2x", 0x12345u), u"12345"},
        // texts and characters
        {"%s null", UString::Format("%s", nullNarrow), u"(null)"},
        {"%ls null", UString::Format("%ls", nullWide), u"(null)"},
        {"%ls", UString::Format("[%ls]", u"w\u00e9de"), u"[w\u00e9de]"},
        {"%5s", UString::Format("%5s", "ab"), u"   ab"},
        {"%-5s", UString::Format("%-5s|", "ab"), u"ab   |"},
        {"%1s longer text", UString::Format("%1s", "abc"), u"abc"},
        {"%.3s precision ignored", UString::Format("%.3s", "abcdef"), u"abcdef"},
        {"%s byte widened by value", UString::Format("%s", "\xb0\x80"), u"\u00b0\u0080"},
        {"format byte widened", UString::Format("\xb0"), u"\u00b0"},
        {"%c low byte", UString::Format("%c", 0x1B0), u"\u00b0"},
        {"%%", UString::Format("100%%"), u"100%"},
        // unknown conversions take no argument
        {"%i", UString::Format("%i%d", 5), u"5"},
        {"%e %g %p", UString::Format("a%eb%gc%pd"), u"abcd"},
        {"space flag", UString::Format("% d", 5), u"d"},
        {"ends inside a conversion", UString::Format("ab%5"), u"ab"},
        {"lone percent at end", UString::Format("ab%"), u"ab"},
        // fixed point
        {"%.0lf truncates", UString::Format("%.0lf", 2.99), u"2"},
        {"%.0lf negative", UString::Format("%.0lf", -2.7), u"-2"},
        {"%.1lf rounds", UString::Format("%.1lf", 2.99), u"3.0"},
        {"%lf integer part", UString::Format("%lf", 12.9), u"12"},
        {"%f integer part", UString::Format("%f", -12.9), u"-12"},
        {"%5lf two decimals", UString::Format("%5lf", 1.5), u" 1.50"},
        {"%02.0lf", UString::Format("%02.0lf", 5.0), u"05"},
        {"%5.0lf", UString::Format("%5.0lf", 12.0), u"   12"},
        {"%+4.0lf", UString::Format("%+4.0lf", 12.0), u" +12"},
        {"%-5.1lf", UString::Format("%-5.1lf|", 3.14), u"3.1  |"},
        {"%05.1lf", UString::Format("%05.1lf", 3.14), u"003.1"},
        {"%4.1lf", UString::Format("%4.1lf", 5.5), u" 5.5"},
        {"%.2lf small negative", UString::Format("%.2lf", -0.001), u"-0.00"},
        {"%.1lf negative", UString::Format("%.1lf", -0.3), u"-0.3"},
        {"%1.1lf width below 2", UString::Format("%1.1lf", 2.7), u"2"},
        {"%3.5lf precision cut to width-1", UString::Format("%3.5lf", 1.25), u"1.25"},
        {"%.3lf", UString::Format("%.3lf", 500123.4567), u"500123.457"},
        {"out of range clamps", UString::Format("%lf", 1e12), u"4294967295"},
        {"NaN", UString::Format("%.1lf", std::nan("")), u"0.0"},
        // mixed
        {"point line", UString::Format("%lf,%lf,%lu,%.3lf", 500123.456, -6.5, 0x80000001u, 0.25),
         u"500123,-6,2147483649,0.250"},
    });
}

TEST(UStringFormat, CapacityCutsAndTerminates) {
    const std::string long600(600, 'a');
    // The result is limited by the length of the format: twice that length plus 511. Here the
    // format has 2 characters, so 600 letters are cut to 2 x 2 + 511 = 515.
    EXPECT_EQ(UString::Format("%s", long600.c_str()).Length(), 515);
    EXPECT_EQ(UString::Format("x%s", long600.c_str()).Length(), 517); // 2 x 3 + 511

    struct Cut {
        // Counts the terminator, so capacity 5 leaves room for 4 characters and capacity 1 for
        // none. Capacity 0 does not mean an empty buffer: up to 65534 characters are written,
        // which is why the buffer below is so large.
        uint32_t capacity;
        size_t expectedLength;
    };
    const std::string long70k(70000, 'b');
    for (const Cut& c : std::vector<Cut>{{1, 0}, {2, 1}, {5, 4}, {0, 65534}}) {
        // The filler makes a missing terminator visible, because the measured length would then
        // run on into the # characters.
        UWideString buffer(70001, u'#');
        // PrintText takes a va_list, and only a variadic function can make one, hence this small
        // wrapper.
        auto print = [&](const char* format, ...) {
            va_list args;
            va_start(args, format);
            PrintText(buffer.data(), c.capacity, format, args);
            va_end(args);
        };
        print("%s", long70k.c_str());
        EXPECT_EQ(std::char_traits<char16_t>::length(buffer.c_str()), c.expectedLength) << c.capacity;
        // Printing again into the same buffer must end the shorter text properly and leave nothing
        // of the long one in view. Five digits fit unless the capacity is smaller: capacity 5
        // still gives 4.
        print("%05d", 12345);
        EXPECT_EQ(std::char_traits<char16_t>::length(buffer.c_str()), std::min<size_t>(5, c.expectedLength))
            << c.capacity;
    }
}

TEST(UStringFormat, PrintNumberCountsAgainstCapacity) {
    char16_t out[8] = {};
    char16_t* cursor = out;
    uint32_t remaining = 3;
    // The function returns the number of characters written, moves the cursor on by that number
    // and takes it off the remaining room: 3 - 3 = 0. A caller can therefore chain calls on the
    // same cursor and counter.
    EXPECT_EQ(PrintNumber(cursor, remaining, 42, 6, false, true, false, true), 3);
    EXPECT_EQ(cursor, out + 3);
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(UWideString(out, 3), u"-42");
}

TEST(UStringFormat, FormatWideUsesStandardRules) {
    // Unlike Format, this one does not cut %u to 16 bits: 70000 stays 70000.
    EXPECT_EQ(UString::FormatWide("%02d:%02u %s", 7, 70000u, "h").Wide(), u"07:70000 h");
    // The limit is fixed at 161 characters, so a text of 300 is cut without an error.
    EXPECT_EQ(UString::FormatWide("%s", std::string(300, 'z').c_str()).Length(), 161);
}

TEST(UString, CodePageRoundTripsEveryByte) {
    std::string bytes;
    // Starts at 1 because a zero byte would end the text. Byte b therefore sits at index b - 1,
    // which explains the subtraction in the checks below.
    for (int b = 1; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    UString s(bytes.c_str());
    ASSERT_EQ(s.Length(), 255);
    // 0x80 and 0x9F go through the code page table to other code points, while 0x81 has no
    // character there and keeps its own value, as does 0xE9. Because of this each byte can be
    // turned back.
    EXPECT_EQ(s.CharAt(0x80 - 1), u'\u20ac');
    EXPECT_EQ(s.CharAt(0x9F - 1), u'\u0178');
    EXPECT_EQ(s.CharAt(0x81 - 1), u'\u0081');
    EXPECT_EQ(s.CharAt(0xE9 - 1), u'\u00e9');
    EXPECT_EQ(std::string(s.NarrowText()), bytes);
    // The copy belongs to the caller and is an array, so it needs delete[], which this pointer
    // type supplies.
    std::unique_ptr<char[]> copy(s.NewNarrowCopy());
    EXPECT_EQ(std::string(copy.get()), bytes);
    EXPECT_TRUE(s.Equals(bytes.c_str()));
    EXPECT_EQ(NarrowCp1252(u'\u0080'), 0x80); // units outside the table's image keep their low byte
    EXPECT_EQ(NarrowCp1252(u'\u4142'), 0x42);
}

TEST(UString, NarrowCopiesAreRebuiltEachTime) {
    UString s("abc");
    const char* first = s.NarrowText();
    EXPECT_STREQ(first, "abc");
    // After the change a new call is needed to see the new text. Only the address of the first
    // result is compared below; its characters are not read again.
    s.AppendChar('d');
    const char* second = s.ToChars();
    EXPECT_NE(first, second);
    EXPECT_STREQ(second, "abcd");
    std::unique_ptr<char16_t[]> wide(s.NewWideCopy());
    EXPECT_EQ(UWideString(wide.get()), u"abcd");
    // An empty string still gives valid pointers, so callers can pass them on without a null
    // check.
    EXPECT_STREQ(UString().NarrowText(), "");
    EXPECT_NE(UString().WideText(), nullptr);
}

TEST(UString, CopiesAreIndependent) {
    UString a("abc");
    UString b(a);
    // Each copy is changed right after it was taken. If two strings shared a buffer, the added
    // letter would turn up in the one it was copied from.
    b.AppendNarrow("d");
    UString c;
    c = b;
    c.Append(UString("e"));
    EXPECT_EQ(a, UString("abc"));
    EXPECT_EQ(b, UString("abcd"));
    EXPECT_EQ(c, UString("abcde"));
    UString moved(std::move(c));
    EXPECT_EQ(moved, UString("abcde"));
}

TEST(UString, CutOperationsAtTheirEdges) {
    const UString s("abcdef");
    // Mid counts from 0 and SubString from 1, so Mid(1, 3) and SubString(2, 3) both give "bcd".
    // Positions and counts outside the text are cut to fit and do not fail. Insert at 5 in a text
    // of 3 adds 5 - 3 = 2 fill characters when a fill is given and otherwise appends. Trimming
    // also removes control characters such as 0x01.
    Check({
        {"Left shorter", s.Left(2), u"ab"},
        {"Left past end", s.Left(100), u"abcdef"},
        {"Left 0", s.Left(0), u""},
        {"Right", s.Right(2), u"ef"},
        {"Right past end", s.Right(100), u"abcdef"},
        {"Rest", s.Rest(4), u"ef"},
        {"Rest at end", s.Rest(6), u""},
        {"Mid", s.Mid(1, 3), u"bcd"},
        {"Mid count past end", s.Mid(4, 10), u"ef"},
        {"Mid at end", s.Mid(6, 1), u""},
        {"SubString", s.SubString(2, 3), u"bcd"},
        {"SubString index below 1", s.SubString(-3, 2), u"ab"},
        {"SubString count cut", s.SubString(5, 10), u"ef"},
        {"SubString past end", s.SubString(7, 1), u""},
        {"SubString count 0", s.SubString(1, 0), u""},
        {"Trim", UString("\tab \r").Trim(), u"ab"},
        {"Trim blanks only", UString("   ").Trim(), u""},
        {"TrimLeft", UString(" ab ").TrimLeft(), u"ab "},
        {"TrimRight", UString(" ab \x01").TrimRight(), u" ab"},
        {"Insert inside", UString("abc").Insert(1, "X"), u"aXbc"},
        {"Insert at end", UString("abc").Insert(3, "X", '.'), u"abcX"},
        {"Insert past end with fill", UString("abc").Insert(5, "X", '.'), u"abc..X"},
        {"Insert past end no fill", UString("abc").Insert(5, "X"), u"abcX"},
        {"RepeatChar", UString::RepeatChar('-', 3), u"---"},
        {"ConcatChars", UString("C:\\Farm").ConcatChars("\\Job.ini"), u"C:\\Farm\\Job.ini"},
        {"Upper", UString("ab\xe9\xff\x9a\xb5\xdf").UpperCase(), u"AB\u00c9\u0178\u0160\u00b5\u00df"},
        {"Lower", UString("AB\xc9\x9f\x8a\xd7").LowerCase(), u"ab\u00e9\u00ff\u0161\u00d7"},
    });
    EXPECT_EQ(s.CharAt(5), u'f');
    // One past the end reads as 0, so a loop may test for the terminator without asking for the
    // length.
    EXPECT_EQ(s.CharAt(6), 0);
    EXPECT_EQ(s.Find("cd"), 2);
    EXPECT_EQ(s.Find("x"), -1);
    // The narrow argument has to be converted through the code page before comparing, because byte
    // 0x80 is stored as U+20AC.
    EXPECT_TRUE(UString("\x80").Equals("\x80"));
    EXPECT_TRUE(s.Differs("abcdeF"));
    EXPECT_TRUE(UString("a\xe9").HasNonAscii());
    // 0x7F is the last code that counts as ASCII.
    EXPECT_FALSE(UString("a\x7f").HasNonAscii());
}

TEST(UString, NextTokenOfGroupsAndRemovesQuotes) {
    struct TokenCase {
        const char* text;
        // Passed as the third argument below. It decides whether the quotes around a grouped token
        // are stripped; grouping itself is on for all these rows.
        bool removal;
        std::vector<UWideString> tokens;
    };
    const std::vector<TokenCase> cases = {
        {"  a, \"b,c\",d", false, {u"a", u"\"b,c\"", u"d", u""}},
        {"  a, \"b,c\",d", true, {u"a", u"b,c", u"d", u""}},
        {"a ,b", false, {u"a ", u"b", u""}},
        {"a;;b", false, {u"a", u"", u"b"}},
    };
    for (const TokenCase& c : cases) {
        UString s(c.text);
        // Each call takes one token and its separator off the front of s, so the order of the
        // expected texts matters. Blanks before a token are skipped but those after it stay, as in
        // "a ". The final empty text in some rows is what a call on a used-up string returns.
        for (const UWideString& expected : c.tokens)
            EXPECT_EQ(s.NextTokenOf(",;", true, c.removal).Wide(), expected) << c.text;
        EXPECT_TRUE(s.IsEmpty()) << c.text;
    }

    UString noGrouping("\"a,b\",c");
    // With grouping off, the comma inside the quotes separates like any other.
    EXPECT_EQ(noGrouping.NextToken(',', false, false).Wide(), u"\"a");
    EXPECT_EQ(noGrouping.Wide(), u"b\",c");

    UString unchanged(" a,b ");
    // Without separators nothing is taken: the result is empty and the string keeps even its
    // leading blanks.
    EXPECT_TRUE(unchanged.NextTokenOf("", true, false).IsEmpty());
    EXPECT_TRUE(unchanged.NextTokenOf(nullptr, true, false).IsEmpty());
    EXPECT_EQ(unchanged.Wide(), u" a,b ");
}

} // namespace
