#include "GPSRunline.h"

#include "GPSPointFile.h"
#include "UDateTime.h"
#include "UFile.h"
#include "UShellServices.h"
#include "UTextTools.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Header lines are read and written up to this length; only a name of thousands of characters reaches it.
constexpr std::size_t kMaxHeaderLine = 4096;
constexpr double kMinPointSpacing = 0.25;
constexpr double kJumpDistance = 50000.0;

struct TypeKey {
    const char* text;
    uint32_t type;
};

// Keys as read, after trimming and lower-casing. "spiral" and "headlandspiral" name adaptive lines too;
// the left and right spirals come back as what they were written as.
constexpr TypeKey kReadKeys[] = {
    {"adaptive", GPSRunline::kRacetrack},       {"spiral", GPSRunline::kRacetrack},
    {"headlandspiral", GPSRunline::kRacetrack}, {"spiralleft", GPSRunline::kSpiralLeft},
    {"spiralright", GPSRunline::kSpiralRight},  {"a+", GPSRunline::kStraightAPlus},
    {"traverse", GPSRunline::kContour},         {"circle", GPSRunline::kCircle},
    {"circle1", GPSRunline::kCircle1},
};

const char* WrittenKey(uint32_t type) {
    switch (type) {
    case GPSRunline::kRacetrack:
        return "Adaptive";
    case GPSRunline::kStraightAPlus:
        return "A+";
    case GPSRunline::kContour:
        return "Traverse";
    case GPSRunline::kSpiralLeft:
        return "SpiralLeft";
    case GPSRunline::kSpiralRight:
        return "SpiralRight";
    case GPSRunline::kCircle:
        return "Circle";
    case GPSRunline::kCircle1:
        return "Circle1";
    default:
        return "A-B";
    }
}

uint32_t TypeOfKey(const UString& key) {
    const UString wanted = key.Trim().LowerCase();
    for (const TypeKey& k : kReadKeys)
        if (wanted.Equals(k.text)) return k.type;
    return GPSRunline::kStraightAB;
}

// Trimmed at the ends of a line, as the line reader trims.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// A header number; what does not read as a finite number is 0.
double HeaderNumber(const UString& field) {
    const double value = field.ToDouble();
    return std::isfinite(value) ? value : 0.0;
}

double Distance3(const UVector::Coord3& a, const UVector::Coord3& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Whether the reader keeps a row at p, measured from the row kept last of its run (none: previous null).
bool ReaderKeeps(const UVector::Coord3& p, const UVector::Coord3* previous) {
    // A position that cannot be measured from would let every later point through.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    if (p.x == 0.0 && p.y == 0.0 && p.z == 0.0) return false;
    if (previous == nullptr) return true;
    const double d = Distance3(p, *previous);
    return d >= kMinPointSpacing && d <= kJumpDistance;
}

// The position of a row as the reader scans it.
UVector::Coord3 ScannedPosition(const std::string& row) {
    UVector::Coord3 p;
    ScanText(row.c_str(), "%lf,%lf,%lf", &p.x, &p.y, &p.z);
    return p;
}

// The row with its position written in full (the shortest text that reads back as the same number) in
// place of millimetres. False when a number has no such text that short, or the row would pass what the
// reader takes.
bool WithFullPosition(const GPSPoint& point, std::string& row) {
    std::size_t rest = 0;
    for (int commas = 0; commas < 3; ++commas) {
        rest = row.find(',', rest);
        if (rest == std::string::npos) return false;
        ++rest;
    }
    std::string full;
    for (const double value : {point.x, point.y, point.z}) {
        char text[64];
        const std::to_chars_result r =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
        if (r.ec != std::errc()) return false;
        full.append(text, r.ptr);
        full.push_back(',');
    }
    full.append(row, rest, std::string::npos);
    if (full.size() > kMaxPointLine) return false;
    row = std::move(full);
    return true;
}

// The point rows of a runline. Millimetres are written, as every terminal does, except where rounding
// would change which points the reader keeps (a step of just over 0.25 m rounded under it, a point next to
// the origin rounded to zero): those rows, and the rows they are measured from, carry their position in
// full, so a line that was loaded and saved loads again with the same points.
void FormatPointRows(const GPSRunline& runline, std::vector<std::string>& rows) {
    const uint32_t n = runline.Count();
    rows.resize(n);
    std::vector<int64_t> from(n); // the row the reader measures each from, -1 for none
    std::vector<char> keeps(n);   // whether the reader keeps the point as it is
    std::vector<UVector::Coord3> read(n);
    std::vector<char> full(n, 0);
    int64_t last = -1;
    for (uint32_t i = 0; i < n; ++i) {
        const GPSPoint& p = runline.PointAt(i);
        if (!p.IsConnected()) last = -1;
        from[i] = last;
        keeps[i] = ReaderKeeps(p, last < 0 ? nullptr : &runline.PointAt(static_cast<uint32_t>(last)));
        if (keeps[i]) last = i;
        FormatPointLine(p, rows[i]);
        read[i] = ScannedPosition(rows[i]);
    }
    // Rows written in full change what is measured from them: repeat until nothing more changes. Every
    // pass writes at least one more row in full, so this ends.
    auto writeFull = [&](int64_t i) {
        if (i < 0 || full[i]) return false;
        full[i] = 1;
        if (!WithFullPosition(runline.PointAt(static_cast<uint32_t>(i)), rows[i])) return false;
        read[i] = ScannedPosition(rows[i]);
        return true;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = 0; i < n; ++i) {
            if (ReaderKeeps(read[i], from[i] < 0 ? nullptr : &read[from[i]]) == (keeps[i] != 0)) continue;
            const bool mine = writeFull(i);
            const bool theirs = writeFull(from[i]);
            changed = changed || mine || theirs;
        }
    }
}

