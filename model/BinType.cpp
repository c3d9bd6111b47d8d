/*
 * Keeps the settings and run-time values of bins and fans, moves the settings to and from the node
 * tree, and derives fill levels, calibration factors and totals from them. The setters only store
 * measured values in the bin's state, where the application step and the controller part find
 * them. Reading a bin can add a product to the system list, so that list should be installed
 * before bins are read. Copying transfers values, so two bins do not come to share a setup or
 * state.
 */
#include "BinType.h"

#include "UItem.h"
#include "UTextTools.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Not owned: the installer keeps the list alive for as long as it can be reached through here.
std::atomic<ProductList*> installedProducts{nullptr};

// The smallest ratio that is still inverted and the lowest factor given out.
constexpr double kMinFactor = 0.00000001;

// A 32-bit identifier stored under an int32 key. Written unsigned; read back from either the unsigned
// text or the signed one that other terminals write for values of 2^31 and above.
void SerializeIdentifier(UItem& node, uint8_t write, const char* key, uint32_t* field,
                         uint32_t defaultValue) {
    if (write) {
        UDBase::WriteULong(node, key, field);
        return;
    }
    const int16_t index = node.IndexOfName(UString(key));
    if (index < 0) {
        *field = defaultValue;
        return;
    }
    UItem& child = node.ChildAt(static_cast<uint32_t>(index));
    // A child that is not text already holds a number and needs no parsing.
    if (child.Type() != ItemString) {
        *field = child.GetUInt32();
        return;
    }
    const UString text = child.GetText();
    const char* p = text.NarrowText();
    // Skips leading blanks so that the sign test sees the first real character; *p > 0 stops at
    // the end of the text and at negative char values. "-1" and "4294967295" both come out as
    // 0xFFFFFFFF.
    while (*p > 0 && *p <= ' ')
        ++p;
    *field = *p == '-' ? static_cast<uint32_t>(StrToInt(p)) : StrToUInt(p);
}

} // namespace

ProductList* SetSystemProductList(ProductList* list) {
    return installedProducts.exchange(list);
}

ProductList& SystemProductList() {
    // One list for the whole program run: products added while none is installed stay in it and do
    // not move to a list installed later.
    static ProductList fallback;
    ProductList* list = installedProducts.load();
    return list ? *list : fallback;
}

// Bin setup

bool BinSetup::Serialize(UItem& node, uint8_t write) {
    UDBase::SerializeString(node, write, "Title", &Title, UString());
    SerializeIdentifier(node, write, "ProductUID", &ProductUID, 0);
    if (!write) {
        ProductList& system = SystemProductList();
        const int16_t old = node.IndexOfName(UString("Product"));
        // The identifier wins if the system list knows it. Only when it is 0 or unknown is the
        // product embedded in the node consulted; without one, the identifier stays as read.
        if ((ProductUID == 0 || system.FindByUid(ProductUID) < 0) && old >= 0) {
            Products.Serialize(node.ChildAt(static_cast<uint32_t>(old)), 0);
            // A product without a title cannot be matched by name, so it is neither looked up nor
            // added.
            if (Products.Count() > 0 && !Products.Get(0).Title.IsEmpty()) {
                const ProductType& first = Products.Get(0);
                // Looking by title first means that several bins with the same embedded product,
                // or a second reading of the node, share one entry in the system list.
                const int32_t found = FindProductByName(system, first.Title);
                if (found >= 0) {
                    ProductUID = system.Get(static_cast<uint32_t>(found)).UID;
                } else {
                    ProductType& added = system.AddNew();
                    // Saved because the assignment below overwrites the whole entry, including the
                    // identifier that AddNew gave it. Keeping the embedded one could clash with
                    // another product.
                    const uint32_t uid = added.UID;
                    added = first;
                    added.UID = uid;
                    ProductUID = uid;
                }
            }
        }
    }
    UDBase::SerializeDouble(node, write, "Size", &Size, 0);
    UDBase::SerializeUInt8(node, write, "Unit", &Unit, 0);
    UDBase::SerializeDouble(node, write, "AlarmRatio", &AlarmRatio, 0.25);
    SerializeIdentifier(node, write, "Color", &Color, 43097);

    UItem& rate = UDBase::OpenKey(node, UString("Rate"));
    UDBase::SerializeDouble(rate, write, "Area", &Rate.Area, 0);
    UDBase::SerializeDouble(rate, write, "Alarm", &Rate.Alarm, 5);
    UDBase::SerializeDouble(rate, write, "Step", &Rate.Step, 1);
    UDBase::SerializeDouble(rate, write, "Set", &Rate.Set, 0);

    UItem& scale = UDBase::OpenKey(node, UString("Scale"));
    UDBase::SerializeDouble(scale, write, "Min", &Scale.Min, 0);
    UDBase::SerializeDouble(scale, write, "Max", &Scale.Max, 0);

    UDBase::SerializeBool(UDBase::OpenKey(node, UString("Alarm")), write, "External", &Alarm.External, false);

    UItem& control = UDBase::OpenKey(node, UString("Control"));
    UItem& input = UDBase::OpenKey(control, UString("Input"));
    UDBase::SerializeDouble(input, write, "Ratio", &Input.Ratio, 1);
    UDBase::SerializeBool(input, write, "Alarm", &Input.Alarm, false);

    UItem& output = UDBase::OpenKey(control, UString("Output"));
    // Stored as one byte through a local; the member is assigned only on reading, so writing
    // leaves it unchanged.
    uint8_t mode = static_cast<uint8_t>(Output.Mode);
    UDBase::SerializeUInt8(output, write, "Mode", &mode, 2);
    if (!write) Output.Mode = mode;
    UDBase::SerializeDouble(output, write, "TimeConst", &Output.TimeConst, 1);
    UDBase::SerializeBool(output, write, "Reverse", &Output.Reverse, false);
    UDBase::SerializeBool(output, write, "Dump", &Output.Dump, false);
    UDBase::SerializeBool(output, write, "Clutch", &Output.Clutch, false);
    UDBase::SerializeBool(output, write, "Tree", &Output.Tree, false);
    UDBase::SerializeDouble(output, write, "Max", &Output.Max, 1);
    UDBase::SerializeDouble(output, write, "Min", &Output.Min, 0);
    UDBase::SerializeDouble(output, write, "Offset", &Output.Offset, 0);
    UItem& range = UDBase::OpenKey(output, UString("InputRange"));
    UDBase::SerializeDouble(range, write, "Max", &Output.InputRange.Max, 0.01);
    UDBase::SerializeDouble(range, write, "Min", &Output.InputRange.Min, 0.01);

    Calibration.Serialize(UDBase::OpenKey(node, UString("Calibration")), write);
    return true;
}

