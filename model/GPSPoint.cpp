/*
 * Gives a point record its copying, its text storage and its arithmetic. Both texts are heap
 * strings owned by one point, so copying, assigning and setting go through one duplicating helper,
 * while moving hands the buffers over. The arithmetic works on the two vectors alone and builds a
 * fresh point through a second helper.
 */
#include "GPSPoint.h"

#include <cstring>
#include <utility>

namespace {

// Null stays null, while an empty string becomes a one-byte copy, so having no text and having an
// empty text remain distinct.
std::unique_ptr<char[]> Duplicate(const char* text) {
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text) + 1;
    std::unique_ptr<char[]> copy(new char[n]);
    std::memcpy(copy.get(), text, n);
    return copy;
}

GPSPoint Combined(const UVector::Coord3& position, const UVector::Coord3& second) {
    GPSPoint p{position};
    p.Second = second;
    return p;
}

} // namespace

GPSPoint::GPSPoint(const GPSPoint& other)
    : UVector::Coord3(other), Second(other.Second), Value(other.Value), HasValue(other.HasValue),
      label_(Duplicate(other.label_.get())), text2_(Duplicate(other.text2_.get())), Word(other.Word),
      Index1(other.Index1), Index2(other.Index2), Spare(other.Spare), Flags(other.Flags) {}

// Only the two texts leave the source, which then reads null for both; its other fields keep their
// values.
GPSPoint::GPSPoint(GPSPoint&& other)
    : UVector::Coord3(other), Second(other.Second), Value(other.Value), HasValue(other.HasValue),
      label_(std::move(other.label_)), text2_(std::move(other.text2_)), Word(other.Word),
      Index1(other.Index1), Index2(other.Index2), Spare(other.Spare), Flags(other.Flags),
      Sections(other.Sections), Time(other.Time), Values(other.Values), States(other.States) {}

// Also serves temporaries, as no move assignment is declared: assigning a sum duplicates its
// texts.
GPSPoint& GPSPoint::operator=(const GPSPoint& other) {
    if (this == &other) return *this;
    UVector::Coord3::operator=(other);
    Value = other.Value;
    HasValue = other.HasValue;
    Second = other.Second;
    Flags = other.Flags;
    label_ = Duplicate(other.label_.get());
    text2_ = Duplicate(other.text2_.get());
    Sections = other.Sections;
    Time = other.Time;
    Values = other.Values;
    States = other.States;
    Word = other.Word;
    Index1 = other.Index1;
    Index2 = other.Index2;
    return *this;
}

// The copy is made before the old text goes, so a point may be given its own text.
void GPSPoint::SetLabel(const char* text) {
    label_ = Duplicate(text);
}

void GPSPoint::SetText2(const char* text) {
    text2_ = Duplicate(text);
}

GPSPoint GPSPoint::operator+(const GPSPoint& other) const {
    // The qualified call reaches the base operator; a plain + on two points would recurse.
    return Combined(UVector::Coord3::operator+(other), Second + other.Second);
}

GPSPoint GPSPoint::operator-(const GPSPoint& other) const {
    return Combined(UVector::Coord3::operator-(other), Second - other.Second);
}

GPSPoint GPSPoint::operator*(double factor) const {
    return Combined(UVector::Coord3(x * factor, y * factor, z * factor),
                    UVector::Coord3(Second.x * factor, Second.y * factor, Second.z * factor));
}

// The divisor must not be zero, or both vectors fill with infinities or NaN.
GPSPoint GPSPoint::operator/(double divisor) const {
    return Combined(UVector::Coord3(x / divisor, y / divisor, z / divisor),
                    UVector::Coord3(Second.x / divisor, Second.y / divisor, Second.z / divisor));
}

// Adds to what the caller's sums already hold, so start them at zero: x of 2 and 4 gives 6.
void GPSPoint::AddTo(UVector::Coord3& position, UVector::Coord3& second) const {
    position += *this;
    second += Second;
}
