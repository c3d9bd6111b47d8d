#pragma once

// What the terminal shows and decides, without a window: the byte handling of the display lines,
// the capture file's name, and who may write to the chosen port.

#include "UDateTime.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

class TerminalText {
public:
    static constexpr uint32_t MaxLines = 400;
    enum class Mode : uint8_t { Text, Hex, Binary };

    // A completed text line while capturing in text mode.
    std::function<void(const std::string& line)> captureLine;
    // Each byte while capturing in binary mode.
    std::function<void(uint8_t byte)> captureByte;

    struct Result {
        bool changed = false;
        bool linesAdded = false;
    };
    // Takes bytes drained from the link; hexWidth is characters a line in hex mode (0: 32).
    Result Feed(const uint8_t* data, uint32_t length, Mode mode, uint32_t hexWidth);

    // Ends the last line; at the limit the oldest line is recycled, so the newest 400 stay.
    void NewLine();
    void Clear();
    void ResetCount() { byteCount_ = 0; }

    const std::deque<std::string>& Lines() const { return lines_; }
    uint32_t ByteCount() const { return byteCount_; }

private:
    void Ensure();
    // Adds a line without capturing the one before; keeps the limit.
    void Append(std::string line);

    std::deque<std::string> lines_;
    uint32_t byteCount_ = 0;
    uint8_t lastEnd_ = 0;
};

// "GPS_YYYYMMDD_hhmmss.txt" of the time given.
std::string TerminalCaptureName(const UDateTime& now);

// Writing to the chosen port: the terminal's own port always; a port another part of the program
// holds (a receiver, the interface module) only with the service gate open and steering not engaged.
// Watching is always allowed.
bool TerminalMayWrite(bool ownPort, bool serviceOpen, bool steeringEngaged);

// The pause of a file send by the ticked delay item (0..3).
double TerminalLineDelay(int item);
