#pragma once

#include "Bits256.h"
#include "UArray.h"
#include "UVector.h"

#include <cstdint>
#include <memory>

// The one point record of trails, marks, boundaries, runlines, paths and maps: a position plus what the
// recorder knew at that moment.
//
// Copying comes in two strengths. The copy constructor takes the geometry, value, flags, texts, word,
// indexes and spare byte but leaves the sections, time stamp and bin values empty; assignment is the full
// copy used when a point enters a list, and leaves the spare byte alone.
class GPSPoint : public UVector::Coord3 {
public:
    // Bits of Flags.
    static constexpr uint8_t kJoined = 0x01;  // joined to the previous point; on point 0: the list is a ring
    static constexpr uint8_t kBreak = 0x02;   // a break for the path offset
    static constexpr uint8_t kRemoved = 0x08; // marked for removal by the clipping

    GPSPoint() = default;
    explicit GPSPoint(const UVector::Coord3& position) : UVector::Coord3(position) {}
    explicit GPSPoint(const UVector::Coord2& position) : UVector::Coord3(position) {}
    GPSPoint(const GPSPoint& other);
    // Moves everything: without it a returned or relocated point would fall back on the partial copy.
    GPSPoint(GPSPoint&& other);
    GPSPoint& operator=(const GPSPoint& other);
    ~GPSPoint() = default;

    // A new default point on the free store; the caller owns it (point lists adopt it).
    [[nodiscard]] static GPSPoint* Create() { return new GPSPoint(); }

    const char* Label() const { return label_.get(); }
    // Stores a copy of text; null clears. Safe when text is this point's own label.
    void SetLabel(const char* text);
    const char* Text2() const { return text2_.get(); }
    void SetText2(const char* text);

    bool IsConnected() const { return (Flags & kJoined) != 0; }
    void SetConnected(bool joined) { Flags = joined ? (Flags | kJoined) : (Flags & ~kJoined); }
    bool IsKept() const { return (Flags & kRemoved) == 0; }
    void SetKept(bool kept) { Flags = kept ? (Flags & ~kRemoved) : (Flags | kRemoved); }

    // Position and second vector only; the result carries nothing else.
    GPSPoint operator+(const GPSPoint& other) const;
    GPSPoint operator-(const GPSPoint& other) const;
    GPSPoint operator*(double factor) const;
    GPSPoint operator/(double divisor) const;
    // Accumulates position and second vector, for averaging.
    void AddTo(UVector::Coord3& position, UVector::Coord3& second) const;

    UVector::Coord3 Second; // x: working width in metres; y and z: further values of the recording
    float Value = 0.0f;
    bool HasValue = false;

private:
    std::unique_ptr<char[]> label_;
    std::unique_ptr<char[]> text2_;

public:
    int32_t Word = 0;
    int32_t Index1 = -1;
    int32_t Index2 = -1;
    uint8_t Spare = 0;
    uint8_t Flags = 0;
    Bits256 Sections;
    double Time = 0.0; // days since 1 January 2000, time of day as the fraction
    UArraySmall<double, 0> Values;
    UArraySmall<bool, 0> States; // parallel to Values
};
