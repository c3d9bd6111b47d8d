#pragma once

// Bins (tanks and hoppers) and fans of an applicator: their settings, their run-time values and the
// setters through which the controller drivers report measurements.

#include "ProductType.h"
#include "TimeFilter.h"
#include "UArray.h"
#include "UString.h"

#include <cstdint>

class UItem;

// The system's product list, which bins name by UID. The guidance data installs its own list at start-up
// (nullptr removes it); until then bins use a list of their own. Returns the list installed before.
ProductList* SetSystemProductList(ProductList* list);
ProductList& SystemProductList();

// One bin's settings. A new record holds the values below; reading a node takes other values for some
// missing keys (see Serialize).
struct BinSetup {
    struct RateSetup {
        double Area = 0;    // the set application rate per hectare
        double Alarm = 0.1; // allowed deviation of the filtered rate from the target
        double Step = 1;    // step of the rate buttons
        double Set = 0;     // the set rate that calibration results are filed under
    };
    struct AlarmSetup {
        bool External = false; // the low-level alarm comes from an external input
    };
    struct ScaleSetup {
        double Min = 0;
        double Max = 0;
    };
    struct RangeSetup {
        double Min = 0;
        double Max = 0;
    };
    struct OutputSetup {
        double TimeConst = 1;
        uint32_t Mode = 0; // stored as one byte
        double Max = 0;
        double Min = 0;
        double Offset = 0;
        RangeSetup InputRange;
        bool Reverse = false;
        bool Dump = false;
        bool Clutch = false;
        bool Tree = false;
    };
    struct InputSetup {
        uint8_t Enable = 1; // not stored
        double Ratio = 1;   // sensor ratio; its reciprocal is the rate factor without a calibration
        bool Alarm = false; // the controller's input alarm raises the rate alarm
    };

    // Reads or writes the setup on node. On reading, a bin that names no product of the system list but
    // carries a product list of the older layout ("Product") is moved over to the system list: by title
    // when the list has it, else as a new product. Doubles that are not finite numbers in the file read as
    // their defaults. Gives true.
    bool Serialize(UItem& node, uint8_t write);

    // The rate-unit text of the bin's unit ("L/Ha" ...).
    UString RateUnitText() const;

    UString Title;
    ProductList Products; // only to carry an older layout's products into the system list
    uint32_t ProductUID = 0;
    double Size = 0; // capacity in the bin's unit
    uint32_t Color = 43097;
    uint8_t Unit = 0; // index into the product unit table
    RateSetup Rate;
    double AlarmRatio = 0.25; // content fraction of Size at or below which the bin is low
    AlarmSetup Alarm;
    ScaleSetup Scale;
    CalibrationType Calibration;
    OutputSetup Output;
    InputSetup Input;
    // What the rate module's driver reads beyond the output record; not stored.
    struct RateModuleSetup {
        bool Spinner = false;       // the bin's output drives a spinner
        bool UpdateRequest = false; // the page asks the driver to send the output set-up again
    };
    RateModuleSetup Module;
};

// One bin's run-time values.
struct BinState {
    // What the rate controller reports.
    struct ControllerPart {
        double TargetFlow = 0; // quantity per second
        TimeFilter RatioFilter{1.0f};
        double ChannelOther = 0;
        double Channel1 = 0;
        double Side1 = 0;
        double Side2 = 0;
        double Channel2 = 0;
        double Fraction = 0;
        uint16_t Word = 0;
    };
    // What the input sensor and counters report.
    struct CounterPart {
        double Measured = 0;     // measured quantity
        uint8_t ExternalLow = 0; // external low-level input
        double Spare = 0;
        uint8_t InputAlarm = 0; // the controller's input alarm
        uint16_t LastReading = 0;
        uint32_t PulseTotal = 0;
    };

    BinState() = default;
    BinState(const BinState& other) { *this = other; }
    // Copies every value, except that each filter of this state is fed the other's filter value as a
    // sample: an unstarted filter takes it at once, a started one moves towards it by its own gain.
    BinState& operator=(const BinState& other);

    // "Level" (the content) and "Applied" on node. Gives true.
    bool SerializeLevel(UItem& node, uint8_t write);

