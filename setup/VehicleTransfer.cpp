/*
 * Turns stored settings into list rows and display numbers and back, keeping no state between
 * calls. A stored value that fits no row falls back to row 0, while PlainValue gives nothing for a
 * negative row, so that a list without a selection leaves the record as it was.
 */
#include "VehicleTransfer.h"

#include "UAngle.h"

int PlainRow(double stored, int rows) {
    return stored >= 0 && stored < rows ? int(stored) : 0;
}

std::optional<double> PlainValue(int row) {
    if (row < 0) return std::nullopt;
    return double(row);
}

double EditNumber(const UString& text) {
    return text.ToDouble(nullptr, 30);
}

namespace {
// Rows of the control mode list and their stored values, in the order loading tests them.
constexpr uint32_t kModeValues[] = {0, 8, 4, 16, 128};
constexpr uint32_t kCoverageValues[] = {0, 1, 2, 4, 8};
} // namespace

// The lowest matching row wins: a mode of 12 holds bits 8 and 4 and shows row 1. A mode of 1
// matches no row and gives 0.
int ModeRow(uint32_t guideMode) {
    for (int row = 1; row < 5; ++row)
        if (guideMode & kModeValues[row]) return row;
    return 0;
}

uint32_t ModeValue(int row) {
    return row >= 0 && row < 5 ? kModeValues[row] : 0;
}

int CoverageRow(uint32_t recordMode) {
    // Bit 4 is tested first, so a stored 5 shows row 3 and not row 1.
    for (const int row : {3, 4, 1, 2})
        if (recordMode & kCoverageValues[row]) return row;
    return 0;
}

uint32_t CoverageValue(int row) {
    return row >= 0 && row < 5 ? kCoverageValues[row] : 0;
}

double TiltPercent(double degrees) {
    return std::tan(degrees * UPi / 180.0) * 100.0;
}

double TiltDegrees(double percent) {
    return std::atan2(percent * 0.01, 1.0) * 180.0 / UPi;
}

double Centimetres(double metres) {
    return metres * 100.0;
}

double Metres(double centimetres) {
    return centimetres * 0.01;
}

double DeadbandMetres(double centimetres) {
    return std::fabs(centimetres * 0.01);
}

int PrimeRow(double duration, int rows) {
    // The 0.1 lifts a value just short of a whole second: 2.95 gives 3, but 2.85 gives 2.
    const double whole = std::floor(duration + 0.1);
    // Taken as a 16-bit count, as the time-out list numbers its rows.
    const uint16_t seconds = whole >= 0 && whole < 65536 ? uint16_t(whole) : 0;
    return seconds < rows && seconds < 11 ? seconds : 0;
}

int DumpRow(bool enable, uint8_t output, int rows) {
    if (!enable) return 0;
    // Output 3 shows row 4, which needs a list of at least 5 rows.
    return int(output) + 1 < rows ? int(output) + 1 : 0;
}

SprayFeatures SprayTypeFeatures(int row) {
    SprayFeatures features;
    features.Pressure = row == 2 || row == 5;
    features.Feedback = row < 0 || row == 1 || row == 5 || row == 6 || row == 7 || row == 8;
    features.Uniform = row == 6;
    return features;
}

UString SectionTotalText(const UString& widthText, const UString& totalWord) {
    return widthText.ConcatChars(" m (").Concat(totalWord).ConcatChars(")");
}
