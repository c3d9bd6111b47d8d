// Field cutting and number reading shared by the receiver parser's branches. Every field of a line is
// cut in place; a missing field reads as empty, an empty or non-numeric one as 0.
#pragma once

#include "UTextTools.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace GPS::fields {

// What the text tools count as a blank: 1 to 32 and 128 to 255.
inline bool IsBlank(char c) {
    return c != 0 && static_cast<signed char>(c) <= 32;
}

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The next field up to the separator, which is overwritten with 0; leading blanks are skipped. Once the
// line has ended every further field is empty. The cursor must not be null.
inline char* Next(char*& cursor, char separator = ',') {
    while (IsBlank(*cursor))
        ++cursor;
    char* field = cursor;
    while (*cursor != 0) {
        if (*cursor == separator) {
            *cursor++ = 0;
            return field;
        }
        ++cursor;
    }
    return field;
}

inline void Skip(char*& cursor, int count) {
    for (int i = 0; i < count; ++i)
        Next(cursor);
}

inline bool HasText(const char* cursor) {
    return cursor != nullptr && *cursor != 0;
}

// A decimal number of at most maxChars digits, as StrToDouble reads it; anything that does not read as a
// finite number is 0. Plain fields of up to 15 significant digits and 22 decimals, which is every field
// receivers send, are converted here in one correctly rounded division; the rest go to StrToDouble.
inline double Number(const char* text, unsigned maxChars) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const auto slow = [text, maxChars] {
        const double value = StrToDouble(text, nullptr, maxChars);
        return std::isfinite(value) ? value : 0.0;
    };
    const char* p = text;
    while (IsBlank(*p) || *p == '+')
        ++p;
    const bool negative = *p == '-';
    if (negative) ++p;
    constexpr uint64_t exact = uint64_t{1} << 53;
    uint64_t mantissa = 0;
    unsigned used = 0;
    unsigned decimals = 0;
    while (used < maxChars && IsDigit(*p)) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
        if (++used > 15 || mantissa >= exact) return slow();
    }
    if (used == maxChars && (IsDigit(*p) || *p == '.')) return slow();
    if (*p == '.') {
        ++p;
        while (used < maxChars && IsDigit(*p)) {
            mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
            ++decimals;
            if (++used > 15 || mantissa >= exact) return slow();
        }
    }
    if (*p == 'e' || *p == 'E') return slow();
    if (used == 0) return 0.0;
    const double value = static_cast<double>(mantissa) / powers[decimals];
    return negative ? -value : value;
}

inline double NextNumber(char*& cursor, unsigned maxChars) {
    return Number(Next(cursor), maxChars);
}

// Decimal integers as the text tools read them (blanks and '+' skipped, one '-', at most maxDigits
// digits), limited to the type's range; a negative text is 0 for the unsigned ones.
inline int64_t Integer(const char* text, unsigned maxDigits) {
    const char* p = text;
    while (IsBlank(*p) || *p == '+')
        ++p;
    const bool negative = *p == '-';
    if (negative) ++p;
    uint64_t magnitude = 0;
    for (unsigned taken = 0; taken < maxDigits && IsDigit(*p) && magnitude <= UINT32_MAX; ++taken)
        magnitude = magnitude * 10 + static_cast<unsigned>(*p++ - '0');
    const int64_t value = static_cast<int64_t>(magnitude);
    return negative ? -value : value;
}

inline uint32_t UInt32(const char* text, unsigned maxDigits = 100) {
    const int64_t v = Integer(text, maxDigits);
    return v < 0 ? 0 : v > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(v);
}

inline uint16_t UInt16(const char* text, unsigned maxDigits = 100) {
    const int64_t v = Integer(text, maxDigits);
    return v < 0 ? 0 : v > 65535 ? 65535 : static_cast<uint16_t>(v);
}

inline int16_t Int16(const char* text, unsigned maxDigits = 100) {
    const int64_t v = Integer(text, maxDigits);
    return v < -32768 ? -32768 : v > 32767 ? 32767 : static_cast<int16_t>(v);
}

inline uint8_t Byte(uint32_t value) {
    return value > 255 ? 255 : static_cast<uint8_t>(value);
}

// At most n characters of text, terminated; target holds n + 1.
inline void CopyText(char* target, const char* text, unsigned n) {
    unsigned i = 0;
    for (; i < n && text[i] != 0; ++i)
        target[i] = text[i];
    target[i] = 0;
}

inline bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace GPS::fields
