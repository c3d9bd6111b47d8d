/*
 * Checks the UTF-16 and UTF-8 conversions both ways with characters of one to four bytes, and that
 * malformed input turns into U+FFFD.
 */
#include "Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, RoundTrip) {
    const std::u16string text = u"Feld caf\u00E9 \u20AC \U0001F33E";
    const std::string bytes = platform::ToUtf8(text);
    EXPECT_EQ(bytes, "Feld caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\xBE");
    EXPECT_EQ(platform::FromUtf8(bytes), text);
}

TEST(Utf8, LoneSurrogatesAndMalformedBytesBecomeReplacements) {
    EXPECT_EQ(platform::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(platform::FromUtf8("a\xE9z"), u"a\uFFFDz");
    EXPECT_EQ(platform::FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD"); // overlong
    EXPECT_EQ(platform::FromUtf8("\xE2\x82"), u"\uFFFD\uFFFD"); // cut short
    // These bytes would encode the surrogate U+D800; each is replaced on its own.
    EXPECT_EQ(platform::FromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

} // namespace
