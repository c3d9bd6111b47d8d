/*
 * Checks a fixed set of 256 bits: single bit access, logic, shifts, expansion to bytes, and its
 * hex text form. Three helpers turn sets into something readable, so a failure shows bit numbers
 * or text instead of raw storage. FromHex gets the closest look because it accepts two layouts,
 * the full one and an older, coarser one, and tells them apart by the number of digit pairs.
 */
#include "Bits256.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

Bits256 WithBits(std::initializer_list<int> bits) {
    Bits256 b;
    for (int n : bits)
        b.Set(static_cast<uint16_t>(n), true);
    return b;
}

// Lists the set bits in ascending order, so expected lists must be sorted, whatever order the bits
// were set in.
std::vector<int> SetBits(const Bits256& b) {
    std::vector<int> out;
    for (int n = 0; n < 256; ++n)
        if (b.Test(static_cast<uint16_t>(n))) out.push_back(n);
    return out;
}

std::string Hex(const Bits256& b) {
    char text[Bits256::kHexSize];
    // Filling the buffer first makes a digit that ToHex fails to write visible as an x. The string
    // is then built up to the terminator that ToHex has to write itself.
    std::memset(text, 'x', sizeof text);
    b.ToHex(text);
    return std::string(text);
}

TEST(Bits256, ConstructionAndBits) {
    const Bits256 empty;
    EXPECT_FALSE(empty.Any());
    EXPECT_TRUE(empty.IsAll(false));
    EXPECT_EQ(Bits256::Size(), 256);
    const Bits256 v(0x80000001u);
    EXPECT_EQ(v.ToULong(), 0x80000001u);
    EXPECT_EQ(SetBits(v), (std::vector<int>{0, 31}));
    Bits256 b;
    b.Set(255, true);
    b.Set(32, true);
    EXPECT_TRUE(b.Test(255));
    EXPECT_TRUE(b.Test(32));
    EXPECT_FALSE(b.Test(31));
    b.Set(32, false);
    EXPECT_FALSE(b.Test(32));
    const Bits256 before = b;
    // 256 is one past the end. The call must change nothing, whereas a number cut to 8 bits would
    // hit bit 0.
    b.Set(256, true);
    EXPECT_EQ(b, before);
    EXPECT_FALSE(b.Test(300));
    EXPECT_FALSE(b.Test(256));
    Bits256 copy;
    copy = b;
    EXPECT_EQ(copy, b);
    EXPECT_FALSE(copy != b);
}

TEST(Bits256, AllAndLogic) {
    Bits256 all;
    all.SetAll(true);
    EXPECT_TRUE(all.IsAll(true));
    EXPECT_FALSE(all.IsAll(false));
    EXPECT_EQ(all.FractionSet(), 1.0);
    all.Set(100, false);
    EXPECT_FALSE(all.IsAll(true));
    all.SetAll(false);
    EXPECT_TRUE(all.IsAll(false));

    const Bits256 a = WithBits({1, 2, 200});
    const Bits256 b = WithBits({2, 3, 255});
    EXPECT_EQ(SetBits(a & b), (std::vector<int>{2}));
    EXPECT_EQ(SetBits(a | b), (std::vector<int>{1, 2, 3, 200, 255}));
    EXPECT_EQ(SetBits(a ^ b), (std::vector<int>{1, 3, 200, 255}));
    // a has 3 bits set, so its complement has 256 - 3 = 253.
    EXPECT_EQ((~a).FractionSet(), 253.0 / 256.0);
    EXPECT_FALSE((~a).Test(200));
    Bits256 c = a;
    c &= b;
    EXPECT_EQ(c, a & b);
    c = a;
    c |= b;
    EXPECT_EQ(c, a | b);
    EXPECT_NE(a, b);
}

TEST(Bits256, FractionSet) {
    Bits256 b;
    for (int n = 0; n < 64; ++n)
        b.Set(static_cast<uint16_t>(n), true);
    EXPECT_EQ(b.FractionSet(), 0.25);
    EXPECT_EQ(Bits256().FractionSet(), 0.0);
}

