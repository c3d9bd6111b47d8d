/*
 * Checks how received bytes become the lines of a terminal display, and the small rules around it.
 * Bytes go through Feed in text, hex or binary mode, and the tests read back the line list and
 * whatever the two capture callbacks were given. The text object keeps state between calls, namely
 * an open last line and a byte count, so most tests begin with a new one.
 */
#include "TerminalText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

Lines Shown(const TerminalText& text) {
    return Lines(text.Lines().begin(), text.Lines().end());
}

TerminalText::Result Feed(TerminalText& text, const std::string& bytes,
                          TerminalText::Mode mode = TerminalText::Mode::Text, uint32_t width = 32) {
    return text.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                     mode, width);
}

// The last line is the open one, so input that ends with a line break leaves an empty string at
// the end. CR LF makes one break, while two CRs make two. A backspace between CR and LF splits the
// pair, and the LF then breaks a line of its own. Backspace on an empty line does nothing: AB, A,
// AC, A, empty, empty, D.
TEST(TerminalTextTest, TextBytesMakeLines) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"mixed ends", "A\r\nB\n\r", {"A", "B", ""}},
        {"CR LF LF", "A\r\n\nB", {"A", "B"}},
        {"CR LF CR LF", "A\r\n\r\n", {"A", "", ""}},
        {"lone CRs", "A\r\rB", {"A", "", "B"}},
        {"backspace", "AB\bC\b\b\bD", {"D"}},
        {"other bytes", std::string("A\x01\x7f\xffZ", 5), {"AZ"}},
        {"backspace ends a pair", "A\r\b\nB", {"A", "", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalText text;
        Feed(text, c.bytes);
        EXPECT_EQ(Shown(text), c.lines);
    }
}

// The width counts characters, and a byte takes two. Sixteen bytes fill 32 characters, and the
// seventeenth opens a new line.
TEST(TerminalTextTest, HexLinesHoldTheWidth) {
    TerminalText text;
    std::string bytes;
    for (int i = 0; i < 17; ++i)
        bytes += static_cast<char>(i == 16 ? 0xab : i);
    Feed(text, bytes, TerminalText::Mode::Hex, 2 * 16);
    ASSERT_EQ(text.Lines().size(), 2u);
    EXPECT_EQ(text.Lines()[0], "000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(text.Lines()[1], "ab");
}

// The display shows a running total at each full 1024 bytes instead of the data. 3000 bytes pass
// that mark twice, and the remaining 952 show up in ByteCount but add no line.
TEST(TerminalTextTest, BinaryCaptureWritesEveryByteAndCountsKilobytes) {
    TerminalText text;
    std::string captured;
    text.captureByte = [&](uint8_t byte) { captured += static_cast<char>(byte); };
    std::string bytes(3000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    Feed(text, bytes, TerminalText::Mode::Binary);
    EXPECT_EQ(captured, bytes);
    EXPECT_EQ(Shown(text), (Lines{"", "1024", "2048"}));
    EXPECT_EQ(text.ByteCount(), 3000u);
}

// 401 ended lines and the empty open one make 402, so the two oldest go and L3 becomes the first.
// L401 is then at index 398, with the open line after it.
TEST(TerminalTextTest, TheNewest400LinesStayInEveryMode) {
    TerminalText text;
    std::string bytes;
    for (int i = 1; i <= 401; ++i)
        bytes += "L" + std::to_string(i) + "\r";
    Feed(text, bytes);
    ASSERT_EQ(text.Lines().size(), TerminalText::MaxLines);
    EXPECT_EQ(text.Lines().front(), "L3");
    EXPECT_EQ(text.Lines()[398], "L401");
    EXPECT_EQ(text.Lines().back(), "");

    // Binary count lines keep within the display too.
    TerminalText binary;
    const std::string kilobytes(1024 * 450, 'x');
    Feed(binary, kilobytes, TerminalText::Mode::Binary);
    ASSERT_EQ(binary.Lines().size(), TerminalText::MaxLines);
    EXPECT_EQ(binary.Lines().back(), std::to_string(1024 * 450));
    // Changing to text mode on a full display must drop old lines as well.
    Feed(binary, "A\r", TerminalText::Mode::Text);
    EXPECT_EQ(binary.Lines().size(), TerminalText::MaxLines);
}

// The line is handed over without its CR LF. $GPRMC has no line end yet, so it is held back.
TEST(TerminalTextTest, TextCaptureGetsEachCompletedLine) {
    TerminalText text;
    Lines captured;
    text.captureLine = [&](const std::string& line) { captured.push_back(line); };
    Feed(text, "$GPGGA,1\r\n$GPRMC");
    EXPECT_EQ(captured, Lines{"$GPGGA,1"});
}

// Month, day and time are padded to two digits, which makes the names sort by time.
TEST(TerminalTextTest, CaptureNameAndDelays) {
    UDateTime now;
    now.Year = 2026;
    now.Month = 3;
    now.Day = 9;
    now.Hour = 7;
    now.Minute = 5;
    now.Second = 4;
    EXPECT_EQ(TerminalCaptureName(now), "GPS_20260309_070504.txt");
    EXPECT_EQ(TerminalLineDelay(0), 0.0);
    EXPECT_EQ(TerminalLineDelay(1), 0.25);
    EXPECT_EQ(TerminalLineDelay(2), 0.5);
    EXPECT_EQ(TerminalLineDelay(3), 1.0);
}

// The terminal's own port can be written to at any time, even while steering is engaged. For a
// port held elsewhere, the gate must be open and steering not engaged; an open gate alone is not
// enough.
TEST(TerminalTextTest, WritesToAHeldPortNeedTheGateAndNoSteering) {
    struct Case {
        bool own, gate, engaged, allowed;
    } cases[] = {
        {true, false, false, true},  {true, false, true, true},   {false, false, false, false},
        {false, true, false, true},  {false, true, true, false},  {false, false, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalMayWrite(c.own, c.gate, c.engaged), c.allowed)
            << c.own << c.gate << c.engaged;
}

} // namespace
