#include "GPSPointFile.h"

#include "UFile.h"
#include "UPlatform.h"
#include "UShellServices.h"
#include "UString.h"
#include "UTextTools.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

namespace {

constexpr char kHeader[] = "Type = Traverse";
constexpr uint32_t kListLimit = 1000000;
constexpr int16_t kLowMemoryMB = 6;
constexpr double kJumpDistance = 50000.0;
constexpr double kRepeatDistance = 0.25;

// ---- writing ----

// The library's formatter, narrowed: every character it writes for these formats is ASCII.
void AppendFormat(std::string& out, const char* format, ...) {
    char16_t wide[256];
    va_list args;
    va_start(args, format);
    PrintText(wide, 256, format, args);
    va_end(args);
    for (const char16_t* p = wide; *p != 0; ++p)
        out.push_back(static_cast<char>(*p));
}

// The label between quotes, a quote doubled, a line break as a blank; cut before it would pass room.
void AppendLabel(std::string& out, const char* label, std::size_t room) {
    out.push_back('"');
    std::size_t used = 0;
    for (const char* p = label; p != nullptr && *p != 0; ++p) {
        const std::size_t need = *p == '"' ? 2 : 1;
        if (used + need > room) break;
        used += need;
        if (*p == '"')
            out.append("\"\"");
        else if (*p == '\n' || *p == '\r')
            out.push_back(' ');
        else
            out.push_back(*p);
    }
    out.push_back('"');
}

// ---- reading ----

bool IsFieldByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= '!' && u <= 'z';
}

// The text tools' blank: 1 to 32 and 128 to 255.
bool IsBlank(char c) {
    return c != 0 && static_cast<signed char>(c) <= 32;
}

// Trimmed at the ends of a line, as the line reader trims.
bool IsTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Plain decimals of up to 15 digits ("-12.345"), found directly: their digits and the power of ten are
// exact doubles, so one division gives the nearest double, as the library parsers do. False for any other
// form (an exponent, a hexadecimal prefix, more digits), which the library parsers then read.
bool ReadPlainDecimal(const char* p, double& value) {
    const bool negative = *p == '-';
    if (negative) ++p;
    uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    bool point = false;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            if (++count > 15) return false;
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
            if (point) ++decimals;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (count == 0 || *p == 'e' || *p == 'E' || *p == 'x' || *p == 'X') return false;
    value = static_cast<double>(digits) / kPowersOfTen[decimals];
    if (negative) value = -value;
    return true;
}

// A number as the formatted scan's "%lf" reads it (the C library's conversion).
double ReadDouble(const char* text, const char* end) {
    double value = 0.0;
    if (ReadPlainDecimal(text, value)) return value;
    if (*text != '+') {
        const std::from_chars_result r = std::from_chars(text, end, value);
        if (r.ec == std::errc()) {
            // "0x..." is a hexadecimal number to the C library.
            if (*r.ptr != 'x' && *r.ptr != 'X') return value;
        } else if (r.ec == std::errc::invalid_argument) {
            return 0.0;
        }
    }
    value = 0.0;
    ScanText(text, "%lf", &value);
    return value;
}

// A number as StrToDouble reads it with at most 30 characters.
double ReadNumber(const char* text) {
    const char* p = text;
    while (IsBlank(*p) || *p == '+')
        ++p;
    double value = 0.0;
    if (ReadPlainDecimal(p, value)) return value;
    return StrToDouble(text, nullptr, 30);
}

// The first seven fields, read as the formatted scan "%lf,%lf,%lf,%lu,%lf,%lf,%lf" reads them. Gives
// the position after the seventh.
const char* ReadLeadingFields(const char* t, const char* end, GPSPoint& point) {
    double* const doubles[7] = {&point.x,        &point.y,        &point.z,       nullptr,
                                &point.Second.x, &point.Second.y, &point.Second.z};
    for (double* target : doubles) {
        while (*t != 0 && !IsFieldByte(*t))
            ++t;
        if (target != nullptr)
            *target = ReadDouble(t, end);
        else
            point.Flags = static_cast<uint8_t>(StrToUInt(t, nullptr, 10, 100));
        while (*t != 0 && IsFieldByte(*t) && *t != ',')
            ++t;
        if (*t == ',' || IsBlank(*t)) ++t;
    }
    return t;
}