// The label of a row: from its first double quote after the seven numbers to the closing one, a doubled
// quote standing for one, as the point files write it. Null when the row has none or it is empty.
void ReadRowLabel(const char* after, GPSPoint& point) {
    const char* quote = std::strchr(after, '"');
    if (quote == nullptr || std::strlen(quote) <= 2) return;
    char label[kMaxPointLine + 1];
    std::size_t n = 0;
    for (const char* p = quote + 1; *p != 0 && n < kMaxPointLine; ++p) {
        if (*p == '"') {
            if (p[1] != '"') break;
            ++p;
        }
        label[n++] = *p;
    }
    label[n] = 0;
    if (n != 0) point.SetLabel(label);
}

// The non-blank lines of a device, read in blocks: carriage returns dropped, blanks cut at the end of a
// line and kept apart at its start. At most kMaxHeaderLine characters of a line are kept.
class RunlineLineSource {
public:
    explicit RunlineLineSource(UDevice& device) : device_(device), block_(new char[kBlock]) {}

    // The text starts at the line's first non-blank character; indented tells whether blanks came before
    // it, tooLong whether anything but blanks came after what was kept.
    bool Next(const char*& text, std::size_t& length, bool& indented, bool& tooLong) {
        for (;;) {
            if (pos_ == end_ && !Fill()) {
                return Finish(text, length, indented, tooLong);
            }
            const char c = block_[pos_++];
            if (c == '\n') {
                if (Finish(text, length, indented, tooLong)) return true;
                continue;
            }
            Put(c);
        }
    }

    bool Failed() const { return failed_; }

private:
    static constexpr std::size_t kBlock = 1 << 16;

    bool Fill() {
        if (atEnd_) return false;
        const uint32_t got = device_.ReadBlock(block_.get(), static_cast<uint32_t>(kBlock));
        if (got < kBlock) {
            atEnd_ = true;
            const auto* file = dynamic_cast<const UFile*>(&device_);
            failed_ = file != nullptr && file->ReadFailed();
        }
        pos_ = 0;
        end_ = got;
        return got != 0;
    }

    void Put(char c) {
        if (c == '\r') return;
        if (!started_) {
            if (IsBlank(c)) {
                indented_ = true;
                return;
            }
            started_ = true;
        }
        if (length_ < kMaxHeaderLine) {
            line_[length_++] = c;
            if (!IsBlank(c)) kept_ = length_;
        } else if (!IsBlank(c)) {
            overflow_ = true;
        }
    }

    bool Finish(const char*& text, std::size_t& length, bool& indented, bool& tooLong) {
        const bool any = started_;
        line_[kept_] = 0;
        text = line_;
        length = kept_;
        indented = indented_;
        tooLong = overflow_;
        started_ = indented_ = overflow_ = false;
        length_ = kept_ = 0;
        return any;
    }

    UDevice& device_;
    std::unique_ptr<char[]> block_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool failed_ = false;

    char line_[kMaxHeaderLine + 1] = {};
    std::size_t length_ = 0; // characters stored, blanks after the last non-blank included
    std::size_t kept_ = 0;   // characters up to the last non-blank
    bool started_ = false;
    bool indented_ = false;
    bool overflow_ = false;
};