TEST(Bits256, Shifts) {
    // Bit 31 to 32 crosses the border of the low 32 bits, so a carry between neighbouring words
    // must work. Bits pushed past either end are lost and do not come round again.
    Bits256 b = WithBits({31});
    b <<= 1;
    EXPECT_EQ(SetBits(b), (std::vector<int>{32}));
    b = WithBits({255});
    b <<= 1;
    EXPECT_FALSE(b.Any());
    b = WithBits({0});
    b >>= 1;
    EXPECT_FALSE(b.Any());
    b = WithBits({32});
    b >>= 1;
    EXPECT_EQ(SetBits(b), (std::vector<int>{31}));
    const Bits256 c = WithBits({100, 3});
    const Bits256 d = c >> 4;
    EXPECT_EQ(SetBits(d), (std::vector<int>{96}));
    EXPECT_EQ(SetBits(c), (std::vector<int>{3, 100}));
    Bits256 zero = c;
    // Zero deserves its own check: code that carries bits with a shift by 32 - n would shift a
    // 32-bit value by 32 here, which C++ leaves undefined.
    zero <<= 0;
    EXPECT_EQ(zero, c);
}

// A shift by n must equal n shifts by one, for every n and a dense random pattern.
TEST(Bits256, ShiftEqualsRepeatedSingleShifts) {
    // The fixed seed gives the same pattern in each run, so a failure can be repeated.
    std::mt19937 random(7);
    Bits256 pattern;
    for (int n = 0; n < 256; ++n)
        pattern.Set(static_cast<uint16_t>(n), (random() & 1) != 0);
    for (int n = 0; n < 256; ++n) {
        Bits256 left = pattern, right = pattern, left1 = pattern, right1 = pattern;
        left <<= static_cast<uint8_t>(n);
        right >>= static_cast<uint8_t>(n);
        for (int i = 0; i < n; ++i) {
            left1 <<= 1;
            right1 >>= 1;
        }
        ASSERT_EQ(left, left1) << n;
        ASSERT_EQ(right, right1) << n;
        // The comparison above uses the same operators on both sides and would miss an error they
        // share. This one works out each bit from the untouched pattern instead.
        for (int bit = 0; bit < 256; ++bit) {
            ASSERT_EQ(left.Test(static_cast<uint16_t>(bit)),
                      bit >= n && pattern.Test(static_cast<uint16_t>(bit - n)));
            ASSERT_EQ(right.Test(static_cast<uint16_t>(bit)),
                      bit + n < 256 && pattern.Test(static_cast<uint16_t>(bit + n)));
        }
    }
}

TEST(Bits256, ToBytes) {
    const Bits256 b = WithBits({0, 2, 255});
    uint8_t out[256 * 3];
    std::memset(out, 0x55, sizeof out);
    // The second argument is the distance between output bytes. Only each third byte may be
    // written, and the 0x55 filling shows whether those between were touched.
    b.ToBytes(out, 3);
    for (int n = 0; n < 256; ++n) {
        const uint8_t expected = (n == 0 || n == 2 || n == 255) ? 0xFF : 0x00;
        ASSERT_EQ(out[3 * n], expected) << n;
        ASSERT_EQ(out[3 * n + 1], 0x55);
    }
    uint8_t dense[256];
    b.ToBytes(dense, 1);
    EXPECT_EQ(dense[1], 0);
    EXPECT_EQ(dense[2], 0xFF);
}

TEST(Bits256, ToHex) {
    // Digits run from the lowest four bits upwards, so 0x12 starts with "21". Bit 255 is the top
    // bit of the last digit, which makes that digit 8.
    const std::string h = Hex(Bits256(0x12u));
    ASSERT_EQ(h.size(), 64u);
    EXPECT_EQ(h, "21" + std::string(62, '0'));
    EXPECT_EQ(Hex(Bits256(0xABCDEF01u)), "10fedcba" + std::string(56, '0'));
    EXPECT_EQ(Hex(WithBits({255})), std::string(63, '0') + "8");
    Bits256 all;
    all.SetAll(true);
    EXPECT_EQ(Hex(all), std::string(64, 'f'));
}

