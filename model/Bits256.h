#pragma once

#include <cstddef>
#include <cstdint>

// 256 bits: sections, controller channels or coverage cells. Bit n is bit (n mod 32) of word n / 32.
class Bits256 {
public:
    static constexpr uint16_t kBits = 256;
    static constexpr int kWords = 8;
    // 64 hexadecimal digits and the terminating zero.
    static constexpr int kHexSize = 65;

    constexpr Bits256() = default;
    constexpr explicit Bits256(uint32_t value) : words_{value, 0, 0, 0, 0, 0, 0, 0} {}

    void SetAll(bool value);
    void Set(uint16_t n, bool value) {
        if (n >= kBits) return;
        const uint32_t mask = uint32_t(1) << (n % 32);
        if (value)
            words_[n / 32] |= mask;
        else
            words_[n / 32] &= ~mask;
    }
    bool Test(uint16_t n) const { return n < kBits && ((words_[n / 32] >> (n % 32)) & 1u) != 0; }
    static constexpr uint16_t Size() { return kBits; }
    uint32_t ToULong() const { return words_[0]; }

    bool operator==(const Bits256& other) const;
    bool operator!=(const Bits256& other) const { return !(*this == other); }
    bool Any() const;
    bool IsAll(bool value) const;

    Bits256 operator&(const Bits256& other) const;
    Bits256 operator|(const Bits256& other) const;
    Bits256 operator^(const Bits256& other) const;
    Bits256 operator~() const;
    Bits256& operator&=(const Bits256& other);
    Bits256& operator|=(const Bits256& other);

    // Towards higher bit numbers; bits shifted past 255 are lost.
    Bits256& operator<<=(uint8_t n);
    // Towards lower bit numbers; bits shifted past 0 are lost.
    Bits256& operator>>=(uint8_t n);
    Bits256 operator>>(uint8_t n) const;

    double FractionSet() const;

    // One byte per bit, 0xFF when set, bit 0 first, the output advanced by stride after each: the
    // caller's buffer must hold 255 x stride + 1 bytes.
    void ToBytes(uint8_t* out, std::ptrdiff_t stride) const;

    // 64 lower-case digits, bytes from the lowest, low nibble first, then a terminating zero.
    void ToHex(char (&text)[kHexSize]) const;
    // Reads digit pairs until the text ends, a non-digit appears or all 32 bytes are read; the rest is
    // clear. A text of the older 128-bit form (17 bytes or fewer read) is widened: each old bit covers
    // two adjacent new ones. A null text reads as empty.
    void FromHex(const char* text);

private:
    uint32_t words_[kWords] = {};
};