bool IsHeader(const char* text, std::size_t length, bool indented) {
    if (indented || length < 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != "type"[i]) return false;
    }
    return true;
}

void ParseHeader(const char* text, GPSRunline& runline) {
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr) {
        runline.Type = GPSRunline::kStraightAB;
        return;
    }
    UString rest(equals + 1);
    runline.Type = TypeOfKey(rest.NextToken(','));
    runline.Width = HeaderNumber(rest.NextToken(','));
    runline.Distance2 = HeaderNumber(rest.NextToken(','));
    // A header may go straight from the second distance to the name.
    double heading = 0.0;
    if (!rest.IsEmpty() && rest.CharAt(0) != u'"') heading = HeaderNumber(rest.NextToken(','));
    runline.Heading = UDegree(heading);
    const UWideString name = rest.Trim().Wide();
    if (name.size() > 1 && name[0] == u'"')
        runline.SetName(UString(name.substr(1, name.size() - 2)));
    else
        runline.SetName(UString(name));
}

// The header line of a runline without its line end. A line break in the name would split the record
// and is written as a blank; the name is cut where the line would pass what the reader keeps.
void FormatHeader(const GPSRunline& runline, std::string& out) {
    out = "Type = ";
    out.append(WrittenKey(runline.Type));
    out.append(
        UString::Format(",%.8lf,%.8lf,%.3lf,", runline.Width, runline.Distance2, runline.Heading.Value())
            .NarrowText());
    out.push_back('"');
    const UString name = runline.Name();
    for (char16_t unit : name.Wide()) {
        if (out.size() + 1 >= kMaxHeaderLine) break;
        char c = static_cast<char>(NarrowCp1252(unit));
        if (c == '\n' || c == '\r' || c == 0) c = ' ';
        out.push_back(c);
    }
    out.push_back('"');
}

// What a runline's type reads as without creating the runline: an empty slot is a default runline.
uint32_t TypeAt(const GPSRunlineList& list, uint32_t i) {
    const GPSRunline* runline = list.begin()[i];
    return runline != nullptr ? runline->Type : GPSRunline::kStraightAB;
}

} // namespace

GPSRunline::GPSRunline() : name_(UString("Runline ").Concat(UDateTime::Now().Format("yyyy/mm/dd hh:mi"))) {}

GPSRunline::GPSRunline(const GPSRunline& other) : ULocus_TraversePoint() {
    *this = other;
}

GPSRunline& GPSRunline::operator=(const GPSRunline& other) {
    if (this == &other) return *this;
    ULocus_TraversePoint::operator=(other);
    Type = other.Type;
    name_ = other.name_;
    Width = other.Width;
    Distance2 = other.Distance2;
    Heading = other.Heading;
    Traverse2 = other.Traverse2;
    return *this;
}

UString GPSRunline::TypeName(uint32_t type) {
    static const char* const kNames[] = {"Racetrack",     "Straight A-B",   "Straight A+", "Contour",
                                         "Spiral (Left)", "Spiral (Right)", "Circle",      "Circle1"};
    const char* name = type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "Unknown";
    return UShellServices::Translate(UString(name));
}

GPSRunlineList::GPSRunlineList(const GPSRunlineList& other)
    : UArray<GPSRunline>(other), AdaptiveSet(other.AdaptiveSet), MainSet(other.MainSet) {}

GPSRunlineList& GPSRunlineList::operator=(const GPSRunlineList& other) {
    if (this == &other) return *this;
    UArray<GPSRunline>::operator=(other);
    AdaptiveSet = other.AdaptiveSet;
    MainSet = other.MainSet;
    return *this;
}

GPSRunline& GPSRunlineList::Last() {
    if (Count() == 0) return Add();
    return At(Count() - 1);
}

int16_t GPSRunlineList::CurrentRunlineNo(bool adaptive, uint32_t& number) const {
    const uint32_t limit = Count() < kMaxRunlines + 1 ? Count() : kMaxRunlines + 1;
    auto inSet = [&](uint32_t i) { return (TypeAt(*this, i) == GPSRunline::kRacetrack) == adaptive; };
    if (number < limit && inSet(number)) return static_cast<int16_t>(number);
    for (uint32_t i = 0; i < limit; ++i) {
        if (inSet(i)) {
            number = i;
            return static_cast<int16_t>(i);
        }
    }
    return -1;
}