// Reads a quoted label at text (on its opening quote) into label; a doubled quote stands for one.
// Gives the position after the closing quote, or null when there is none.
const char* ReadLabel(const char* text, char* label, std::size_t capacity) {
    std::size_t n = 0;
    const char* p = text + 1;
    const char* close = nullptr;
    while (*p != 0) {
        if (*p == '"') {
            if (p[1] != '"') {
                close = p + 1;
                break;
            }
            ++p; // the first of a doubled pair
        }
        if (n + 1 < capacity) label[n++] = *p;
        ++p;
    }
    label[n] = 0;
    return close;
}

void ReadValues(const char* sections, GPSPoint& point) {
    double values[kMaxPointValues];
    bool states[kMaxPointValues];
    uint32_t count = 0;
    const char* comma = std::strchr(sections, ',');
    while (comma != nullptr && count < kMaxPointValues) {
        values[count] = ReadNumber(comma + 1);
        const char* next = std::strchr(comma + 1, ',');
        states[count] = next != nullptr && StrToUInt(next + 1, nullptr, 10, 100) != 0;
        ++count;
        comma = next != nullptr ? std::strchr(next + 1, ',') : nullptr;
    }
    point.Values.SetCount(count);
    point.States.SetCount(count);
    for (uint32_t i = 0; i < count; ++i) {
        point.Values.begin()[i] = values[i];
        point.States.begin()[i] = states[i];
    }
}

// Lines of a device read in blocks: carriage returns dropped, blank lines skipped, blanks cut at both
// ends. A line longer than kMaxPointLine comes with its first kMaxPointLine characters and tooLong set.
class PointLineSource {
public:
    explicit PointLineSource(UDevice& device) : device_(&device), block_(new char[kBlock]) {
        // A text file gives its bytes one at a time; the same file read as binary gives them in blocks,
        // and dropping the carriage returns here makes the two the same.
        auto* text = dynamic_cast<UFile*>(&device);
        if (text != nullptr && text->IsOpen() && (text->Mode() & UFile::ModeRead) != 0 &&
            (text->Mode() & (UFile::ModeUtf16 | UFile::ModeBinary)) == 0 && text->Size() != 0) {
            const uint32_t position = text->Tell();
            if (binary_.Open(text->FileName(), UFile::ModeRead | UFile::ModeBinary)) {
                binary_.Seek(position);
                device_ = &binary_;
                text_ = text;
            }
        }
    }
    // The text file is left at its end, as if it had been read itself.
    ~PointLineSource() {
        if (text_ != nullptr) text_->Seek(text_->Size());
    }

    bool Next(const char*& line, std::size_t& length, bool& tooLong) {
        for (;;) {
            while (pos_ == end_) {
                if (!Fill()) {
                    if (!leading_ && Finish(line, length, tooLong)) return true;
                    return false;
                }
            }
            const char* start = block_.get() + pos_;
            const std::size_t n = end_ - pos_;
            const char* lf = static_cast<const char*>(std::memchr(start, '\n', n));
            const std::size_t take = lf != nullptr ? static_cast<std::size_t>(lf - start) : n;
            Feed(start, take);
            pos_ += take;
            if (lf != nullptr) {
                ++pos_;
                if (Finish(line, length, tooLong)) return true;
            }
        }
    }

    bool Failed() const { return failed_; }

private:
    static constexpr std::size_t kBlock = 1 << 16;

    bool Fill() {
        if (atEnd_) return false;
        const uint32_t got = device_->ReadBlock(block_.get(), static_cast<uint32_t>(kBlock));
        if (got < kBlock) {
            atEnd_ = true;
            const auto* file = dynamic_cast<const UFile*>(device_);
            failed_ = file != nullptr && file->ReadFailed();
        }
        // A text file's reader drops every carriage return, not only those before a line feed.
        char* text = block_.get();
        std::size_t n = got;
        char* cr = static_cast<char*>(std::memchr(text, '\r', n));
        if (cr != nullptr) {
            char* out = cr;
            for (const char* in = cr; in != text + n; ++in)
                if (*in != '\r') *out++ = *in;
            n = static_cast<std::size_t>(out - text);
        }
        pos_ = 0;
        end_ = n;
        return got != 0;
    }