UString BinSetup::RateUnitText() const {
    // Looked up on each call, not stored, so the text follows later changes to the setup.
    return UString(GetProductUnitOf(*this).RateUnit);
}

// Bin state

BinState& BinState::operator=(const BinState& other) {
    // Needed for more than speed: assigning to itself would feed the filters their own output as a
    // new reading.
    if (this == &other) return *this;
    Content = other.Content;
    Applied = other.Applied;
    Rate = other.Rate;
    Flow = other.Flow;
    On = other.On;
    PrescriptionEnabled = other.PrescriptionEnabled;
    PrescriptionRate = other.PrescriptionRate;
    PrescriptionValid = other.PrescriptionValid;
    // The filters are fed the other's filtered value, not assigned, so each keeps its own
    // settings.
    RateFilter.Update(other.RateFilter.Value());
    FlowFilter.Update(other.FlowFilter.Value());
    Value0 = other.Value0;
    Value1 = other.Value1;
    RateAlarm = other.RateAlarm;
    LowAlarm = other.LowAlarm;

    // Assigning the controller part as a whole would replace its filter too. It is therefore saved
    // first, put back, and then fed like the two filters above.
    TimeFilter ratioFilter = Controller.RatioFilter;
    Controller = other.Controller;
    Controller.RatioFilter = ratioFilter;
    Controller.RatioFilter.Update(other.Controller.RatioFilter.Value());

    Counter = other.Counter;
    RateOutput = other.RateOutput;
    return *this;
}

bool BinState::SerializeLevel(UItem& node, uint8_t write) {
    // Content is stored under the name "Level".
    UDBase::SerializeDouble(node, write, "Level", &Content, 0);
    UDBase::SerializeDouble(node, write, "Applied", &Applied, 0);
    return true;
}

// Bin

BinType& BinType::operator=(const BinType& other) {
    // The copy goes through the pointers, so references taken earlier from Setup() or State() stay
    // valid and see the new values.
    if (this == &other) return *this;
    *state_ = *other.state_;
    *setup_ = *other.setup_;
    return *this;
}

double BinType::FillRatio(bool* low) const {
    const BinSetup& setup = Setup();
    // Content 200 in a size of 1000 gives 0.2, low at a ratio of 0.25. A size of 0.01 or less
    // gives 0 and so counts as low for any AlarmRatio from 0 up, whereas BinList::Totals does not
    // report a bin of size 0.
    const double fraction = setup.Size > 0.01 ? State().Content / setup.Size : 0;
    if (low) *low = fraction <= setup.AlarmRatio;
    return fraction;
}

double BinType::CalibrationFactor() const {
    const BinSetup& setup = Setup();
    double factor = 1;
    // A calibration table with at least one point takes precedence over the input ratio. Without
    // one, a ratio of 4 gives a factor of 0.25, and an unusable ratio leaves the factor at 1.
    if (setup.Calibration.Count() > 0)
        factor = setup.Calibration.Lookup(setup.Rate.Set, setup.ProductUID);
    else if (setup.Input.Ratio > kMinFactor && std::isfinite(setup.Input.Ratio))
        factor = 1 / setup.Input.Ratio;
    // Tested before the lower limit is applied, since std::max would hand a NaN first argument
    // straight back. The result is therefore finite and above zero, and can be divided by.
    if (!std::isfinite(factor)) return 1;
    return std::max(factor, kMinFactor);
}

