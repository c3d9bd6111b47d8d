/*
 * Fixes the rules of the low-level text tools: bounded copies, comparisons, tokenisers that cut a
 * buffer in place, number parsers and a scanf-like reader. The tokenisers and the scanner share
 * one pattern, a position that moves on past a field and its separator, so repeated calls walk
 * along a line. The parsers return a usable value even on failure and report the problem through
 * an optional flag. Many tests run over tables, and buffers are filled beforehand with a marker so
 * that a write outside the allowed range becomes visible.
 */
#include "UString.h"
#include "UTextTools.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Tokenises a copy of text and collects count tokens.
std::vector<std::string> Tokens(const char* text, int count, char sep, bool q = false, bool r = false) {
    // The tokeniser ends tokens by writing zeros into the text, so it needs a private, writable
    // copy and not the literal.
    std::string buffer(text);
    char* cursor = buffer.data();
    std::vector<std::string> out;
    // May ask for more tokens than the text holds; the extra calls return empty texts, which the
    // expected lists include.
    for (int i = 0; i < count; ++i)
        out.emplace_back(NextToken(cursor, sep, q, r));
    return out;
}

using V = std::vector<std::string>;

// ---- Texts ----

TEST(StrCopyN, CopiesAtMostNAndTerminates) {
    struct Case {
        const char* source;
        // Counts characters without the terminator, so the target needs room for n + 1.
        uint16_t n;
        const char* expect;
    } cases[] = {{"abcdef", 3, "abc"}, {"ab", 5, "ab"}, {"abc", 0, ""}, {nullptr, 4, ""}};
    for (const auto& c : cases) {
        char target[8];
        // The marker bytes show whether anything was written after the terminator. A null source
        // leaves an empty text.
        std::memset(target, 'x', sizeof target);
        StrCopyN(target, c.source, c.n);
        EXPECT_STREQ(target, c.expect) << c.n;
        EXPECT_EQ(target[std::strlen(c.expect) + 1], 'x') << "wrote past the terminator";
    }
    StrCopyN(nullptr, "abc", 3); // must not crash
}

TEST(WideStrCopyN, CopiesAtMostNAndTerminates) {
    char16_t target[8];
    WideStrCopyN(target, u"abcdef", 3);
    EXPECT_EQ(std::u16string(target), u"abc");
    // Must overwrite the earlier "abc", since a null source means an empty text and not "leave the
    // target alone".
    WideStrCopyN(target, nullptr, 3);
    EXPECT_EQ(target[0], 0);
}

// A null text counts as empty, and n = 0 means the length of b. That makes "abcd" equal to "abc",
// because only three characters are compared, so this works as a prefix test. The result is the
// difference of the first unequal bytes taken as signed: 0xC8 is -56, so against 'a' it gives -56
// - 97 = -153.
TEST(StrCompareN, Rules) {
    struct Case {
        const char* a;
        const char* b;
        uint16_t n;
        int expect;
    } cases[] = {
        {nullptr, nullptr, 0, 0},    {nullptr, "b", 0, -'b'},
        {"a", nullptr, 0, 'a'},      {"a", "", 0, 'a'}, // n becomes the length of b, 0
        {"abcd", "abc", 0, 0},                          // only the length of b is compared
        {"abc", "abd", 2, 0},        {"abc", "abd", 3, 'c' - 'd'},
        {"ab", "abc", 3, -'c'},      {"ab", "ab", 10, 0}, // stops at the end of both
        {"\xC8", "a", 1, -56 - 'a'},                      // signed bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrCompareN(c.a, c.b, c.n), c.expect)
            << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
}

TEST(Texts, LengthCompareWiden) {
    EXPECT_EQ(StrLength("abc"), 3u);
    EXPECT_EQ(StrLength(nullptr), 0u);
    // Only the sign of the result counts here, whereas StrCompareN above is held to exact
    // differences.
    EXPECT_LT(StrCompare("abc", "abd"), 0);
    EXPECT_GT(StrCompare("b", nullptr), 0);
    EXPECT_EQ(StrCompare(nullptr, ""), 0);

    char16_t wide[4] = {u'x', u'x', u'x', u'x'};
    WidenText(wide, "a\xE9");
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[1], 0x00E9); // by byte value, not through the code page
    EXPECT_EQ(wide[2], 0);
    WidenText(wide, nullptr);
    EXPECT_EQ(wide[0], 0);
    // A null target is ignored.
    WidenText(nullptr, "a");

    // Byte 0x80 stays 0x80 here, while a UString built from the same byte holds U+20AC. The two
    // ways of widening are not interchangeable for bytes from 0x80 to 0x9F.
    auto copy = NewWideText("\x80z");
    EXPECT_EQ(std::u16string(copy.get()), std::u16string({0x80, u'z'}));
    // A null source still gives an allocated, empty text, so the result can be read without a
    // check.
    EXPECT_EQ(NewWideText(nullptr)[0], 0);
}

