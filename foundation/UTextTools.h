#pragma once

// Tools for zero-terminated narrow (8-bit) texts and numbers in them. A blank is any byte that is at most
// 32 when read as a signed byte (1..32 and 128..255); the terminator is never a blank. Nothing here
// allocates except NewWideText, and nothing keeps state.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

// Texts.
std::size_t StrLength(const char* text) noexcept;                       // null counts as empty
int StrCompare(const char* a, const char* b) noexcept;                  // null counts as empty
int StrCompareN(const char* a, const char* b, uint16_t n = 0) noexcept; // n = 0: the length of b
// Copies at most n bytes and always terminates: target must hold n + 1 bytes.
void StrCopyN(char* target, const char* source, uint16_t n) noexcept;
void WideStrCopyN(char16_t* target, const char16_t* source, uint16_t n) noexcept;
// Byte by byte to U+0000..U+00FF, terminator included; a null source gives an empty target.
void WidenText(char16_t* target, const char* source) noexcept;
std::unique_ptr<char16_t[]> NewWideText(const char* text);

void SkipBlanks(char*& cursor) noexcept;
void SkipBlanks(const char*& cursor) noexcept;
// Overwrites trailing blanks with 0; returns the last byte left, or 0 when none is.
char StrTrimRight(char* text) noexcept;

// Cut the next token off a writable text: separators found are overwritten with 0 and the cursor moves past
// them. A separator of 0 means every blank and the comma. With quoteGrouping separators inside double quotes
// do not count; with quoteRemoval too, the token loses its quotes.
char* NextToken(char*& cursor, char separator = 0, bool quoteGrouping = false,
                bool quoteRemoval = false) noexcept;
char* NextTokenOf(char*& cursor, const char* separators, bool quoteGrouping = false,
                  bool quoteRemoval = false) noexcept;

// Numbers. Each parser clears *ok (when ok is given) and sets it on success; failures give 0 or the range
// bound. The integer parsers read at most maxDigits digits of the radix after blanks, "+" and one "-"; in
// radix 16 "x", "X" and "$" are passed over.
unsigned DigitValue(char c, unsigned radix) noexcept; // the radix itself for a non-digit
int32_t StrToInt(const char* text, bool* ok = nullptr, unsigned radix = 10,
                 unsigned maxDigits = 100) noexcept;
int16_t StrToInt16(const char* text, bool* ok = nullptr, unsigned radix = 10,
                   unsigned maxDigits = 100) noexcept;
uint16_t StrToUInt16(const char* text, bool* ok = nullptr, unsigned radix = 10,
                     unsigned maxDigits = 100) noexcept;
uint32_t StrToUInt(const char* text, bool* ok = nullptr, unsigned radix = 10,
                   unsigned maxDigits = 100) noexcept;
double StrToDouble(const char* text, bool* ok = nullptr, unsigned maxChars = 30) noexcept;
// Decimal like the C library's strtol on a 32-bit long: no flag, clamped to the 32-bit range.
int32_t StringToLong(const char* text) noexcept;

// One target of ScanText. The kinds are checked against the conversions: a conversion whose target has the
// wrong kind stores nothing. A text target carries the size of its buffer.
class ScanTarget {
public:
    enum class Kind : uint8_t { Byte, Int16, Int32, Float, Double, Text };

    ScanTarget(uint8_t* p) noexcept : kind_(Kind::Byte), target_(p) {}
    ScanTarget(int8_t* p) noexcept : kind_(Kind::Byte), target_(p) {}
    ScanTarget(uint16_t* p) noexcept : kind_(Kind::Int16), target_(p) {}
    ScanTarget(int16_t* p) noexcept : kind_(Kind::Int16), target_(p) {}
    ScanTarget(uint32_t* p) noexcept : kind_(Kind::Int32), target_(p) {}
    ScanTarget(int32_t* p) noexcept : kind_(Kind::Int32), target_(p) {}
    ScanTarget(float* p) noexcept : kind_(Kind::Float), target_(p) {}
    ScanTarget(double* p) noexcept : kind_(Kind::Double), target_(p) {}
    template <std::size_t N> ScanTarget(char (&text)[N]) noexcept : ScanTarget(text, N) {}
    ScanTarget(char* text, std::size_t size) noexcept : kind_(Kind::Text), target_(text), size_(size) {}

    Kind GetKind() const noexcept { return kind_; }
    void* Target() const noexcept { return target_; }
    std::size_t Size() const noexcept { return size_; }

private:
    Kind kind_;
    void* target_;
    std::size_t size_ = 0;
};

// Reads fields of text as format says ("%b" "%c" byte, "%d" "%u" 16 bits, "%ld" "%lu" 32 bits, "%f" float,
// "%lf" double, "%s" text); literal format characters are not matched. Returns the text position after
// the last field read. Stops when the targets run out.
const char* ScanTextList(const char* text, const char* format, const ScanTarget* targets,
                         std::size_t count) noexcept;

// A "%s" target is a char array (its size comes from its type) or ScanTarget(pointer, size); the text
// written never exceeds that size and is always terminated.
template <typename... Targets>
const char* ScanText(const char* text, const char* format, Targets&&... targets) noexcept {
    if constexpr (sizeof...(Targets) == 0) {
        return ScanTextList(text, format, nullptr, 0);
    } else {
        const ScanTarget list[] = {ScanTarget(std::forward<Targets>(targets))...};
        return ScanTextList(text, format, list, sizeof...(Targets));
    }
}

// Other tools.
constexpr uint16_t SwapBytes16(uint16_t v) noexcept {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}
constexpr uint32_t SwapBytes32(uint32_t v) noexcept {
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
constexpr uint64_t SwapBytes64(uint64_t v) noexcept {
    return (static_cast<uint64_t>(SwapBytes32(static_cast<uint32_t>(v))) << 32) |
           SwapBytes32(static_cast<uint32_t>(v >> 32));
}

class RunningMean {
public:
    void Add(double sample) noexcept {
        sum_ += sample;
        ++count_;
    }
    // The sum itself while there are no samples.
    double Mean() const noexcept { return count_ == 0 ? sum_ : sum_ / count_; }
    void Reset() noexcept {
        sum_ = 0;
        count_ = 0;
    }
    double Sum() const noexcept { return sum_; }
    uint32_t Count() const noexcept { return count_; }

private:
    double sum_ = 0;
    uint32_t count_ = 0;
};

void ClearMemory(void* block, std::size_t size) noexcept;
void MemCopy(void* target, const void* source, std::size_t size) noexcept;