TEST(Bits256, HexRoundTrip) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        Bits256 b;
        for (int n = 0; n < 256; ++n)
            b.Set(static_cast<uint16_t>(n), (random() % 3) == 0);
        // Keep a bit past the older form's reach so the text is always read as the full form.
        b.Set(static_cast<uint16_t>(136 + round % 120), true);
        char text[Bits256::kHexSize];
        b.ToHex(text);
        Bits256 back;
        // Starts full, so bits that FromHex should have cleared stand out.
        back.SetAll(true);
        back.FromHex(text);
        ASSERT_EQ(back, b) << text;
    }
    Bits256 all;
    all.SetAll(true);
    char text[Bits256::kHexSize];
    all.ToHex(text);
    Bits256 back;
    back.FromHex(text);
    EXPECT_EQ(back, all);
}

TEST(Bits256, FromHexAcceptsEitherCase) {
    Bits256 lower, upper;
    lower.FromHex("10fedcba00000000000000000000000000000000000000000000000000000000");
    upper.FromHex("10FEDCBA00000000000000000000000000000000000000000000000000000000");
    EXPECT_EQ(lower.ToULong(), 0xABCDEF01u);
    EXPECT_EQ(upper, lower);
}

TEST(Bits256, FromHexWidensOlderForm) {
    Bits256 b;
    // The digit 3 sets old bits 0 and 1, which widen to new bits 0 to 3.
    b.FromHex("30");
    EXPECT_EQ(SetBits(b), (std::vector<int>{0, 1, 2, 3}));

    // Old bit j covers new bits 2j and 2j + 1, across all 16 bytes of the older form.
    const std::string top = std::string(30, '0') + "08" + "01";
    // Fifteen zero bytes come first, then "08" sets the top bit of byte 15. That is old bit 127,
    // which widens to 254 and 255. The pair "01" after it is a seventeenth byte and is dropped.
    b.FromHex(top.c_str());
    EXPECT_EQ(SetBits(b), (std::vector<int>{254, 255}));

    const std::string old128 = "1000000000000000000000000000000"
                               "8";
    b.FromHex(old128.c_str());
    EXPECT_EQ(SetBits(b), (std::vector<int>{0, 1, 254, 255}));

    // 17 pairs: still the older form, and the seventeenth byte is dropped.
    const std::string pairs17 = std::string(32, '0') + "ff";
    b.FromHex(pairs17.c_str());
    EXPECT_FALSE(b.Any());
    const std::string pairs17b = "1" + std::string(31, '0') + "ff";
    b.FromHex(pairs17b.c_str());
    EXPECT_EQ(SetBits(b), (std::vector<int>{0, 1}));

    // 18 pairs: the full form, read as it is.
    const std::string pairs18 = "1" + std::string(31, '0') + "ff" + "01";
    // Nothing is doubled here. Byte 16 is ff and gives bits 128 to 135, while byte 17 is "01",
    // whose second digit is the high one, giving bit 136 + 4 = 140.
    b.FromHex(pairs18.c_str());
    EXPECT_EQ(SetBits(b), (std::vector<int>{0, 128, 129, 130, 131, 132, 133, 134, 135, 140}));
}

TEST(Bits256, FromHexHandlesShortAndBadText) {
    Bits256 b;
    b.SetAll(true);
    b.FromHex("");
    EXPECT_FALSE(b.Any());
    b.SetAll(true);
    // A null pointer counts as empty text and clears the set.
    b.FromHex(nullptr);
    EXPECT_FALSE(b.Any());
    // A lone digit is not a pair.
    b.FromHex("203");
    EXPECT_EQ(SetBits(b), (std::vector<int>{2, 3}));
    // Reading stops at a character that is not a digit; the rest stays clear.
    b.FromHex("1g30");
    EXPECT_FALSE(b.Any());
    b.FromHex("10 3");
    EXPECT_EQ(SetBits(b), (std::vector<int>{0, 1}));
    // More than 64 digits: the first 32 bytes only.
    const std::string full = std::string(62, '0') + "08" + "ffff";
    // "08" is byte 31 and sets bit 255. The four digits after it lie past the 64th and are
    // ignored.
    b.FromHex(full.c_str());
    EXPECT_EQ(SetBits(b), (std::vector<int>{255}));
}

} // namespace