TEST(Texts, BlanksIncludeHighBytes) {
    // An array and not a pointer to a literal, because trimming writes a terminator into it.
    char text[] = " \t\xC8\x80x \xC8\xFF";
    char* cursor = text;
    SkipBlanks(cursor);
    // Bytes from 0x80 up are passed over like blanks, so a field that starts with an accented
    // letter would lose it.
    EXPECT_EQ(*cursor, 'x');
    char* none = nullptr;
    SkipBlanks(none);
    EXPECT_EQ(none, nullptr);

    // Returns the last character that was kept, which tells the caller in one step whether
    // anything is left: 0 means the text is now empty.
    EXPECT_EQ(StrTrimRight(text), 'x');
    EXPECT_STREQ(text, " \t\xC8\x80x");
    char blanks[] = " \xC8 ";
    EXPECT_EQ(StrTrimRight(blanks), 0);
    EXPECT_STREQ(blanks, "");
    EXPECT_EQ(StrTrimRight(nullptr), 0);
}

// ---- Tokenisers ----

TEST(NextToken, DefaultSeparatorIsBlanksAndComma) {
    EXPECT_EQ(Tokens("a b,c", 5, 0), (V{"a", "b", "c", "", ""}));
    // The blank ends "a" and the cursor then stands on the comma, so the next token is empty.
    // Blank and comma together count as two separators, not one.
    EXPECT_EQ(Tokens("a , b", 3, 0), (V{"a", "", "b"}));
    EXPECT_EQ(Tokens("a\xC8z", 2, 0), (V{"a", "z"}));
    EXPECT_EQ(Tokens("  a   b", 2, 0), (V{"a", "b"})); // leading blanks of each token are skipped
}

TEST(NextToken, OneSeparator) {
    // Runs of separators give empty tokens; blanks are not separators, only skipped before a token.
    EXPECT_EQ(Tokens("a,,b c, d", 5, ','), (V{"a", "", "b c", "d", ""}));
    EXPECT_EQ(Tokens("a b;c", 2, ';'), (V{"a b", "c"}));
}

