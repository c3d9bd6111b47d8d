#include "UDBFileText.h"

#include "UFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view Trim(std::string_view s) {
    s = TrimLeft(s);
    size_t n = s.size();
    while (n && IsBlank(s[n - 1]))
        --n;
    return s.substr(0, n);
}

UString Widen(std::string_view bytes) {
    // Bytes below 0x80 and from 0xA0 up are their own characters; only 0x80 to 0x9F need the code page.
    UWideString text(bytes.size(), u'\0');
    unsigned high = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        text[i] = b;
        high |= b;
    }
    if (high & 0x80)
        for (char16_t& c : text)
            if (c >= 0x80 && c <= 0x9F) c = WidenCp1252(static_cast<unsigned char>(c));
    return UString(std::move(text));
}

// Lines of the file with every carriage return dropped, trimmed, empty ones skipped.
class LineReader {
public:
    explicit LineReader(std::string_view data) : data_(data) {}

    bool Next(std::string_view& line) {
        while (pos_ < data_.size()) {
            const char* start = data_.data() + pos_;
            const void* lf = std::memchr(start, '\n', data_.size() - pos_);
            const size_t length = lf ? static_cast<const char*>(lf) - start : data_.size() - pos_;
            pos_ += length + (lf ? 1 : 0);
            line = Trim(std::string_view(start, length));
            if (line.empty()) continue;
            if (line.find('\r') != std::string_view::npos) {
                scratch_.clear();
                for (char c : line)
                    if (c != '\r') scratch_.push_back(c);
                line = scratch_;
            }
            return true;
        }
        return false;
    }

private:
    std::string_view data_;
    size_t pos_ = 0;
    std::string scratch_;
};

// One non-empty line of a block.
struct ItemLine {
    enum Kind { Close, Plain, Value, Block };
    Kind kind = Plain;
    std::string_view name;
    std::string_view value;
};

ItemLine ParseLine(std::string_view line, std::string& nameScratch) {
    ItemLine item;
    if (line.front() == '}') {
        item.kind = ItemLine::Close;
        return item;
    }
    std::string_view rest;
    if (line.front() == '{' || line.front() == '=') {
        rest = line;
    } else if (line.front() == '"') {
        const size_t close = line.find('"', 1);
        if (close != std::string_view::npos && (close + 1 == line.size() || line[close + 1] == ' ')) {
            // The usual form: one quoted name, then a space or nothing.
            item.name = line.substr(1, close - 1);
            if (close + 1 < line.size()) rest = TrimLeft(line.substr(close + 2));
        } else {
            // Up to the first space outside quotes, the quotes removed: a quoted name may hold blanks, "="
            // and "{".
            nameScratch.clear();
            bool quoted = false;
            size_t i = 0;
            for (; i < line.size(); ++i) {
                const char c = line[i];
                if (c == '"')
                    quoted = !quoted;
                else if (c == ' ' && !quoted)
                    break;
                else
                    nameScratch.push_back(c);
            }
            item.name = nameScratch;
            if (i < line.size()) rest = TrimLeft(line.substr(i + 1));
        }
    } else {
        size_t at = line.find('{');
        if (at == std::string_view::npos) at = line.find('=');
        if (at == std::string_view::npos) {
            item.name = line;
            return item;
        }
        item.name = Trim(line.substr(0, at));
        rest = line.substr(at);
    }
    if (rest.empty()) return item;
    if (rest.front() == '{') {
        item.kind = ItemLine::Block;
    } else if (rest.front() == '=') {
        std::string_view value = TrimLeft(rest.substr(1));
        if (value.empty()) return item;
        if (value.front() == '"') {
            value = TrimLeft(value.substr(1));
            value = value.substr(0, value.find('"'));
        }
        item.kind = ItemLine::Value;
        item.value = value;
    }
    return item;
}

void AppendNarrow(std::string& out, const UString& text) {
    for (char16_t unit : text.Wide()) {
        // A line break would split the item and could close blocks early; the format cannot carry one.
        if (unit == u'\n' || unit == u'\r') unit = u' ';
        out.push_back(static_cast<char>(NarrowCp1252(unit)));
    }
}

void AppendItemStart(std::string& out, size_t level, const UString& name) {
    out.append(2 * level, ' ');
    if (name.IsEmpty()) return;
    out.push_back('"');
    AppendNarrow(out, name);
    out.append("\" ");
}

