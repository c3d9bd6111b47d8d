/*
 * Holds text as 16-bit units and converts it to and from 8-bit Windows-1252, one unit per byte, so
 * both forms have the same length. Editing methods such as Trim, Left and Insert return a new
 * string, while Append, Assign and the token methods change the string itself. Formatting has its
 * own printf-like engine: Format calls FormatArgs, which gives PrintText a buffer, and the Print
 * helpers write through one shared cursor that stops at the buffer's capacity. Too long a result
 * is therefore cut, not reported.
 */
#include "UString.h"

#include "FileSystem.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>

namespace {

// Windows-1252 0x80-0x9F; the five undefined bytes map to themselves so that every byte round-trips.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Control codes such as tab and line end count as blanks too; the no-break space 0xA0 does not.
bool IsBlank(char16_t c) {
    return c <= 32;
}

// A null pointer gives an empty text.
UWideString Widen(const char* text) {
    UWideString out;
    if (!text) return out;
    const size_t n = std::strlen(text);
    out.resize(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = WidenCp1252(static_cast<unsigned char>(text[i]));
    return out;
}

// out must have room for text.size() + 1 characters. A zero unit inside the text is copied as it
// is, so a reader of the result stops there.
void NarrowInto(const UWideString& text, char* out) {
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = static_cast<char>(NarrowCp1252(text[i]));
    out[text.size()] = '\0';
}

// Case pairs of the 8-bit code page outside Latin-1.
constexpr char16_t kCasePairs[][2] = {{0x0160, 0x0161}, {0x0152, 0x0153}, {0x017D, 0x017E}, {0x0178, 0x00FF}};

// Upper case is also how file names are compared, so both use one table.
char16_t ToUpperUnit(char16_t c) {
    return platform::FoldCase(c);
}

// Latin-1 capitals lie 32 below their small letters, as 0xC4 and 0xE4 do; 0xD7 is the
// multiplication sign and has no case. The pair table covers the code page letters that break this
// rule. Only units from 0x100 up that are not in the table reach towlower, whose answer depends on
// the C locale.
char16_t ToLowerUnit(char16_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? char16_t(c + 32) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
    for (const auto& p : kCasePairs)
        if (c == p[0]) return p[1];
    if (c < 0x100) return c;
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

// Output cursor with the capacity rule: at most `remaining` characters, the terminator held back.
struct Sink {
    // The next unit to write. PrintNumber takes p and remaining by reference and moves both, so
    // they must change together.
    char16_t* p;
    uint32_t remaining;
    void Put(char16_t c) {
        if (remaining) {
            *p++ = c;
            --remaining;
        }
    }
    void Repeat(char16_t c, uint32_t n) {
        if (n > remaining) n = remaining;
        for (uint32_t i = 0; i < n; ++i)
            *p++ = c;
        remaining -= n;
    }
};

// Reads a decimal number of at most 100 digits kept as 8 bits; further digits are skipped.
uint8_t ReadNumber(const char*& f) {
    // The value wraps at 256, so a width of "300" is read as 44. f is left on the first character
    // that is no digit.
    uint8_t v = 0;
    int digits = 0;
    while (*f >= '0' && *f <= '9') {
        if (digits++ < 100) v = static_cast<uint8_t>(v * 10 + (*f - '0'));
        ++f;
    }
    return v;
}

// Integer part of a magnitude as 32 bits; out-of-range values are clamped rather than left undefined.
uint32_t IntegerPart(double magnitude) {
    if (!(magnitude >= 0.0)) return 0; // NaN
    if (magnitude >= 4294967296.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(magnitude);
}

// Adds half a unit of the last decimal, prints the whole part through PrintNumber and then draws
// the decimals one by one. The width covers whole part, point and decimals: 3.14159 with "8.2"
// leaves 8 - 2 - 1 = 5 for the whole part and prints four blanks and "3.14". Without a width or
// precision there are no decimals and no rounding, so 2.7 prints as "2".
void PrintFixed(Sink& out, double value, bool groupGiven, uint8_t width, uint8_t precision, bool zero,
                bool plus, bool left) {
    if (groupGiven && width != 0) {
        // A width of 1 has no room for a point, so the decimals go. Otherwise they are capped at
        // width - 1, which keeps the subtraction below from dropping under zero. A width of 0, as
        // in ".2", skips this and means no padding.
        if (width < 2)
            precision = 0;
        else if (precision > width - 1)
            precision = static_cast<uint8_t>(width - 1);
        if (precision) width = static_cast<uint8_t>(width - precision - 1);
    }
    const bool decimals = groupGiven && precision != 0;
    if (decimals) {
        double half = value < 0 ? -0.5 : 0.5;
        for (int i = 0; i < precision; ++i)
            half /= 10;
        value += half;
    }
    // The sign is passed on separately because the whole part may be 0: -0.5 would otherwise lose
    // its minus.
    const bool negative = value < 0;
    double magnitude = std::fabs(value);
    const uint32_t whole = IntegerPart(magnitude);
    // The same limit of 20 that PrintNumber applies, so that the padding counted for a
    // left-justified field agrees with it.
    const uint8_t fieldWidth = width > 20 ? 20 : width;
    uint32_t held = 0;
    if (left) {
        // The padding of a left-justified field goes after the decimals.
        const int n =
            PrintNumber(out.p, out.remaining, whole, zero ? fieldWidth : 0, zero, negative, plus, false);
        if (fieldWidth > n) held = static_cast<uint32_t>(fieldWidth - n);
    } else {
        PrintNumber(out.p, out.remaining, whole, fieldWidth, zero, negative, plus, false);
    }
    if (decimals) {
        out.Put(u'.');
        // Infinity minus its whole part is NaN, which cannot be converted to a digit, so such
        // values get zeros. With two decimals infinity prints as "4294967295.00" and NaN as
        // "0.00".
        const bool finite = std::isfinite(magnitude);
        for (int i = 0; i < precision; ++i) {
            int digit = 0;
            if (finite) {
                // Drops the whole part and moves the next decimal in front of the point: 3.14659
                // becomes 1.4659, then 4.659, giving the digits 1 and 4.
                magnitude = (magnitude - std::trunc(magnitude)) * 10;
                digit = static_cast<int>(magnitude);
                if (digit > 9) digit = 9;
            }
            out.Put(static_cast<char16_t>(u'0' + digit));
        }
    }
    out.Repeat(u' ', held);
}

// Counts the hex digits first, at least one so that 0 prints "0", then writes them from the
// highest down. Padding is done with zeros even without the zero flag: 0x2F with width 4 prints
// "002F". A value wider than the field is printed whole.
void PrintHex(Sink& out, uint32_t value, bool widthGiven, uint8_t width, const char* digits) {
    int count = 1;
    for (uint32_t v = value >> 4; v; v >>= 4)
        ++count;
    if (widthGiven && width >= count) {
        out.Repeat(u'0', static_cast<uint32_t>(width - count));
    }
    for (int i = count - 1; i >= 0; --i)
        out.Put(static_cast<char16_t>(digits[(value >> (4 * i)) & 0xF]));
}

template <typename Unit> size_t TextLength(const Unit* s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

template <typename Unit>
void PrintString(Sink& out, const Unit* s, bool widthGiven, uint8_t width, bool left) {
    size_t length = 0;
    // The length is needed only for padding, so without a width the text is not scanned twice.
    if (widthGiven && width) length = TextLength(s);
    if (widthGiven && !left && length < width) out.Repeat(u' ', static_cast<uint32_t>(width - length));
    size_t written = 0;
    for (; s[written] && out.remaining; ++written) {
        // A narrow byte becomes the unit of the same number, without the code page table that
        // Widen uses: byte 0x80 gives 0x0080, not 0x20AC. The step through unsigned char keeps
        // bytes from 0x80 up from being sign-extended.
        if constexpr (sizeof(Unit) == 1)
            out.Put(static_cast<char16_t>(static_cast<unsigned char>(s[written])));
        else
            out.Put(static_cast<char16_t>(s[written]));
    }
    if (widthGiven && left && length < width) out.Repeat(u' ', static_cast<uint32_t>(width - length));
}

} // namespace

// Outside 0x80-0x9F a Windows-1252 byte equals its Unicode value, so only that range needs the
// table.
char16_t WidenCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
    return byte;
}

// Units from 0x100 up are looked up in the table; one that is not there keeps only its low byte,
// so 0x0416 becomes 0x16 and cannot be turned back.
unsigned char NarrowCp1252(char16_t unit) {
    if (unit >= 0x100) {
        for (int i = 0; i < 32; ++i)
            if (kCp1252High[i] == unit) return static_cast<unsigned char>(0x80 + i);
    }
    return static_cast<unsigned char>(unit & 0xFF);
}

// Builds the number from right to left in store, then copies it out; w counts the padding still
// due. For -42 with width 6 the digits leave 4 and the sign leaves 3, giving "-00042" with zero
// fill, three blanks and "-42" without it, or "-42" and three blanks when left-justified. Returns
// the units written, which may be fewer than built when the room runs out.
int PrintNumber(char16_t*& out, uint32_t& remaining, uint32_t value, uint8_t width, bool zeroFill,
                bool negative, bool plus, bool leftJustify) {
    // Large enough for each case: the width is limited to 20, and a 32-bit value has at most 10
    // digits and a sign.
    char16_t store[21];
    int i = 21;
    uint8_t w = width > 20 ? 20 : width;
    // The test comes last so that 0 still prints one digit.
    do {
        store[--i] = static_cast<char16_t>(u'0' + value % 10);
        value /= 10;
        if (w) --w;
    } while (value);
    if ((negative || plus) && w) --w;
    // Zeros go in before the sign, so that the sign stands in front of them. They use up w, so
    // neither kind of blank padding follows.
    if (zeroFill)
        for (; w; --w)
            store[--i] = u'0';
    if (negative)
        store[--i] = u'-';
    else if (plus)
        store[--i] = u'+';
    if (!leftJustify)
        for (; w; --w)
            store[--i] = u' ';
    int written = 0;
    for (; i < 21 && remaining; ++i, ++written, --remaining)
        *out++ = store[i];
    if (leftJustify)
        for (; w && remaining; --w, ++written, --remaining)
            *out++ = u' ';
    return written;
}

// Copies plain characters and, after each '%', gathers flags and width until a conversion letter
// prints one argument. The argument types must match the letters, since va_arg cannot check them.
// Work stops once the output is full, and arguments not reached by then stay unread.
void PrintText(char16_t* out, uint32_t capacity, const char* format, va_list args) {
    if (capacity == 0) capacity = 65535;
    // One unit is held back, so the terminator at the end has room even when the output is full.
    Sink sink{out, capacity - 1};
    const char* f = format ? format : "";
    while (*f && sink.remaining) {
        const char ch = *f++;
        if (ch != '%') {
            sink.Put(static_cast<char16_t>(static_cast<unsigned char>(ch)));
            continue;
        }
        bool plus = false, left = false, zero = false, isLong = false, widthGiven = false;
        uint8_t width = 0, precision = 0;
        // A break inside the switch leaves only the switch, so inSpec is what ends the loop. A
        // format that ends in the middle of a conversion prints nothing for it.
        for (bool inSpec = true; inSpec && *f;) {
            const char c = *f++;
            switch (c) {
            case '+':
                plus = true;
                break;
            case '-':
                left = true;
                break;
            // Only a zero ahead of the width gets here: in "%010d" the first is the flag, and
            // ReadNumber takes the "10" whole.
            case '0':
                zero = true;
                break;
            case 'l':
                isLong = true;
                break;
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
            case '.':
                // Steps back so that ReadNumber sees the first digit, or finds the point at once
                // and gives width 0.
                --f;
                width = ReadNumber(f);
                if (*f == '.') {
                    ++f;
                    precision = ReadNumber(f);
                } else {
                    // A width without a point means two decimals for 'f': 1.5 with "%6f" prints
                    // two blanks and "1.50". The other conversions ignore the precision.
                    precision = 2;
                }
                widthGiven = true;
                break;
            case '%':
                sink.Put(u'%');
                inSpec = false;
                break;
            case 'c':
                // A char passed through variable arguments arrives as an int, so it must be
                // fetched as one.
                sink.Put(static_cast<char16_t>(static_cast<unsigned char>(va_arg(args, int))));
                inSpec = false;
                break;
            case 'd': {
                const int v = va_arg(args, int);
                // Negating as unsigned also handles the lowest int, whose magnitude 2147483648
                // does not fit an int.
                const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
                PrintNumber(sink.p, sink.remaining, magnitude, width, zero, v < 0, plus, left);
                inSpec = false;
                break;
            }
            case 'u': {
                uint32_t v = va_arg(args, unsigned int);
                // Without 'l' only the low 16 bits count: 70000 prints as 4464.
                if (!isLong) v &= 0xFFFF;
                PrintNumber(sink.p, sink.remaining, v, width, zero, false, plus, left);
                inSpec = false;
                break;
            }
            case 'x':
                PrintHex(sink, va_arg(args, unsigned int), widthGiven, width, "0123456789abcdef");
                inSpec = false;
                break;
            case 'X':
                PrintHex(sink, va_arg(args, unsigned int), widthGiven, width, "0123456789ABCDEF");
                inSpec = false;
                break;
            case 's':
                // "%ls" expects a char16_t text, not a wchar_t one as in the C library; "%s"
                // expects a narrow text.
                if (isLong) {
                    const char16_t* s = va_arg(args, const char16_t*);
                    PrintString(sink, s ? s : u"(null)", widthGiven, width, left);
                } else {
                    const char* s = va_arg(args, const char*);
                    PrintString(sink, s ? s : "(null)", widthGiven, width, left);
                }
                inSpec = false;
                break;
            case 'f':
                PrintFixed(sink, va_arg(args, double), widthGiven, width, precision, zero, plus, left);
                inSpec = false;
                break;
            default:
                inSpec = false; // unknown conversion: nothing printed, no argument taken
                break;
            }
        }
    }
    *sink.p = u'\0';
}

UString::UString(const char* text) : text_(Widen(text)) {}

// Copies up to the first zero unit; null gives an empty string.
UString::UString(const char16_t* text) {
    if (text) text_ = text;
}

UString::UString(char c) : text_(1, WidenCp1252(static_cast<unsigned char>(c))) {}

UString& UString::operator=(const UString& other) {
    if (this != &other) text_ = other.text_;
    return *this;
}

UString& UString::operator=(UString&& other) noexcept {
    text_ = std::move(other.text_);
    return *this;
}

UString& UString::Assign(const UWideString& text) {
    text_ = text;
    return *this;
}

UString& UString::AssignChars(const char* text) {
    text_ = Widen(text);
    return *this;
}

UString& UString::AssignChar(char c) {
    text_.assign(1, WidenCp1252(static_cast<unsigned char>(c)));
    return *this;
}

UWideString& UString::CopyTo(UWideString& target) const {
    target = text_;
    return target;
}

// The string keeps ownership of the result, which holds only until the next NarrowText call on the
// same string. Later changes to the text do not reach a copy already handed out. Though const, the
// method replaces narrow_, so two threads must not call it on one string at the same time.
const char* UString::NarrowText() const {
    // The new copy is made before the old one is freed, so successive calls never return the same block.
    std::unique_ptr<char[]> copy(new char[text_.size() + 1]);
    NarrowInto(text_, copy.get());
    narrow_ = std::move(copy);
    return narrow_.get();
}

// The caller owns the block and must free it with delete[].
char* UString::NewNarrowCopy() const {
    char* copy = new char[text_.size() + 1];
    NarrowInto(text_, copy);
    return copy;
}

// The caller frees the block with delete[]. The extra unit copies the terminator that c_str
// supplies.
char16_t* UString::NewWideCopy() const {
    char16_t* copy = new char16_t[text_.size() + 1];
    std::memcpy(copy, text_.c_str(), (text_.size() + 1) * sizeof(char16_t));
    return copy;
}

bool UString::HasNonAscii() const noexcept {
    for (char16_t c : text_)
        if (c >= 128) return true;
    return false;
}

// Compares unit by unit without building a widened copy. The final test rejects a text that is
// only a prefix, such as "ab" against "abc". Null equals the empty string.
bool UString::Equals(const char* text) const {
    if (!text) return text_.empty();
    size_t i = 0;
    for (; text[i]; ++i)
        if (i >= text_.size() || text_[i] != WidenCp1252(static_cast<unsigned char>(text[i]))) return false;
    return i == text_.size();
}

// Gives a position counted from 0, or -1 when there is no match or text is null. An empty text is
// found at 0.
int UString::Find(const char* text) const {
    if (!text) return -1;
    const size_t at = text_.find(Widen(text));
    return at == UWideString::npos ? -1 : static_cast<int>(at);
}

UString UString::Concat(const UString& other) const {
    return UString(text_ + other.text_);
}

UString UString::ConcatChars(const char* text) const {
    return UString(text_ + Widen(text));
}

UString UString::ConcatChar(char c) const {
    UWideString out = text_;
    out.push_back(WidenCp1252(static_cast<unsigned char>(c)));
    return UString(std::move(out));
}

UString UString::Left(uint16_t count) const {
    return UString(text_.substr(0, count));
}

UString UString::Right(uint16_t count) const {
    // Without this test the subtraction below would wrap for a count larger than the text.
    if (count >= text_.size()) return *this;
    return UString(text_.substr(text_.size() - count));
}

UString UString::Rest(uint16_t position) const {
    // substr throws for a start beyond the end, so the position is checked first.
    if (position >= text_.size()) return UString();
    return UString(text_.substr(position));
}

UString UString::Mid(uint16_t position, uint16_t count) const {
    if (position >= text_.size()) return UString();
    return UString(text_.substr(position, count));
}

// Unlike Mid, index counts from 1: SubString(2, 3) of "abcdef" is "bcd". An index below 1 is
// raised to 1 without shortening count, and a count past the end takes what is there.
UString UString::SubString(int index, int count) const {
    if (index < 1) index = 1;
    if (count < 1 || static_cast<size_t>(index) > text_.size()) return UString();
    return UString(text_.substr(static_cast<size_t>(index) - 1, static_cast<size_t>(count)));
}

// Case changes unit by unit, so the length stays the same.
UString UString::UpperCase() const {
    UWideString out = text_;
    for (char16_t& c : out)
        c = ToUpperUnit(c);
    return UString(std::move(out));
}

UString UString::LowerCase() const {
    UWideString out = text_;
    for (char16_t& c : out)
        c = ToLowerUnit(c);
    return UString(std::move(out));
}

UString UString::TrimRight() const {
    size_t end = text_.size();
    while (end && IsBlank(text_[end - 1]))
        --end;
    return UString(text_.substr(0, end));
}

UString UString::TrimLeft() const {
    size_t start = 0;
    while (start < text_.size() && IsBlank(text_[start]))
        ++start;
    return UString(text_.substr(start));
}

// In a text of blanks alone, start runs up to end, the second loop has nothing left to do and the
// result is empty.
UString UString::Trim() const {
    size_t start = 0, end = text_.size();
    while (start < end && IsBlank(text_[start]))
        ++start;
    while (end > start && IsBlank(text_[end - 1]))
        --end;
    return UString(text_.substr(start, end - start));
}

UString UString::RepeatChar(char c, uint16_t count) {
    return UString(UWideString(count, WidenCp1252(static_cast<unsigned char>(c))));
}

// A position beyond the end is first filled up: "x" put into "ab" at 4 with fill '.' gives
// "ab..x". With a fill of zero the gap is left out and the result is "abx".
UString UString::Insert(uint16_t position, const UString& text, char fill) const {
    UWideString out;
    if (position <= text_.size()) {
        out.reserve(text_.size() + text.text_.size());
        out.append(text_, 0, position).append(text.text_).append(text_, position);
    } else {
        out = text_;
        if (fill) out.append(position - text_.size(), WidenCp1252(static_cast<unsigned char>(fill)));
        out.append(text.text_);
    }
    return UString(std::move(out));
}

UString UString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    UString result = FormatArgs(format, args);
    va_end(args);
    return result;
}

UString UString::FormatArgs(const char* format, va_list args) {
    // The work buffer is sized from the format alone; short results are formatted on the stack so that the
    // only allocation is the result itself.
    const size_t capacity = 2 * (format ? std::strlen(format) : 0) + 512;
    constexpr size_t kStackUnits = 2048;
    char16_t stack[kStackUnits];
    std::unique_ptr<char16_t[]> heap;
    char16_t* buffer = stack;
    if (capacity > kStackUnits) {
        heap.reset(new char16_t[capacity]);
        buffer = heap.get();
    }
    // Capacity 0 would mean 65535 to the formatter; a format can never make the buffer that small.
    const uint32_t units = capacity > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(capacity);
    // Formatting reads a copy, so the caller's list is not moved on and remains the caller's to
    // end.
    va_list copy;
    va_copy(copy, args);
    PrintText(buffer, units, format, copy);
    va_end(copy);
    return UString(buffer);
}

// Uses the C library's formatter, so its conversion rules hold here and not those of PrintText.
// The result is cut at 161 characters, its bytes become units of the same number without the code
// page table, and a formatting error gives an empty string.
UString UString::FormatWide(const char* format, ...) {
    char buffer[162];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    va_end(args);
    if (n < 0) return UString();
    UWideString out;
    for (const char* p = buffer; *p; ++p)
        out.push_back(static_cast<unsigned char>(*p));
    return UString(std::move(out));
}

UString& UString::Append(const UString& other) {
    text_ += other.text_;
    return *this;
}

// Appends in place without a widened temporary; null adds nothing.
UString& UString::AppendNarrow(const char* text) {
    if (text)
        for (; *text; ++text)
            text_.push_back(WidenCp1252(static_cast<unsigned char>(*text)));
    return *this;
}

UString& UString::AppendChar(char c) {
    text_.push_back(WidenCp1252(static_cast<unsigned char>(c)));
    return *this;
}

// Trims the string, then cuts it at the first separator outside double quotes (when grouping by quotes).
// The token is not trimmed; the rest is. With no separator the whole string is the token.
UString UString::NextTokenOf(const char* separators, bool quoteGrouping, bool quoteRemoval) {
    // This early exit leaves the string as it is, not even trimmed.
    if (text_.empty() || !separators || !*separators) return UString();
    const UWideString set = Widen(separators);
    text_ = Trim().text_;
    bool inside = false;
    size_t i = 0;
    while (i < text_.size()) {
        const char16_t c = text_[i];
        if (quoteGrouping && c == u'"') {
            inside = !inside;
            // After erasing, i already stands on the next unit, so it must not move on. With both
            // quote flags and a comma as separator, "a,b",c gives the token a,b and leaves c.
            if (quoteRemoval)
                text_.erase(i, 1);
            else
                ++i;
            continue;
        }
        // The separator itself is dropped. Two in a row give an empty token, so an empty result
        // does not mean that the text is used up. A run of blanks acts as one separator, because
        // the rest is trimmed.
        if (!inside && set.find(c) != UWideString::npos) {
            UString token(text_.substr(0, i));
            text_ = UString(text_.substr(i + 1)).Trim().text_;
            return token;
        }
        ++i;
    }
    // Also reached when a quote is not closed: separators after it do not count, and the whole
    // remainder becomes the token.
    UString token(std::move(text_));
    // A moved-from string has no guaranteed content, so it is emptied explicitly; callers can then
    // see that nothing is left.
    text_.clear();
    return token;
}

// A zero separator makes an empty set, so the result is empty and the string stays unchanged.
UString UString::NextToken(char separator, bool quoteGrouping, bool quoteRemoval) {
    const char set[2] = {separator, '\0'};
    return NextTokenOf(set, quoteGrouping, quoteRemoval);
}