bool GPSRunlineList::ReadRunlineFile(UDevice& file) {
    GPSRunlineList read;
    RunlineLineSource source(file);
    GPSRunline* current = nullptr;
    UVector::Coord3 previous;
    bool havePrevious = false;

    const char* text = nullptr;
    std::size_t length = 0;
    bool indented = false;
    bool tooLong = false;
    while (source.Next(text, length, indented, tooLong)) {
        if (IsHeader(text, length, indented)) {
            if (read.Count() >= kMaxRunlines) break;
            current = &read.Add();
            havePrevious = false;
            ParseHeader(text, *current);
            continue;
        }
        if (tooLong || length > kMaxPointLine || (length == 1 && text[0] == '}')) continue;
        if (current == nullptr) current = &read.Add();

        const uint32_t index = current->Count();
        GPSPoint& point = current->AddPoint();
        uint32_t flags = 0;
        const char* after = ScanText(text, "%lf,%lf,%lf,%lu,%lf,%lf,%lf", &point.x, &point.y, &point.z,
                                     &flags, &point.Second.x, &point.Second.y, &point.Second.z);
        point.Flags = static_cast<uint8_t>(flags & 0xFF);
        ReadRowLabel(after, point);

        if (!point.IsConnected()) havePrevious = false;
        if (!ReaderKeeps(point, havePrevious ? &previous : nullptr)) {
            current->RemoveAt(index);
            continue;
        }
        previous = point;
        havePrevious = true;
    }
    if (source.Failed()) return false;

    for (uint32_t i = 0; i < read.Count(); ++i) {
        GPSRunline& runline = read.At(i);
        const uint32_t count = runline.Count();
        if (runline.Type == GPSRunline::kContour && count < 3) runline.Type = GPSRunline::kStraightAB;
        runline.SetClosed(count >= 3 && runline.PointAt(0).IsConnected());
    }
    TakeFrom(read);
    return true;
}

bool GPSRunlineList::WriteRunlineFile(UDevice& file) {
    // Lines are gathered into blocks: a device write per line would cost more than the formatting.
    constexpr std::size_t kFlushAt = 1 << 16;
    std::string block;
    std::string line;
    std::vector<std::string> rows;
    bool ok = true;
    auto flush = [&] {
        if (file.WriteBlock(block.data(), static_cast<uint32_t>(block.size())) != block.size()) ok = false;
        block.clear();
    };
    for (uint32_t i = 0; i < Count() && ok; ++i) {
        GPSRunline& runline = At(i);
        FormatHeader(runline, line);
        block.append(line);
        block.push_back('\n');
        if (runline.IsClosed() && runline.Count() != 0) runline.PointAt(0).SetConnected(true);
        FormatPointRows(runline, rows);
        for (const std::string& row : rows) {
            if (!ok) break;
            block.append(row);
            block.push_back('\n');
            if (block.size() >= kFlushAt) flush();
        }
        if (block.size() >= kFlushAt) flush();
    }
    if (ok && !block.empty()) flush();
    return ok;
}

bool GPSRunlineList::LoadRunlineFile(const UString& path) {
    UFile file;
    if (!file.Open(path, UFile::ModeRead | UFile::ModeText)) return false;
    const bool ok = ReadRunlineFile(file);
    file.Close();
    return ok;
}

bool GPSRunlineList::SaveRunlineFile(const UString& path) {
    UFile file;
    if (!file.Open(path, UFile::ModeWrite | UFile::ModeText | UFile::ModeAtomic)) return false;
    if (!WriteRunlineFile(file)) {
        file.Close(); // not committed: the old file stays
        return false;
    }
    return file.Commit();
}

void GPSRunlineList::TakeFrom(GPSRunlineList& other) {
    Slots& mine = *this;
    Slots& theirs = other;
    // Every step that can fail comes before any change.
    Slots old(mine);
    mine = theirs;
    theirs.Clear();
    for (GPSRunline* runline : old) {
        if (runline == nullptr) continue;
        OnDelete(runline);
        Delete(runline);
    }
}

void RebuildRunlineSets(GPSRunlineList& list, bool leaveOutContours) {
    list.AdaptiveSet.Clear();
    list.MainSet.Clear();
    for (uint32_t i = 0; i < list.Count(); ++i) {
        const uint32_t type = TypeAt(list, i);
        if (type == GPSRunline::kRacetrack)
            list.AdaptiveSet.Add(i);
        else if (!(leaveOutContours && type == GPSRunline::kContour))
            list.MainSet.Add(i);
    }
}