// The file's bytes, read in one go; carriage returns are dropped by the line reader as a text read drops
// them. The buffer grows as the file is read: asking a stream for its size costs more than the copies.
bool ReadWholeFile(const UString& path, std::unique_ptr<char[]>& data, size_t& size) {
    UFile file;
    if (!file.Open(path, UFile::ModeRead | UFile::ModeBinary)) return false;
    size_t capacity = 65536;
    data = std::make_unique_for_overwrite<char[]>(capacity);
    size = 0;
    for (;;) {
        if (size == capacity) {
            capacity *= 2;
            auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
            std::memcpy(bigger.get(), data.get(), size);
            data = std::move(bigger);
        }
        const size_t want = std::min<size_t>(capacity - size, UINT32_MAX);
        const uint32_t got = file.ReadBlock(data.get() + size, static_cast<uint32_t>(want));
        if (got == 0) break;
        size += got;
    }
    // Half a file read is not a file read: its records would fall back to defaults and be saved so.
    const bool whole = !file.ReadFailed();
    file.Close();
    return whole;
}

} // namespace

bool UDBFileText::Load() {
    Clear();
    std::unique_ptr<char[]> data;
    size_t size = 0;
    if (!ReadWholeFile(Path(), data, size)) return false;

    struct Frame {
        UItem* node;
        uint32_t next;
    };
    std::vector<Frame> open{{this, 0}};
    size_t skipping = 0; // depth inside a block nested too deep to keep
    std::string nameScratch;
    LineReader lines(std::string_view(data.get(), size));
    std::string_view line;
    while (lines.Next(line)) {
        const ItemLine item = ParseLine(line, nameScratch);
        if (skipping) {
            if (item.kind == ItemLine::Close)
                --skipping;
            else if (item.kind == ItemLine::Block)
                ++skipping;
            continue;
        }
        if (item.kind == ItemLine::Close) {
            if (open.size() == 1) break; // a "}" at the top level ends the file
            open.pop_back();
            continue;
        }
        Frame& frame = open.back();
        UItem& child = frame.node->ChildAt(frame.next++);
        if (!item.name.empty()) child.SetName(Widen(item.name));
        if (item.kind == ItemLine::Value) {
            child.SetText(Widen(item.value));
        } else if (item.kind == ItemLine::Block) {
            if (open.size() <= kMaxDepth)
                open.push_back({&child, 0});
            else
                skipping = 1;
        }
    }

    FileType = OpenKey(*this, UString("FileType")).GetUInt16();
    FileVersion = OpenKey(*this, UString("FileVersion")).GetUInt16();
    return true;
}

bool UDBFileText::Save() {
    UFileText file;
    if (!file.Open(Path(), UFile::ModeWrite | UFile::ModeText | UFile::ModeAtomic)) return false;
    OpenKey(*this, UString("FileType")).SetUInt16(FileType);
    OpenKey(*this, UString("FileVersion")).SetUInt16(FileVersion);

    // Line feeds become CR LF in the text file.
    std::string out;
    struct Frame {
        UItem* node;
        uint32_t next;
    };
    std::vector<Frame> open{{this, 0}};
    while (!open.empty()) {
        Frame& frame = open.back();
        if (frame.next >= frame.node->Count()) {
            open.pop_back();
            if (!open.empty()) {
                out.append(2 * (open.size() - 1), ' ');
                out.append("}\n");
            }
            continue;
        }
        UItem& child = frame.node->ChildAt(frame.next++);
        AppendItemStart(out, open.size() - 1, child.Name());
        if (child.Count() > 0) {
            out.append("{\n");
            open.push_back({&child, 0});
        } else if (child.Type() == ItemString) {
            out.append("= \"");
            AppendNarrow(out, child.GetText());
            out.append("\"\n");
        } else {
            out.append("= ");
            AppendNarrow(out, child.GetText());
            out.push_back('\n');
        }
    }

    constexpr size_t kChunk = size_t{1} << 30;
    for (size_t done = 0; done < out.size();) {
        const uint32_t want = static_cast<uint32_t>(std::min(kChunk, out.size() - done));
        if (file.WriteBlock(out.data() + done, want) != want) {
            file.Close(); // the old file stays as it was
            return false;
        }
        done += want;
    }
    return file.Commit();
}
