/*
 * Implements a fixed 256-bit set on eight 32-bit words, working word by word where it can. The
 * binary operators copy the left operand and apply the compound form, except exclusive-or and
 * complement, which fill a fresh result. Shifts work in place, so the direction of their loops
 * matters. The text form goes through 32 bytes, lowest bits first, and reading it also accepts an
 * older form of half the width.
 */
#include "Bits256.h"

#include <bit>

void Bits256::SetAll(bool value) {
    for (uint32_t& w : words_)
        w = value ? 0xFFFFFFFFu : 0u;
}

bool Bits256::operator==(const Bits256& other) const {
    for (int i = 0; i < kWords; ++i)
        if (words_[i] != other.words_[i]) return false;
    return true;
}

bool Bits256::Any() const {
    for (uint32_t w : words_)
        if (w != 0) return true;
    return false;
}

// IsAll(false) gives the same answer as !Any(); a mix of set and clear bits fails for both values.
bool Bits256::IsAll(bool value) const {
    const uint32_t expected = value ? 0xFFFFFFFFu : 0u;
    for (uint32_t w : words_)
        if (w != expected) return false;
    return true;
}

Bits256 Bits256::operator&(const Bits256& other) const {
    Bits256 r = *this;
    r &= other;
    return r;
}

Bits256 Bits256::operator|(const Bits256& other) const {
    Bits256 r = *this;
    r |= other;
    return r;
}

Bits256 Bits256::operator^(const Bits256& other) const {
    Bits256 r;
    for (int i = 0; i < kWords; ++i)
        r.words_[i] = words_[i] ^ other.words_[i];
    return r;
}

Bits256 Bits256::operator~() const {
    Bits256 r;
    for (int i = 0; i < kWords; ++i)
        r.words_[i] = ~words_[i];
    return r;
}

Bits256& Bits256::operator&=(const Bits256& other) {
    for (int i = 0; i < kWords; ++i)
        words_[i] &= other.words_[i];
    return *this;
}

Bits256& Bits256::operator|=(const Bits256& other) {
    for (int i = 0; i < kWords; ++i)
        words_[i] |= other.words_[i];
    return *this;
}

// A shift by n in one go gives the same bits as n shifts by one.
Bits256& Bits256::operator<<=(uint8_t n) {
    const int wordShift = n / 32;
    const int bitShift = n % 32;
    // Runs from the top word down because each word is built from words at or below it, which must
    // still hold their old bits. For n = 40, word 3 becomes word 2 << 8 | word 1 >> 24.
    for (int i = kWords - 1; i >= 0; --i) {
        const int from = i - wordShift;
        uint32_t w = 0;
        if (from >= 0) {
            w = words_[from] << bitShift;
            // The carry is skipped for whole-word shifts, since shifting a 32-bit value by 32 is
            // undefined.
            if (bitShift != 0 && from > 0) w |= words_[from - 1] >> (32 - bitShift);
        }
        words_[i] = w;
    }
    return *this;
}

Bits256& Bits256::operator>>=(uint8_t n) {
    const int wordShift = n / 32;
    const int bitShift = n % 32;
    // Runs upwards, the mirror of the left shift: the sources lie at or above the word being
    // written. For n = 40, word 0 becomes word 1 >> 8 | word 2 << 24.
    for (int i = 0; i < kWords; ++i) {
        const int from = i + wordShift;
        uint32_t w = 0;
        if (from < kWords) {
            w = words_[from] >> bitShift;
            if (bitShift != 0 && from + 1 < kWords) w |= words_[from + 1] << (32 - bitShift);
        }
        words_[i] = w;
    }
    return *this;
}

Bits256 Bits256::operator>>(uint8_t n) const {
    Bits256 r = *this;
    r >>= n;
    return r;
}

double Bits256::FractionSet() const {
    int count = 0;
    for (uint32_t w : words_)
        count += std::popcount(w);
    return count / 256.0;
}

void Bits256::ToBytes(uint8_t* out, std::ptrdiff_t stride) const {
    for (uint16_t n = 0; n < kBits; ++n) {
        *out = Test(n) ? 0xFF : 0x00;
        // No step after the last bit, so the pointer stays on the last byte written.
        if (n + 1 < kBits) out += stride;
    }
}

void Bits256::ToHex(char (&text)[kHexSize]) const {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
        // Taking bytes by shifting keeps the text independent of the machine's byte order. Byte
        // 0x1A comes out as "a1".
        const uint32_t byte = (words_[i / 4] >> (8 * (i % 4))) & 0xFFu;
        text[2 * i] = kDigits[byte & 0x0Fu];
        text[2 * i + 1] = kDigits[byte >> 4];
    }
    text[64] = '\0';
}

namespace {

// Gives -1 for anything but a digit, the terminating zero included, which is what ends the loop in
// FromHex. Upper case is accepted too, though ToHex writes lower case.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

void Bits256::FromHex(const char* text) {
    uint8_t bytes[32] = {};
    int count = 0;
    if (text) {
        // The second digit is looked at only when the first is one, so the terminator is never passed.
        while (count < 32) {
            const int low = HexValue(text[2 * count]);
            if (low < 0) break;
            const int high = HexValue(text[2 * count + 1]);
            // A lone last digit is dropped, so count covers complete bytes only.
            if (high < 0) break;
            bytes[count++] = static_cast<uint8_t>(low | (high << 4));
        }
    }
    // An empty text also takes this branch and stays all clear. With 17 bytes read, the last one
    // is ignored.
    if (count - 1 <= 16) {
        // Older 128-bit form: bit k of byte i becomes bits 2k and 2k + 1 of 16-bit word i.
        uint8_t widened[32] = {};
        for (int i = 15; i >= 0; --i) {
            uint32_t word = 0;
            for (int k = 0; k < 8; ++k)
                if ((bytes[i] >> k) & 1u) word |= 3u << (2 * k);
            widened[2 * i] = static_cast<uint8_t>(word & 0xFFu);
            widened[2 * i + 1] = static_cast<uint8_t>(word >> 8);
        }
        for (int i = 0; i < 32; ++i)
            bytes[i] = widened[i];
    }
    for (int w = 0; w < kWords; ++w)
        words_[w] = uint32_t(bytes[4 * w]) | uint32_t(bytes[4 * w + 1]) << 8 |
                    uint32_t(bytes[4 * w + 2]) << 16 | uint32_t(bytes[4 * w + 3]) << 24;
}
