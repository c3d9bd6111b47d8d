/*
 * Turns received bytes into display lines and holds the small rules for capture names, write
 * permission and line delay. Feed appends to the last line of a bounded deque, which Ensure keeps
 * from being empty, and passes finished lines or raw bytes to the capture callbacks. The line-end
 * state and byte count are members, so a stream may be split across calls at any point.
 */
#include "TerminalText.h"

#include <cstdio>

void TerminalText::Ensure() {
    if (lines_.empty()) lines_.emplace_back();
}

// Drops old lines first, so the deque holds at most MaxLines after the push.
void TerminalText::Append(std::string line) {
    if (lines_.size() >= MaxLines) {
        lines_.pop_front();
        // Binary count lines used to be allowed past the limit; they follow it like the rest.
        while (lines_.size() >= MaxLines)
            lines_.pop_front();
    }
    lines_.push_back(std::move(line));
}

// The callback gets the line before Append, which may recycle it.
void TerminalText::NewLine() {
    Ensure();
    if (captureLine) captureLine(lines_.back());
    Append(std::string());
}

void TerminalText::Clear() {
    lines_.clear();
    lastEnd_ = 0;
}

TerminalText::Result TerminalText::Feed(const uint8_t* data, uint32_t length, Mode mode,
                                        uint32_t hexWidth) {
    Result result;
    Ensure();
    if (hexWidth == 0) hexWidth = 32;
    const size_t before = lines_.size();
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t byte = data[i];
        ++byteCount_;
        switch (mode) {
        case Mode::Binary:
            if (captureByte) captureByte(byte);
            // The count runs in every mode and across calls, so a count line shows the total since
            // the last reset, such as 1024, then 2048.
            if (byteCount_ % 1024 == 0) {
                Append(std::to_string(byteCount_));
                result.changed = result.linesAdded = true;
            }
            break;
        case Mode::Hex: {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", byte);
            lines_.back() += hex;
            result.changed = true;
            // Width is checked after a whole byte is added: 32 gives 16 bytes a line, while 5 ends
            // the line at 6 characters.
            if (lines_.back().size() >= hexWidth) {
                NewLine();
                result.linesAdded = true;
            }
            break;
        }
        case Mode::Text:
            if (byte == 8) {
                if (!lines_.back().empty()) lines_.back().pop_back();
                lastEnd_ = 0;
                result.changed = true;
            } else if (byte == '\r' || byte == '\n') {
                // lastEnd_ stays at the first half, so CR LF CR LF ends two lines, and LF LF also
                // ends two.
                if (lastEnd_ != 0 && lastEnd_ != byte) break; // the pair's second half
                lastEnd_ = byte;
                NewLine();
                result.changed = result.linesAdded = true;
            } else {
                lastEnd_ = 0;
                if (byte >= 32 && byte <= 126) {
                    lines_.back() += static_cast<char>(byte);
                    result.changed = true;
                }
            }
            break;
        }
    }
    // At the limit the size no longer grows, so the flags set in the loop report those additions.
    if (lines_.size() != before) result.linesAdded = true;
    return result;
}

std::string TerminalCaptureName(const UDateTime& now) {
    char name[64];
    std::snprintf(name, sizeof name, "GPS_%04u%02u%02u_%02u%02u%02u.txt", unsigned(now.Year),
                  unsigned(now.Month), unsigned(now.Day), unsigned(now.Hour), unsigned(now.Minute),
                  unsigned(now.Second));
    return name;
}

bool TerminalMayWrite(bool ownPort, bool serviceOpen, bool steeringEngaged) {
    return ownPort || (serviceOpen && !steeringEngaged);
}

double TerminalLineDelay(int item) {
    switch (item) {
    case 1: return 0.25;
    case 2: return 0.5;
    case 3: return 1.0;
    default: return 0;
    }
}
