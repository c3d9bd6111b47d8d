/*
 * Turns stored tank and output settings into what a setup page shows and back, and works out
 * calibration ratios, refill amounts and the cells of a module's test grid. The functions keep
 * nothing between calls: results come from the arguments and constant tables. Several conversions
 * go in pairs, one for showing and one for storing, so a change to one needs the matching change
 * in its partner.
 */
#include "TankRules.h"

#include "ProductType.h"

#include <algorithm>
#include <cmath>

namespace TankRules {

namespace {

// Red sits in the lowest byte: 0x0000FF is red and 0x00FFFF, red with green, is yellow.
constexpr uint32_t kSilver = 12632256;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kYellow = 0x00FFFF;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kRed = 0x0000FF;

// The combo's items by mode.
constexpr uint32_t kModeOfItem[] = {0, 1, 3, 2, 4, 5, 6};

} // namespace

// What a fraction of 1 is shown as: 0.5 reads 50 in mode 1 and 16.3835 in mode 2. OutputUnit
// groups the modes alike, so change both together.
double OutputFullScale(uint32_t mode) {
    switch (mode) {
    case 1:
    case 4:
    case 5:
    case 6:
        return 100.0;
    case 2:
        return 32.767;
    case 3:
        return 3.2767;
    default:
        return 1.0;
    }
}

const char* OutputUnit(uint32_t mode) {
    switch (mode) {
    case 1:
    case 4:
    case 5:
    case 6:
        return "%";
    case 2:
        return "V";
    case 3:
        return "A";
    default:
        return "";
    }
}

// Items 2 and 3 stand for modes 3 and 2. A negative item, such as a combo without a selection,
// gives mode 0.
uint32_t OutputModeOfCombo(int item) {
    return item >= 0 && item < int(std::size(kModeOfItem)) ? kModeOfItem[item] : 0;
}

int ComboOfOutputMode(uint32_t mode) {
    for (int item = 0; item < int(std::size(kModeOfItem)); ++item)
        if (kModeOfItem[item] == mode) return item;
    return 0;
}

bool ReverseApplies(uint32_t mode) { return mode == 1 || mode == 5 || mode == 6; }

double ShownOfFraction(double fraction, double fullScale) {
    // Needed before the clamp, which would let a NaN through.
    if (!std::isfinite(fraction)) fraction = 0;
    return std::clamp(fraction * fullScale, 0.0, fullScale);
}

double FractionOfShown(double shown, double fullScale) {
    if (!std::isfinite(shown) || !(fullScale > 0)) return 0;
    return std::clamp(shown / fullScale, 0.0, 1.0);
}

// When several flags are set the first in this order wins; SetAuxFromCombo writes all three, so it
// leaves at most one set.
int AuxComboOf(const BinSetup::OutputSetup& output) {
    if (output.Dump) return 1;
    if (output.Clutch) return 2;
    if (output.Tree) return 3;
    return 0;
}

void SetAuxFromCombo(BinSetup::OutputSetup& output, int item) {
    output.Dump = item == 1;
    output.Clutch = item == 2;
    output.Tree = item == 3;
}

double PerPulseOfKeyed(double pulses) {
    if (!std::isfinite(pulses)) pulses = 1;
    // 250 pulses are stored as 0.004 per pulse. The clamp keeps 0 and negatives out of the
    // division: 0 becomes 0.00001 and gives 100000.
    return 1.0 / std::clamp(pulses, 0.00001, 10000.0);
}

// Takes 0.004 back to 250; zero, negatives and NaN give 1.
double KeyedOfPerPulse(double perPulse) { return perPulse > 0.00001 ? 1.0 / perPulse : 1.0; }

uint32_t NewBinColour(uint32_t count) {
    switch (count) {
    case 2:
        return 3442421;
    case 3:
        return 10706631;
    case 4:
        return 9781310;
    default:
        return 5875712;
    }
}

// Exact comparison, field by field: a field counts as a change for BinListsDiffer only if it is
// listed here.
bool BinSetupsEqual(const BinSetup& a, const BinSetup& b) {
    return a.Title == b.Title && ProductListsEqual(a.Products, b.Products) && a.ProductUID == b.ProductUID &&
           a.Size == b.Size && a.Unit == b.Unit && a.Rate.Area == b.Rate.Area && a.AlarmRatio == b.AlarmRatio &&
           a.Color == b.Color && a.Rate.Alarm == b.Rate.Alarm && a.Rate.Step == b.Rate.Step &&
           a.Scale.Min == b.Scale.Min && a.Scale.Max == b.Scale.Max && a.Alarm.External == b.Alarm.External &&
           a.Rate.Set == b.Rate.Set;
}

bool BinListsDiffer(const BinList& shown, const BinList& job) {
    if (shown.Count() != job.Count()) return true;
    for (uint32_t i = 0; i < shown.Count(); ++i)
        if (!BinSetupsEqual(shown.Get(i).Setup(), job.Get(i).Setup())) return true;
    return false;
}

bool CalibrationRatio(double counts, double measured, double density, bool inverse, double& ratio) {
    if (density > 0) measured *= density;
    if (inverse) std::swap(counts, measured);
    // Tested after the swap, so the divisor is checked whichever way round. 5000 counts, 20
    // measured and density 0.8 give 5000 / 16 = 312.5, or 0.0032 when inverse. Use ratio only when
    // the return is true.
    if (!(measured > 0.0001) || !(counts > 0) || !std::isfinite(counts)) return false;
    ratio = counts / measured;
    return std::isfinite(ratio);
}

const ProductType* DensityProduct(const ProductList& products, uint32_t productUID, uint8_t binUnit) {
    const int32_t found = products.FindByUid(productUID);
    if (found < 0) return nullptr;
    const ProductType& product = products.Get(uint32_t(found));
    // A product comes back only when its density is needed: it has a calibration unit, and that
    // unit differs from the bin's.
    if (product.UnitCal == 0 || !(product.Density > 0) || product.UnitCal == binUnit) return nullptr;
    return &product;
}

Refill RefillOf(bool byArea, double keyed, double rate) {
    Refill refill;
    if (byArea) {
        refill.Area = keyed;
        refill.Volume = keyed * rate;
    } else {
        refill.Volume = keyed;
        // Keyed 500 at rate 50 gives an area of 10; a rate near 0 gives an area of 0 instead of a
        // huge quotient.
        refill.Area = rate > 0.001 ? keyed / rate : 0;
    }
    return refill;
}

double ProductRefill(const ProductType& product, const Refill& refill) {
    // With unit 1 the rate counts per 100 of volume: rate 2 and volume 500 give 10. Otherwise it
    // counts per area.
    return product.Unit == 1 ? product.Rate * refill.Volume * 0.01 : product.Rate * refill.Area;
}

UString ModuleModeName(uint32_t mode) {
    static const char* const names[] = {"None", "Steer", "VRC3", "VRC1_Section", "Control_Implement", "Spreader"};
    return UString(mode < std::size(names) ? names[mode] : "None");
}

namespace {

// The index is the mode number, so new names go at the end.
const char* const kServiceModes[] = {
    "None",
    "Steer",
    "VRC(x3)",
    "VRC(x1) + Section(x10)",
    "Control_Implement (Planovek & Vostrel)",
    "Spreader",
    "VRC(x1) + Section(x10) (Partner)",
    "Steer Novariant_MDU_G4",
    "VRC(x2)",
    "VRC(x2) + Section(x8)",
    "VRC(x1) + Section(x5)_2wire (Not used yet)",
    "Tarvosk",
    "Simple Test",
};

} // namespace

uint32_t ServiceModeCount() { return uint32_t(std::size(kServiceModes)); }

UString ServiceModeName(uint32_t mode) {
    return UString(mode < std::size(kServiceModes) ? kServiceModes[mode] : "");
}

namespace {

uint32_t ColourOf(uint32_t code) {
    switch (code) {
    case CAN::Ordanix::Module_Korvex::kTesting:
        return kYellow;
    case CAN::Ordanix::Module_Korvex::kPass:
        return kGreen;
    case CAN::Ordanix::Module_Korvex::kFail:
        return kRed;
    default:
        return kWhite;
    }
}

TestCell Title(const char* text) { return TestCell{UString(text), kSilver}; }

// A result cell; without a record red and empty.
TestCell Result(const CAN::Ordanix::Module_Korvex::TestRecord* record, uint32_t code, const UString& text = UString()) {
    if (record == nullptr) return TestCell{UString(), kRed};
    return TestCell{text, ColourOf(code)};
}

UString Value(double value) { return UString::Format("%.3lf", value); }

} // namespace

// Rows 0 and 6 hold titles, row 1 the supply, rows 2 to 5 the inputs and the rows from 7 the
// points. Without a record the titles still show.
TestCell TestGridCell(const CAN::Ordanix::Module_Korvex::TestRecord* record, const uint16_t* gains, int column,
                      int row) {
    static const char* const inputTitles[] = {"Input Pin", "Pull(H)", "Pull(L)", "In(H)", "In(L)",
                                              "FreqDC",    "FreqAC",  "A/D",     "+5V"};
    static const char* const pointTitles[] = {"I/O Pin", "Pull(H)",  "Pull(L)",  "In(H)",   "In(L)", "Out(H)",
                                              "Out(L)",  "Power(H)", "Power(L)", "Current", "C-Gain"};
    // The driver's codes of an input and of a point, by the grid's columns 1 to 8.
    static const int inputCodes[] = {2, 3, 0, 1, 4, 5};
    static const int pointCodes[] = {2, 3, 0, 1, 4, 5, 6, 7};
    const TestCell blank{UString(), kWhite};
    if (column < 0 || column >= kTestGridColumns || row < 0 || row >= kTestGridRows) return blank;

    if (row == 0) return column < int(std::size(inputTitles)) ? Title(inputTitles[column]) : Title("");
    // Read without a length test, so kTestGridColumns must not exceed these 11 titles.
    if (row == 6) return Title(pointTitles[column]);
    if (row == 1) {
        if (column == 0) return Title("+5V Output");
        if (column != 8) return blank;
        const auto& supply = record != nullptr ? record->Supply5V : CAN::Ordanix::Module_Korvex::TestRecord::Output();
        return Result(record, supply.Code, Value(supply.Volts));
    }
    if (row <= 5) {
        const int input = row - 2;
        if (column == 0) return TestCell{UString::Format("Input %u", unsigned(input)), kSilver};
        const CAN::Ordanix::Module_Korvex::TestRecord::Input none;
        const auto& in = record != nullptr ? record->Inputs[input] : none;
        // The first two inputs have a single result, the voltage in the A/D column.
        if (input < 2) return column == 7 ? Result(record, in.Codes[0], Value(in.Volts)) : blank;
        // Column 1, Pull(H), shows code 2 and column 3, In(H), code 0.
        if (column >= 1 && column <= 4) return Result(record, in.Codes[inputCodes[column - 1]]);
        if (column == 5) return Result(record, in.Codes[4], Value(in.ReadingA));
        if (column == 6) return Result(record, in.Codes[5], Value(in.ReadingB));
        return blank;
    }
    const int point = row - 7;
    if (column == 0) return TestCell{UString::Format("IO %u", unsigned(point)), kSilver};
    const CAN::Ordanix::Module_Korvex::TestRecord::Point none;
    const auto& p = record != nullptr ? record->Points[point] : none;
    if (column <= 8) return Result(record, p.Codes[pointCodes[column - 1]]);
    if (column == 9) return Result(record, p.Codes[8], Value(p.Current));
    // Gains are in thousandths, 1250 reading 1.250. A gain of 0, no table or a point past the
    // eighth reads 1.000.
    const uint16_t gain = gains != nullptr && point < 8 ? gains[point] : 0;
    return Result(record, p.Codes[8], Value(gain != 0 ? gain / 1000.0 : 1.0));
}

} // namespace TankRules