    double Content = 0; // stored as "Level"
    double Applied = 0;
    double Rate = 0; // per hectare, now
    double Flow = 0; // per second, now
    uint8_t On = 1;  // the bin takes part in application
    uint8_t PrescriptionEnabled = 1;
    double PrescriptionRate = 0; // from an application map at the current position
    uint8_t PrescriptionValid = 0;
    TimeFilter RateFilter{0.1f};
    TimeFilter FlowFilter{0.1f};
    double Value0 = 0;
    double Value1 = 0; // measured value / calibration factor, written by the implement node
    AlarmState RateAlarm;
    AlarmState LowAlarm;
    ControllerPart Controller;
    CounterPart Counter;
    // What the rate module's driver works from beyond the controller part: the output the implement node
    // asks for (SetBinOutputState), the page's manual drive and calibration run, and the flags the
    // driver keeps.
    struct RateOutputPart {
        uint8_t Active = 0;     // the implement node has the bin's output on
        float Target = 0;       // the target rate in module units per second
        float Reference = 0;    // the reference rate (the conversion factor the target was made with)
        float Spare[2] = {};    // the other two values handed over
        uint8_t Idle = 0;       // the channel's input has not moved for a while
        uint8_t Step = 0;       // set by the page, cleared by each rate step
        uint8_t Manual = 0;     // the page's output test
        double ManualValue = 0; // -1..1
        uint8_t DirectionOverride = 0;
        uint8_t RemoteRun = 0;          // the external manual button runs the calibration
        uint8_t CalibrationRun = 0;     // a calibration run is on
        uint8_t CalibrationKind = 0;    // 0 manual, 1 timed, 2 counted
        uint32_t CalibrationAmount = 0; // seconds or pulses
        uint32_t CalibrationStart = 0;  // clock tick (timed) or pulse total (counted)
        uint16_t CalibrationSection = 0;
    };
    RateOutputPart RateOutput;
};

class BinType : public BinSetup, public BinState {
public:
    BinType() = default;
    BinType(const BinType& other) : BinSetup(), BinState() { *this = other; }
    // Copies the state (as BinState does) and the setup, products and calibration deep.
    BinType& operator=(const BinType& other);

    BinSetup& Setup() { return *setup_; }
    const BinSetup& Setup() const { return *setup_; }
    BinState& State() { return *state_; }
    const BinState& State() const { return *state_; }

    // Content / Size, or 0 when Size is 0.01 or less; *low (when given) tells whether that is at or below
    // AlarmRatio.
    double FillRatio(bool* low = nullptr) const;

    // The rate factor: the calibration's at the set rate for the bin's product, else 1 / input Ratio
    // (1 when the ratio is 0.00000001 or less). Always a finite number of at least 0.00000001, so that
    // dividing by it stays finite.
    double CalibrationFactor() const;
    // Files a calibration run's ratio at the target flow, under the set rate and product. False, with
    // nothing stored, for a result that is not a finite number.
    bool AddCalibrationPoint(double ratio);

    void SetStateValue(double measured);
    void SetStateFraction(double fraction);
    // Kind 1 and 2 are the controller's two channels; any other kind is its third slot.
    void SetChannelValue(uint8_t kind, double value);
    void SetSideValue(bool second, double value);
    void SetStateWord(uint16_t word);
    void SetStateFlag(bool externalLow);
    void SetIdleFlag(bool idle) { State().RateOutput.Idle = idle ? 1 : 0; }
    void SetInputAlarm(bool alarm);
    // Adds the change of a 16-bit rolling counter (wrapping) to the pulse total.
    void AddPulseCount(uint16_t reading);

private:
    BinSetup* setup_ = this;
    BinState* state_ = this;
};

// The bins of an applicator or a job. Indexing with At creates missing bins; assignment copies deep,
// empty slots staying empty.
class BinList : public UArray<BinType> {
public:
    using UArray<BinType>::UArray;

    // Sums of Size and content over the bins; low when a bin of some size holds at most
    // Size x AlarmRatio.
    void Totals(double& totalSize, double& totalContent, bool& low) const;
};

// A spinner or fan: speed and pressure readings with their alarm limits.
struct FanType {
    struct Limits {
        double High = 0;
        double Low = 0;
    };
    struct AlarmSetup {
        Limits Rate;
        Limits Pressure;
    };

    // Alarm limits, "DCCouple" and "Ratio" on node. Gives true.
    bool Serialize(UItem& node, uint8_t write);
    static void SerializeLimits(Limits& limits, UItem& node, uint8_t write);

    // Scales the raw reading by Ratio and feeds the speed filter.
    void SetSpeed(double raw);
    // Feeds the pressure filter; the drivers convert the sensor voltage first.
    void SetPressure(double value);

    // The hand-over between the guidance data and the guidance thread moves the two halves apart: the
    // stored settings (alarm limits, DCCouple, Ratio) one way, the readings with their filters and alarms
    // the other.
    void CopySetup(const FanType& other);
    void CopyState(const FanType& other);

    AlarmSetup Alarm;
    bool DCCouple = false;
    double Ratio = 1; // multiplies the raw speed reading

    double Speed = 0; // scaled
    double Pressure = 0;
    uint8_t Enable = 1;
    TimeFilter SpeedFilter{0.5f};
    TimeFilter PressureFilter{0.5f};
    AlarmState SpeedAlarm;
    AlarmState PressureAlarm;
    double RawSpeed = 0;
};