// The first flag keeps separators inside quotes from splitting a token, and the second also strips
// the quotes. With both set, a token that opens with a quote ends at the closing one, and the text
// from there to the next separator is dropped: "tail" appears in no token.
TEST(NextToken, Quotes) {
    struct Case {
        const char* text;
        bool q, r;
        V expect;
    } cases[] = {
        {"x,\"b,c\",d", false, false, {"x", "\"b", "c\"", "d"}},
        {"x,\"b,c\",d", true, false, {"x", "\"b,c\"", "d", ""}},
        {"x,\"b,c\",d", true, true, {"x", "b,c", "d", ""}},
        {"\"b,c\"tail,d", true, true, {"b,c", "d"}},      // the token ends at its closing quote
        {"a\"b,c\"d,e", true, false, {"a\"b,c\"d", "e"}}, // a quoted part inside a token
        {"\"open,end", true, true, {"open,end", ""}},     // unclosed quote runs to the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.text, static_cast<int>(c.expect.size()), ',', c.q, c.r), c.expect)
            << c.text << " q=" << c.q << " r=" << c.r;
}

TEST(NextToken, CursorAndNull) {
    char text[] = "ab,cd";
    char* cursor = text;
    EXPECT_STREQ(NextToken(cursor, ','), "ab");
    // The comma at index 2 has become the terminator of "ab", so the cursor goes to index 3.
    EXPECT_EQ(cursor, text + 3); // past the separator
    EXPECT_STREQ(NextToken(cursor, ','), "cd");
    // At the end there is no separator to step over. Staying on the terminator keeps further calls
    // inside the buffer.
    EXPECT_EQ(cursor, text + 5); // stays on the terminator
    char* none = nullptr;
    // A null cursor gives null and not an empty text, so a caller can tell "no text" from "no more
    // tokens".
    EXPECT_EQ(NextToken(none), nullptr);
    EXPECT_EQ(NextTokenOf(none, ","), nullptr);
}

TEST(NextTokenOf, SeparatorSet) {
    std::string buffer = "  a;b c|d,e";
    char* cursor = buffer.data();
    EXPECT_STREQ(NextTokenOf(cursor, ";|"), "a");
    EXPECT_STREQ(NextTokenOf(cursor, ";|"), "b c"); // blanks are no separators here
    EXPECT_STREQ(NextTokenOf(cursor, ";|"), "d,e");
    EXPECT_STREQ(NextTokenOf(cursor, ";|"), "");

    buffer = "  \"x;y\";z";
    // The cursor has to be taken again after each assignment, because the string may have moved
    // its storage and the earlier calls have cut up the old text.
    cursor = buffer.data();
    EXPECT_STREQ(NextTokenOf(cursor, ";", true, true), "x;y");
    EXPECT_STREQ(NextTokenOf(cursor, ";", true, true), "z");

    // No set: the token starts after the blanks and the cursor stays there.
    buffer = "  a,b";
    cursor = buffer.data();
    EXPECT_STREQ(NextTokenOf(cursor, ""), "a,b");
    // With nothing to split at, the cursor advances over the two blanks only, so the call after
    // this one returns the same token again.
    EXPECT_EQ(cursor, buffer.data() + 2);
    EXPECT_STREQ(NextTokenOf(cursor, nullptr), "a,b");
}

// ---- Number parsers ----

struct IntCase {
    const char* text;
    unsigned radix;
    unsigned max;
    // 64 bits wide so that one struct can hold both the lowest int32_t and the highest uint32_t.
    int64_t value;
    bool ok;
};

// Text after the number is accepted, but a digit cut off by the limit is not: "12a" succeeds with
// 12, while "123" with a limit of 2 gives 12 and false. Blanks may come before the sign but not
// after it, and a sign or prefix without digits fails. Leading zeros do no harm to the range
// check.
TEST(StrToInt, Table) {
    const IntCase cases[] = {
        {"  +-42", 10, 100, -42, true},
        {"1F", 16, 100, 31, true},
        {"0x1F", 16, 100, 31, true},
        {"0X1F", 16, 100, 31, true},
        {"$1F", 16, 100, 31, true},
        {"ff", 16, 100, 255, true},
        {"$", 16, 100, 0, false},
        {"abc", 10, 100, 0, false},
        {"", 10, 100, 0, false},
        {nullptr, 10, 100, 0, false},
        {"-", 10, 100, 0, false},
        {"- 5", 10, 100, 0, false},
        {"12.7", 10, 100, 12, true},
        {"12a", 10, 100, 12, true},
        {"123", 10, 2, 12, false}, // cut by the digit limit
        {"12", 10, 2, 12, true},
        {"5", 10, 0, 0, false},
        {"777", 8, 100, 511, true},
        {"78", 8, 100, 7, true},
        {"101", 2, 100, 5, true},
        {"00000000000000000000042", 10, 100, 42, true},
        {"2147483647", 10, 100, 2147483647, true},
        {"-2147483648", 10, 100, std::numeric_limits<int32_t>::min(), true},
        // Out of range clamps instead of wrapping.
        {"2147483648", 10, 100, 2147483647, false},
        {"-2147483649", 10, 100, std::numeric_limits<int32_t>::min(), false},
        {"99999999999999999999999", 10, 100, 2147483647, false},
        {"FFFFFFFF", 16, 100, 2147483647, false},
        {"111", 4000000000u, 100, 2147483647, false}, // 64-bit accumulation must not wrap either
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected flag, so a parser that forgets to set it fails
        // the row.
        bool ok = !c.ok;
        EXPECT_EQ(StrToInt(c.text, &ok, c.radix, c.max), c.value) << (c.text ? c.text : "null");
        EXPECT_EQ(ok, c.ok) << (c.text ? c.text : "null");
    }
    // The flag may be left out when the caller does not need to know about failures.
    EXPECT_EQ(StrToInt("-7"), -7); // null flag
}

// Covers the upper half of the range, which a signed parser would clamp. A minus sign is accepted
// only for zero; other negative numbers give 0 and false and do not wrap round to a large value.
TEST(StrToUInt, EveryThirtyTwoBitValue) {
    const IntCase cases[] = {
        {"0", 10, 100, 0, true},
        {"2147483647", 10, 100, 2147483647, true},
        {"2147483648", 10, 100, 2147483648, true},
        {"3000000000", 10, 100, 3000000000, true},
        {"4294967295", 10, 100, 4294967295, true},
        {"FFFFFFFF", 16, 100, 4294967295, true},
        {"0x80000000", 16, 100, 0x80000000, true},
        {"-0", 10, 100, 0, true},
        {"-1", 10, 100, 0, false},
        {"-4294967295", 10, 100, 0, false},
        {"4294967296", 10, 100, 4294967295, false},
        {"99999999999999999999999", 10, 100, 4294967295, false},
        {"100000000", 16, 100, 4294967295, false},
        {"x", 10, 100, 0, false},
        {"12345", 10, 3, 123, false},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(StrToUInt(c.text, &ok, c.radix, c.max), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

TEST(StrToUInt, RoundTripsFormattedValues) {
    for (uint32_t v : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xDEADBEEFu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        const std::string dec = std::to_string(v);
        char hex[16];
        // Writes exactly eight digits, leading zeros included, so the digit limit of 8 below is
        // just enough and does not report a cut.
        std::snprintf(hex, sizeof hex, "%08X", v);
        bool ok = false;
        EXPECT_EQ(StrToUInt(dec.c_str(), &ok), v);
        EXPECT_TRUE(ok) << dec;
        EXPECT_EQ(StrToUInt(hex, &ok, 16, 8), v);
        EXPECT_TRUE(ok) << hex;
    }
}

// Values above 65535 stop there and report false. Taking the low 16 bits would turn 70000 into
// 4464.
TEST(StrToUInt16, Table) {
    const IntCase cases[] = {
        {"70000", 10, 100, 65535, false}, {"-5", 10, 100, 0, false},        {"123", 10, 2, 12, false},
        {"12a", 10, 100, 12, true},       {"65535", 10, 100, 65535, true},  {"65536", 10, 100, 65535, false},
        {"FFFF", 16, 4, 65535, true},     {"1FFFF", 16, 100, 65535, false}, {"", 10, 100, 0, false},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(StrToUInt16(c.text, &ok, c.radix, c.max), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

// The two limits are not symmetric: -32768 is valid and 32768 is not. The low 16 bits of
// 4294967296 are all zero, so a result of 32767 shows that the clamp works on the full number.
TEST(StrToInt16, Table) {
    const IntCase cases[] = {
        {"32767", 10, 100, 32767, true},   {"32768", 10, 100, 32767, false},
        {"-32768", 10, 100, -32768, true}, {"-32769", 10, 100, -32768, false},
        {"-0x10", 16, 100, -16, true},     {"4294967296", 10, 100, 32767, false},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(StrToInt16(c.text, &ok, c.radix, c.max), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
}

// A character that is no digit gives a value that is at least the radix, so "value < radix" is the
// complete test for a digit.
TEST(DigitValue, Radixes) {
    EXPECT_EQ(DigitValue('7', 10), 7u);
    EXPECT_EQ(DigitValue('a', 16), 10u);
    EXPECT_EQ(DigitValue('F', 16), 15u);
    EXPECT_EQ(DigitValue('G', 16), 16u);
    EXPECT_EQ(DigitValue('8', 8), 8u);
    EXPECT_EQ(DigitValue('a', 10), 10u);
    // The colon follows '9' in ASCII, so plain subtraction would give 10 and pass as a digit in
    // radix 12.
    EXPECT_EQ(DigitValue(':', 12), 12u); // only decimal digits outside radix 16
}

// The maximum counts digits without the point: "3.14159" with 3 gives 3.14. Dropped decimals are
// no failure. An exponent must have digits, but one that is out of range is ignored without
// clearing the flag, so "1e1000" reads as 1.
TEST(StrToDouble, Table) {
    struct Case {
        const char* text;
        unsigned max;
        double value;
        bool ok;
    } cases[] = {
        {"-12.5e2", 30, -1250, true}, {".5", 30, 0.5, true},
        {"1e", 30, 1, false},  // the exponent has no digits
        {"3.14", 1, 3, false}, // integer part cut by the maximum
        {"3.14159", 3, 3.14, true},   {" \t+2.25", 30, 2.25, true},
        {"1.5E-3", 30, 0.0015, true}, {"2e+3", 30, 2000, true},
        {"7e5", 2, 7, true},                                   // fewer than two characters left: no exponent
        {"7e5", 3, 700000, true},     {"1e1000", 30, 1, true}, // exponent outside -999..999 is not applied
        {"12.", 30, 12, true},        {"5432109.123456789", 30, 5432109.123456789, true},
        {"abc", 30, 0, false},        {"", 30, 0, false},
        {nullptr, 30, 0, false},      {".", 30, 0, false},
        {"-", 30, 0, false},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        // This comparison allows a few units in the last place; the next test demands exact
        // equality.
        EXPECT_DOUBLE_EQ(StrToDouble(c.text, &ok, c.max), c.value) << (c.text ? c.text : "null");
        EXPECT_EQ(ok, c.ok) << (c.text ? c.text : "null");
    }
}

// Settings files store doubles as "%.12lf": what is read back must be the nearest double, or a
// reloaded record compares unequal to the one that was saved.
TEST(StrToDouble, ReadsTheNearestDouble) {
    for (const char* text : {"0.75", "1.17", "0.9", "0.1", "-0.3", "123456.789012345678", "2.5e-7", "1e22"}) {
        bool ok = false;
        // Compared bit for bit with the C library. Multiplying by 0.1 step by step would miss the
        // nearest double for some of these. strtod reads the decimal point of the current locale,
        // so the test needs one that uses a point.
        EXPECT_EQ(StrToDouble(text, &ok), std::strtod(text, nullptr)) << text;
        EXPECT_TRUE(ok) << text;
    }
}

// Unlike StrToInt, this parser has no flag, so a bad text and a real zero look alike. It knows no
// hexadecimal prefix and stops at the x, so "0x1F" gives 0. Out-of-range numbers still clamp.
TEST(StringToLong, CDecimalRules) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"  -42x", -42},
        {"x5", 0},
        {"0x1F", 0},
        {"+7", 7},
        {"\n\t 9", 9},
        {nullptr, 0},
        {"2147483647", INT32_MAX},
        {"99999999999999", INT32_MAX},
        {"-99999999999999", INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToLong(c.text), c.value) << (c.text ? c.text : "null");
}

TEST(UStringNumbers, UseTheNarrowText) {
    bool ok = false;
    EXPECT_EQ(UString("4294967295").ToUInt(&ok), 4294967295u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(UString("-12").ToInt(&ok), -12);
    EXPECT_TRUE(ok);
    // The same clamp as in the plain parser: the largest 16-bit value, with false to report it.
    EXPECT_EQ(UString("70000").ToUInt16(&ok), 65535);
    EXPECT_FALSE(ok);
    // The radix and the digit limit are passed after the flag, as in the free functions.
    EXPECT_EQ(UString("ff").ToUInt16(&ok, 16, 2), 255);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(UString("2.5").ToDouble(&ok), 2.5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(UString().ToInt(&ok), 0);
    EXPECT_FALSE(ok);
}

// ---- ScanText ----

TEST(ScanText, PointFileLine) {
    const char* line = "5432109.5,-12.25,3.0,2147483649,1.5,2,-3e1\r";
    double x = 0, y = 0, z = 0, a = 0, b = 0, c = 0;
    // Needs all 32 bits: the value in the line is 2^31 + 1, which does not fit a signed field.
    uint32_t flags = 0;
    const char* end = ScanText(line, "%lf,%lf,%lf,%lu,%lf,%lf,%lf", &x, &y, &z, &flags, &a, &b, &c);
    EXPECT_DOUBLE_EQ(x, 5432109.5);
    EXPECT_DOUBLE_EQ(y, -12.25);
    EXPECT_DOUBLE_EQ(z, 3.0);
    EXPECT_EQ(flags, 2147483649u);
    EXPECT_DOUBLE_EQ(a, 1.5);
    EXPECT_DOUBLE_EQ(b, 2);
    EXPECT_DOUBLE_EQ(c, -30);
    EXPECT_EQ(end, line + std::strlen(line)); // past the field and the one blank after it
}

// The conversions have fixed widths that differ from scanf: %d and %u fill 16 bits, and 32 bits
// need %ld and %lu. Values that are too large lose their upper bits, so 300 gives 44 and 70000
// gives 4464.
TEST(ScanText, EveryConversion) {
    uint8_t b = 0;
    int8_t c = 0;
    int16_t d = 0;
    uint16_t u = 0;
    int32_t ld = 0;
    uint32_t lu = 0;
    float f = 0;
    double lf = 0;
    // Has to hold the complete rest of the line, because %s does not stop at a blank.
    char s[16];
    const char* text = "  300 -1 -2 70000 -100000 4000000000 1.5 2.25 tail text";
    ScanText(text, "%b %c %d %u %ld %lu %f %lf %s", &b, &c, &d, &u, &ld, &lu, &f, &lf, s);
    EXPECT_EQ(b, 300 % 256); // the low byte
    EXPECT_EQ(c, -1);
    EXPECT_EQ(d, -2);
    EXPECT_EQ(u, 70000 % 65536); // "%u" is 16 bits
    EXPECT_EQ(ld, -100000);
    EXPECT_EQ(lu, 4000000000u);
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_DOUBLE_EQ(lf, 2.25);
    EXPECT_STREQ(s, "tail text"); // "%s" takes the rest of the text
}

TEST(ScanText, FormatGrammar) {
    int16_t a = 0, b = 0;
    double x = 0;
    // Literal characters are not matched, widths and precisions are passed over, "%%" and unknown
    // conversions take no target.
    ScanText("7 8 9.5", "A=%5d%% %q B=%-3d C=%8.3lf", &a, &b, &x);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    EXPECT_DOUBLE_EQ(x, 9.5);

    // Bytes outside "!".."z" are skipped before a field; missing fields read as 0.
    int32_t n = 5, m = 5;
    // The five bytes before the blank are above 'z' and are skipped, so the first field is 42. No
    // second field exists, and the target becomes 0; it does not keep its old 5.
    ScanText("\xC8{|}~ 42", "%ld %ld", &n, &m);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(m, 0);

    // The position moves over the field up to a comma, then one comma.
    int32_t p = 0, q = 0;
    const char* text = "1x,,2";
    const char* end = ScanText(text, "%ld", &p);
    // The number ends at the x, but the position moves on to the comma at index 2 and then past
    // it, to 3. Unread characters of a field therefore never spill into the next one.
    EXPECT_EQ(end, text + 3);
    ScanText(end, "%ld", &q);
    EXPECT_EQ(q, 0); // the second comma starts the next field
}

TEST(ScanText, NullsAndTargets) {
    int32_t v = 1;
    // A null text comes back as null, and a null format returns the text itself; neither case
    // touches the target.
    EXPECT_EQ(ScanText(nullptr, "%ld", &v), nullptr);
    const char* text = "5";
    EXPECT_EQ(ScanText(text, nullptr, &v), text);
    EXPECT_EQ(v, 1);
    // More conversions than targets: stops without reading further.
    const char* two = "5 6";
    // The position is just past the first field and its blank, so a later call could go on with
    // the 6.
    EXPECT_EQ(ScanText(two, "%ld %ld", &v), two + 2);
    EXPECT_EQ(v, 5);
}

TEST(ScanText, WrongKindStoresNothingButKeepsFieldsAligned) {
    float f = -1;
    double x = 0;
    // The first conversion needs a double but gets a float. Nothing is written to it, yet its
    // field is used up, so x still receives the second number.
    ScanText("1.5 2.5", "%lf %lf", &f, &x);
    EXPECT_EQ(f, -1);
    EXPECT_DOUBLE_EQ(x, 2.5);
}

TEST(ScanText, TextNeverPassesItsTarget) {
    struct Case {
        const char* format;
        const char* expect;
        // From this index on the marker bytes have to survive. "%3s" writes 3 letters and a
        // terminator, so index 4 is the first that must be unchanged.
        size_t written; // bytes of the target written, terminator included
    } cases[] = {
        {"%s", "abcdefg", 8}, // cut to the target: 7 bytes and the terminator
        {"%3s", "abc", 4},    // a width cuts too, and is terminated
        {"%5s", "abcde", 6},
        {"%20s", "abcdefg", 8}, // a width larger than the target is capped
    };
    for (const auto& c : cases) {
        char buffer[12];
        std::memset(buffer, 'x', sizeof buffer);
        // The target is declared with 8 bytes although the array has 12, so an overrun would land
        // in the last four bytes, where the loop below finds it.
        ScanText("abcdefghijkl", c.format, ScanTarget(buffer, 8));
        EXPECT_STREQ(buffer, c.expect) << c.format;
        for (size_t i = c.written; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], 'x') << c.format << " wrote byte " << i;
    }

    // A short text in a width is zero-filled to the width.
    char field[8];
    std::memset(field, 'x', sizeof field);
    ScanText("ab", "%5s", field);
    // The width of 5 is filled up: two letters, three zeros and the terminator make 6 bytes, and
    // the last two keep their marker.
    EXPECT_EQ(std::string(field, 8), std::string("ab\0\0\0\0xx", 8));

    // An array target carries its own size.
    char small[4];
    ScanText("longer text", "%s", small);
    // Four bytes hold three letters and the terminator, with no size given by the caller.
    EXPECT_STREQ(small, "lon");

    char untouched = 'x';
    // With a size of 0 there is no room even for a terminator, so nothing may be written.
    ScanText("abc", "%s", ScanTarget(&untouched, 0));
    EXPECT_EQ(untouched, 'x');
}

TEST(ScanText, IgnoresProcessLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string saved = old ? old : "C";
    // Needs a locale whose decimal sign is a comma; a parser that followed it would stop at the
    // point and read 1.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    double x = 0;
    ScanText("1.5", "%lf", &x);
    // The locale belongs to the whole process, so it is restored before the check and the
    // following tests see the old one.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_DOUBLE_EQ(x, 1.5);
}

// ---- Other tools ----

TEST(OtherTools, SwapsMeanAndBlocks) {
    EXPECT_EQ(SwapBytes16(0x1122), 0x2211);
    EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
    EXPECT_EQ(SwapBytes64(0x0102030405060708ull), 0x0807060504030201ull);

    RunningMean mean;
    // Without values the mean is defined as 0, which avoids a division of zero by zero.
    EXPECT_EQ(mean.Mean(), 0);
    mean.Add(1);
    mean.Add(4);
    EXPECT_DOUBLE_EQ(mean.Mean(), 2.5);
    // Reset clears the count along with the sum, so the object can be used again as if new.
    mean.Reset();
    EXPECT_EQ(mean.Mean(), 0);
    EXPECT_EQ(mean.Count(), 0u);

    uint8_t block[4] = {1, 2, 3, 4};
    // Clears the two middle bytes; the neighbours on both sides are checked so that an error of
    // one in start or length is noticed.
    ClearMemory(block + 1, 2);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], 0);
    EXPECT_EQ(block[2], 0);
    EXPECT_EQ(block[3], 4);
    const uint8_t source[2] = {7, 8};
    MemCopy(block, source, 2);
    EXPECT_EQ(block[0], 7);
    EXPECT_EQ(block[1], 8);
}

} // namespace
