/*
 * Edits and parses zero-terminated byte strings: trimming, bounded copies, in-place token cutting,
 * number parsing and format-driven field reading. The StrTo integer parsers share ReadInteger,
 * which yields sign and magnitude, and two clamp templates narrow that to the wanted type.
 * StrToDouble collects the accepted characters and leaves the conversion to the C library.
 * ScanTextList walks format and text together and passes each field to Store, which picks a parser
 * by conversion. The UString members at the end narrow their text and use the same parsers.
 */
#include "UTextTools.h"

#include <string>

#include "UString.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace {

// The cast makes bytes from 128 up negative, so 0xE9 (-23) counts as a blank. Excluding the
// terminator is what stops the skipping loops at the end of the text.
bool IsBlank(char c) noexcept {
    return c != 0 && static_cast<signed char>(c) <= 32;
}

bool IsDecimal(char c) noexcept {
    return c >= '0' && c <= '9';
}

// The C library's white space in the "C" locale.
bool IsCSpace(char c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void SetFlag(bool* ok, bool value) noexcept {
    if (ok) *ok = value;
}

// The integer parsers share one reader. It accumulates in 64 bits and stops taking digits once the value
// passes 32 bits, so every 32-bit value reads back exactly and larger ones stay larger for the range checks.
struct Integer {
    uint64_t magnitude = 0;
    bool negative = false;
    bool ok = false;
};

constexpr uint64_t kTooBig = uint64_t{1} << 33; // any value past 32 bits, kept small for the signed checks

// Skips blanks and plus signs, takes one minus, then collects digits up to a point, a non-digit or
// the limit. In radix 16 markers are passed over between digits too: "0x1F" reads 0, skips x, then
// reads 1 and F, giving 31. Text behind the digits is no error: "12 mm" gives 12.
Integer ReadInteger(const char* text, unsigned radix, unsigned maxDigits) noexcept {
    Integer r;
    if (!text) return r;
    const char* p = text;
    while (IsBlank(*p) || *p == '+')
        ++p;
    if (*p == '-') {
        r.negative = true;
        ++p;
    }
    const bool hex = radix == 16;
    auto isMarker = [hex](char c) { return hex && (c == 'x' || c == 'X' || c == '$'); };
    // Looks past leading markers without moving p: "$" with no digit behind it fails here.
    const char* first = p;
    while (isMarker(*first))
        ++first;
    if (DigitValue(*first, radix) >= radix) return r;

    unsigned taken = 0;
    // Leaving once the value passes 32 bits keeps the multiplication from overflowing; unread
    // digits could not bring the value back into range.
    while (*p && *p != '.' && taken < maxDigits && r.magnitude <= UINT32_MAX) {
        if (isMarker(*p)) {
            ++p;
            continue;
        }
        const unsigned digit = DigitValue(*p, radix);
        if (digit >= radix) break;
        r.magnitude = r.magnitude * radix + digit; // below 2^64: both factors are below 2^32
        if (r.magnitude > kTooBig) r.magnitude = kTooBig;
        ++taken;
        ++p;
    }
    // Only a number cut short by the digit limit fails.
    r.ok = taken < maxDigits || DigitValue(*p, radix) >= radix;
    return r;
}

int64_t SignedValue(const Integer& r) noexcept {
    const int64_t m = static_cast<int64_t>(r.magnitude); // at most kTooBig
    return r.negative ? -m : m;
}

// Out-of-range values become the nearest bound with the flag cleared: "-40000" as int16_t gives
// -32768. Comparing in 64 bits first keeps the cast from changing the value.
template <typename T> T ClampSigned(const char* text, bool* ok, unsigned radix, unsigned maxDigits) noexcept {
    const Integer r = ReadInteger(text, radix, maxDigits);
    const int64_t v = SignedValue(r);
    constexpr int64_t lo = std::numeric_limits<T>::min();
    constexpr int64_t hi = std::numeric_limits<T>::max();
    SetFlag(ok, r.ok && v >= lo && v <= hi);
    return static_cast<T>(v < lo ? lo : v > hi ? hi : v);
}

// A negative number gives 0 and a cleared flag instead of wrapping, but "-0" passes. Too large a
// value gives the upper bound: "70000" as uint16_t becomes 65535.
template <typename T>
T ClampUnsigned(const char* text, bool* ok, unsigned radix, unsigned maxDigits) noexcept {
    const Integer r = ReadInteger(text, radix, maxDigits);
    constexpr uint64_t hi = std::numeric_limits<T>::max();
    if (r.negative && r.magnitude != 0) {
        SetFlag(ok, false);
        return 0;
    }
    SetFlag(ok, r.ok && r.magnitude <= hi);
    return static_cast<T>(r.magnitude > hi ? hi : r.magnitude);
}

// Floating conversions must not follow the process locale: a GUI may set one that writes decimal commas.
locale_t CLocale() noexcept {
    // Created on first use and kept from then on. If newlocale fails this is null and the
    // converters below use the process locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

double CStrToDouble(const char* text) noexcept {
    const locale_t c = CLocale();
    return c ? strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
}

float CStrToFloat(const char* text) noexcept {
    const locale_t c = CLocale();
    return c ? strtof_l(text, nullptr, c) : std::strtof(text, nullptr);
}

// Bytes that make up a scanned field.
bool IsFieldByte(char c) noexcept {
    // As unsigned values, bytes from 128 up fall outside the range, as do blanks and {, |, } and
    // ~. The comma is inside it, so ScanTextList tests for it separately.
    const auto u = static_cast<unsigned char>(c);
    return u >= '!' && u <= 'z';
}

enum class Conversion { None, Byte, Short, Long, ULong, Float, Double, Text };

// Writes no more than the buffer size, terminator included. With size 8 and width 5, "ab" gives
// limit 5 and n 2; the fill then writes 4 zeros at offsets 2 to 5, the last being the terminator.
void StoreText(const ScanTarget& target, const char* from, bool hasWidth, std::size_t width) noexcept {
    if (target.Size() == 0) return;
    char* out = static_cast<char*>(target.Target());
    std::size_t limit = target.Size() - 1; // room for the terminator
    if (hasWidth && width < limit) limit = width;
    const std::size_t n = strnlen(from, limit);
    std::memcpy(out, from, n);
    // A fixed-width field is zero-filled to its width; the text is always terminated.
    const std::size_t end = hasWidth ? limit : n;
    std::memset(out + n, 0, end - n + 1);
}

// When conversion and kind differ, the target keeps its old value. The 8-bit and 16-bit cases keep
// only the low bits: 300 stored as a byte becomes 44. Signed targets are written through the
// unsigned type of the same width, which the language allows.
void Store(Conversion conv, const ScanTarget& target, const char* from, bool hasWidth,
           std::size_t width) noexcept {
    using Kind = ScanTarget::Kind;
    void* p = target.Target();
    if (!p) return;
    switch (conv) {
    case Conversion::Byte:
        if (target.GetKind() == Kind::Byte)
            *static_cast<uint8_t*>(p) = static_cast<uint8_t>(StringToLong(from));
        break;
    case Conversion::Short:
        if (target.GetKind() == Kind::Int16)
            *static_cast<uint16_t*>(p) = static_cast<uint16_t>(StringToLong(from));
        break;
    case Conversion::Long:
        if (target.GetKind() == Kind::Int32)
            *static_cast<uint32_t*>(p) = static_cast<uint32_t>(StringToLong(from));
        break;
    // StringToLong stops at 2147483647, so the unsigned case uses the parser that reaches
    // 4294967295.
    case Conversion::ULong:
        if (target.GetKind() == Kind::Int32) *static_cast<uint32_t*>(p) = StrToUInt(from, nullptr, 10, 100);
        break;
    case Conversion::Float:
        if (target.GetKind() == Kind::Float) *static_cast<float*>(p) = CStrToFloat(from);
        break;
    case Conversion::Double:
        if (target.GetKind() == Kind::Double) *static_cast<double*>(p) = CStrToDouble(from);
        break;
    case Conversion::Text:
        if (target.GetKind() == Kind::Text) StoreText(target, from, hasWidth, width);
        break;
    case Conversion::None:
        break;
    }
}

} // namespace

std::size_t StrLength(const char* text) noexcept {
    return text ? std::strlen(text) : 0;
}

int StrCompare(const char* a, const char* b) noexcept {
    return std::strcmp(a ? a : "", b ? b : "");
}

// With n = 0 this is a prefix test: "abcdef" against "abc" gives 0. Bytes compare as signed, so
// those from 128 up sort below ASCII, unlike in strcmp. A null or empty b equals only a null or
// empty a.
int StrCompareN(const char* a, const char* b, uint16_t n) noexcept {
    if (!a) return b ? -static_cast<signed char>(*b) : 0;
    const std::size_t count = (n == 0 && b) ? std::strlen(b) : n;
    if (!b || count == 0) return static_cast<signed char>(*a);
    for (std::size_t i = 0; i < count; ++i) {
        const int d = static_cast<signed char>(a[i]) - static_cast<signed char>(b[i]);
        if (d != 0) return d;
        if (a[i] == 0) break;
    }
    return 0;
}

void StrCopyN(char* target, const char* source, uint16_t n) noexcept {
    if (!target) return;
    if (!source) {
        *target = 0;
        return;
    }
    const std::size_t len = strnlen(source, n);
    std::memcpy(target, source, len);
    target[len] = 0;
}

void WideStrCopyN(char16_t* target, const char16_t* source, uint16_t n) noexcept {
    if (!target) return;
    std::size_t i = 0;
    if (source)
        for (; i < n && source[i]; ++i)
            target[i] = source[i];
    target[i] = 0;
}

void WidenText(char16_t* target, const char* source) noexcept {
    if (!target) return;
    if (!source) {
        *target = 0;
        return;
    }
    // Without the unsigned cast, 0xE9 would be sign-extended to U+FFE9 where char is signed.
    while ((*target++ = static_cast<unsigned char>(*source++)) != 0) {
    }
}

std::unique_ptr<char16_t[]> NewWideText(const char* text) {
    auto wide = std::make_unique<char16_t[]>(StrLength(text) + 1);
    WidenText(wide.get(), text);
    return wide;
}

void SkipBlanks(char*& cursor) noexcept {
    if (!cursor) return;
    while (IsBlank(*cursor))
        ++cursor;
}

void SkipBlanks(const char*& cursor) noexcept {
    if (!cursor) return;
    while (IsBlank(*cursor))
        ++cursor;
}

char StrTrimRight(char* text) noexcept {
    if (!text) return 0;
    std::size_t n = std::strlen(text);
    while (n > 0 && IsBlank(text[n - 1]))
        text[--n] = 0;
    return n > 0 ? text[n - 1] : 0;
}

namespace {

// The token points into the caller's text. With both flags, "a,b",c passes the first comma while
// inside the quotes, gets 0 written over the closing quote and is cut at the next comma: the token
// is a,b and the cursor stands on c. At the end of the text the result is an empty token, not
// null, so the cursor's byte tells when to stop.
template <typename IsSeparator>
char* CutToken(char*& cursor, bool quoteGrouping, bool quoteRemoval, IsSeparator isSeparator) noexcept {
    char* token = cursor;
    bool inside = false;
    if (quoteGrouping && *cursor == '"') {
        inside = true;
        ++cursor;
        if (quoteRemoval) token = cursor;
    }
    while (*cursor) {
        const char c = *cursor;
        if (!inside && isSeparator(c)) {
            *cursor++ = 0;
            return token;
        }
        if (quoteGrouping && c == '"') {
            if (inside && quoteRemoval) *cursor = 0; // the token ends at its closing quote
            inside = !inside;
        }
        ++cursor;
    }
    return token;
}

} // namespace

// Blanks before a token are skipped, commas are not. With separator 0, "a, b" gives a and b, but
// "a ,b" gives a, an empty token and b, because the blank ends the first token and the comma the
// second.
char* NextToken(char*& cursor, char separator, bool quoteGrouping, bool quoteRemoval) noexcept {
    if (!cursor) return nullptr;
    SkipBlanks(cursor);
    if (separator == 0)
        return CutToken(cursor, quoteGrouping, quoteRemoval, [](char c) { return c == ',' || IsBlank(c); });
    return CutToken(cursor, quoteGrouping, quoteRemoval, [separator](char c) { return c == separator; });
}

// Without separators the rest of the text is returned uncut and the cursor stays at its start, so
// repeated calls do not advance.
char* NextTokenOf(char*& cursor, const char* separators, bool quoteGrouping, bool quoteRemoval) noexcept {
    if (!cursor) return nullptr;
    SkipBlanks(cursor);
    if (!separators || !*separators) return cursor;
    // strchr would also match the terminator, but CutToken asks only about bytes that are not 0.
    return CutToken(cursor, quoteGrouping, quoteRemoval,
                    [separators](char c) { return std::strchr(separators, c) != nullptr; });
}

// Letters count only in radix 16. The last test rejects digits too large for the radix: '8' in
// radix 8 gives 8, meaning no digit.
unsigned DigitValue(char c, unsigned radix) noexcept {
    unsigned v = radix;
    if (IsDecimal(c))
        v = static_cast<unsigned>(c - '0');
    else if (radix == 16 && c >= 'A' && c <= 'F')
        v = static_cast<unsigned>(c - 'A' + 10);
    else if (radix == 16 && c >= 'a' && c <= 'f')
        v = static_cast<unsigned>(c - 'a' + 10);
    return v < radix ? v : radix;
}

int32_t StrToInt(const char* text, bool* ok, unsigned radix, unsigned maxDigits) noexcept {
    return ClampSigned<int32_t>(text, ok, radix, maxDigits);
}

int16_t StrToInt16(const char* text, bool* ok, unsigned radix, unsigned maxDigits) noexcept {
    return ClampSigned<int16_t>(text, ok, radix, maxDigits);
}

uint16_t StrToUInt16(const char* text, bool* ok, unsigned radix, unsigned maxDigits) noexcept {
    return ClampUnsigned<uint16_t>(text, ok, radix, maxDigits);
}

uint32_t StrToUInt(const char* text, bool* ok, unsigned radix, unsigned maxDigits) noexcept {
    return ClampUnsigned<uint32_t>(text, ok, radix, maxDigits);
}

// maxChars counts digits and the exponent's e, not the sign or point. "1.5e3" collects "1.5",
// reads the exponent 3 and converts the whole text to 1500 at once, avoiding the rounding of a
// separate multiplication.
double StrToDouble(const char* text, bool* ok, unsigned maxChars) noexcept {
    SetFlag(ok, false);
    if (!text) return 0;
    const char* p = text;
    while (IsBlank(*p) || *p == '+')
        ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    // A lone "." is no number.
    if (!IsDecimal(*p) && !(*p == '.' && IsDecimal(p[1]))) return 0;

    // The walk decides which characters belong to the number; the value itself comes from the C
    // library on exactly those digits, so decimal fractions read back to the nearest double.
    std::string digits;
    if (negative) digits += '-';
    unsigned used = 0;
    while (used < maxChars && IsDecimal(*p)) {
        digits += *p++;
        ++used;
    }
    // An integer part cut short by the limit returns what was read with the flag still clear:
    // "1234" with maxChars 3 gives 123. Surplus fraction digits are dropped without failing.
    if (used == maxChars && (IsDecimal(*p) || *p == '.')) return CStrToDouble(digits.c_str());
    SetFlag(ok, true);
    if (*p == '.') {
        ++p;
        digits += '.';
        while (used < maxChars && IsDecimal(*p)) {
            digits += *p++;
            ++used;
        }
    }
    double value = CStrToDouble(digits.c_str());
    // Needs room for the e and one digit. StrToInt rewrites the flag, so "1e" returns 1 with ok
    // false.
    if (maxChars - used >= 2 && (*p == 'e' || *p == 'E')) {
        const int32_t exponent = StrToInt(p + 1, ok, 10, maxChars - used - 1);
        if (exponent >= -999 && exponent <= 999) {
            digits += 'e';
            digits += std::to_string(exponent);
            value = CStrToDouble(digits.c_str());
        }
    }
    return value;
}

// Skips C white space only, not the wider set of blanks, and takes a single sign. The limit is
// tested before a digit is added, so 2147483648 can still be reached and "-2147483648" reads
// exactly.
int32_t StringToLong(const char* text) noexcept {
    if (!text) return 0;
    const char* p = text;
    while (IsCSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; IsDecimal(*p); ++p)
        if (value <= INT32_MAX) value = value * 10 + (*p - '0'); // stays far from 64-bit overflow
    if (negative) value = -value;
    if (value < INT32_MIN) return INT32_MIN;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// Each known conversion takes one target and one field. One comma or blank behind a field is
// consumed with it, so "1,,3" read by three "%d" gives 1, 0 and 3: the empty field still counts.
// Once the text is used up, remaining conversions store 0 or an empty text.
const char* ScanTextList(const char* text, const char* format, const ScanTarget* targets,
                         std::size_t count) noexcept {
    if (!text || !format) return text;
    const char* t = text;
    const char* f = format;
    std::size_t next = 0;
    while (*f) {
        while (*t && !IsFieldByte(*t))
            ++t;
        // Literal format characters are not matched against the text.
        while (*f && *f != '%')
            ++f;
        if (!*f) break;
        ++f;

        bool isLong = false;
        bool hasWidth = false;
        std::size_t width = 0;
        Conversion conv = Conversion::None;
        while (*f) {
            const char c = *f;
            if (c == 'l') {
                isLong = true;
                ++f;
                continue;
            }
            // Signs and points before the width are passed over, as is whatever numeric part
            // follows it: "%-8.3f" has width 8. Only text conversions use it.
            if (IsDecimal(c) || c == '.' || c == '+' || c == '-') {
                while (*f == '.' || *f == '+' || *f == '-')
                    ++f;
                if (IsDecimal(*f)) {
                    hasWidth = true;
                    width = static_cast<std::size_t>(StringToLong(f));
                }
                while (IsDecimal(*f) || *f == '.' || *f == '+' || *f == '-')
                    ++f;
                continue;
            }
            ++f;
            switch (c) {
            case 'b':
            case 'c':
                conv = Conversion::Byte;
                break;
            case 'd':
                conv = isLong ? Conversion::Long : Conversion::Short;
                break;
            case 'u':
                conv = isLong ? Conversion::ULong : Conversion::Short;
                break;
            case 'f':
                conv = isLong ? Conversion::Double : Conversion::Float;
                break;
            case 's':
                conv = Conversion::Text;
                break;
            default:
                break;
            }
            break;
        }
        // Unknown conversions use up neither a target nor a field.
        if (conv == Conversion::None) continue;
        if (next >= count) break;

        Store(conv, targets[next++], t, hasWidth, width);
        while (*t && IsFieldByte(*t) && *t != ',')
            ++t;
        if (*t == ',' || IsBlank(*t)) ++t;
    }
    return t;
}

void ClearMemory(void* block, std::size_t size) noexcept {
    if (block && size) std::memset(block, 0, size);
}

void MemCopy(void* target, const void* source, std::size_t size) noexcept {
    if (target && source && size) std::memmove(target, source, size);
}

// This and the three members below parse the narrow copy, which NarrowText replaces on each call,
// so two threads must not parse the same UString at once.
int32_t UString::ToInt(bool* ok, unsigned radix, unsigned maxDigits) const {
    return StrToInt(NarrowText(), ok, radix, maxDigits);
}

uint32_t UString::ToUInt(bool* ok, unsigned radix, unsigned maxDigits) const {
    return StrToUInt(NarrowText(), ok, radix, maxDigits);
}

uint16_t UString::ToUInt16(bool* ok, unsigned radix, unsigned maxDigits) const {
    return StrToUInt16(NarrowText(), ok, radix, maxDigits);
}

double UString::ToDouble(bool* ok, unsigned maxChars) const {
    return StrToDouble(NarrowText(), ok, maxChars);
}