bool BinType::AddCalibrationPoint(double ratio) {
    BinSetup& setup = Setup();
    // The point is filed under the present target flow, rate setting and product, so call this
    // before any of them changes; CalibrationFactor looks up by the same rate setting and product.
    return setup.Calibration.AddPoint(ratio, State().Controller.TargetFlow, setup.Rate.Set, setup.ProductUID);
}

void BinType::SetStateValue(double measured) {
    State().Counter.Measured = measured;
}

void BinType::SetStateFraction(double fraction) {
    State().Controller.Fraction = fraction;
}

void BinType::SetChannelValue(uint8_t kind, double value) {
    BinState::ControllerPart& controller = State().Controller;
    // Any kind other than 1 or 2, including 0, goes to ChannelOther.
    if (kind == 1)
        controller.Channel1 = value;
    else if (kind == 2)
        controller.Channel2 = value;
    else
        controller.ChannelOther = value;
}

void BinType::SetSideValue(bool second, double value) {
    (second ? State().Controller.Side2 : State().Controller.Side1) = value;
}

void BinType::SetStateWord(uint16_t word) {
    State().Controller.Word = word;
}

void BinType::SetStateFlag(bool externalLow) {
    // The application step reads this only for a bin whose setup has Alarm.External set.
    State().Counter.ExternalLow = externalLow ? 1 : 0;
}

void BinType::SetInputAlarm(bool alarm) {
    // Has an effect on the rate alarm only when the setup's Input.Alarm is set.
    State().Counter.InputAlarm = alarm ? 1 : 0;
}

void BinType::AddPulseCount(uint16_t reading) {
    BinState::CounterPart& counter = State().Counter;
    // The 16-bit difference survives a wrap of the counter: 65530 followed by 4 gives 10. A small
    // step back, 100 to 97, gives -3. Readings must therefore come often enough that fewer than
    // 32768 pulses lie between them, or the change is taken as negative.
    const int16_t change = static_cast<int16_t>(static_cast<uint16_t>(reading - counter.LastReading));
    // Widening with the sign first turns -3 into 0xFFFFFFFD, and adding that lowers the unsigned
    // total by 3.
    counter.PulseTotal += static_cast<uint32_t>(static_cast<int32_t>(change));
    counter.LastReading = reading;
}

// Bin list

void BinList::Totals(double& totalSize, double& totalContent, bool& low) const {
    totalSize = 0;
    totalContent = 0;
    low = false;
    // Walks the raw slots, which can be null.
    for (const BinType* bin : static_cast<const Slots&>(*this)) {
        if (!bin) continue;
        const BinSetup& setup = bin->Setup();
        const double content = bin->State().Content;
        totalSize += setup.Size;
        totalContent += content;
        // Sizes 1000 and 500 with contents 600 and 100 total 1500 and 700; at a ratio of 0.25 the
        // second bin, with 100 against 125, makes the whole list low.
        if (setup.Size > 0 && content <= setup.Size * setup.AlarmRatio) low = true;
    }
}

// Fan

bool FanType::Serialize(UItem& node, uint8_t write) {
    // Only settings are stored; speed, pressure and alarm states are not.
    UItem& alarm = UDBase::OpenKey(node, UString("Alarm"));
    SerializeLimits(Alarm.Rate, UDBase::OpenKey(alarm, UString("Rate")), write);
    SerializeLimits(Alarm.Pressure, UDBase::OpenKey(alarm, UString("Pressure")), write);
    UDBase::SerializeBool(node, write, "DCCouple", &DCCouple, false);
    UDBase::SerializeDouble(node, write, "Ratio", &Ratio, 1);
    return true;
}

void FanType::SerializeLimits(Limits& limits, UItem& node, uint8_t write) {
    UDBase::SerializeDouble(node, write, "High", &limits.High, 0);
    UDBase::SerializeDouble(node, write, "Low", &limits.Low, 0);
}

void FanType::SetSpeed(double raw) {
    // Scaled before filtering, so the filter holds the same unit as Speed: raw 1200 at ratio 0.5
    // gives 600. A changed Ratio applies from the next reading.
    Speed = Ratio * raw;
    SpeedFilter.Update(Speed);
    RawSpeed = raw;
}

void FanType::SetPressure(double value) {
    Pressure = value;
    // The filter also gets this value again on each application step until a new one arrives.
    PressureFilter.Update(value);
}

void FanType::CopySetup(const FanType& other) {
    // The same settings that Serialize stores; a new one has to be added in both places.
    Alarm = other.Alarm;
    DCCouple = other.DCCouple;
    Ratio = other.Ratio;
}

void FanType::CopyState(const FanType& other) {
    Speed = other.Speed;
    Pressure = other.Pressure;
    Enable = other.Enable;
    // Here the filters are copied whole, settings included, unlike in BinState's assignment.
    SpeedFilter = other.SpeedFilter;
    PressureFilter = other.PressureFilter;
    SpeedAlarm = other.SpeedAlarm;
    PressureAlarm = other.PressureAlarm;
    RawSpeed = other.RawSpeed;
}