    void Feed(const char* s, std::size_t n) {
        if (leading_) {
            while (n != 0 && IsTrimmed(*s)) {
                ++s;
                --n;
            }
            if (n == 0) return;
            leading_ = false;
        }
        const std::size_t room = kMaxPointLine - length_;
        const std::size_t copy = n < room ? n : room;
        std::memcpy(line_ + length_, s, copy);
        for (std::size_t i = copy; i != 0; --i)
            if (!IsTrimmed(s[i - 1])) {
                kept_ = length_ + i;
                break;
            }
        length_ += copy;
        // What does not fit only matters when it is more than trailing blanks.
        for (std::size_t i = copy; i < n && !overflow_; ++i)
            if (!IsTrimmed(s[i])) overflow_ = true;
    }

    bool Finish(const char*& line, std::size_t& length, bool& tooLong) {
        const bool any = !leading_;
        line_[kept_] = 0;
        line = line_;
        length = kept_;
        tooLong = overflow_;
        leading_ = true;
        overflow_ = false;
        length_ = 0;
        kept_ = 0;
        return any;
    }

    UDevice* device_;
    UFile binary_;
    UFile* text_ = nullptr;
    std::unique_ptr<char[]> block_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;

    char line_[kMaxPointLine + 1] = {};
    std::size_t length_ = 0; // characters stored, trailing blanks included
    std::size_t kept_ = 0;   // characters up to the last that is not a blank
    bool leading_ = true;
    bool overflow_ = false;
};

bool IsHeader(const char* line, std::size_t length) {
    if (length < sizeof kHeader - 1) return false;
    for (std::size_t i = 0; i < sizeof kHeader - 1; ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        char h = kHeader[i];
        if (h >= 'A' && h <= 'Z') h = static_cast<char>(h + 32);
        if (c != h) return false;
    }
    return true;
}

double Distance3(const UVector::Coord3& a, const UVector::Coord3& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool IsZero(const GPSPoint& p) {
    return p.x == 0.0 && p.y == 0.0 && p.z == 0.0;
}

void RemoveOldest(ULocus_TraversePoint& list, uint32_t count) {
    if (count != 0) list.RemoveRange(0, count);
}

} // namespace

void FormatPointLine(const GPSPoint& point, std::string& line) {
    line.clear();
    AppendFormat(line, "%.3lf,%.3lf,%.3lf,%lu,%.3lf,%.3lf,%.3lf,%.6lf,", point.x, point.y, point.z,
                 static_cast<unsigned>(point.Flags), point.Second.x, point.Second.y, point.Second.z,
                 point.Time);
    std::string tail(1, ',');
    char hex[Bits256::kHexSize];
    point.Sections.ToHex(hex);
    tail.append(hex);
    const uint32_t values = point.Values.Count();
    for (uint32_t i = 0; i < values; ++i) {
        const bool on = i < point.States.Count() && point.States.begin()[i];
        AppendFormat(tail, ",%.3lf,%1u", point.Values.begin()[i], static_cast<unsigned>(on ? 1 : 0));
    }
    if (point.HasValue) {
        AppendFormat(line, "%.1lf", static_cast<double>(point.Value));
    } else {
        const std::size_t fixed = line.size() + 2 + tail.size();
        AppendLabel(line, point.Label(), fixed < kMaxPointLine ? kMaxPointLine - fixed : 0);
    }
    line.append(tail);
}

void ParsePointLine(const char* line, GPSPoint& point) {
    const char* end = line + std::strlen(line);
    const char* t = ReadLeadingFields(line, end, point);
    point.Time = *t != 0 ? ReadNumber(t) : 0.0;
    point.HasValue = false;
    point.Value = 0.0f;
    point.SetLabel(nullptr);
    point.Values.Clear();
    point.States.Clear();

    // A line that ends early describes a point with every section on.
    const char* rest = std::strchr(t, ',');
    const char* sections = nullptr;
    if (rest != nullptr && rest[1] != 0) {
        ++rest;
        if (*rest == '"') {
            char label[kMaxPointLine + 1];
            const char* close = ReadLabel(rest, label, sizeof label);
            if (label[0] != 0) point.SetLabel(label);
            if (std::strlen(rest) >= 3 && close != nullptr && *close == ',') sections = close + 1;
        } else {
            point.Value = static_cast<float>(ReadNumber(rest));
            point.HasValue = true;
            const char* comma = std::strchr(rest, ',');
            if (comma != nullptr && std::strlen(comma + 1) >= 3) sections = comma + 1;
        }
    }
    if (sections == nullptr) {
        point.Sections.SetAll(true);
        return;
    }
    while (IsBlank(*sections))
        ++sections;
    point.Sections.FromHex(sections);
    ReadValues(sections, point);
}

