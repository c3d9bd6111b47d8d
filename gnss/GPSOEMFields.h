// Field cutting and number reading shared by the receiver parser's branches. Every field of a line is
// cut in place; a missing field reads as empty, an empty or non-numeric one as 0.
#pragma once

#include "UTextTools.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace GPS::fields {

// The next comma field; empty (never null) once the line has ended.
inline char* Next(char*& cursor, char separator = ',') {
    static char empty[1] = {0};
    if (cursor == nullptr) return empty;
    return NextToken(cursor, separator);
}

inline void Skip(char*& cursor, int count) {
    for (int i = 0; i < count; ++i)
        Next(cursor);
}

inline bool HasText(const char* cursor) {
    return cursor != nullptr && *cursor != 0;
}

// A decimal number of at most maxChars digits; anything that does not read as a finite number is 0.
inline double Number(const char* text, unsigned maxChars) {
    const double value = StrToDouble(text, nullptr, maxChars);
    return std::isfinite(value) ? value : 0.0;
}

inline double NextNumber(char*& cursor, unsigned maxChars) {
    return Number(Next(cursor), maxChars);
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
