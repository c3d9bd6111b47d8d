#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

// The platform wide string: 16-bit code units.
using UWideString = std::u16string;

// The system's 8-bit code page (Windows-1252). Widening maps every byte to one unit; narrowing is its
// inverse, so any byte survives narrow -> wide -> narrow. A unit outside the table's image keeps its low
// byte.
char16_t WidenCp1252(unsigned char byte);
unsigned char NarrowCp1252(char16_t unit);

// The library's own printf-style formatter (not the C library's rules: "%u" is 16 bits, "%lu" 32 bits, a
// width without a precision means two decimals, "%lf" without a number group prints the integer part only,
// hex is always zero-filled, unknown conversions print nothing and take no argument, "%ls" is a
// const char16_t* text). Writes at most capacity - 1 characters and always a terminating 0; a capacity of 0
// means 65535. Narrow bytes (format and "%s"/"%c" arguments) widen by byte value.
void PrintText(char16_t* out, uint32_t capacity, const char* format, va_list args);

// Writes one decimal field at out and advances it. remaining is the number of characters that may still be
// written (the terminating 0 already held back); it is decremented for each one. Widths above 20 count as
// 20. Returns the number of characters written.
int PrintNumber(char16_t*& out, uint32_t& remaining, uint32_t value, uint8_t width, bool zeroFill,
                bool negative, bool plus, bool leftJustify);

class UString {
public:
    UString() noexcept = default;
    UString(const UWideString& text) : text_(text) {}
    UString(UWideString&& text) noexcept : text_(std::move(text)) {}
    UString(const UString& other) : text_(other.text_) {}
    UString(UString&& other) noexcept : text_(std::move(other.text_)) {}
    UString(const char* text);     // through the 8-bit code page; null gives an empty string
    UString(const char16_t* text); // unit by unit; null gives an empty string
    explicit UString(char c);
    ~UString() = default;

    // Assignment copies the text only; this string's narrow copy is left as it was.
    UString& operator=(const UString& other);
    UString& operator=(UString&& other) noexcept;
    UString& Assign(const UString& other) { return *this = other; }
    UString& Assign(const UWideString& text);
    UString& AssignChars(const char* text);
    UString& AssignChar(char c);
    UWideString& CopyTo(UWideString& target) const;

    int Length() const noexcept { return static_cast<int>(text_.size()); }
    bool IsEmpty() const noexcept { return text_.empty(); }
    char16_t CharAt(uint16_t index) const noexcept { return index < text_.size() ? text_[index] : u'\0'; }
    const UWideString& Wide() const noexcept { return text_; }
    const char16_t* WideText() const noexcept { return text_.c_str(); }
    const char16_t* WideChars() const noexcept { return text_.c_str(); }

    // The narrow copy, rebuilt on every call; valid until the next call on this string or its destruction.
    // Not thread-safe even though const (it replaces the cached copy).
    const char* NarrowText() const;
    const char* ToChars() const { return NarrowText(); }
    // Newly allocated zero-terminated copies; free them with delete[].
    char* NewNarrowCopy() const;
    char16_t* NewWideCopy() const;
    bool HasNonAscii() const noexcept;

    friend bool operator==(const UString& a, const UString& b) noexcept { return a.text_ == b.text_; }
    friend bool operator!=(const UString& a, const UString& b) noexcept { return a.text_ != b.text_; }
    bool Equals(const char* text) const;
    bool Differs(const char* text) const { return !Equals(text); }
    int Find(const char* text) const; // -1 when absent

    UString Concat(const UString& other) const;
    UString ConcatChars(const char* text) const;
    UString ConcatChar(char c) const;
    UString Left(uint16_t count) const;
    UString Right(uint16_t count) const;
    UString Rest(uint16_t position) const;
    UString Mid(uint16_t position, uint16_t count) const;
    UString SubString(int index, int count) const; // 1-based
    UString UpperCase() const;
    UString LowerCase() const;
    UString TrimRight() const;
    UString TrimLeft() const;
    UString Trim() const;
    static UString RepeatChar(char c, uint16_t count);
    // Past the end, fill (when not 0) pads so that text starts exactly at position.
    UString Insert(uint16_t position, const UString& text, char fill = 0) const;

    static UString Format(const char* format, ...);
    static UString FormatArgs(const char* format, va_list args);
    // Standard printf rules ("%s" is a narrow text); at most 161 characters.
    static UString FormatWide(const char* format, ...);

    UString& Append(const UString& other);
    UString& AppendNarrow(const char* text);
    UString& AppendChar(char c);

    // Trims this string, then cuts off the text before the first separator (outside double quotes when
    // grouping; quotes dropped when removing) and leaves the trimmed rest. No separator: the whole string.
    UString NextTokenOf(const char* separators, bool quoteGrouping = false, bool quoteRemoval = false);
    UString NextToken(char separator, bool quoteGrouping = false, bool quoteRemoval = false);

    // Number parsing, defined with the text tools.
    int32_t ToInt(bool* ok = nullptr, unsigned radix = 10, unsigned maxDigits = 100) const;
    uint32_t ToUInt(bool* ok = nullptr, unsigned radix = 10, unsigned maxDigits = 100) const;
    uint16_t ToUInt16(bool* ok = nullptr, unsigned radix = 10, unsigned maxDigits = 100) const;
    double ToDouble(bool* ok = nullptr, unsigned maxChars = 30) const;

private:
    UWideString text_;
    mutable std::unique_ptr<char[]> narrow_;
};