bool WritePointLine(UDevice& file, const GPSPoint& point) {
    std::string line;
    FormatPointLine(point, line);
    line.push_back('\n');
    return file.WriteBlock(line.data(), static_cast<uint32_t>(line.size())) == line.size();
}

bool WritePointFile(ULocus_TraversePoint& list, UDevice& file) {
    const uint32_t count = list.Count();
    if (list.IsClosed() && count != 0) list.PointAt(0).SetConnected(true);

    // Lines are gathered into blocks: one device write per line would cost more than the formatting.
    constexpr std::size_t kFlushAt = 1 << 16;
    std::string block(kHeader);
    block.push_back('\n');
    std::string line;
    bool ok = true;
    auto flush = [&] {
        if (file.WriteBlock(block.data(), static_cast<uint32_t>(block.size())) != block.size()) ok = false;
        block.clear();
    };
    for (uint32_t i = 0; i < count && ok; ++i) {
        FormatPointLine(list.PointAt(i), line);
        block.append(line);
        block.push_back('\n');
        if (block.size() >= kFlushAt) flush();
    }
    if (ok && !block.empty()) flush();
    return ok;
}

bool ReadPointFile(ULocus_TraversePoint& list, UDevice& file, bool limitByMemory) {
    list.Clear();
    PointLineSource source(file);
    const char* line = nullptr;
    std::size_t length = 0;
    bool tooLong = false;

    if (!source.Next(line, length, tooLong)) return !source.Failed();
    if (IsHeader(line, length)) {
        if (!source.Next(line, length, tooLong)) return !source.Failed();
        if (std::memchr(line, '{', length) != nullptr && !source.Next(line, length, tooLong))
            return !source.Failed();
    }

    const bool limited = !NoPointListLimit.load(std::memory_order_relaxed);
    UVector::Coord3 previous;
    bool havePrevious = false;
    do {
        if (tooLong || (length == 1 && line[0] == '}')) continue;
        const uint32_t n = list.Count();
        if (limited && (n >= kListLimit || (limitByMemory && n % 1000 == 0 && FreeMemoryMB() < kLowMemoryMB)))
            RemoveOldest(list, n / 4 != 0 ? n / 4 - 1 : 0);

        const uint32_t before = list.Count();
        GPSPoint* point = nullptr;
        try {
            point = &list.AddPoint();
            ParsePointLine(line, *point);
        } catch (const std::bad_alloc&) {
            if (list.Count() > before) list.RemoveAt(before);
            RemoveOldest(list, before / 2 != 0 ? before / 2 - 1 : 0);
            break;
        }
        if (before == 0) list.SetClosed(point->IsConnected());

        // A position that cannot be measured from would make every later jump test pass.
        const bool finite = std::isfinite(point->x) && std::isfinite(point->y) && std::isfinite(point->z);
        if (IsZero(*point) || !finite || (havePrevious && Distance3(*point, previous) > kJumpDistance)) {
            list.RemoveAt(before);
            continue;
        }
        previous = *point;
        havePrevious = true;
    } while (source.Next(line, length, tooLong));

    const uint32_t count = list.Count();
    if (count >= 2 && Distance3(list.PointAt(0), list.PointAt(count - 1)) < kRepeatDistance)
        list.RemoveAt(count - 1);
    return !source.Failed();
}

bool CleanPathPoints(ULocus_TraversePoint& list) {
    UVector::Coord3 previous;
    bool havePrevious = false;
    for (uint32_t i = 0; i < list.Count();) {
        const GPSPoint& point = list.PointAt(i);
        bool keep = !IsZero(point);
        if (keep && havePrevious) {
            const double d = Distance3(point, previous);
            keep = d >= kRepeatDistance && d <= kJumpDistance;
        }
        if (!keep) {
            list.RemoveAt(i);
            continue;
        }
        previous = point;
        havePrevious = true;
        ++i;
    }
    const uint32_t count = list.Count();
    if (count > 1 && Distance3(list.PointAt(0), list.PointAt(count - 1)) < kRepeatDistance)
        list.RemoveAt(count - 1);
    return true;
}
