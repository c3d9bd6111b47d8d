#pragma once

// What the tank page works out, apart from its form: the rate module's output scales and combo items, the
// colours of added bins, the comparison that decides whether a job's bins are stored, the input
// calibration, the refill calculator, the module mode names and the cells of the harness-test grid.

#include "BinType.h"
#include "Module_Korvex.h"
#include "UString.h"

#include <cstdint>

class ProductList;

namespace TankRules {

// GuideMode bits the page looks at.
constexpr uint32_t kSectionSpraying = 0x08;
constexpr uint32_t kSpreader = 0x80;
// A bin list holds at most this many bins.
constexpr uint32_t kMaxBins = 10;

// Output modes: 0 none, 1 motor, 2 PWM voltage, 3 PWM current, 4 PWM ratio, 5 PVG32, 6 CNH/JD.
// The full scale of a mode (100 %, 32.767 V, 3.2767 A; 1 for none) and its unit.
double OutputFullScale(uint32_t mode);
const char* OutputUnit(uint32_t mode);
// The output type combo lists "None", "Motor (Bidirectional)", "PWM Current", "PWM Volt", "PWM Ratio",
// "PWM PVG32", "PWM CNH/JD".
uint32_t OutputModeOfCombo(int item);
int ComboOfOutputMode(uint32_t mode);
// The reverse check applies to the motor, PVG32 and CNH/JD modes.
bool ReverseApplies(uint32_t mode);
// A fraction of full scale as shown (clamped to 0..full scale), and a shown value as a fraction (0..1).
double ShownOfFraction(double fraction, double fullScale);
double FractionOfShown(double shown, double fullScale);

// The auxiliary combo: 0 "Input (Normal)", 1 dump valve, 2 clutch, 3 plant trigger; exactly one function
// on for 1..3, none for 0. Shown in the order dump, clutch, plant trigger, the first set flag winning.
int AuxComboOf(const BinSetup::OutputSetup& output);
void SetAuxFromCombo(BinSetup::OutputSetup& output, int item);

// 1 / value for a speed or fan calibration keyed in pulses: the value limited to 0.00001..10000.
double PerPulseOfKeyed(double pulses);
// The keyed form of a per-pulse value: 1 / it when above 0.00001, else 1.
double KeyedOfPerPulse(double perPulse);

// The colour of a bin added as the count-th (red in the lowest byte).
uint32_t NewBinColour(uint32_t count);
// The shown list differs from the job's: other counts, or a pair that BinSetupsEqual does not match.
bool BinSetupsEqual(const BinSetup& a, const BinSetup& b);
bool BinListsDiffer(const BinList& shown, const BinList& job);

// The input calibration of a calibration run. counts: the pulses counted; measured: the weight or
// volume keyed. density applies when it is above 0 (the product's calibration unit differs from the
// bin's). With inverse the result is per pulse. False, with nothing to store, when there is no measured
// amount (0.0001 or less) or no counts (a ratio of 0 would stop the rate control).
bool CalibrationRatio(double counts, double measured, double density, bool inverse, double& ratio);
// The product whose density applies to a calibration run (null when none): the product of the list that
// the bin names, when its calibration unit is not "None", its density is above 0 and its calibration unit
// differs from the bin's unit.
const ProductType* DensityProduct(const ProductList& products, uint32_t productUID, uint8_t binUnit);

// The refill calculator: by area the area keyed gives the volume, by volume the volume keyed gives the
// area (0 when the rate is 0.001 or less); then each product's refill amount.
struct Refill {
    double Area = 0;
    double Volume = 0;
};
Refill RefillOf(bool byArea, double keyed, double rate);
double ProductRefill(const ProductType& product, const Refill& refill);

// The module's application mode as the set-up menu names it ("None", "Steer", "VRC3", ...).
UString ModuleModeName(uint32_t mode);
// The service panel's mode combo items, by mode number 0..12.
uint32_t ServiceModeCount();
UString ServiceModeName(uint32_t mode);

// One cell of the harness-test grid (11 columns, 19 rows): its text and its colour (red in the lowest
// byte). Without a record every result cell is red and empty.
struct TestCell {
    UString Text;
    uint32_t Colour = 0;
};
constexpr int kTestGridColumns = 11;
constexpr int kTestGridRows = 19;
TestCell TestGridCell(const CAN::Ordanix::Module_Korvex::TestRecord* record, const uint16_t* gains, int column,
                      int row);

} // namespace TankRules
